// The decoder and the decode cache: operand pre-decoding, double-byte
// forms, which addresses are cached, and invalidation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "op.h"
#include "cpu_fixture.h"

namespace {

struct decoded {
    cp1600_ins_t fn;
    int len;
    instr_t rec;
};

decoded decode_at(cpu_fixture &f, uint16_t pc) {
    decoded d{};
    d.fn = cp1600_decode(f.cpu.get(), pc, &d.len);
    d.rec = *f.cpu->instr[pc];
    return d;
}

TEST(Decode, JumpOperands) {
    cpu_fixture f;
    const asm_result_t res = f.load("JSRD R5, $1345");
    // Second word: return register R5 (1), address bits 15-10 (4), mode 2.
    ASSERT_EQ(res.segments[0].words, (std::vector<uint16_t>{0x0004, 0x0112, 0x0345}));
    const decoded d = decode_at(f, 0x5000);
    EXPECT_EQ(d.fn, fn_JSR_ir);
    EXPECT_EQ(d.len, 3);
    EXPECT_EQ(d.rec.f0, 0x1345);
    EXPECT_EQ(d.rec.f1, 2);
    EXPECT_EQ(d.rec.f2, 5);

    f.load("J $FFFF");
    const decoded j = decode_at(f, 0x5000);
    EXPECT_EQ(j.fn, fn_J_i);
    EXPECT_EQ(j.rec.f0, 0xFFFF);
    EXPECT_EQ(j.rec.f2, 7);
}

TEST(Decode, BranchTargets) {
    struct bc {
        const char *src;
        std::vector<uint16_t> words;
        cp1600_ins_t fn;
        uint16_t target, cond;
    };
    const bc cases[] = {
        {"B $5012", {0x0200, 0x0010}, fn_B_i, 0x5012, 0},
        {"B $4FF1", {0x0220, 0x0010}, fn_B_i, 0x4FF1, 0},
        {"BNEQ $5002", {0x020C, 0x0000}, fn_BNEQ_i, 0x5002, 12},
        {"BGT $5001", {0x022E, 0x0000}, fn_BGT_i, 0x5001, 14},
        {"BEXT $5100, 9", {0x0219, 0x00FE}, fn_BEXT_i, 0x5100, 9},
    };
    for (const bc &c : cases) {
        SCOPED_TRACE(c.src);
        cpu_fixture f;
        EXPECT_EQ(f.load(c.src).segments[0].words, c.words);
        const decoded d = decode_at(f, 0x5000);
        EXPECT_EQ(d.fn, c.fn);
        EXPECT_EQ(d.rec.f0, c.target);
        EXPECT_EQ(d.rec.f1, c.cond);
    }
}

TEST(Decode, RegisterForms) {
    struct rc {
        const char *src;
        cp1600_ins_t fn;
    };
    const rc cases[] = {
        {"MOVR R3, R3", fn_TST_rr}, {"MOVR R7, R7", fn_MOV_pr}, {"MOVR R7, R2", fn_MOV_pr},
        {"MOVR R2, R7", fn_MOV_rp}, {"ADDR R6, R6", fn_ADD_rr}, {"CMPR R7, R1", fn_CMP_pr},
        {"XORR R0, R7", fn_XOR_rp},
    };
    for (const rc &c : cases) {
        SCOPED_TRACE(c.src);
        cpu_fixture f;
        f.load(c.src);
        EXPECT_EQ(decode_at(f, 0x5000).fn, c.fn);
    }
}

// An instruction right after a word 0x0001 takes its double-byte form even
// when it is decoded without SDBD having run (entered by a jump).
TEST(Decode, DoubleByteFormFollowsTheWordBefore) {
    cpu_fixture f;
    f.load("SDBD\nMVII #$1234, R0\nSDBD\nADD@ R4, R1\nSDBD\nMVI@ R2, R0");
    ASSERT_EQ(f.cpu->D, 0);
    const decoded imm = decode_at(f, 0x5001);
    EXPECT_EQ(imm.fn, fn_MVI_ir);
    EXPECT_EQ(imm.len, 3);
    EXPECT_EQ(imm.rec.f0, 0x34);
    EXPECT_EQ(imm.rec.f1, 0x1234);
    EXPECT_EQ(imm.rec.f2, 0);
    EXPECT_EQ(decode_at(f, 0x5005).fn, fn_ADD_Mr);
    EXPECT_EQ(decode_at(f, 0x5007).fn, fn_MVI_mr);

    f.load("NOP\nMVII #$1234, R0\nNOP\nADD@ R4, R1");
    EXPECT_EQ(decode_at(f, 0x5001).fn, fn_MVI_Ir);
    EXPECT_EQ(decode_at(f, 0x5001).len, 2);
    EXPECT_EQ(decode_at(f, 0x5004).fn, fn_ADD_Nr);
}

TEST(DecodeCache, CacheableCodeKeepsItsHandler) {
    cpu_fixture f;
    f.load("MVII #1, R0\nADDR R0, R1", cpu_fixture::rom_base);
    f.load("MVII #1, R0\nADDR R0, R1", cpu_fixture::plain_base);
    f.step();
    f.step();
    EXPECT_EQ(f.cpu->execute[0x5000], fn_MVI_Ir);
    EXPECT_EQ(f.cpu->execute[0x5002], fn_ADD_rr);

    f.cpu->r[7] = cpu_fixture::plain_base;
    f.step();
    f.step();
    EXPECT_EQ(f.cpu->execute[cpu_fixture::plain_base], fn_decode);
    EXPECT_EQ(f.cpu->execute[cpu_fixture::plain_base + 2], fn_decode);
    EXPECT_EQ(f.cpu->r[1], 2);
}

// 0x8FFF is the last word of the snooped cacheable RAM and 0x9000 the first
// of the plain RAM: an instruction over the seam is decoded every time.
TEST(DecodeCache, InstructionCrossingIntoPlainMemoryIsNotCached) {
    cpu_fixture f;
    f.load("MVII #7, R0", 0x8FFF);
    f.cpu->r[7] = 0x8FFF;
    f.step();
    EXPECT_EQ(f.cpu->r[0], 7);
    EXPECT_EQ(f.cpu->execute[0x8FFF], fn_decode);
    f.poke(0x9000, 8);
    f.cpu->r[7] = 0x8FFF;
    f.step();
    EXPECT_EQ(f.cpu->r[0], 8);
}

TEST(DecodeCache, SnoopedWriteResetsTheWordsItMayBelongTo) {
    cpu_fixture f;
    std::string nops;
    for (int i = 0; i < 9; i++) nops += "NOP\n";
    f.load(nops, cpu_fixture::ram_base);
    f.cpu->r[7] = cpu_fixture::ram_base;
    for (int i = 0; i < 9; i++) f.step();
    for (int a = 0; a < 9; a++) ASSERT_EQ(f.cpu->execute[cpu_fixture::ram_base + a], fn_NOP_i);
    instr_t *rec = f.cpu->instr[cpu_fixture::ram_base + 5];

    // A write by the processor at 0x8005: 0x8003-0x8005 may hold an
    // instruction containing the word, 0x8006 one whose form depends on it.
    periph_write(f.bus, &f.cpu->periph, 0x8005, 0x0034);
    for (int a = 0; a < 9; a++) {
        const bool reset = a >= 3 && a <= 6;
        EXPECT_EQ(f.cpu->execute[cpu_fixture::ram_base + a], reset ? fn_decode : fn_NOP_i) << a;
    }
    // The record stays and is refilled by the next decode.
    f.cpu->r[7] = cpu_fixture::ram_base + 5;
    f.step();
    EXPECT_EQ(f.cpu->instr[cpu_fixture::ram_base + 5], rec);
    EXPECT_EQ(f.cpu->execute[cpu_fixture::ram_base + 5], fn_NOP_i);
}

TEST(DecodeCache, InvalidateResetsTheRangeTwoWordsBelowAndTheWordAfter) {
    cpu_fixture f;
    std::string nops;
    for (int i = 0; i < 10; i++) nops += "NOP\n";
    f.load(nops);
    for (int i = 0; i < 10; i++) f.step();
    cp1600_invalidate(f.cpu.get(), 0x5004, 0x5006);
    for (int a = 0; a < 10; a++) {
        const bool reset = a >= 2 && a <= 7;
        EXPECT_EQ(f.cpu->execute[0x5000 + a], reset ? fn_decode : fn_NOP_i) << a;
    }
    cp1600_invalidate(f.cpu.get(), 0x5009, 0x5008);
    EXPECT_EQ(f.cpu->execute[0x5009], fn_NOP_i);

    // At the ends of the address space nothing wraps round.
    cp1600_install(f.cpu.get(), 0xFFFF, fn_NOP_i);
    cp1600_install(f.cpu.get(), 0x0000, fn_NOP_i);
    cp1600_install(f.cpu.get(), 0x0001, fn_NOP_i);
    cp1600_invalidate(f.cpu.get(), 0x0000, 0x0000);
    EXPECT_EQ(f.cpu->execute[0x0000], fn_decode);
    EXPECT_EQ(f.cpu->execute[0x0001], fn_decode);
    EXPECT_EQ(f.cpu->execute[0xFFFF], fn_NOP_i);
    cp1600_install(f.cpu.get(), 0x0000, fn_NOP_i);
    cp1600_invalidate(f.cpu.get(), 0xFFFF, 0xFFFF);
    EXPECT_EQ(f.cpu->execute[0xFFFF], fn_decode);
    EXPECT_EQ(f.cpu->execute[0x0000], fn_NOP_i);
}

// A bank switch changes the words of a page and invalidates it; a two- or
// three-word instruction that starts just below the page, with its later
// words inside, must be decoded afresh from the new words.
TEST(DecodeCache, SwitchedPageReachesInstructionsStartingBelowIt) {
    struct Case {
        uint16_t org;
        const char *before, *after;
    } cases[] = {
        {0x500F, "MVII #$0111, R0", "MVII #$0222, R0"}, // immediate word at $5010
        {0x500E, "J $6000", "J $6123"},                 // third word at $5010
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.before);
        cpu_fixture f;
        const asm_result_t old_words = f.load(c.before, c.org);
        f.cpu->r[7] = c.org;
        f.step();
        const uint16_t old_r0 = f.cpu->r[0], old_pc = f.cpu->r[7];
        ASSERT_NE(f.cpu->execute[c.org], fn_decode); // cached

        // The new page: only the words from $5010 on change.
        cpu_fixture scratch;
        const asm_result_t new_words = scratch.load(c.after, c.org);
        for (uint16_t a = 0x5010; a < c.org + new_words.segments[0].words.size(); a++)
            f.poke(a, new_words.segments[0].words[a - c.org]);
        ASSERT_EQ(f.peek(c.org), old_words.segments[0].words[0]);
        cp1600_invalidate(f.cpu.get(), 0x5010, 0x501F);

        f.cpu->r[7] = c.org;
        f.step();
        scratch.cpu->r[7] = c.org;
        scratch.step();
        EXPECT_EQ(f.cpu->r[0], scratch.cpu->r[0]);
        EXPECT_EQ(f.cpu->r[7], scratch.cpu->r[7]);
        EXPECT_TRUE(f.cpu->r[0] != old_r0 || f.cpu->r[7] != old_pc);
    }
}

