// What the assembler writes: the raw image with its memory map, the
// listing, the symbol file and the Intellicart image.
#include <algorithm>
#include <cstdio>

#include "asm/asm.h"

namespace {

// Turns a finished assembly result into its output forms, without changing the result. The raw
// image, its memory map and the byte file all walk the segments in the same order, so the map's
// offsets match the words. The listing and the symbol file are plain text built on the four-digit
// hex form made here. The cartridge image instead lays the segments out over the full 64K address
// space, picks the pages to keep, and adds a checksum to each run of pages and to the closing
// tables.
std::string hex4(uint32_t v) {
    char b[8];
    snprintf(b, sizeof b, "%04X", v & 0xFFFF);
    return b;
}

// CRC-16/CCITT-FALSE, one bit at a time: the Intellicart's check.
uint16_t crc16(const std::string &bytes, size_t from, size_t len) {
    uint16_t crc = 0xFFFF;
    for (size_t i = from; i < from + len; i++) {
        // The byte enters at the top because the bits are shifted out from the high end.
        crc = static_cast<uint16_t>(crc ^ static_cast<unsigned char>(bytes[i]) << 8);
        for (int b = 0; b < 8; b++)
            crc = static_cast<uint16_t>(crc & 0x8000 ? crc << 1 ^ 0x1021 : crc << 1);
    }
    return crc;
}

void put16(std::string &out, uint16_t v) {
    out += static_cast<char>(v >> 8);
    out += static_cast<char>(v & 0xFF);
}

} // namespace

int asm_copy(const asm_result_t &res, uint16_t *image, uint32_t base, uint32_t len) {
    // All segments are checked before any is copied, so a refusal leaves the image untouched. With
    // base $5000 and len $1000, two words at $5FFF end at $6001, past $6000, and give -1.
    for (const asm_segment_t &seg : res.segments)
        if (seg.addr < base || seg.addr + seg.words.size() > base + len) return -1;
    int n = 0;
    for (const asm_segment_t &seg : res.segments)
        for (size_t i = 0; i < seg.words.size(); i++, n++)
            image[seg.addr - base + i] = seg.words[i];
    // Words of overlapping segments count each time they are written.
    return n;
}

std::vector<uint16_t> asm_image(const asm_result_t &res) {
    std::vector<uint16_t> out;
    for (const asm_segment_t &seg : res.segments)
        out.insert(out.end(), seg.words.begin(), seg.words.end());
    return out;
}

std::string asm_cfg(const asm_result_t &res) {
    std::string out = "[mapping]\n";
    uint32_t ofs = 0;
    for (const asm_segment_t &seg : res.segments) {
        const uint32_t n = static_cast<uint32_t>(seg.words.size());
        // Both ends are inclusive, which relies on segments holding at least one word. Three words
        // at $5000 and two at $6000 give "$0000 - $0002 = $5000" and "$0003 - $0004 = $6000".
        out += "$" + hex4(ofs) + " - $" + hex4(ofs + n - 1) + " = $" + hex4(seg.addr) + "\n";
        ofs += n;
    }
    return out;
}

std::string asm_bin(const asm_result_t &res) {
    std::string out;
    for (uint16_t w : asm_image(res)) put16(out, w);
    return out;
}

