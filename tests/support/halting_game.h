// A cartridge whose routine halts the processor at once (the free boot ROM
// starts it), as game.bin and game.cfg in a run directory: for the tests of
// what a stopped game leaves behind.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "asm/asm.h"
#include "support/run_dir.h"

inline void write_halting_game(const test_run_dir &dir) {
    asm_result_t r = asm_assemble("DECLE $5649, start, 0\nstart: NOP\nHLT\n", 0x5000);
    ASSERT_TRUE(r.ok()) << asm_error_text(r);
    std::vector<uint16_t> words = asm_image(r);
    words.resize(16, 0);
    dir.write_words("game.bin", words);
    dir.write_text("game.cfg", "[mapping]\n$0000 - $000F = $5000\n");
}
