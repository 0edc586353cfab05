// The Intellicart device on a real bus with a real processor: loading and
// its refusals, page devices and their names, cacheable declarations, bank
// switching, and removal so that the next game finds a clean bus.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "cp1600/cp1600.h"
#include "icart/icart.h"
#include "rom_writer.h"

namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

// googletest builds a new fixture for each test, so every test starts with its own bus, processor
// and device. Only the processor is on the bus after SetUp; a test adds the Intellicart through
// load, or calls init alone to look at the loader's result.
struct IcartTest : ::testing::Test {
    periph_bus_t *bus = periph_new(16, 16, 4);
    std::unique_ptr<cp1600_t> cpu = std::make_unique<cp1600_t>();
    std::unique_ptr<icart_t> icart = std::make_unique<icart_t>();

    void SetUp() override {
        memset(static_cast<void *>(icart.get()), 0, sizeof *icart);
        cp1600_init(cpu.get(), 0x1000, 0x1004);
        periph_register(bus, &cpu->periph, 0, 0, "CP-1610");
    }
    // The processor is released while the bus it is registered on still exists.
    void TearDown() override {
        cp1600_free(cpu.get());
        periph_delete(bus);
    }

    // Passes the image through a temporary file, because icart_init reads from a stream. The
    // rewind matters: without it the loader would start at the end of the data just written. The
    // result is returned unchecked so that refusals can be tested too.
    int init(const std::vector<uint8_t> &img, int *size = nullptr) {
        FILE *f = tmpfile();
        fwrite(img.data(), 1, img.size(), f);
        rewind(f);
        int r = icart_init(icart.get(), f, size);
        fclose(f);
        return r;
    }
    // ASSERT_EQ leaves only this helper when it fails, so the calling test goes on after a failed
    // load.
    void load(const std::vector<uint8_t> &img) {
        ASSERT_EQ(init(img), 0);
        ASSERT_EQ(icart_register(icart.get(), bus, cpu.get(), 0x8000A), 0);
    }
    uint32_t rd(uint32_t a) { return periph_read(bus, nullptr, a, 0xFFFF); }
    void wr(uint32_t a, uint32_t d) { periph_write(bus, nullptr, a, d); }
    // The map holds one bit per 16 words and 32 bits per entry, so an entry spans 512 words. For
    // 0x6FF0 the entry is 0x37 and the bit is 31, the last block below 0x7000.
    bool cached(uint32_t addr) const {
        return (cpu->cacheable[addr >> 9] >> ((addr >> 4) & 31)) & 1;
    }
    // Device names in the bus's reset list, with how often each occurs.
    std::map<std::string, int> devices() const {
        std::map<std::string, int> n;
        for (periph_t *p = bus->reset_list; p; p = p->next) n[p->name]++;
        return n;
    }
};

// Takes pairs of range number and attribute nibble, where the number is the address >> 11: {10, 1}
// makes 0x5000-0x57FF readable. Ranges not named keep attribute 0, and the fine bytes keep their
// default of all eight pages.
rom_tables ranges(std::initializer_list<std::pair<int, uint8_t>> attrs) {
    rom_tables t;
    for (auto [r, a] : attrs) t.attr[r] = a;
    return t;
}

