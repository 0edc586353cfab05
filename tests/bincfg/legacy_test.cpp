// BIN+CFG cartridges from real files: images and .cfg files written into a
// temporary directory, loaded, registered on a bus and read back.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "bincfg/bincfg.h"
#include "registry/ser.h"
#include "support/run_dir.h"

namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

// Word i of a test image: recognisable and different per image (salt).
uint32_t word(uint32_t i, uint32_t salt = 0) {
    // The factor is odd, so no two of the 65536 possible indexes give the same word, and a read
    // that is off by any amount shows up. word(0) is 0x1234 and word(1) is 0x1335; with salt
    // 0x5555 word(0) becomes 0x4761.
    return ((i * 0x0101 + 0x1234) ^ salt) & 0xFFFF;
}

// Gives every test its own directory, bus and cartridge. A test writes its files, calls load(),
// and then looks at the result through rd(), wr() and devices().
struct LegacyTest : ::testing::Test {
    test_run_dir run_dir;
    std::string dir = run_dir.path;
    periph_bus_t *bus = periph_new(16, 16, 4);
    std::unique_ptr<legacy_t> legacy = std::make_unique<legacy_t>();

    // The cartridge has to start as all zeros, since the first load and an unregister without any
    // load both look at what it already holds.
    void SetUp() override { memset(static_cast<void *>(legacy.get()), 0, sizeof *legacy); }
    // Runs after failed loads too, and after tests that have already unregistered the cartridge,
    // so legacy_unregister must accept one that is not on the bus. It has to come before the bus
    // is deleted.
    void TearDown() override {
        legacy_unregister(legacy.get(), bus);
        periph_delete(bus);
    }

