/*
 * Copies the console's RAM words into a byte buffer for the frontend and carries its changes back.
 * lr_ram_attach sets how many ranges the other functions walk, so it comes first; after that, seen
 * tells the write-back which words differ from the last refresh.
 */
#include "ram_window.h"

#include <iterator>

namespace {

// The index i runs on across the ranges while the address jumps: i = 240 is the first word of the
// second range, address 0x0200.
template <typename F>
void each_word(const lr_ram_window *ram, F f) {
    size_t i = 0;
    for (size_t r = 0; r < ram->ranges; r++) {
        const lr_ram_range &range = lr_ram_ranges[r];
        for (uint16_t w = 0; w < range.words; w++, i++)
            f(i, static_cast<uint16_t>(range.first + w));
    }
}

uint16_t word_at(const lr_ram_window *ram, size_t i) {
    return static_cast<uint16_t>(ram->bytes[2 * i] | ram->bytes[2 * i + 1] << 8);
}

} // namespace

void lr_ram_attach(lr_ram_window *ram, const vireo *m, bool ecs) {
    ram->ranges = ecs ? 3 : 2;
    ram->words = 0;
    for (size_t r = 0; r < ram->ranges; r++) ram->words += lr_ram_ranges[r].words;
    lr_ram_refresh(ram, m);
}

void lr_ram_refresh(lr_ram_window *ram, const vireo *m) {
    each_word(ram, [&](size_t i, uint16_t address) {
        uint16_t v = vireo_peek(m, address);
        ram->seen[i] = v;
        ram->bytes[2 * i] = static_cast<uint8_t>(v);
        ram->bytes[2 * i + 1] = static_cast<uint8_t>(v >> 8);
    });
}

void lr_ram_write_back(lr_ram_window *ram, vireo *m) {
    each_word(ram, [&](size_t i, uint16_t address) {
        uint16_t v = word_at(ram, i);
        // Only changed words are poked; seen keeps the old value until the next refresh.
        if (v != ram->seen[i]) vireo_poke(m, address, v);
    });
}

void lr_ram_describe(lr_ram_window *ram, retro_environment_t env) {
    retro_memory_descriptor descriptors[std::size(lr_ram_ranges)] = {};
    size_t offset = 0;
    for (size_t r = 0; r < ram->ranges; r++) {
        retro_memory_descriptor &d = descriptors[r];
        d.flags = RETRO_MEMDESC_SYSTEM_RAM;
        d.ptr = ram->bytes;
        // The ranges share one buffer pointer: the second starts at byte 480 of it but at byte
        // address 0x0400.
        d.offset = offset;
        d.start = size_t{lr_ram_ranges[r].first} * 2;
        d.len = size_t{lr_ram_ranges[r].words} * 2;
        d.addrspace = "RAM";
        offset += d.len;
    }
    retro_memory_map map = {descriptors, static_cast<unsigned>(ram->ranges)};
    env(RETRO_ENVIRONMENT_SET_MEMORY_MAPS, &map);
}