// The good image is 569 bytes: 3 of header, 516 of segment (two page bytes, 512 data bytes, CRC),
// 48 of tables and 2 of CRC. The cuts and flips below are placed by that layout.
TEST_F(IcartTest, LoadRefusals) {
    auto good = make_rom({rom_pages(0x50, 0x50)}, ranges({{10, 1}}));
    auto cut = [&](size_t n) { return std::vector<uint8_t>(good.begin(), good.begin() + n); };
    // One changed bit is enough to break a CRC. Offset 100 lies in the segment's data, and 30 from
    // the end is offset 539, inside the tables.
    auto flip = [&](size_t at) {
        auto b = good;
        b[at] ^= 1;
        return b;
    };
    // 53 bytes is the full length of an image without segments, 3 + 48 + 2, and the count and its
    // complement agree, so the count of zero is what remains to be refused.
    std::vector<uint8_t> no_segments(53, 0);
    no_segments[0] = 0xA8, no_segments[1] = 0, no_segments[2] = 0xFF;
    // The header and all 33 segments are well formed, which leaves their number as the reason for
    // the refusal.
    std::vector<uint8_t> many = make_rom(std::vector<rom_segment>(33, rom_pages(1, 1)), {});
    const struct {
        const char *what;
        std::vector<uint8_t> img;
        const char *msg;
    } cases[] = {
        {"no segments", no_segments, "icart:  Short file?\n"},
        {"33 segments", many, "icart:  Short file?\n"},
        {"empty file", {}, "icart:  Short file?\n"},
        {"cut inside the segment", cut(200), "icart:  Short file?\n"},
        {"cut inside the tables", cut(good.size() - 10), "icart:  Short file?\n"},
        {"empty segment", make_rom({{0x51, 0x50, {}}}, ranges({{10, 1}})), "icart:  Short file?\n"},
        {"segment CRC", flip(100), "icart:  Error 3 while decoding ROM.\n"},
        {"table CRC", flip(good.size() - 30), "icart:  Error 6 while decoding ROM.\n"},
        {"bad fine byte",
         [] {
             rom_tables t;
             // First page 7 comes after last page 0. make_rom computes the CRC over this byte, so
             // the table CRC matches and the error is 5, not 6.
             t.fine[0] = 0x70;
             return make_rom({rom_pages(0x50, 0x50)}, t);
         }(),
         "icart:  Error 5 while decoding ROM.\n"},
    };
    for (const auto &c : cases) {
        CaptureStderr();
        EXPECT_EQ(init(c.img), -1) << c.what;
        EXPECT_EQ(GetCapturedStderr(), c.msg) << c.what;
    }
    EXPECT_EQ(icart_init(nullptr, stdin, nullptr), -1);
    EXPECT_EQ(icart_init(icart.get(), nullptr, nullptr), -1);
}

// The image proper is 3 + 1028 + 50 = 1081 bytes. The ten bytes added after it must neither be
// counted nor draw a message.
TEST_F(IcartTest, SizeIsTheImageNotTrailingBytes) {
    auto img = make_rom({rom_pages(0x50, 0x51)}, ranges({{10, 1}}));
    size_t image_len = img.size();
    img.resize(img.size() + 10, 0x55);
    int size = 0;
    CaptureStderr();
    EXPECT_EQ(init(img, &size), 0);
    EXPECT_EQ(GetCapturedStderr(), "");
    EXPECT_EQ(size, (int)image_len);
}

// Four neighbouring 2K ranges with the same attribute must merge into a single device. rom_pages
// fills each word with its own address, so a correct read returns the address asked for, and
// 0xFFFF means that nothing answered.
TEST_F(IcartTest, ReadOnlyRangeIsOneCacheableDevice) {
    load(make_rom({rom_pages(0x50, 0x6F)}, ranges({{10, 1}, {11, 1}, {12, 1}, {13, 1}})));
    EXPECT_EQ(devices(), (std::map<std::string, int>{
                             {"CP-1610", 1}, {"ICart   [R   ]", 1}, {"ICart BankSw", 1}}));
    EXPECT_EQ(rd(0x5000), 0x5000u);
    EXPECT_EQ(rd(0x6FFF), 0x6FFFu);
    EXPECT_EQ(rd(0x4FFF), 0xFFFFu);
    EXPECT_EQ(rd(0x7000), 0xFFFFu);
    wr(0x5000, 0x1234);
    periph_poke(bus, nullptr, 0x5001, 0x1234);
    EXPECT_EQ(rd(0x5000), 0x5000u) << "read-only page ignores writes";
    EXPECT_EQ(rd(0x5001), 0x5001u) << "and pokes";
    EXPECT_TRUE(cached(0x5000) && cached(0x6FF0));
    EXPECT_FALSE(cached(0x4FF0) || cached(0x7000));
    EXPECT_EQ(cpu->snoop.bus, nullptr) << "no snooping for ROM";
    EXPECT_EQ(rd(0x0040), 0xFFFFu) << "bank-switch registers cannot be read";
}