TEST(DecodeCache, CacheableMarksOnlyWholeBlocks) {
    struct cc {
        uint32_t lo, hi;
        std::vector<uint32_t> blocks;
    };
    const cc cases[] = {
        {0x1008, 0x1017, {}},
        {0x1000, 0x100F, {0x100}},
        {0x1001, 0x103F, {0x101, 0x102, 0x103}},
        {0xFFF0, 0xFFFF, {0xFFF}},
    };
    for (const cc &c : cases) {
        SCOPED_TRACE(c.lo);
        cp1600_t *cpu = new cp1600_t;
        cp1600_init(cpu, 0x1000, 0x1004);
        cp1600_cacheable(cpu, c.lo, c.hi, 0);
        std::vector<uint32_t> marked;
        for (uint32_t k = 0; k < 4096; k++)
            if ((cpu->cacheable[k / 32] >> (k % 32)) & 1) marked.push_back(k);
        EXPECT_EQ(marked, c.blocks);
        delete cpu;
    }
}

TEST(DecodeCache, SnoopCoversOnlyTheSnoopedRange) {
    cpu_fixture f;
    const auto writers = [&](uint32_t addr) {
        int n = 0;
        for (int k = 0; k < PERIPH_MAX_SLOTS; k++)
            n += f.bus->wr_tbl[k][addr >> 4] == &f.cpu->snoop;
        return n;
    };
    EXPECT_EQ(writers(cpu_fixture::ram_base), 1);
    EXPECT_EQ(writers(cpu_fixture::ram_base + 0xFFF), 1);
    EXPECT_EQ(writers(cpu_fixture::rom_base), 0);
    EXPECT_EQ(writers(cpu_fixture::plain_base), 0);
    EXPECT_STREQ(f.cpu->snoop.name, "CP-1610 Snoop");
}

