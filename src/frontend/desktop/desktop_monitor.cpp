// The monitor opens between slices, never inside the bus's run: its
// commands run the machine through the main loop itself, so the window
// shows every frame it runs, and a slice run from inside the monitor does
// not open it again.
#include "desktop_monitor.h"

#include <cstdio>
#include <memory>

#include "core/cfg.h"
#include "debugger/monitor.h"
#include "frontend/game/main_loop.h"
#include "frontend/platform/platform.h"
#include "periph/machine_timing.h"
#include "snd/snd.h"

namespace {

struct desktop_debug_t {
    dbg_t dbg;
    monitor_t mon;
};

std::unique_ptr<desktop_debug_t> debug;
main_loop_t *current_loop = nullptr;
bool requested = false;
bool inside = false;

uint64_t frame_now(void *) {
    return intv.cp1600.tot_cycle / MACHINE_FRAME_CYCLES;
}

// A stop ends the bus's slice where the processor stopped (the main loop
// takes up the time from there), so the devices wait with it.
bool run_slice(void *) {
    const uint64_t before = frame_now(nullptr);
    main_loop_step(current_loop);
    periph_take_stop(intv.bus);
    return frame_now(nullptr) != before;
}

void stopped(void *) {
    periph_request_stop(&intv.cp1600.periph);
}

const char *stop_message(void *) {
    return intv.cp1600.halted ? "the program stopped the processor" : "";
}

void open_monitor(const dbg_stop_t *stop) {
    inside = true;
    audio_pause();
    monitor_t *mon = &debug->mon;
    if (stop) {
        monitor_report(mon, *stop);
    } else {
        printf("pause at %s\n", monitor_where(mon, intv.cp1600.r[7]).c_str());
        monitor_command(mon, "r");
    }
    char line[4096];
    for (;;) {
        fputs("> ", stdout);
        fflush(stdout);
        // The terminal closed: back to the game.
        if (!fgets(line, sizeof line, stdin)) break;
        const int r = monitor_command(mon, line);
        if (r == MON_RESUME) break;
        if (r == MON_QUIT) plat_quit();
    }
    fflush(stdout);
    audio_resume();
    inside = false;
}

void between_slices(main_loop_t *loop) {
    if (inside) return;
    periph_take_stop(intv.bus);
    current_loop = loop;
    dbg_stop_t stop;
    if (dbg_take_stop(&debug->dbg, &stop)) {
        open_monitor(&stop);
    } else if (requested) {
        requested = false;
        open_monitor(nullptr);
    }
}

} // namespace

bool desktop_monitor_start(const std::string &sym, std::string *error) {
    auto d = std::make_unique<desktop_debug_t>();
    dbg_attach(&d->dbg, &intv.cp1600, intv.bus, {run_slice, nullptr, stopped});
    monitor_init(&d->mon, &d->dbg, {frame_now, stop_message, nullptr}, stdout);
    d->mon.resume_returns = true;
    if (!sym.empty() && !monitor_load_symbols(&d->mon, sym, error)) {
        dbg_detach(&d->dbg);
        return false;
    }
    debug = std::move(d);
    main_loop_between_slices(between_slices);
    return true;
}

void desktop_monitor_request() {
    requested = true;
}
