// The whole machine headless on the free demo: display drawing on, the dummy
// SDL video driver at window scale 1.
//
//   machine_bench            rate control off: frames per second and the
//                            ratio to the console's 59.92 frames per second
//   machine_bench --icart    the same on the Intellicart demo (cacheable code)
//                            in place of the BIN+CFG demo (decoded every time)
//   machine_bench --cart F   the same on the image F, e.g. a benchmark
//                            cartridge (build/bench/carts/busy.bin)
//   machine_bench --paced    rate control on, real clock: emulated time over
//                            wall time across 10 seconds (should be 1.00)
#include <cstdio>
#include <cstring>
#include <string>

#include "demo_machine.h"
#include "periph/machine_timing.h"

namespace {

constexpr double console_fps = MACHINE_CYCLES_PER_SECOND / MACHINE_FRAME_CYCLES;

} // namespace

int main(int argc, char **argv) {
    const bool paced = argc > 1 && !strcmp(argv[1], "--paced");
    const char *game = demo_game_arg(argc, argv);
    if (!start_demo_machine(game, paced)) return 1;

    if (!paced) {
        const long frames = 6000;
        const double t0 = wall_seconds();
        const double f0 = headless_frames();
        headless_advance(120 + frames);
        const double dt = wall_seconds() - t0;
        const double done = headless_frames() - f0;
        printf("machine (rate control off, %s): %.0f frames in %.3f s = %.1f frames/s, "
               "%.1fx real time\n",
               game ? game : "the BIN+CFG demo", done, dt, done / dt, done / dt / console_fps);
    } else {
        // The program's clock is the wall clock here; emulated time is what
        // the bus has run.
        const double t0 = wall_seconds();
        const uint64_t c0 = intv.bus->periph.now;
        headless_advance(120 + (long)(10 * console_fps));
        const double wall = wall_seconds() - t0;
        const double emulated = (double)(intv.bus->periph.now - c0) / MACHINE_CYCLES_PER_SECOND;
        printf("machine (rate control on): %.3f s emulated in %.3f s wall = %.4fx real time\n",
               emulated, wall, emulated / wall);
    }
    return 0;
}
