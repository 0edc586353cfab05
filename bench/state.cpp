// Save states of the whole machine headless on the free demo, sound on:
// the size of a state, and the time to make one and to load one (the file
// image in memory, without the disk).
//
//   state_bench            the BIN+CFG demo
//   state_bench --icart    the Intellicart demo
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/cfg.h"
#include "core/machine_state.h"
#include "frontend/platform/platform.h"
#include "headless/headless.h"

namespace {

double wall_seconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

const std::vector<headless_event_t> leave_menu = {{60, GP2X_BTN_A, true}, {62, GP2X_BTN_A, false}};

} // namespace

int main(int argc, char **argv) {
    const bool icart = argc > 1 && !strcmp(argv[1], "--icart");
    setenv("VIREO_SCALE", "1", 0);
    headless_options_t opt;
    opt.dir = VIREO_BINARY_DIR "/run";
    if (headless_start(opt, leave_menu)) return 1;
    headless_advance(120);
    if (icart) {
        if (cfg_load_bin(VIREO_BINARY_DIR "/run/roms/balls.rom")) return 1;
        periph_reset(intv.bus);
        headless_advance(240);
    }

    const int rounds = 2000;
    std::vector<uint8_t> bytes;
    double t0 = wall_seconds();
    for (int i = 0; i < rounds; i++) bytes = cfg_state_bytes(&intv);
    const double save = (wall_seconds() - t0) / rounds;
    std::string error;
    t0 = wall_seconds();
    for (int i = 0; i < rounds; i++)
        if (!cfg_load_state_bytes(&intv, bytes, &error)) {
            fprintf(stderr, "state_bench: %s\n", error.c_str());
            return 1;
        }
    const double load = (wall_seconds() - t0) / rounds;
    printf("state (%s demo): %zu bytes (%.1f KiB), save %.1f us, load %.1f us\n",
           icart ? "Intellicart" : "BIN+CFG", bytes.size(), bytes.size() / 1024.0, save * 1e6,
           load * 1e6);
    return 0;
}
