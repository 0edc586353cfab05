// The whole machine in the test's own process, started as the program
// starts it, for end-to-end tests that step the main loop themselves: the
// free system ROMs, the skin and a test cartridge in a run directory, SDL's
// dummy drivers, the clock that follows emulated time and no rate control.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>

#include "asm/asm.h"
#include "core/cfg.h"
#include "frontend/game/machine.h"
#include "frontend/files/settings.h"
#include "frontend/screen/psp_sdl.h"
#include "support/emulated_clock.h"
#include "support/run_dir.h"

// Puts the system ROMs, the skin and `cartridge` (CP-1610 assembly at $5000,
// as game.bin and game.cfg) in `dir`, works there and starts the machine.
// Its failures are fatal to the caller: wrap it in ASSERT_NO_FATAL_FAILURE.
inline void start_machine_in(const test_run_dir &dir, const char *cartridge) {
    for (const char *f : {"exec.bin", "grom.bin"}) dir.copy_asset(f);
    dir.copy_skin();
    asm_result_t game = asm_assemble(cartridge, 0x5000);
    ASSERT_TRUE(game.ok()) << asm_error_text(game);
    dir.write_words("game.bin", asm_image(game));
    dir.write_text("game.cfg", asm_cfg(game));
    ASSERT_EQ(chdir(dir.path.c_str()), 0);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    emulated_clock_use();
    cfg_set_override([](cfg_t *c) { c->rate_ctrl = 0; });
    intel_global_init();
    ASSERT_EQ(psp_sdl_init(), 1);
    cfg_init(0, nullptr);
}
