// The whole machine headless on the free demos, as the benchmarks that time
// it start it: display drawing on, the dummy SDL video driver at window
// scale 1, the start-up menu left the way a user leaves it.
#pragma once

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/cfg.h"
#include "frontend/game/machine.h"
#include "frontend/platform/platform.h"
#include "headless/headless.h"

// Wall time, independent of the program's clock (which the headless runner
// makes follow emulated time).
inline double wall_seconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// The game a benchmark's arguments ask for, in place of the BIN+CFG demo:
// "--icart" the Intellicart demo, "--cart FILE" any image (the benchmark
// cartridges are in build/bench/carts/). Null for the BIN+CFG demo. A
// relative FILE is taken from the working directory, which the machine's
// start leaves.
inline const char *demo_game_arg(int argc, char **argv) {
    static std::string path;
    if (argc > 1 && !std::strcmp(argv[1], "--icart")) return VIREO_BINARY_DIR "/run/roms/balls.rom";
    if (argc < 3 || std::strcmp(argv[1], "--cart")) return nullptr;
    path = std::filesystem::absolute(argv[2]).string();
    return path.c_str();
}

// Starts on the BIN+CFG demo and leaves the start-up menu (it comes up by
// itself after 0.8 s); `game`, when given, then takes the demo's place.
// `real_time` keeps the real clock and rate control. False on any failure.
inline bool start_demo_machine(const char *game, bool real_time = false) {
    setenv("VIREO_SCALE", "1", 0);
    headless_options_t opt;
    opt.dir = VIREO_BINARY_DIR "/run";
    opt.real_time = real_time;
    const std::vector<headless_event_t> leave_menu = {{60, GP2X_BTN_A, true},
                                                      {62, GP2X_BTN_A, false}};
    if (headless_start(opt, leave_menu)) return false;
    headless_advance(120);
    if (game) {
        if (cfg_load_bin(game)) return false;
        periph_reset(intv.bus);
    }
    return true;
}
