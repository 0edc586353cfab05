// A fixed amount of emulation for counting the ARM program's cost per frame
// under qemu (count.sh): the whole machine headless on a free demo, display
// drawing on, the dummy SDL video driver at the handheld's screen size.
//
//   vireo-frame-cost [--icart | --cart FILE] FRAMES
//
// Start-up, the start-up menu and 120 frames of warm-up always run; FRAMES
// more follow. Two runs that differ only in FRAMES differ only in those
// frames, so the difference of their counts over the difference of FRAMES is
// the cost of one emulated frame. --icart loads the Intellicart demo (code
// the processor caches) in place of the BIN+CFG demo (decoded every time),
// --cart any image (the benchmark cartridges of build/bench/carts/).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/cfg.h"
#include "frontend/game/machine.h"
#include "frontend/platform/platform.h"
#include "headless/headless.h"

int main(int argc, char **argv) {
    std::string game;
    if (argc == 3 && !strcmp(argv[1], "--icart"))
        game = VIREO_BINARY_DIR "/run/roms/balls.rom";
    else if (argc == 4 && !strcmp(argv[1], "--cart"))
        game =
            std::filesystem::absolute(argv[2]).string(); // the start leaves the working directory
    else if (argc != 2) {
        fprintf(stderr, "usage: vireo-frame-cost [--icart | --cart FILE] FRAMES\n");
        return 2;
    }
    const long frames = atol(argv[argc - 1]);
    setenv("VIREO_SCALE", "1", 0);
    headless_options_t opt;
    opt.dir = VIREO_BINARY_DIR "/run";
    if (headless_start(opt, {{60, GP2X_BTN_A, true}, {62, GP2X_BTN_A, false}})) return 1;
    headless_advance(120);
    if (!game.empty()) {
        if (cfg_load_bin(game.c_str())) return 1;
        periph_reset(intv.bus);
    }
    headless_advance(240);
    headless_advance(240 + frames);
    printf("%.0f frames\n", headless_frames());
    return 0;
}
