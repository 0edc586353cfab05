// The console's RAMs as bytes for the frontend (cheats, memory commands,
// achievements): each 16-bit word at word address A is the two bytes at
// 2A (low) and 2A+1 (high). The console is reached only through its peek
// and poke, so the core keeps a copy: it is read after every frame and
// state load, and bytes the frontend changed are poked back before the
// next frame.
#pragma once

#include <cstddef>
#include <cstdint>

#include <libretro.h>

#include "vireo/vireo.h"

struct lr_ram_range {
    uint16_t first; // word address
    uint16_t words;
};

// The 8-bit scratchpad RAM, the 16-bit system RAM and, with the ECS, its
// 8-bit RAM, one after the other in the window.
inline constexpr lr_ram_range lr_ram_ranges[] = {{0x0100, 240}, {0x0200, 352}, {0x4000, 2048}};
inline constexpr size_t lr_ram_max_words = 240 + 352 + 2048;

struct lr_ram_window {
    uint8_t bytes[lr_ram_max_words * 2];
    uint16_t seen[lr_ram_max_words]; // the words as last read from the console
    size_t ranges = 2;               // in use: 3 with the ECS
    size_t words = 240 + 352;        // in those ranges
};

// Sets the ranges for a console with or without the ECS and reads them.
void lr_ram_attach(lr_ram_window *ram, const vireo *m, bool ecs);
void lr_ram_refresh(lr_ram_window *ram, const vireo *m);
void lr_ram_write_back(lr_ram_window *ram, vireo *m);
// Hands the frontend the memory map of the ranges at their byte addresses.
void lr_ram_describe(lr_ram_window *ram, retro_environment_t env);
