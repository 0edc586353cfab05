#include "frontend/game/main_loop.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/cfg.h"
#include "frontend/game/machine.h"
#include "frontend/platform/platform.h"
#include "periph/machine_timing.h"

namespace {

int (*stop_menu)(const char *message) = nullptr;
std::string stop_message;  // of the processor's last stop
bool stop_pending = false; // a stop the menu has not been shown for
void (*between_slices)(main_loop_t *loop) = nullptr;

// The menu opens between slices, never inside the processor's run: a game
// loaded from it may replace what the bus is ticking.
void main_loop_show_stop() {
    if (!stop_pending || !stop_menu) return;
    stop_pending = false;
    stop_menu(stop_message.c_str());
}

} // namespace

void main_loop_between_slices(void (*fn)(main_loop_t *loop)) {
    between_slices = fn;
}

void main_loop_stop_games_with(int (*menu)(const char *message)) {
    stop_menu = menu;
}

void main_loop_processor_stopped(cp1600_t *, void *, const cp1600_stop_t &stop) {
    FILE *out = stop.on_stderr ? stderr : stdout;
    fputs(stop.report, out);
    if (!stop_menu) exit(1);
    // The program goes on, so the report must not wait in a buffer for its end.
    fflush(out);
    stop_message = stop.message;
    stop_pending = true;
}

double elapsed(int restart) {
    static bool started = false;
    static double start = 0;
    double now = get_time();
    if (restart || !started) {
        start = now;
        started = true;
    }
    return (now - start) * MACHINE_CYCLES_PER_SECOND;
}

void main_loop_start(main_loop_t *loop, cfg_t *cfg) {
    loop->cfg = cfg;
    // Start on an edge of the wall clock.
    double first = elapsed(1);
    while (elapsed(0) == first) {
    }
    if (cfg->rate_ctrl) speed_resync(&intv_speed);
    loop->reset_held = 0;
}

uint32_t main_loop_slice(const cfg_t *cfg) {
    return cfg_slice(cfg);
}

int main_loop_step(main_loop_t *loop) {
    cfg_t *c = loop->cfg;
    if (c->do_exit) return 0;
    if (c->do_reset) {
        // The console is held: the screen is still shown and the buttons
        // still polled, which is how the release is noticed.
        c->gfx.dirty = 1;
        c->gfx.periph.tick(&c->gfx.periph, MACHINE_FRAME_CYCLES);
        intv_event.periph.tick(&intv_event.periph, MACHINE_FRAME_CYCLES);
        plat_delay(16);
        c->cp1600.r[7] = 0x1000;
        gfx_vid_enable(&c->gfx, 0);
        loop->reset_held++;
        return 1;
    }
    if (loop->reset_held) {
        periph_reset(c->bus);
        loop->reset_held = 0;
    }
    periph_tick(c->bus, main_loop_slice(c));
    main_loop_show_stop();
    if (between_slices) between_slices(loop);
    return 1;
}

int main_loop_run(cfg_t *cfg) {
    main_loop_t loop;
    main_loop_start(&loop, cfg);
    while (main_loop_step(&loop)) {
    }
    gfx_set_bord(&cfg->gfx, 0);
    gfx_vid_enable(&cfg->gfx, 1);
    return 0;
}
