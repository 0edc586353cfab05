// BIN+CFG code in the processor's decode cache: a program run with the
// cartridge's declarations must end exactly as the same program decoded
// afresh at every step, whether it rewrites its own RAM code or switches
// pages under code it has already run.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "asm/asm.h"
#include "bincfg/bincfg.h"
#include "cp1600/cp1600.h"
#include "support/run_dir.h"

namespace {

// A routine copied into cartridge RAM and called five times; between calls
// the program patches the routine's immediate, so each call returns one more.
const char *self_modifying = R"(
        ORG $5000
        MVII #routine, R4
        MVII #$8000, R5
        MVII #4, R2
copy:   MVI@ R4, R0
        MVO@ R0, R5
        DECR R2
        BNEQ copy
        CLRR R3
        MVII #5, R2
again:  JSR R5, $8000
        ADDR R0, R3
        MVI $8001, R1
        INCR R1
        MVO R1, $8001
        DECR R2
        BNEQ again
        MVO R3, $8080
done:   B done
routine: MVII #10, R0
        JR R5
        NOP
)";
// The routine's copy starts at $8000 and the operand it patches is at $8001, both inside the RAM
// declared here, as is the total stored at $8080. The program itself stays in the mapped part at
// $5000.
const std::string self_modifying_cfg = "[mapping]\n$0000 - $00FF = $5000\n"
                                       "[memattr]\n$8000 - $80FF = RAM 16\n";

// Two pages of code at $A000, each called after selecting its page.
const char *paged = R"(
        ORG $5000
        CLRR R2
        CLRR R3
        MVII #3, R4
loop:   MVII #$AA50, R0
        MVO R0, $AFFF
        JSR R5, $A000
        ADDR R1, R2
        MVII #$AA51, R0
        MVO R0, $AFFF
        JSR R5, $A000
        ADDR R1, R3
        DECR R4
        BNEQ loop
done:   B done
        ORG $A000
        MVII #1, R1
        JR R5
        ORG $A000
        MVII #2, R1
        JR R5
)";
// File words: main code, then page 0 and page 1 (4K each).
const std::string paged_cfg = "[mapping]\n$0000 - $00FF = $5000\n"
                              "$1000 - $1FFF = $A000 PAGE 0\n$2000 - $2FFF = $A000 PAGE 1\n";

// What two runs must agree on. The instruction count is part of it, so a run that reaches the same
// registers by another path still counts as different.
struct end_state {
    uint16_t r[8];
    uint64_t instructions;
    std::vector<uint16_t> ram;
    bool operator==(const end_state &) const = default;
};

// Registers and instruction count for a failure message. RAM is left out: if both dumps look the
// same, the difference is in `ram`.
std::string dump(const end_state &s) {
    std::string t;
    for (int i = 0; i < 8; i++) t += "R" + std::to_string(i) + "=" + std::to_string(s.r[i]) + " ";
    return t + "instructions=" + std::to_string(s.instructions);
}

// A bus with a processor and one cartridge, built from assembly source and a .cfg text. Two
// machines made with the same arguments except `cached` differ in nothing but whether the
// cartridge's blocks were declared to the decode cache, which is what makes their end states
// comparable.
struct cartridge_machine {
    // Must stay above `dir`: members are initialised in the order they are declared, and `dir`
    // takes its value from it.
    test_run_dir run_dir;
    std::string dir = run_dir.path;
    periph_bus_t *bus = periph_new(16, 16, 4);
    std::unique_ptr<cp1600_t> cpu = std::make_unique<cp1600_t>();
    std::unique_ptr<legacy_t> legacy = std::make_unique<legacy_t>();
    asm_result_t code;

