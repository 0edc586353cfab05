// A small writer of Intellicart images for the tests: segments of whole
// pages with their CRC, the attribute and fine-address tables and their CRC.
#pragma once

#include <cstdint>
#include <vector>

#include "icart/icart.h"

struct rom_segment {
    uint8_t first, last;         // pages
    std::vector<uint16_t> words; // (last - first + 1) * 256 words
};

struct rom_tables {
    uint8_t attr[32] = {}; // nibble per 2K range: 1 R, 2 W, 4 N, 8 B
    uint8_t fine[32] = {}; // per range: first page << 4 | last page
    rom_tables() {
        for (auto &f : fine) f = 0x07;
    }
};

inline void rom_put16(std::vector<uint8_t> &out, uint16_t v) {
    out.push_back((uint8_t)(v >> 8));
    out.push_back((uint8_t)v);
}

inline uint16_t rom_crc(const uint8_t *p, size_t n) {
    // Bit by bit, independent of the table under test.
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < n; i++) {
        crc ^= (uint16_t)(p[i] << 8);
        for (int b = 0; b < 8; b++) crc = (uint16_t)(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

inline std::vector<uint8_t> make_rom(const std::vector<rom_segment> &segs, const rom_tables &t) {
    std::vector<uint8_t> out = {0xA8, (uint8_t)segs.size(), (uint8_t)(segs.size() ^ 0xFF)};
    for (const auto &s : segs) {
        size_t start = out.size();
        out.push_back(s.first);
        out.push_back(s.last);
        for (uint16_t w : s.words) rom_put16(out, w);
        rom_put16(out, rom_crc(out.data() + start, out.size() - start));
    }
    uint8_t tbl[48] = {};
    for (int r = 0; r < 32; r++) {
        tbl[r / 2] |= (uint8_t)(t.attr[r] << ((r & 1) * 4));
        tbl[16 + (r & 1) * 16 + r / 2] = t.fine[r];
    }
    out.insert(out.end(), tbl, tbl + 48);
    rom_put16(out, rom_crc(tbl, 48));
    return out;
}

// Pages first..last filled with word (page << 8 | offset) ^ salt.
inline rom_segment rom_pages(uint8_t first, uint8_t last, uint16_t salt = 0) {
    rom_segment s{first, last, {}};
    for (uint32_t a = first * 256u; a < (last + 1u) * 256u; a++)
        s.words.push_back((uint16_t)(a ^ salt));
    return s;
}
