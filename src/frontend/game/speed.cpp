/*
 * Compares the wall time a stretch of console cycles took with the time it should take, then
 * sleeps, spins or has the display drop frames. speed_pace hands speed_tk at most one frame of
 * cycles and advances its own count by the cycles speed_tk returns, so a shortfall or excess
 * carries into later calls. Initialising and resyncing both restart the clock reading and a warmup
 * of ten ticks that pass unpaced.
 */
#include "frontend/game/speed.h"

#include <cmath>

#include "frontend/platform/platform.h"
#include "gfx/gfx.h"
#include "periph/machine_timing.h"

namespace {

constexpr double cycle_seconds = 1.0 / MACHINE_CYCLES_PER_SECOND;
constexpr double cycles_per_second = MACHINE_CYCLES_PER_SECOND;
constexpr uint32_t frame_cycles = MACHINE_FRAME_CYCLES;
constexpr double frame_period = 0.016688;
constexpr double drop_lateness = 0.016944;
constexpr double pause_gap = 0.25;
constexpr double shortest_interval = 2e-06;
constexpr double shortest_sleep = 0.001;
constexpr double slack_gain = 0.0625;
constexpr double slack_decay = 0.875;
constexpr int warmup_ticks = 10;

} // namespace

int speed_init(speed_t *speed, gfx_t *gfx, int busywait) {
    *speed = speed_t{};
    speed->periph.tick = speed_tk;
    speed->periph.min_tick = frame_cycles;
    speed->periph.max_tick = frame_cycles;
    speed->last_time = get_time();
    speed->slack = 0;
    speed->warmup = warmup_ticks;
    speed->gfx = gfx;
    speed->busywait = busywait;
    return 0;
}

void speed_resync(speed_t *speed) {
    speed->warmup = warmup_ticks;
    speed->last_time = get_time();
}

void speed_set_free_run(speed_t *speed, int on) {
    speed->free_run = on;
    if (!on) speed_resync(speed);
}

int32_t speed_tk(periph_t *p, uint32_t len) {
    // The cast relies on periph being the first member of speed_t, so both share one address.
    auto *speed = reinterpret_cast<speed_t *>(p);
    if (speed->free_run && speed->fast_factor <= 0) return (int32_t)len;
    const double now = get_time();
    const double prev = speed->last_time;
    speed->last_time = now;
    double dt = now - prev;

    if (speed->slack < 0) speed->slack = 0;

    // A long gap means the emulation was stopped (menus, loading): start over.
    if (dt > pause_gap) {
        speed->warmup = warmup_ticks;
        speed->last_time = get_time();
        return (int32_t)len;
    }
    if (speed->warmup > 0) {
        speed->warmup--;
        return (int32_t)len;
    }
    if (dt < shortest_interval) dt = shortest_interval;

    double target = (double)len * cycle_seconds;
    if (speed->free_run) target /= speed->fast_factor;
    if (dt >= target) {
        const double late = dt - target;
        // At 0.040 s late, 0.040 / 0.016688 is cut to 2 more frames to drop.
        if (late > drop_lateness && speed->gfx)
            speed->gfx->drop_frame += (uint32_t)(late / frame_period);
        speed->slack += late * slack_gain;
    } else {
        double early = target - dt;
        speed->slack *= slack_decay;
        if (early > frame_period) {
            early = frame_period;
            target = dt + frame_period;
        }
        // Slack shortens the wait: 0.0065 s early with 0.002 s of slack sleeps 4 ms, and slack
        // that reaches the earliness cancels it.
        if (early > speed->slack) {
            if (early > shortest_sleep) {
                plat_delay((uint32_t)std::floor((early - speed->slack) * 1000));
            } else if (speed->busywait) {
                while (get_time() - prev < target - speed->slack) {
                }
            }
        }
    }
    speed->last_time = get_time();
    // A fast frame stands for a whole frame of the console, whatever it took.
    if (speed->free_run) return (int32_t)len;
    // Sleeps are requested in whole milliseconds and may overrun, so this returns the cycles the
    // wall clock really covered, not len.
    return (int32_t)std::floor((speed->last_time - prev) * cycles_per_second + 0.5);
}

void speed_pace(speed_t *speed, uint64_t now) {
    periph_t *p = &speed->periph;
    // After a late tick the count can be ahead of the machine; returning then also keeps the
    // unsigned subtraction from wrapping.
    if (now < p->now || now - p->now < p->min_tick) return;
    const uint64_t lag = now - p->now;
    const int32_t r = speed_tk(p, lag < p->max_tick ? (uint32_t)lag : p->max_tick);
    p->now += (uint64_t)(r < 0 ? -(int64_t)r : r);
}
