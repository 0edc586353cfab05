// Save states of the whole machine headless on the free demo, sound on:
// the size of a state, and the time to make one and to load one (the file
// image in memory, without the disk).
//
//   state_bench            the BIN+CFG demo
//   state_bench --icart    the Intellicart demo
//   state_bench --cart F   the image F (a benchmark cartridge)
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/machine_state.h"
#include "demo_machine.h"

int main(int argc, char **argv) {
    const char *game = demo_game_arg(argc, argv);
    if (!start_demo_machine(game)) return 1;
    if (game) headless_advance(240);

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
    printf("state (%s): %zu bytes (%.1f KiB), save %.1f us, load %.1f us\n",
           game ? game : "the BIN+CFG demo", bytes.size(), bytes.size() / 1024.0, save * 1e6,
           load * 1e6);
    return 0;
}