    // Assembles `src` into an image laid out as `file_offsets` says (one
    // offset per segment), and loads it with `cfg`.
    cartridge_machine(const char *src, const std::vector<uint32_t> &file_offsets,
                      const std::string &cfg, bool cached) {
        code = asm_assemble(src, 0x5000);
        // An ASSERT cannot be used in a constructor because it returns from the function, so a
        // failed assembly is reported and construction goes on.
        EXPECT_TRUE(code.ok()) << asm_error_text(code);
        std::vector<uint16_t> image;
        // `file_offsets` must have an entry for every segment. Addresses cannot place the segments
        // in the file, since the paged program has two of them at $A000; the offsets 0x1000 and
        // 0x2000 keep the two pages apart.
        for (size_t i = 0; i < code.segments.size(); i++) {
            const auto &words = code.segments[i].words;
            if (image.size() < file_offsets[i] + words.size())
                image.resize(file_offsets[i] + words.size(), 0);
            std::copy(words.begin(), words.end(), image.begin() + file_offsets[i]);
        }
        // Spans are cut to the image's length when it is loaded. 0x3000 words cover file words up
        // to $2FFF, the end of page 1, so no declared span is shortened.
        image.resize(std::max<size_t>(image.size(), 0x3000), 0);
        write(dir + "/game.bin", image);
        // The .cfg has the image's name with another extension, which is how the loader finds it.
        // It is closed before the load so that its text has reached the file.
        FILE *f = fopen((dir + "/game.cfg").c_str(), "w");
        fputs(cfg.c_str(), f);
        fclose(f);

        cp1600_init(cpu.get(), 0x5000, 0x1004);
        // Puts the next interrupt and bus request at the largest possible time, so neither falls
        // due during a run and both machines execute the same sequence.
        cpu->req_bus.next_intrq = cpu->req_bus.next_busrq = ~uint64_t{0};
        periph_register(bus, &cpu->periph, 0, 0, "CP-1610");
        std::string name = dir + "/game.bin";
        EXPECT_EQ(legacy_bincfg(legacy.get(), name.c_str(), true), 0);
        legacy_register(legacy.get(), bus);
        // Comes after legacy_register because the declaration depends on which devices answer a
        // block on the bus.
        if (cached) legacy_cacheable(legacy.get(), cpu.get());
    }
    // The cartridge leaves first, while the bus and the processor it was declared to still exist.
    // The bus goes last, after the devices on it have been dealt with.
    ~cartridge_machine() {
        legacy_unregister(legacy.get(), bus);
        cp1600_free(cpu.get());
        periph_delete(bus);
    }
    // Image files hold each word with its high byte first: 0x1234 is written as 12, 34.
    static void write(const std::string &path, const std::vector<uint16_t> &words) {
        FILE *f = fopen(path.c_str(), "wb");
        for (uint16_t w : words) {
            fputc(w >> 8, f);
            fputc(w & 0xFF, f);
        }
        fclose(f);
    }
    void run(uint32_t cycles) { periph_tick(bus, cycles); }
    // The window at $8000-$80FF is the RAM of the self-modifying program. The paged program has
    // nothing there, so its two runs just collect the same answers.
    end_state state() const {
        end_state s{};
        for (int i = 0; i < 8; i++) s.r[i] = cpu->r[i];
        s.instructions = cpu->tot_instr;
        for (uint32_t a = 0x8000; a <= 0x80FF; a++)
            s.ram.push_back((uint16_t)periph_peek(bus, nullptr, a, 0xFFFF));
        return s;
    }
    // An address holds fn_decode until an instruction decoded there is kept, so anything else
    // means the cache has an entry for it.
    bool decoded(uint16_t addr) const { return cpu->execute[addr] != fn_decode; }
};

// The immediate goes up by one after each call, so the five calls return 10 to 14, in total 60. A
// cache that kept the first decoding would add 10 five times and store 50.
TEST(LegacyCache, SelfModifyingRamCodeRunsAlikeCachedAndUncached) {
    end_state s[2];
    // `cached` also serves as the index: s[0] is the plain run, s[1] the cached one.
    for (bool cached : {false, true}) {
        cartridge_machine m(self_modifying, {0}, self_modifying_cfg, cached);
        m.run(3000);
        s[cached] = m.state();
        // Checks that the two runs really differ in caching; without it, equal end states could
        // mean that the cache was never used.
        EXPECT_EQ(m.decoded(0x5000), cached) << "the ROM's code is kept decoded only when cached";
    }
    EXPECT_EQ(s[1], s[0]) << "cached: " << dump(s[1]) << "\nuncached: " << dump(s[0]);
    EXPECT_EQ(s[0].ram[0x80], 10 + 11 + 12 + 13 + 14);
}