// A range is cacheable only if it is readable and neither narrow nor banked, and it is snooped if
// it is writable as well, which leaves 0x3 alone. Narrow ranges keep the low byte: 0x1234 is
// stored as 0x0034, and the original 0x8000 reads as 0x0000. Without R the bus reads 0xFFFF
// although the write did reach the image. Banked ranges behave like plain ones here because no
// bank has been selected.
TEST(IcartAttributes, NamesCachingAndAccessPerAttribute) {
    const struct {
        uint8_t attr;
        const char *name;
        bool cacheable, snooped;
        uint32_t after_write; // read of 0x8000 after writing 0x1234 there
        uint16_t stored;      // image word 0x8000 afterwards
    } cases[] = {
        {0x1, "ICart   [R   ]", true, false, 0x8000, 0x8000},
        {0x2, "ICart   [ W  ]", false, false, 0xFFFF, 0x1234},
        {0x3, "ICart   [RW  ]", true, true, 0x1234, 0x1234},
        {0x5, "ICart   [R N ]", false, false, 0x0000, 0x8000},
        {0x6, "ICart   [ WN ]", false, false, 0xFFFF, 0x0034},
        {0x7, "ICart   [RWN ]", false, false, 0x0034, 0x0034},
        {0x9, "ICart   [R  B]", false, false, 0x8000, 0x8000},
        {0xA, "ICart   [ W B]", false, false, 0xFFFF, 0x1234},
        {0xB, "ICart   [RW B]", false, false, 0x1234, 0x1234},
        {0xD, "ICart   [R NB]", false, false, 0x0000, 0x8000},
        {0xE, "ICart   [ WNB]", false, false, 0xFFFF, 0x0034},
        {0xF, "ICart   [RWNB]", false, false, 0x0034, 0x0034},
    };
    for (const auto &c : cases) {
        periph_bus_t *bus = periph_new(16, 16, 4);
        auto cpu = std::make_unique<cp1600_t>();
        auto ic = std::make_unique<icart_t>();
        cp1600_init(cpu.get(), 0x1000, 0x1004);
        periph_register(bus, &cpu->periph, 0, 0, "CP-1610");
        auto img = make_rom({rom_pages(0x80, 0x87)}, ranges({{16, c.attr}}));
        FILE *f = tmpfile();
        fwrite(img.data(), 1, img.size(), f);
        rewind(f);
        ASSERT_EQ(icart_init(ic.get(), f, nullptr), 0);
        fclose(f);
        ASSERT_EQ(icart_register(ic.get(), bus, cpu.get(), 0x8000A), 0);
        int found = 0;
        for (periph_t *p = bus->reset_list; p; p = p->next) found += !strcmp(p->name, c.name);
        EXPECT_EQ(found, 1) << c.name;
        // Bit 0 of this entry stands for 0x8000-0x800F, the block that is written below.
        EXPECT_EQ((cpu->cacheable[0x8000 >> 9] & 1) != 0, c.cacheable) << c.name;
        EXPECT_EQ(cpu->snoop.bus == bus, c.snooped) << c.name;
        periph_write(bus, nullptr, 0x8000, 0x1234);
        EXPECT_EQ(periph_read(bus, nullptr, 0x8000, 0xFFFF), c.after_write) << c.name;
        EXPECT_EQ(ic->rom.image[0x8000], c.stored) << c.name;
        periph_delete(bus);
    }
}

// The register for a 2K range is 0x40 plus the top address digit for the lower half of a 4K block,
// and 0x50 plus that digit for the upper half. The value written is the image page that appears at
// the start of the range, so 0x60 turns 0xD7FF into 0x67FF.
TEST_F(IcartTest, BankSwitchRemapsTwoKRanges) {
    // 0xD000-0xDFFF bank-switched and readable; images at 0x0000, 0x6000-0x67FF, 0xD000.
    load(make_rom({rom_pages(0x00, 0x00), rom_pages(0x60, 0x67), rom_pages(0xD0, 0xDF)},
                  ranges({{26, 0x9}, {27, 0x9}})));
    EXPECT_EQ(rd(0xD000), 0xD000u) << "straight through at first";
    wr(0x004D, 0x0060);
    EXPECT_EQ(rd(0xD000), 0x6000u);
    EXPECT_EQ(rd(0xD7FF), 0x67FFu);
    EXPECT_EQ(rd(0xD800), 0xD800u) << "the upper half has its own register";
    // Page 0 is a real selection, not a way back to the straight mapping, which would read 0xD000
    // here.
    wr(0x004D, 0x0000);
    EXPECT_EQ(rd(0xD000), 0x0000u);
    wr(0x005D, 0x0060);
    EXPECT_EQ(rd(0xD800), 0x6000u);
    EXPECT_EQ(rd(0xD000), 0x0000u);
    periph_reset(bus);
    EXPECT_EQ(rd(0xD800), 0x6000u) << "a machine reset keeps the selection";
    wr(0x004C, 0x0060); // 0xC000 is not bank-switched
    EXPECT_EQ(icart->bank_ofs[0xC000 >> 11], 0u);
    EXPECT_FALSE(cached(0xD000)) << "bank-switched pages are not cacheable";
}