// The same self-modifying program, once in snooped cacheable RAM and once in
// plain RAM, must end in the same state.
TEST(DecodeCache, SelfModifyingCodeRunsAlikeCachedAndUncached) {
    const char *prog = R"(
        CLRR R0
        MVII #4, R2
loop:   ADDI #0, R0         ; its immediate is patched with the count
        MVO R2, loop+1
        DECR R2
        BNEQ loop

        MVII #2, R3
again:  NOP                 ; SDBD on the second pass
        MVII #$12, R1
        NOP                 ; the high byte $34 of the double-byte form
        ADDR R1, R4
        MVII #1, R5         ; the SDBD opcode
        MVO R5, again
        DECR R3
        BNEQ again

        MVII #self, R1
        MVII #8, R5         ; INCR R0
        MVII #2, R3
self:   MVO@ R5, R1         ; overwrites itself
        DECR R3
        BNEQ self
done:   B done
)";
    struct end_state {
        uint16_t r[8];
    };
    auto run_at = [&](uint16_t base) {
        cpu_fixture f;
        f.load(prog, base);
        f.cpu->r[7] = base;
        f.run(2000);
        end_state s{};
        for (int i = 0; i < 8; i++) s.r[i] = f.cpu->r[i];
        s.r[1] -= base;
        s.r[7] -= base;
        return s;
    };
    const end_state cached = run_at(cpu_fixture::ram_base);
    const end_state plain = run_at(cpu_fixture::plain_base);
    for (int i = 0; i < 8; i++) EXPECT_EQ(cached.r[i], plain.r[i]) << "R" << i;
    EXPECT_EQ(plain.r[0], 4 + 3 + 2 + 1);
    EXPECT_EQ(plain.r[4], 0x12 + 0x3412);
}