std::string asm_listing(const asm_result_t &res) {
    constexpr size_t per_line = 3;
    size_t where_width = 0;
    for (const asm_listing_line_t &l : res.listing)
        where_width = std::max(where_width, l.where.size() + 2);
    std::string out;
    for (const asm_listing_line_t &l : res.listing) {
        std::string words;
        for (size_t i = 0; i < l.words.size() && i < per_line; i++) words += hex4(l.words[i]) + " ";
        // Each word takes four digits and a blank, so padding to 15 keeps the next column aligned
        // for shorter lines.
        words.resize(per_line * 5, ' ');
        std::string where = l.where + (l.expanded ? "+" : "");
        where.resize(where_width, ' ');
        std::string line =
            (l.located ? hex4(l.addr) : std::string(4, ' ')) + "  " + words + " " + where + l.text;
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out += line + "\n";
        // Seven words at $5000 print as three lines, headed 5000, 5003 and 5006.
        for (size_t i = per_line; i < l.words.size(); i += per_line) {
            std::string more = hex4(l.addr + static_cast<uint32_t>(i)) + " ";
            for (size_t k = i; k < l.words.size() && k < i + per_line; k++)
                more += " " + hex4(l.words[k]);
            out += more + "\n";
        }
    }
    return out;
}

std::string asm_symbols(const asm_result_t &res) {
    std::vector<std::pair<uint16_t, std::string>> syms;
    for (const auto &[name, addr] : res.labels)
        if (name[0] != '@') syms.emplace_back(addr, name);
    // The labels come in name order from the map; sorting the pairs orders them by address and
    // then by name.
    std::sort(syms.begin(), syms.end());
    std::string out;
    for (const auto &[addr, name] : syms) out += hex4(addr) + " " + name + "\n";
    return out;
}

std::string asm_rom(const asm_result_t &res) {
    std::vector<uint16_t> image(0x10000, 0);
    std::vector<bool> present(256, false); // pages that hold words
    for (const asm_segment_t &seg : res.segments)
        for (size_t i = 0; i < seg.words.size(); i++) {
            image[seg.addr + i] = seg.words[i];
            present[(seg.addr + i) >> 8] = true;
        }
    // Each 2K range is readable from its first to its last page with words.
    uint8_t attr[16] = {}, fine[32] = {};
    std::vector<bool> kept(256, false);
    for (int r = 0; r < 32; r++) {
        int first = -1, last = -1;
        for (int p = 0; p < 8; p++)
            if (present[r * 8 + p]) {
                if (first < 0) first = p;
                last = p;
            }
        if (first < 0) continue;
        // One byte serves two ranges, the even one in the low half and the odd one in the high
        // half.
        attr[r / 2] |= static_cast<uint8_t>(0x1 << (r % 2 * 4));
        // Even ranges fill the first 16 bytes and odd ones the last 16, with the first page in the
        // high half. Words in $5800-$59FF are range 11, pages 0 to 1: attr[5] gets 0x10 and
        // fine[21] gets 0x01.
        fine[r % 2 ? 16 + r / 2 : r / 2] = static_cast<uint8_t>(first << 4 | last);
        // Pages between the first and the last are kept even when empty, as the range table cannot
        // express a hole.
        for (int p = first; p <= last; p++) kept[r * 8 + p] = true;
    }
    std::string segs;
    int count = 0;
    for (int p = 0; p < 256;) {
        if (!kept[p]) {
            p++;
            continue;
        }
        int q = p;
        while (q + 1 < 256 && kept[q + 1]) q++;
        const size_t at = segs.size();
        segs += static_cast<char>(p);
        segs += static_cast<char>(q);
        for (uint32_t a = static_cast<uint32_t>(p) << 8; a < (static_cast<uint32_t>(q) + 1) << 8;
             a++)
            put16(segs, image[a]);
        // The checksum covers the two page numbers and the words, and is computed before its own
        // bytes are appended.
        put16(segs, crc16(segs, at, segs.size() - at));
        count++;
        p = q + 1;
    }
    std::string out;
    out += static_cast<char>(0xA8);
    // A 2K range starts at most one run, so the count stays within 32 and fits the byte.
    out += static_cast<char>(count);
    out += static_cast<char>(count ^ 0xFF);
    out += segs;
    const size_t tables = out.size();
    out.append(reinterpret_cast<const char *>(attr), sizeof attr);
    out.append(reinterpret_cast<const char *>(fine), sizeof fine);
    put16(out, crc16(out, tables, 48));
    return out;
}