// In each of three rounds page 0 returns 1 and page 1 returns 2, so R2 ends at 3 and R3 at 6. Code
// kept from page 0 across a switch would leave 3 in R3 as well.
TEST(LegacyCache, PageSwitchesAndResetsDropCachedPagedCode) {
    end_state s[2];
    for (bool cached : {false, true}) {
        cartridge_machine m(paged, {0, 0x1000, 0x2000}, paged_cfg, cached);
        m.run(3000);
        EXPECT_EQ(m.cpu->r[2], 3) << "page 0 answered each call, cached " << cached;
        EXPECT_EQ(m.cpu->r[3], 6) << "page 1 answered each call, cached " << cached;
        EXPECT_EQ(m.decoded(0xA000), cached);
        // A reset selects page 0 again, under the page-1 code just run.
        periph_reset(m.bus);
        // The routine at $A000 returns with JR R5, so R5 is set to the final loop and R7, the
        // program counter, to the routine. R1 must then be 1; a leftover decoding of page 1 would
        // give 2.
        m.cpu->r[5] = m.code.sym("done");
        m.cpu->r[7] = 0xA000;
        m.run(200);
        EXPECT_EQ(m.cpu->r[1], 1) << "page 0 after the reset, cached " << cached;
        s[cached] = m.state();
    }
    EXPECT_EQ(s[1], s[0]) << "cached: " << dump(s[1]) << "\nuncached: " << dump(s[0]);
}

// Starts uncached so that a second device can be put on the bus before the cartridge declares its
// blocks.
TEST(LegacyCache, DeclaresOnlyBlocksTheCartridgeAloneAnswersAndWithdrawsThem) {
    cartridge_machine m(self_modifying, {0}, self_modifying_cfg, false);
    // Another device sharing the block of $5010 makes that block uncacheable.
    periph_t other{};
    other.read =
        other.peek = [](periph_t *, periph_t *, uint32_t, uint32_t) -> uint32_t { return 0xFFFF; };
    other.addr_mask = 0xFFFF;
    periph_register(m.bus, &other, 0x5010, 0x501F, "Other");
    legacy_cacheable(m.legacy.get(), m.cpu.get());
    // The map has one bit per block of 16 addresses, 32 blocks to an entry, so an entry spans 512
    // addresses. For $5010 that is entry 0x28, bit 1.
    auto cacheable = [&](uint32_t a) { return (m.cpu->cacheable[a >> 9] >> ((a >> 4) & 31)) & 1; };
    // Looks for the processor's snoop device among those that receive writes to the block. The
    // slots are searched up to the first empty one. Writable blocks need it so that a store can
    // drop what was decoded there.
    auto snooped = [&](uint32_t a) {
        for (int k = 0; k < PERIPH_MAX_SLOTS && m.bus->wr_tbl[k][a >> 4]; k++)
            if (m.bus->wr_tbl[k][a >> 4] == &m.cpu->snoop) return true;
        return false;
    };
    EXPECT_TRUE(cacheable(0x5000));
    EXPECT_FALSE(snooped(0x5000)) << "ROM needs no snoop";
    EXPECT_FALSE(cacheable(0x5010)) << "shared with another device";
    EXPECT_TRUE(cacheable(0x80F0));
    EXPECT_TRUE(snooped(0x80F0)) << "writable";
    EXPECT_FALSE(cacheable(0x8100)) << "nothing there";

    m.run(3000);
    // Has to hold first, or the check after legacy_uncache would pass without anything having been
    // withdrawn.
    ASSERT_TRUE(m.decoded(0x5000));
    legacy_uncache(m.legacy.get());
    EXPECT_FALSE(cacheable(0x5000));
    EXPECT_FALSE(cacheable(0x80F0));
    EXPECT_FALSE(m.decoded(0x5000)) << "the next game there is decoded afresh";
    EXPECT_FALSE(m.decoded(0x8000));
    // `other` was declared after `m`, so it is destroyed before it. It must be off the bus by
    // then, because the machine's destructor still works on that bus.
    periph_unregister(m.bus, &other);
}

} // namespace