// Writes have to go through the same bank offset as reads. The narrow store also replaces the
// whole word: 0x6005 becomes 0x0034, with none of the old high byte left.
TEST_F(IcartTest, NarrowBankedRamStoresWhereItReads) {
    load(make_rom({rom_pages(0x60, 0x67), rom_pages(0xD0, 0xD7)}, ranges({{26, 0xF}})));
    wr(0x004D, 0x0060);
    wr(0xD005, 0x1234);
    EXPECT_EQ(icart->rom.image[0x6005], 0x0034);
    EXPECT_EQ(icart->rom.image[0xD005], 0xD005) << "the unbanked word is untouched";
    EXPECT_EQ(rd(0xD005), 0x0034u);
}

// Attributes N and B without R or W make no device, not even the bank-switch one, yet registration
// still succeeds, as load asserts. Null arguments, in contrast, return -1.
TEST_F(IcartTest, NothingAccessibleRegistersNothing) {
    load(make_rom({rom_pages(0x50, 0x50)}, ranges({{10, 0x4}, {11, 0x8}})));
    EXPECT_EQ(devices(), (std::map<std::string, int>{{"CP-1610", 1}}));
    EXPECT_EQ(icart_register(icart.get(), nullptr, cpu.get(), 0x8000A), -1);
    EXPECT_EQ(icart_register(nullptr, bus, cpu.get(), 0x8000A), -1);
}

// Only its address matters: it differs from fn_decode, so the test can tell whether an execute
// slot has been put back.
int32_t not_the_decoder(instr_t *, cp1600_t *) {
    return 0;
}

// Game B is loaded straight over game A, with no unregister between them, so the load itself must
// remove A's pages, cacheable marks and decoded instructions.
TEST_F(IcartTest, ReplacementLeavesNoTrace) {
    auto a = make_rom({rom_pages(0x50, 0x57), rom_pages(0x80, 0x80)}, ranges({{10, 1}, {16, 3}}));
    // The salt inverts each word, so 0x9000 holds 0x6FFF and data from B cannot be mistaken for
    // the plain address pattern.
    auto b = make_rom({rom_pages(0x90, 0x97, 0xFFFF)}, ranges({{18, 1}}));
    load(a);
    ASSERT_EQ(rd(0x5000), 0x5000u);
    cp1600_install(cpu.get(), 0x5000, not_the_decoder); // as if cached while game A ran

    // A bad file leaves game A running.
    auto bad = b;
    // Byte 10 is in the first segment's data, so the file fails its CRC. The loader has to find
    // that out before it touches the running game.
    bad[10] ^= 1;
    CaptureStderr();
    EXPECT_EQ(init(bad), -1);
    GetCapturedStderr();
    EXPECT_EQ(rd(0x5000), 0x5000u);
    EXPECT_EQ(rd(0x8000), 0x8000u);

    load(b);
    EXPECT_EQ(rd(0x5000), 0xFFFFu);
    EXPECT_EQ(rd(0x8000), 0xFFFFu);
    EXPECT_EQ(rd(0x9000), 0x9000u ^ 0xFFFF);
    EXPECT_EQ(cpu->execute[0x5000], fn_decode) << "game A's decodes are gone";
    EXPECT_FALSE(cached(0x5000) || cached(0x8000));
    EXPECT_TRUE(cached(0x9000));
    // The snoop device came with game A's RAM at 0x8000 and stays on the bus, even though B has no
    // RAM. It also outlives icart_unregister below.
    EXPECT_EQ(
        devices(),
        (std::map<std::string, int>{
            {"CP-1610", 1}, {"CP-1610 Snoop", 1}, {"ICart   [R   ]", 1}, {"ICart BankSw", 1}}));

    icart_unregister(icart.get(), bus);
    EXPECT_EQ(rd(0x9000), 0xFFFFu);
    EXPECT_EQ(devices(), (std::map<std::string, int>{{"CP-1610", 1}, {"CP-1610 Snoop", 1}}));
    load(a);
    EXPECT_EQ(rd(0x5000), 0x5000u) << "and the device can be loaded again";
}

} // namespace