    std::string path(const std::string &name) const { return dir + "/" + name; }
    // Writes the high byte of each word first, the order the loader reads. A failed ASSERT in this
    // helper leaves just the helper, not the test that called it.
    void write_image(const std::string &name, uint32_t words, uint16_t salt = 0) {
        FILE *f = fopen(path(name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        for (uint32_t i = 0; i < words; i++) {
            uint32_t w = word(i, salt);
            fputc(w >> 8, f);
            fputc(w & 0xFF, f);
        }
        fclose(f);
    }
    void write_text(const std::string &name, const std::string &text) {
        FILE *f = fopen(path(name).c_str(), "w");
        ASSERT_NE(f, nullptr);
        fputs(text.c_str(), f);
        fclose(f);
    }
    // Loads the raw image `name` (relative to the directory) and registers
    // it; whether it loaded.
    bool load(const std::string &name) {
        // On failure nothing is registered, so a cartridge that was on the bus before stays there.
        if (legacy_bincfg(legacy.get(), path(name).c_str(), true) != 0) return false;
        legacy_register(legacy.get(), bus);
        return true;
    }
    // An address that no device answers reads as 0xFFFF, and the tests use that value to mean
    // "nothing here".
    uint32_t rd(uint32_t a) { return periph_read(bus, nullptr, a, 0xFFFF); }
    void wr(uint32_t a, uint32_t d) { periph_write(bus, nullptr, a, d); }
    // Counts the devices on the bus by name. A count of 2 would reveal one that was registered
    // again without being removed first.
    std::map<std::string, int> devices() const {
        std::map<std::string, int> n;
        for (periph_t *p = bus->reset_list; p; p = p->next) n[p->name]++;
        return n;
    }
};

// The image has exactly the 0x4000 words that the default map uses.
TEST_F(LegacyTest, DefaultMapWithoutCfg) {
    write_image("game.bin", 0x4000);
    ASSERT_TRUE(load("game.bin"));
    // First and last address of each range, then neighbours just outside, which must not answer.
    const struct {
        uint32_t addr, value;
    } reads[] = {{0x5000, word(0)},      {0x6FFF, word(0x1FFF)}, {0xD000, word(0x2000)},
                 {0xDFFF, word(0x2FFF)}, {0xF000, word(0x3000)}, {0xFFFF, word(0x3FFF)},
                 {0x4FFF, 0xFFFF},       {0x7000, 0xFFFF},       {0xE000, 0xFFFF}};
    for (const auto &r : reads) EXPECT_EQ(rd(r.addr), r.value) << std::hex << r.addr;
    wr(0x5000, 0);
    EXPECT_EQ(rd(0x5000), word(0)) << "mapped image is ROM";
    EXPECT_EQ(devices(), (std::map<std::string, int>{{"Legacy BIN+CFG", 1}}));
}

// 0x1000 words fill half of the first range, so $5000-$5FFF stays and the rest is cut. The ranges
// at $D000 and $F000 start at file words 0x2000 and 0x3000, beyond the end, and disappear
// altogether.
TEST_F(LegacyTest, ShortImageCutsAndRemovesSpans) {
    write_image("game.bin", 0x1000);
    ASSERT_TRUE(load("game.bin"));
    EXPECT_EQ(rd(0x5FFF), word(0xFFF));
    EXPECT_EQ(rd(0x6000), 0xFFFFu);
    EXPECT_EQ(rd(0xD000), 0xFFFFu);
    EXPECT_EQ(rd(0xF000), 0xFFFFu);
}

// Each row loads a .cfg, reads an address, writes to it and reads again. For the narrowed ROM
// word(1) is 0x1335, of which 8 bits leave 0x35. In the last row two mappings cover the same
// addresses, and word(0x100), 0x1334, must win over word(0), 0x1234.
TEST_F(LegacyTest, AttributesFromTheCfg) {
    const struct {
        const char *what;
        std::string cfg;
        uint32_t addr, write, read_before, read_after;
    } cases[] = {
        {"8-bit RAM keeps the low byte", "[memattr]\n$8000 - $80FF = RAM 8\n", 0x8000, 0x1234, 0,
         0x34},
        {"16-bit RAM", "[memattr]\n$8000 - $80FF = RAM 16\n", 0x8000, 0x1234, 0, 0x1234},
        {"ROM over a mapping narrows its words",
         "[mapping]\n0 - FF = 8000\n[memattr]\n8000 - 80FF = ROM 8\n", 0x8001, 0x1234,
         word(1) & 0xFF, word(1) & 0xFF},
        {"write-only memory never answers", "[memattr]\n8000 - 80FF = WOM 16\n", 0x8000, 0x1234,
         0xFFFF, 0xFFFF},
        {"preload alone cannot be read", "[preload]\n0 - FF = 8000\n", 0x8000, 0x1234, 0xFFFF,
         0xFFFF},
        {"preload plus RAM is initialised RAM",
         "[preload]\n0 - FF = 8000\n[memattr]\n8000 - 80FF = RAM 16\n", 0x8002, 0x4321, word(2),
         0x4321},
        {"bankswitch alone reads zeros", "[bankswitch]\n8000 - 8FFF\n", 0x8000, 0x1234, 0, 0},
        {"a later mapping overrides an earlier one's words",
         "[mapping]\n0 - FF = 8000\n100 - 1FF = 8000\n", 0x8000, 0, word(0x100), word(0x100)},
    };
    for (const auto &c : cases) {
        write_image("game.bin", 0x4000);
        write_text("game.cfg", c.cfg);
        ASSERT_TRUE(load("game.bin")) << c.what;
        EXPECT_EQ(rd(c.addr), c.read_before) << c.what;
        wr(c.addr, c.write);
        EXPECT_EQ(rd(c.addr), c.read_after) << c.what;
        // Takes the cartridge off the bus so that the next row's reads cannot be answered by this
        // one.
        legacy_unregister(legacy.get(), bus);
    }
}

// A bus write and a poke obey different rules. The poke changes ROM, which a write cannot, but
// both are cut to the width: 0x1234 written to 8-bit RAM reads 0x34, and 0xBEEF poked there reads
// 0xEF.
TEST_F(LegacyTest, RamSurvivesResetAndPokeIgnoresProtection) {
    write_image("game.bin", 0x100);
    write_text("game.cfg", "[mapping]\n0 - FF = 5000\n[memattr]\n8000 - 80FF = RAM 8\n"
                           "9000 - 900F = WOM 16\n");
    ASSERT_TRUE(load("game.bin"));
    wr(0x8000, 0x1234);
    periph_reset(bus);
    EXPECT_EQ(rd(0x8000), 0x34u);
    periph_poke(bus, nullptr, 0x5000, 0xBEEF);
    EXPECT_EQ(rd(0x5000), 0xBEEFu) << "poke writes ROM";
    periph_poke(bus, nullptr, 0x8001, 0xBEEF);
    EXPECT_EQ(rd(0x8001), 0xEFu) << "poke keeps the width";
    wr(0x9000, 0x7777);
    // Write-only memory does not answer reads, so the stored word can be seen just by looking into
    // the cartridge itself.
    EXPECT_EQ(legacy->loc[0x9000].word, 0x7777) << "write-only memory stores";
}

// The macros run while the game is loaded and change its contents before the first read. The extra
// file has 0x20 words, so its load at $9000 ends at $901F. It has a salt of its own, so its words
// cannot be mistaken for the game's.
TEST_F(LegacyTest, LoadAndPokeMacros) {
    write_image("game.bin", 0x100);
    write_image("extra.bin", 0x20, 0x5555);
    write_text("game.cfg", "[mapping]\n0 - FF = 5000\n[macro]\nP 5001 BEEF\nP 7000 1234\n"
                           "L " +
                               path("extra.bin") + " 16 9000\nL " + path("extra.bin") +
                               " 8 A000\nR\n");
    ASSERT_TRUE(load("game.bin"));
    EXPECT_EQ(rd(0x5001), 0xBEEFu) << "poke into mapped ROM";
    // The address does answer, unlike an empty one that reads 0xFFFF, but a width of 0 bits keeps
    // nothing of the 0x1234.
    EXPECT_EQ(rd(0x7000), 0u) << "poke where nothing else is has width 0";
    EXPECT_EQ(rd(0x9000), word(0, 0x5555));
    EXPECT_EQ(rd(0x901F), word(0x1F, 0x5555));
    EXPECT_EQ(rd(0x9020), 0xFFFFu) << "cut to the file's length";
    EXPECT_EQ(rd(0xA001), word(1, 0x5555) & 0xFFu) << "an 8-bit load is narrow";
}

// A `B` or a register setting cancels the whole list, even a poke that came before it. `R`, `O`
// and `T` start the program, so a poke after them is not applied while one before `R` is. `A`,
// `I`, `V` and `W` have no such effect. Where the poke was not applied, $5000 still reads the
// image's word(0).
TEST_F(LegacyTest, MacroRefusals) {
    const struct {
        const char *macros;
        bool applied;
    } cases[] = {
        {"P 5000 BEEF\nR\n", true},       {"A\nI 5000\nV\nW x 5000\nP 5000 BEEF\n", true},
        {"P 5000 BEEF\nB\n", false},      {"P 5000 BEEF\n3 1234\n", false},
        {"R\nP 5000 BEEF\n", false},      {"O 1000\nP 5000 BEEF\n", false},
        {"T 1000\nP 5000 BEEF\n", false},
    };
    for (const auto &c : cases) {
        write_image("game.bin", 0x100);
        write_text("game.cfg", std::string("[mapping]\n0 - FF = 5000\n[macro]\n") + c.macros);
        ASSERT_TRUE(load("game.bin")) << c.macros;
        EXPECT_EQ(rd(0x5000), c.applied ? 0xBEEFu : word(0)) << c.macros;
        legacy_unregister(legacy.get(), bus);
    }
}

// Both pages sit at $A000, and a write to $AFFF picks the one that answers: 0xAA50 for page 0,
// 0xAA51 for page 1. The first words differ, 0x3234 against 0x4234, so a read shows which page is
// in. Every page is a device of its own beside the one for unpaged memory.
TEST_F(LegacyTest, PagedRomsSwitchAt0xAFFF) {
    write_image("game.bin", 0x4000);
    write_text("game.cfg", "[mapping]\n$2000 - $2FFF = $A000 PAGE 0\n$3000 - $3FFF = $A000 PAGE 1\n"
                           "$0 - $FF = $5000\n");
    ASSERT_TRUE(load("game.bin"));
    EXPECT_EQ(devices(), (std::map<std::string, int>{
                             {"Legacy BIN+CFG", 1}, {"Paged ROM 0", 1}, {"Paged ROM 1", 1}}));
    periph_reset(bus);
    EXPECT_EQ(rd(0xA000), word(0x2000)) << "page 0 after reset";
    wr(0xAFFF, 0xAA51);
    EXPECT_EQ(rd(0xA000), word(0x3000));
    EXPECT_EQ(rd(0xAFFE), word(0x3FFE));
    wr(0xAFFF, 0xAA50);
    EXPECT_EQ(rd(0xA000), word(0x2000));
    wr(0xAFFF, 0xAA51);
    // Page 1 was selected just before, so page 0 after this can come from nothing but the reset.
    periph_reset(bus);
    EXPECT_EQ(rd(0xA000), word(0x2000)) << "reset selects page 0 again";
    EXPECT_NE(ser_find_hierarchy(bus->registry, "Paged ROM 1"), nullptr);
}

// No unpaged span exists, so there is no "Legacy BIN+CFG" device. The poke at $9000 still needs
// something to answer for it and gets a device under its own name.
TEST_F(LegacyTest, OnlyPagedSpansLeaveThePokeToNameTheDevice) {
    write_image("game.bin", 0x1000);
    write_text("game.cfg", "[mapping]\n0 - FFF = A000 PAGE 0\n[macro]\nP 9000 42\n");
    ASSERT_TRUE(load("game.bin"));
    EXPECT_EQ(devices(), (std::map<std::string, int>{{"Paged ROM 0", 1}, {"[macro poke]", 1}}));
    EXPECT_EQ(rd(0x9000), 0u);
    EXPECT_EQ(rd(0xA000), word(0));
}

// The bus hands out whole blocks, so the device is also asked about addresses next to its span and
// has to stay silent there. $5008-$5017 lies in blocks $5000 and $5010; $5007 and $5018 share
// those blocks but belong to nobody.
TEST_F(LegacyTest, SpansInsideDecodeBlocks) {
    // 0x5008-0x5017 and 0xA008-0xA017 each touch two blocks of 16 addresses.
    write_image("game.bin", 0x100);
    write_text("game.cfg", "[mapping]\n$0 - $F = $5008\n$20 - $2F = $A008 PAGE 0\n");
    ASSERT_TRUE(load("game.bin"));
    EXPECT_EQ(rd(0x5008), word(0));
    EXPECT_EQ(rd(0x5017), word(0xF)) << "the span's last block is on the bus";
    EXPECT_EQ(rd(0x5007), 0xFFFFu) << "addresses before the span get no answer";
    EXPECT_EQ(rd(0x5018), 0xFFFFu) << "nor those after it";
    EXPECT_EQ(rd(0xA008), word(0x20));
    EXPECT_EQ(rd(0xA017), word(0x2F));
    EXPECT_EQ(rd(0xA007), 0xFFFFu);
    EXPECT_EQ(rd(0xA018), 0xFFFFu);
    // Writes and pokes to the unused parts of the same blocks must not create memory there.
    wr(0x5000, 0x1111);
    periph_poke(bus, nullptr, 0xA000, 0x2222);
    periph_poke(bus, nullptr, 0xA01F, 0x2222);
    EXPECT_EQ(rd(0x5000), 0xFFFFu);
    EXPECT_EQ(rd(0xA000), 0xFFFFu);
    EXPECT_EQ(rd(0xA01F), 0xFFFFu);
}

// A paged span that runs past 0xFFFF keeps its words up to 0xFFFF, and those
// answer; the words that would have wrapped to the bottom are not kept.
TEST_F(LegacyTest, PagedSpanRunningOffTheTopAnswersUpTo0xFFFF) {
    write_image("game.bin", 0x1000);
    // 0x100 words from $FFF8 would end at $100F7. Eight of them, words 0 to 7, fit up to $FFFF;
    // the others would wrap to $0000-$00F7, and the reads at both ends of that range must find
    // nothing.
    write_text("game.cfg", "[mapping]\n$0 - $FF = $FFF8 PAGE 0\n");
    ASSERT_TRUE(load("game.bin"));
    EXPECT_EQ(devices(), (std::map<std::string, int>{{"Paged ROM 0", 1}}));
    periph_reset(bus);
    EXPECT_EQ(rd(0xFFF8), word(0));
    EXPECT_EQ(rd(0xFFFF), word(7));
    EXPECT_EQ(rd(0xFFF7), 0xFFFFu);
    EXPECT_EQ(rd(0x0000), 0xFFFFu);
    EXPECT_EQ(rd(0x00F7), 0xFFFFu);
}

// Descriptions with reversed, wrapping or out-of-range numbers must still load and leave a
// cartridge that can be used. The loop checks no values: it passes if every load succeeds and
// every access returns.
TEST_F(LegacyTest, HostileDescriptionsLoadSafely) {
    const char *cfgs[] = {
        "[mapping]\n$100 - $0 = $5000\n",         // file words backwards
        "[mapping]\n$0 - $FFFF = $F000\n",        // end wraps past 0xFFFF
        "[mapping]\n$0 - $FFFF = $F000 PAGE 3\n", // paged and wrapping
        "[mapping]\n$0 - $FF = $FFF8 PAGE 0\n",   // paged, runs off the top
        "[memattr]\n$FFFF - $0 = RAM 8\n",        // range backwards
        "[memattr]\n$0 - $F = RAM -3\n[memattr]\n$10 - $1F = RAM 99\n",
        "[mapping]\n$FFFFFFFF - $FFFFFFFF = $5000\n",
        "[mapping]\n0 - 1 = 5000 PAGE 12345678\n",
    };
    for (const char *cfg : cfgs) {
        write_image("game.bin", 0x1000);
        write_text("game.cfg", cfg);
        ASSERT_TRUE(load("game.bin")) << cfg;
        // A step of 7 is smaller than a block of 16 addresses, so every block is read at least
        // once.
        for (uint32_t a = 0; a < 0x10000; a += 7) rd(a);
        for (uint32_t a = 0; a < 0x10000; a += 0x1FF) wr(a, a);
        legacy_unregister(legacy.get(), bus);
    }
    // Here the odd widths are checked for their effect. 0xFFFF is written to both ranges: a width
    // of -3 keeps no bits and reads 0, and 99 keeps all 16.
    write_image("game.bin", 0x1000);
    write_text("game.cfg", "[memattr]\n$0 - $F = RAM -3\n$10 - $1F = RAM 99\n");
    ASSERT_TRUE(load("game.bin"));
    wr(0x0001, 0xFFFF);
    wr(0x0011, 0xFFFF);
    EXPECT_EQ(rd(0x0001), 0u) << "a negative width keeps nothing";
    EXPECT_EQ(rd(0x0011), 0xFFFFu) << "a width above 32 keeps everything";
}

// The image ends in .int, yet game.cfg is used: the extension is replaced, whatever it was. $5000
// stays empty because a .cfg with a mapping of its own keeps the default map out.
TEST_F(LegacyTest, CfgIsFoundBesideTheImage) {
    write_image("game.int", 0x100);
    write_text("game.cfg", "[mapping]\n0 - FF = 9000\n");
    ASSERT_TRUE(load("game.int"));
    EXPECT_EQ(rd(0x9000), word(0));
    EXPECT_EQ(rd(0x5000), 0xFFFFu) << "no default map: the cfg has data spans";
}

TEST_F(LegacyTest, LongNamesAreHandled) {
    // 200 characters fit a single directory name on common file systems, while the full path
    // becomes longer than that.
    std::string sub(200, 'd');
    ASSERT_EQ(mkdir(path(sub).c_str(), 0755), 0);
    write_image(sub + "/game.bin", 0x100);
    ASSERT_TRUE(load(sub + "/game.bin"));
    EXPECT_EQ(rd(0x5000), word(0));
}

// The image itself is fine; the file named by its `L` macro does not exist. The load as a whole
// must fail, and the messages must name the missing file as well as say that the data could not be
// read.
TEST_F(LegacyTest, UnreadableDataFailsTheLoad) {
    write_image("game.bin", 0x100);
    write_text("game.cfg", "[macro]\nL " + path("missing.bin") + " 16 9000\n");
    CaptureStderr();
    EXPECT_FALSE(load("game.bin"));
    std::string err = GetCapturedStderr();
    EXPECT_NE(err.find("Could not open binary file '" + path("missing.bin") + "' for reading.\n"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("Error reading data for CFG file.\n"), std::string::npos) << err;
}

// Game B replaces game A on the same cartridge object without an unregister between them, so the
// load has to take A's devices off the bus itself. The salts tell the games apart: word(0) is
// 0x0325 in A and 0x3016 in B.
TEST_F(LegacyTest, ReplacementLeavesNoTrace) {
    write_image("a.bin", 0x4000, 0x1111);
    write_text("a.cfg", "[mapping]\n$2000 - $2FFF = $A000 PAGE 0\n$3000 - $3FFF = $A000 PAGE 1\n"
                        "$0 - $FF = $5000\n[memattr]\n$8000 - $80FF = RAM 16\n");
    write_image("b.bin", 0x1000, 0x2222);
    write_text("b.cfg", "[mapping]\n$0 - $FF = $6000\n$0 - $FFF = $A000 PAGE 0\n");
    ASSERT_TRUE(load("a.bin"));
    wr(0x8000, 0x1234);

    // A load that fails leaves game A as it was.
    write_text("bad.cfg", "[macro]\nL /nonexistent/x 16 9000\n");
    write_image("bad.bin", 0x10);
    CaptureStderr();
    EXPECT_FALSE(load("bad.bin"));
    // Ends the capture; the message is not checked here. What counts is that A's RAM still holds
    // the value written before and its ROM still answers.
    GetCapturedStderr();
    EXPECT_EQ(rd(0x8000), 0x1234u);
    EXPECT_EQ(rd(0x5000), word(0, 0x1111));

    ASSERT_TRUE(load("b.bin"));
    EXPECT_EQ(devices(), (std::map<std::string, int>{{"Legacy BIN+CFG", 1}, {"Paged ROM 0", 1}}));
    EXPECT_EQ(rd(0x5000), 0xFFFFu) << "game A's map is gone";
    EXPECT_EQ(rd(0x8000), 0xFFFFu);
    EXPECT_EQ(rd(0x6000), word(0, 0x2222));
    EXPECT_EQ(rd(0xA000), word(0, 0x2222));
    // Game B has a page 0 and no page 1. Selecting page 1 must leave $A000 unanswered; a device
    // left over from A would answer with A's word.
    wr(0xAFFF, 0xAA51);
    EXPECT_EQ(rd(0xA000), 0xFFFFu) << "game A's page 1 left with it";
    EXPECT_EQ(ser_find_hierarchy(bus->registry, "Paged ROM 1"), nullptr);

    legacy_unregister(legacy.get(), bus);
    // The cartridge was all there was on this bus, so its device list must now be empty, and the
    // registry must have lost the page's entry too.
    EXPECT_TRUE(devices().empty());
    EXPECT_EQ(ser_find_hierarchy(bus->registry, "Paged ROM 0"), nullptr);
    EXPECT_EQ(rd(0x6000), 0xFFFFu);
}

} // namespace