// A program that stops the processor halts it and hands its stop handler the
// report the program prints: nothing after the stop runs, time passes
// without requests being taken, and a reset starts the processor again.
TEST(Decode, AStopHaltsTheProcessorAndReportsUntilAReset) {
    struct told_t {
        std::vector<std::string> messages, reports;
        bool on_stderr = false;
    };
    const struct {
        const char *program, *message, *report;
    } stops[] = {
        {"NOP\nHLT\nMVII #1, R1", "HALT! PC=5002 Instr =          1 MS =          6",
         "HALT! PC=5002 Instr =          1 MS =          6\n"},
        {"NOP\nDECLE $0400\nMVII #1, R1", "CPU off in the weeds @ PC == 5001, w = 0400",
         "CPU off in the weeds @ PC == 5001, w = 0400\ninstruction count: 1\n"},
    };
    for (const auto &stop : stops) {
        SCOPED_TRACE(stop.program);
        told_t told;
        cpu_fixture f;
        cp1600_set_stop_handler(
            f.cpu.get(),
            [](cp1600_t *, void *user, const cp1600_stop_t &s) {
                auto *t = static_cast<told_t *>(user);
                t->messages.push_back(s.message);
                t->reports.push_back(s.report);
                t->on_stderr = s.on_stderr;
            },
            &told);
        f.load(stop.program);
        f.cpu->r[6] = cpu_fixture::ram_base;
        f.cpu->I = 1;
        f.run(6);
        EXPECT_EQ(f.run(100), 100u);
        EXPECT_EQ(told.messages, std::vector<std::string>{stop.message});
        EXPECT_EQ(told.reports, std::vector<std::string>{stop.report});
        EXPECT_FALSE(told.on_stderr);
        EXPECT_TRUE(f.cpu->halted);

        f.cpu->req_bus.pending = CP1600_INTRM;
        f.cpu->req_bus.intrq_until = ~uint64_t{0};
        EXPECT_EQ(f.run(1000), 1000u);
        EXPECT_EQ(f.cpu->r[1], 0u) << "nothing after the stop runs";
        EXPECT_EQ(f.cpu->r[6], cpu_fixture::ram_base) << "no interrupt is taken";
        EXPECT_EQ(told.messages.size(), 1u);

        cp1600_reset(f.cpu.get());
        EXPECT_FALSE(f.cpu->halted);
        EXPECT_EQ(f.cpu->r[7], 0x1000);
    }
}

