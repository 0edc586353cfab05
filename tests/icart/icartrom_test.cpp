// The Intellicart image decoder: layout, attribute tables and error codes
// in file order.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "icart/icart.h"
#include "rom_writer.h"

namespace {

// Each element holds 32 pages of 256 words. Page 0x50 is bit 16 of element 2.
bool bit(const uint32_t *bits, int page) {
    return (bits[page >> 5] >> (page & 31)) & 1;
}

// Returns the length of the image on success and a negative code on failure. With a null rom the
// image is only checked and nothing is stored.
int decode(const std::vector<uint8_t> &img, icartrom_t *rom = nullptr, int skip_crc = 0) {
    return icartrom_decode(rom, img.data(), (long)img.size(), skip_crc);
}

TEST(Crc16, CcittFalseCheckValue) {
    const char *check = "123456789";
    // 0x29B1 is the published check value of this CRC for the digits 1 to 9. A block of length
    // zero must hand back its seed unchanged.
    EXPECT_EQ(crc16_block(0xFFFF, reinterpret_cast<const uint8_t *>(check), 9), 0x29B1);
    EXPECT_EQ(crc16_block(0x1234, reinterpret_cast<const uint8_t *>(check), 0), 0x1234);
    for (int i = 0; i < 256; i++) {
        uint8_t b = (uint8_t)i;
        // Table entry i is the CRC of the single byte i from a seed of 0, which ties the table to
        // the block function.
        EXPECT_EQ(crc16_tbl[i], crc16_block(0, &b, 1)) << i;
    }
}

TEST(IcartromDecode, ReadableSegmentAtFiveThousand) {
    rom_tables t;
    for (int r = 10; r <= 13; r++) t.attr[r] = 0x1;
    auto img = make_rom({rom_pages(0x50, 0x6F)}, t);
    // 3 bytes of header, 2 of segment range, 0x20 pages of 512 bytes, 2 of CRC and 50 of tables
    // make 16441.
    ASSERT_EQ(img.size(), 16441u);
    auto rom = std::make_unique<icartrom_t>();
    memset(rom.get(), 0, sizeof *rom);
    EXPECT_EQ(decode(img, rom.get()), 16441);
    EXPECT_EQ(rom->image[0x5000], 0x5000);
    EXPECT_EQ(rom->image[0x6FFF], 0x6FFF);
    EXPECT_EQ(rom->image[0x4FFF], 0);
    EXPECT_EQ(rom->image[0x7000], 0);
    for (int p = 0; p < 256; p++) {
        bool in = p >= 0x50 && p <= 0x6F;
        EXPECT_EQ(bit(rom->preload, p), in) << p;
        EXPECT_EQ(bit(rom->readable, p), in) << p;
        EXPECT_FALSE(bit(rom->writable, p) || bit(rom->narrow, p) || bit(rom->bankswitched, p));
    }
    EXPECT_EQ(decode(img), 16441) << "checking only";
}

TEST(IcartromDecode, FineAddressesAndNibbleOrder) {
    rom_tables t;
    t.attr[3] = 0xF;  // high nibble of byte 1, fine byte 16 + 1
    t.fine[3] = 0x25; // pages 2..5 of range 3: 0x1A..0x1D
    t.attr[4] = 0x2;  // low nibble of byte 2, fine byte 2
    t.fine[4] = 0x10; // first page one above last: no page
    t.attr[6] = 0x4;
    t.fine[6] = 0x77; // page 7 of range 6 only: 0x37
    auto img = make_rom({}, t);
    // The 50 bytes after the 3-byte header are 16 of attributes, 32 of fine addresses and 2 of
    // CRC. Even ranges use the low nibble and the first 16 fine bytes, odd ranges the high nibble
    // and the last 16.
    ASSERT_EQ(img[3 + 1], 0xF0) << "range 3 is the high nibble of attribute byte 1";
    ASSERT_EQ(img[3 + 16 + 16 + 1], 0x25) << "and uses fine-address byte 16 + 1";
    auto rom = std::make_unique<icartrom_t>();
    memset(rom.get(), 0, sizeof *rom);
    ASSERT_EQ(decode(img, rom.get()), 53);
    // Range 4 is writable, but its fine byte selects no page, so a writable bit outside range 3's
    // pages would be a mistake. Range 6 adds only page 6 * 8 + 7 = 0x37.
    for (int p = 0; p < 256; p++) {
        bool r3 = p >= 0x1A && p <= 0x1D;
        EXPECT_EQ(bit(rom->readable, p), r3) << p;
        EXPECT_EQ(bit(rom->bankswitched, p), r3) << p;
        EXPECT_EQ(bit(rom->writable, p), r3) << p;
        EXPECT_EQ(bit(rom->narrow, p), r3 || p == 0x37) << p;
    }
}

TEST(IcartromDecode, ErrorCodesInFileOrder) {
    rom_tables t;
    t.attr[10] = 1;
    const auto good = make_rom({rom_pages(0x50, 0x50)}, t);
    // Segment data starts after the 3-byte header and the 2 bytes of the range. The tables are the
    // last 50 bytes.
    const size_t seg_data = 5, tables = good.size() - 50;
    auto with = [&](size_t at, uint8_t v) {
        auto b = good;
        b[at] = v;
        return b;
    };
    rom_tables bad_fine = t;
    bad_fine.fine[10] = 0x70;
    const struct {
        const char *what;
        std::vector<uint8_t> img;
        int plain, skip_crc;
    } cases[] = {
        {"good", good, (int)good.size(), (int)good.size()},
        {"bad signature", with(0, 0xA9), -2, -2},
        {"count not complemented", with(2, good[1]), -2, -2},
        {"segment data flipped", with(seg_data, good[seg_data] ^ 1), -3, (int)good.size()},
        {"table byte flipped", with(tables + 3, good[tables + 3] ^ 0x10), -6, (int)good.size()},
        {"empty segment F = L + 1", make_rom({{0x51, 0x50, {}}}, t), 57, 57},
        {"segment F = L + 2", make_rom({{0x52, 0x50, {}}}, t), -4, -4},
        {"fine byte 0x70", make_rom({rom_pages(0x50, 0x50)}, bad_fine), -5, -5},
        {"segment CRC is found before the tables",
         [&] {
             // This image has two faults. The segment CRC comes first in the file and gives -3;
             // with CRC checks skipped, decoding goes on to the bad fine byte and gives -5.
             auto b = make_rom({rom_pages(0x50, 0x50)}, bad_fine);
             b[seg_data] ^= 1;
             return b;
         }(),
         -3, -5},
        {"cut inside a segment", std::vector<uint8_t>(good.begin(), good.begin() + 300), -1, -1},
        {"cut inside the tables", std::vector<uint8_t>(good.begin(), good.end() - 1), -1, -1},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(decode(c.img), c.plain) << c.what;
        EXPECT_EQ(decode(c.img, nullptr, 1), c.skip_crc) << c.what << " (CRC skipped)";
    }
    EXPECT_EQ(icartrom_decode(nullptr, nullptr, 100, 0), -1);
}

TEST(IcartromDecode, LaterSegmentsOverwriteEarlierOnes) {
    // Both segments contain page 0x51. The second is stored last, so 0x5100 holds 0xAEFF, while
    // page 0x50 keeps the first segment's words.
    auto img = make_rom({rom_pages(0x50, 0x51, 0), rom_pages(0x51, 0x51, 0xFFFF)}, rom_tables());
    auto rom = std::make_unique<icartrom_t>();
    memset(rom.get(), 0, sizeof *rom);
    ASSERT_GT(decode(img, rom.get()), 0);
    EXPECT_EQ(rom->image[0x5000], 0x5000);
    EXPECT_EQ(rom->image[0x5100], 0x5100 ^ 0xFFFF);
}

} // namespace
