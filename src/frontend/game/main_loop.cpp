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

// The machine's output since the last call, to the program's audio device
// (a mixer's tick makes a buffer or two; more comes in further pieces).
void main_loop_play_audio(cfg_t *c) {
    constexpr size_t piece = 4096;
    int16_t samples[piece];
    size_t n;
    do {
        n = cfg_take_audio(c, samples, piece);
        snd_play(&intv_audio, samples, (int)n);
    } while (n == piece);
}

// The front end's work at a stop of the bus: a frame handed over since
// `frames` is presented, and at the input's moments the button handler runs
// (its menus, states and games too), at that moment of the machine's time.
void main_loop_serve(cfg_t *c, uint64_t frames) {
    if (c->gfx.frames != frames) gfx_present(&c->gfx);
    if (c->input.due) {
        c->input.due = 0;
        // The mixer ticks on the input's schedule: what it made goes to the
        // audio device before the buttons are read, as it always has.
        if (c->audio_device) main_loop_play_audio(c);
        psp_update_keys();
    }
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
    if (cfg->rate_ctrl) {
        intv_speed.periph.now = cfg->bus->periph.now;
        speed_resync(&intv_speed);
    }
    loop->reset_held = 0;
}

uint32_t main_loop_slice(const cfg_t *cfg) {
    return cfg_slice(cfg);
}

namespace {

// The loop's own slices run it inline: most end without a stop.
inline void main_loop_slice_run(cfg_t *c, uint32_t len) {
    periph_bus_t *bus = c->bus;
    for (uint32_t left = len; left;) {
        const uint64_t frames = c->gfx.frames;
        const uint32_t done = periph_tick(bus, left);
        if (c->rate_ctrl) speed_pace(&intv_speed, bus->periph.now);
        if (!periph_take_stop(bus)) return;
        // Served with the rest of the slice still to run: a state loaded
        // there drops it, as the machine is then at another moment.
        c->slice_left = left - done;
        main_loop_serve(c, frames);
        // The processor stopped for the debugger: the slice ends there, and
        // the next one is measured from where it stopped.
        left = c->cp1600.brk ? 0 : c->slice_left;
        c->slice_left = 0;
    }
}

} // namespace

void main_loop_run_slice(main_loop_t *loop, uint32_t len) {
    main_loop_slice_run(loop->cfg, len);
}

int main_loop_step(main_loop_t *loop) {
    cfg_t *c = loop->cfg;
    if (c->do_exit) return 0;
    if (c->do_reset) {
        // The console is held: the screen is still shown and the buttons
        // still polled, which is how the release is noticed.
        c->gfx.dirty = 1;
        gfx_present(&c->gfx);
        psp_update_keys();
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
    main_loop_slice_run(c, cfg_slice(c));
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