// The counts in a stop's report are those before the stopping instruction.
TEST(Decode, HaltReportsCountsBeforeTheRun) {
    cpu_fixture f;
    std::string report;
    cp1600_set_stop_handler(
        f.cpu.get(),
        [](cp1600_t *, void *user, const cp1600_stop_t &s) {
            *static_cast<std::string *>(user) = s.report;
        },
        &report);
    f.load("NOP\nNOP\nHLT");
    f.run(12);
    f.run(100);
    EXPECT_EQ(report, "HALT! PC=5003 Instr =          2 MS =         12\n");
}

// Two processors in one process: each has its own decode cache (records
// from its own pool) and tells its own stop handler with its own pointer.
TEST(Decode, TwoProcessorsKeepTheirOwnCacheAndStopHandler) {
    cpu_fixture a, b;
    std::vector<std::string> told_a, told_b;
    auto note = [](cp1600_t *, void *user, const cp1600_stop_t &s) {
        static_cast<std::vector<std::string> *>(user)->push_back(s.message);
    };
    cp1600_set_stop_handler(a.cpu.get(), note, &told_a);
    cp1600_set_stop_handler(b.cpu.get(), note, &told_b);
    a.load("MVII #1, R1\nHLT");
    b.load("MVII #2, R1\nMVII #3, R2\nDECLE $0400");
    for (int i = 0; i < 3; i++) {
        a.step();
        b.step();
    }
    EXPECT_EQ(a.cpu->r[1], 1);
    EXPECT_EQ(b.cpu->r[1], 2);
    EXPECT_EQ(b.cpu->r[2], 3);
    EXPECT_EQ(told_a, std::vector<std::string>{"HALT! PC=5003 Instr =          1 MS =          8"});
    EXPECT_EQ(told_b, std::vector<std::string>{"CPU off in the weeds @ PC == 5004, w = 0400"});
    ASSERT_NE(a.cpu->instr[0x5000], nullptr);
    ASSERT_NE(b.cpu->instr[0x5000], nullptr);
    EXPECT_NE(a.cpu->instr[0x5000], b.cpu->instr[0x5000]);
    EXPECT_EQ(a.cpu->execute[0x5000], fn_MVI_Ir);
    EXPECT_EQ(b.cpu->execute[0x5000], fn_MVI_Ir);

    // Returning one processor's records leaves the other's cache whole.
    cp1600_free(a.cpu.get());
    EXPECT_EQ(a.cpu->instr[0x5000], nullptr);
    EXPECT_EQ(a.cpu->execute[0x5000], fn_decode);
    EXPECT_EQ(b.cpu->instr[0x5000]->address, 0x5000u);
    EXPECT_EQ(b.cpu->execute[0x5000], fn_MVI_Ir);
    cp1600_reset(a.cpu.get());
    a.cpu->r[7] = cpu_fixture::rom_base;
    a.step();
    EXPECT_EQ(a.cpu->r[1], 1) << "the freed processor decodes afresh";
}

// No opcode reaches fn_invalid through the class table; called directly it
// reports the words and steps over one.
TEST(Decode, InvalidHandler) {
    cpu_fixture f;
    f.load("NOP\nSIN\nHLT");
    instr_t rec{};
    rec.address = 0x5000;
    f.cpu->r[7] = 0x5000;
    testing::internal::CaptureStderr();
    EXPECT_EQ(fn_invalid(&rec, f.cpu.get()), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Invalid opcode @ 0x5000 : 0034 0036 0000\n");
    EXPECT_EQ(f.cpu->r[7], 0x5001);
}

} // namespace
