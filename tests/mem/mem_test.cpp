// Memory devices on a real bus: widths, write protection vs poke, paged ROM
// selection and the RA-3-9600A pattern.
#include <gtest/gtest.h>

#include <vector>

#include "mem/mem.h"
#include "registry/ser.h"

namespace {

// Each test gets a new bus. TearDown deletes it after the test body's locals are gone, which is
// why devices and images are static or fixture members: they must outlive the bus that refers to
// them.
struct MemTest : ::testing::Test {
    periph_bus_t *bus = periph_new(16, 16, 4);
    void TearDown() override { periph_delete(bus); }
    uint32_t rd(uint32_t a) { return periph_read(bus, nullptr, a, 0xFFFF); }
    void wr(uint32_t a, uint32_t d) { periph_write(bus, nullptr, a, d); }
};

// A value comes back cut to the device's width: 0xFFFF written to 10 bits reads 0x03FF, and 0x1234
// in 8 bits reads 0x34. The 32-bit case still reads no more than 0xFFFF.
TEST_F(MemTest, RamKeepsOnlyItsWidth) {
    struct {
        int width;
        uint32_t written, read;
    } cases[] = {
        {8, 0x1234, 0x0034},  {10, 0xFFFF, 0x03FF}, {16, 0xBEEF, 0xBEEF},
        {12, 0xFFFF, 0x0FFF}, {32, 0xFFFF, 0xFFFF},
    };
    uint32_t addr = 0x4000;
    // One record per case, each kept: the bus holds on to them.
    static mem_t ram[sizeof cases / sizeof cases[0]];
    mem_t *m = ram;
    for (const auto &c : cases) {
        // The size is a power of two: 4 means 16 words, matching the range addr to addr + 15
        // registered below. Steps of 0x100 keep the cases from overlapping.
        ASSERT_EQ(mem_make_ram(m, c.width, addr, 4), 0);
        char name[16];
        snprintf(name, sizeof name, "RAM w%d", c.width);
        periph_register(bus, &m->periph, addr, addr + 15, name);
        EXPECT_EQ(rd(addr + 3), 0u) << "zero at creation";
        wr(addr + 3, c.written);
        EXPECT_EQ(rd(addr + 3), c.read) << "width " << c.width;
        addr += 0x100;
        m++;
    }
}

TEST_F(MemTest, RomIgnoresWritesButTakesPokes) {
    static uint16_t image[16] = {0x3FF, 0x155};
    static mem_t rom;
    mem_make_rom(&rom, 8, 0x1000, 4, image);
    periph_register(bus, &rom.periph, 0x1000, 0x100F, "ROM");
    EXPECT_EQ(rd(0x1000), 0xFFu);
    wr(0x1001, 0x77);
    EXPECT_EQ(rd(0x1001), 0x55u);
    // The device's own poke takes an offset from its base, here 1 for address 0x1001, and stores
    // 0x1234 cut to 8 bits as 0x34.
    rom.periph.poke(&rom.periph, &bus->periph, 1, 0x1234);
    EXPECT_EQ(image[1], 0x34);
    EXPECT_EQ(rom.periph.write, nullptr);
}

// Three 4096-word ROMs share one image. Those at 2xxx and Exxx belong to page 1 and the one at
// 7xxx to page 0.
struct EcsRomTest : MemTest {
    std::vector<uint16_t> img = std::vector<uint16_t>(12288);
    mem_t rom[3];
    void SetUp() override {
        // Each word tells its ROM and offset: index 8192 + 5 holds 0x3005, which address 0xE005
        // reads once its page is selected.
        for (int i = 0; i < 12288; i++) img[i] = (uint16_t)(0x1000 * (i / 4096 + 1) + (i & 0xFFF));
        mem_make_prom(&rom[0], 16, 0x2000, 4096, 1, &img[0]);
        mem_make_prom(&rom[1], 16, 0x7000, 4096, 0, &img[4096]);
        mem_make_prom(&rom[2], 16, 0xE000, 4096, 1, &img[8192]);
        periph_register(bus, &rom[0].periph, 0x2000, 0x2FFF, "ECS ROM (2xxx)");
        periph_register(bus, &rom[1].periph, 0x7000, 0x7FFF, "ECS ROM (7xxx)");
        periph_register(bus, &rom[2].periph, 0xE000, 0xEFFF, "ECS ROM (Exxx)");
    }
};

// 0xFFFF is what the bus reads where no device answers.
TEST_F(EcsRomTest, OnlyPageZeroAnswersAfterReset) {
    EXPECT_EQ(rd(0x2000), 0xFFFFu);
    EXPECT_EQ(rd(0x7000), 0x2000u);
    EXPECT_EQ(rd(0xE005), 0xFFFFu);
}

// A selection goes to the last word of a segment, and its hex digits are the segment, A, 5 and the
// page: 0x2A51 at 0x2FFF selects page 1 of segment 2. The other rows each change one part: the
// address, the segment digit, the A5 or the page.
TEST_F(EcsRomTest, SelectionWritesMustMatchTheAddress) {
    struct {
        uint32_t addr, data;
        bool selects;
    } cases[] = {
        {0x2FFF, 0x2A51, true},  {0x2FFE, 0x2A51, false}, {0x2FFF, 0x3A51, false},
        {0x2FFF, 0x2B51, false}, {0x2FFF, 0x2A50, false},
    };
    for (const auto &c : cases) {
        // Without the reset, page 1 would stay selected from the first row and the later rows
        // would read 0x1000 too.
        periph_reset(bus);
        wr(c.addr, c.data);
        EXPECT_EQ(rd(0x2000) == 0x1000u, c.selects) << std::hex << c.addr << " " << c.data;
    }
}

TEST_F(EcsRomTest, PageSelectIsPerSegmentAndResetReturnsToPageZero) {
    wr(0xEFFF, 0xEA51);
    EXPECT_EQ(rd(0xE005), 0x3005u);
    EXPECT_EQ(rd(0x2000), 0xFFFFu); // segment 2 untouched
    wr(0x7FFF, 0x7A51);             // the 7xxx ROM answers at page 0 only
    EXPECT_EQ(rd(0x7000), 0xFFFFu);
    periph_reset(bus);
    EXPECT_EQ(rd(0x7000), 0x2000u);
    EXPECT_EQ(rd(0xE005), 0xFFFFu);
}

// The same poke is made twice: with page 0 selected the word keeps its initial 0x1001, and after
// page 1 is selected it takes 0xAAAA.
TEST_F(EcsRomTest, PokeStoresOnlyIntoTheSelectedPage) {
    periph_poke(bus, nullptr, 0x2001, 0xAAAA);
    EXPECT_EQ(img[1], 0x1001);
    wr(0x2FFF, 0x2A51);
    periph_poke(bus, nullptr, 0x2001, 0xAAAA);
    EXPECT_EQ(img[1], 0xAAAA);
}

TEST_F(MemTest, LargePagedRomAnswersInEverySegmentItCovers) {
    static std::vector<uint16_t> img(8192, 0x1234);
    static mem_t rom;
    // 8192 words from 0x5000 reach 0x6FFF, so segments 5 and 6 get page 2, while 0xFF marks the
    // neighbours that the ROM does not cover.
    mem_make_prom(&rom, 16, 0x5000, 8192, 2, img.data());
    EXPECT_EQ(rom.banksw[5].own_page, 2);
    EXPECT_EQ(rom.banksw[6].own_page, 2);
    EXPECT_EQ(rom.banksw[7].own_page, 0xFF);
    EXPECT_EQ(rom.banksw[4].own_page, 0xFF);
}

// The image covers 0x6004 to 0x600B only. The addresses just outside, 0x6003 and 0x600C, lie in
// the same aligned 16 words and must still read as empty bus.
TEST_F(MemTest, PagedRomEndingInsideABlockDoesNotAnswerPastItsImage) {
    static uint16_t img[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    static mem_t rom;
    mem_make_prom(&rom, 16, 0x6004, 8, 0, img);
    periph_register(bus, &rom.periph, 0x6004, 0x600B, "Short prom");
    EXPECT_EQ(rd(0x6004), 1u);
    EXPECT_EQ(rd(0x600B), 8u);
    EXPECT_EQ(rd(0x6003), 0xFFFFu);
    EXPECT_EQ(rd(0x600C), 0xFFFFu);
}

TEST_F(MemTest, Ra39600aShowsItsPatternWithRareBitFlips) {
    static mem_t pat;
    ASSERT_EQ(mem_make_9600a(&pat, 0x300, 8), 0);
    periph_register(bus, &pat.periph, 0x360, 0x3FF, "System RAM B");
    int flips = 0;
    const int reads = 1 << 21;
    for (int i = 0; i < reads; i++) {
        // The mask 0x9F keeps the highest address at 0x360 + 0x9F = 0x3FF, the end of the
        // registered range. The expected word repeats every 8 addresses, counted from the base
        // 0x300.
        uint32_t a = 0x360 + (i & 0x9F);
        uint32_t v = rd(a), want = ra3_9600a_pat[(a - 0x300) & 7];
        if (v != want) {
            flips++;
            EXPECT_EQ(__builtin_popcount(v ^ want), 1);
        }
    }
    // Index 0x60 is address 0x360. The flips show in the values read, while these stored words are
    // unchanged after all the reads.
    EXPECT_EQ(pat.image[0x60], 0x0204);
    EXPECT_EQ(pat.image[0x61], 0x0255);
    // 2^21 reads at one in 2^17: about 16 flips expected.
    EXPECT_GT(flips, 2);
    EXPECT_LT(flips, 48);
    wr(0x360, 0); // no write callback: the pattern stays
    EXPECT_EQ(pat.image[0x60], 0x0204);
}

TEST_F(MemTest, RegistrationRecordsStateUnderTheDeviceName) {
    static mem_t ram;
    // Size 9 means 512 words, the count expected of the "image" key, although the bus range 0x200
    // to 0x35F reaches only 352 of them.
    mem_make_ram(&ram, 16, 0x200, 9);
    periph_register(bus, &ram.periph, 0x200, 0x35F, "System RAM");
    ser_hier_t *h = ser_find_hierarchy(bus->registry, "System RAM");
    // The ASSERT ends the test here, since the lookups below need a valid hierarchy.
    ASSERT_NE(h, nullptr);
    ser_key_t *img = ser_find_key(h, "image");
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->count, 512);
    EXPECT_EQ(img->flags, 20u);
    ASSERT_NE(ser_find_key(h, "data_mask"), nullptr);
    EXPECT_EQ(ser_find_key(h, "data_mask")->flags, 20u);
    EXPECT_NE(ser_find_hierarchy(h, "periph"), nullptr);
}

// What a save state leaves out is its own mark: the keys keep the flags the
// device registered them with.
TEST_F(MemTest, PagedRomRecordsItsPagesWithFlags20) {
    static mem_t rom;
    static std::vector<uint16_t> img(4096);
    mem_make_prom(&rom, 16, 0x7000, 4096, 0, img.data());
    // Registration supplies the name under which the record is then looked up, so it has to come
    // before the search.
    periph_register(bus, &rom.periph, 0x7000, 0x7FFF, "Paged test ROM");
    ser_hier_t *h = ser_find_hierarchy(bus->registry, "Paged test ROM");
    ASSERT_NE(h, nullptr);
    for (const char *key : {"data_mask", "banksw"}) {
        const ser_key_t *k = ser_find_key(h, key);
        ASSERT_NE(k, nullptr) << key;
        EXPECT_EQ(k->flags, 20u) << key;
    }
    EXPECT_EQ(ser_find_key(h, "banksw")->count, 32);
}

} // namespace
