// The run loop: budgets and cuts, interrupts, bus requests, reset and the
// statistics.
#include <gtest/gtest.h>

#include "op.h"
#include "cpu_fixture.h"

namespace {

constexpr uint64_t never = ~uint64_t{0};

std::string nops(int n) {
    std::string s;
    for (int i = 0; i < n; i++) s += "NOP\n";
    return s;
}

TEST(Run, ZeroLengthRunsNothing) {
    cpu_fixture f;
    f.load("NOP");
    EXPECT_EQ(f.run(0), 0u);
    EXPECT_EQ(f.cpu->r[7], 0x5000);
    EXPECT_EQ(f.cpu->tot_instr, 0u);
}

TEST(Run, LastInstructionIsFinishedAndCountsAccumulate) {
    cpu_fixture f;
    f.load("J $5000");
    EXPECT_EQ(f.run(1), 12u);
    EXPECT_EQ(f.run(100), 108u);
    EXPECT_EQ(f.cpu->tot_cycle, 120u);
    EXPECT_EQ(f.cpu->tot_instr, 10u);
    // The bus adds the result to the clock; the run itself leaves it alone.
    EXPECT_EQ(f.cpu->periph.now, 120u);
}

// A run stops at the STIC's next announced change (within one instruction),
// so the STIC can raise its requests at the right cycle.
TEST(Run, CutAtTheNextRequestChange) {
    struct cc {
        uint64_t next_intrq, next_busrq;
        uint32_t ran;
    };
    const cc cases[] = {
        {50, never, 54},     // NOPs of 6 cycles: 9 of them reach 54
        {never, 50, 54},     //
        {80, 50, 54},        // the earlier of the two
        {0, never, 1002},    // a change already past does not cut
        {5000, never, 1002}, // nor one beyond the run
    };
    for (const cc &c : cases) {
        SCOPED_TRACE(c.next_intrq);
        cpu_fixture f;
        f.load(nops(400));
        f.cpu->req_bus.next_intrq = c.next_intrq;
        f.cpu->req_bus.next_busrq = c.next_busrq;
        EXPECT_EQ(f.run(1000), c.ran);
    }
}

struct irq_fixture : cpu_fixture {
    irq_fixture() {
        cpu->I = 1;
        cpu->intr_ok = CP1600_INTRM | CP1600_BUSRQ;
        cpu->r[6] = ram_base + 0x100;
        load(nops(64), 0x1004);
    }
    void raise(uint32_t bits, uint64_t until) {
        cpu->req_bus.pending |= bits;
        if (bits & CP1600_INTRM) cpu->req_bus.intrq_until = until;
        if (bits & CP1600_BUSRQ) cpu->req_bus.busrq_until = until;
    }
};

TEST(Interrupt, TakenPushesTheNextAddress) {
    irq_fixture f;
    f.load(nops(4));
    f.step();
    f.raise(CP1600_INTRM, 100);
    EXPECT_EQ(f.run(1), 12u);
    EXPECT_EQ(f.peek(cpu_fixture::ram_base + 0x100), 0x5001);
    EXPECT_EQ(f.cpu->r[6], cpu_fixture::ram_base + 0x101);
    EXPECT_EQ(f.cpu->r[7], 0x1004);
    EXPECT_EQ(f.cpu->req_bus.intak, 18u);
    EXPECT_EQ(f.cpu->req_bus.pending, 0u);
}

TEST(Interrupt, DroppedOncePastItsWindow) {
    irq_fixture f;
    f.load(nops(4));
    f.step();
    f.raise(CP1600_INTRM, 5);
    EXPECT_EQ(f.step(), 6);
    EXPECT_EQ(f.cpu->r[7], 0x5002);
    EXPECT_EQ(f.cpu->r[6], cpu_fixture::ram_base + 0x100);
    EXPECT_EQ(f.cpu->req_bus.pending, 0u);
}

TEST(Interrupt, WaitsWhileDisabled) {
    irq_fixture f;
    f.load(nops(10) + "EIS\n" + nops(10));
    f.cpu->I = 0;
    f.cpu->intr_ok = CP1600_BUSRQ;
    f.raise(CP1600_INTRM, 1000);
    f.run(200);
    // The interrupt comes after the instruction that follows EIS: ten NOPs,
    // EIS, one NOP, then the 12-cycle entry.
    EXPECT_EQ(f.cpu->req_bus.intak, 10 * 6 + 4 + 6 + 12u);
    EXPECT_EQ(f.peek(cpu_fixture::ram_base + 0x100), 0x500C);
}

// A request raised right after a non-interruptible instruction is honoured
// only after the next one; after an interruptible one, at once.
TEST(Interrupt, NonInterruptibleInstructionsDelayIt) {
    struct dc {
        const char *first;
        bool delays;
    };
    const dc cases[] = {
        {"SDBD", true},           {"EIS", true},         {"TCI", true},
        {"CLRC", true},           {"SETC", true},        {"GSWD R0", true},
        {"RSWD R0", true},        {"SLL R0", true},      {"RRC R1, 2", true},
        {"MVO R0, $8000", true},  {"MVO@ R0, R1", true}, {"MVO@ R0, R4", true},
        {"MVOI R0, 0", true},     {"NOP", false},        {"ADDR R0, R1", false},
        {"MVI $8000, R0", false}, {"B $5002", false},    {"INCR R0", false},
        {"MVI@ R4, R2", false},   {"SIN", false},
    };
    for (const dc &c : cases) {
        SCOPED_TRACE(c.first);
        irq_fixture f;
        const asm_result_t res =
            f.load(std::string(c.first) + "\nnext: MVII #$1234, R3\n" + nops(4));
        f.cpu->r[1] = cpu_fixture::ram_base;
        f.cpu->r[4] = cpu_fixture::ram_base + 0x200;
        f.cpu->r[6] = cpu_fixture::ram_base + 0x100;
        f.step();
        f.raise(CP1600_INTRM, 1000);
        f.run(20);
        const uint16_t after_next = res.sym("next") + (std::string(c.first) == "SDBD" ? 3 : 2);
        EXPECT_EQ(f.cpu->r[6], cpu_fixture::ram_base + 0x101);
        EXPECT_EQ(f.peek(cpu_fixture::ram_base + 0x100), c.delays ? after_next : res.sym("next"));
    }
}

// A device that raises INTRM when the processor writes to it, in the middle
// of a pass.
void raise_on_write(periph_t *p, periph_t *, uint32_t, uint32_t) {
    auto *cpu = static_cast<cp1600_t *>(p->parent);
    cpu->req_bus.pending |= CP1600_INTRM;
    cpu->req_bus.intrq_until = never;
}

// Requests are looked at only between passes: with nothing pending a pass
// runs 5000 cycles, so a request raised inside one waits for its end.
TEST(Run, RequestsAreSeenOnlyBetweenPasses) {
    irq_fixture f;
    periph_t trigger{};
    trigger.write = raise_on_write;
    trigger.addr_mask = 0xF;
    trigger.parent = f.cpu.get();
    periph_register(f.bus, &trigger, 0xC000, 0xC00F, "trigger");
    f.load("MVO R0, $C000\n" + nops(1000));
    f.run(5100);
    // MVO takes 11 cycles; the first boundary at or past 5000 comes after
    // 832 NOPs, then the interrupt's 12 cycles.
    EXPECT_EQ(f.cpu->req_bus.intak, 11 + 832 * 6 + 12u);
    EXPECT_EQ(f.peek(cpu_fixture::ram_base + 0x100), 0x5002 + 832);
}

// SDBD's effect survives the end of a run: the next run's first instruction
// is still double-byte.
TEST(Run, DoubleByteStateSurvivesARunBoundary) {
    cpu_fixture f;
    f.load("SDBD\nMVII #$1234, R0");
    EXPECT_EQ(f.run(4), 4u);
    EXPECT_EQ(f.cpu->D, 1);
    f.run(1);
    EXPECT_EQ(f.cpu->r[0], 0x1234);
    EXPECT_EQ(f.cpu->D, 0);
}

TEST(BusRequest, GrantedStallsUntilItsEnd) {
    irq_fixture f;
    f.load(nops(40));
    f.step();
    f.raise(CP1600_BUSRQ, 6 + 68);
    EXPECT_EQ(f.run(100), 104u); // 68 stalled cycles, then six NOPs to pass the end
    EXPECT_EQ(f.cpu->req_bus.busak, 6u);
    EXPECT_EQ(f.cpu->req_bus.pending, 0u);
    EXPECT_EQ(f.cpu->r[7], 0x5007);
}

TEST(BusRequest, ExpiredIsRecordedAsAllOnes) {
    irq_fixture f;
    f.load(nops(4));
    f.step();
    f.raise(CP1600_BUSRQ, 5);
    EXPECT_EQ(f.step(), 6);
    EXPECT_EQ(f.cpu->req_bus.busak, never);
    EXPECT_EQ(f.cpu->req_bus.pending, 0u);
}

// Both lines raised: the interrupt goes first, the bus request at the next
// boundary.
TEST(BusRequest, InterruptFirst) {
    irq_fixture f;
    f.load(nops(4));
    f.step();
    f.raise(CP1600_INTRM | CP1600_BUSRQ, 1000);
    f.run(20);
    EXPECT_EQ(f.cpu->req_bus.intak, 18u);
    EXPECT_EQ(f.cpu->req_bus.busak, 18u);
}

// A jump that changes I leaves only the interrupt allowed at the next
// boundary, so a bus request waits one more instruction.
TEST(BusRequest, WaitsOneInstructionAfterAModeChangingJump) {
    struct jc {
        const char *src;
        uint64_t busak;
    };
    const jc cases[] = {{"JE $5100", 12 + 6}, {"JD $5100", 12 + 6}, {"J $5100", 12}};
    for (const jc &c : cases) {
        SCOPED_TRACE(c.src);
        irq_fixture f;
        f.load(c.src);
        f.load(nops(4), 0x5100);
        f.step();
        f.raise(CP1600_BUSRQ, 1000);
        f.run(20);
        EXPECT_EQ(f.cpu->req_bus.busak, c.busak);
    }
}

TEST(Reset, KeepsCarryInterruptEnableAndCache) {
    cpu_fixture f;
    f.load("MVII #1, R0\nSDBD");
    f.step();
    f.step();
    for (int i = 0; i < 7; i++) f.cpu->r[i] = static_cast<uint16_t>(0x1111 * (i + 1));
    f.set_flags("SZOC");
    f.cpu->I = 1;
    f.cpu->req_bus.pending = CP1600_INTRM;
    periph_reset(f.bus);
    for (int i = 0; i < 7; i++) EXPECT_EQ(f.cpu->r[i], 0) << i;
    EXPECT_EQ(f.cpu->r[7], 0x1000);
    EXPECT_EQ(f.flags(), "C");
    EXPECT_EQ(f.cpu->I, 1);
    EXPECT_EQ(f.cpu->D, 0);
    EXPECT_EQ(f.cpu->req_bus.pending, static_cast<uint32_t>(CP1600_INTRM));
    EXPECT_EQ(f.cpu->execute[0x5000], fn_MVI_Ir);
    EXPECT_EQ(f.cpu->tot_instr, 2u);
}

} // namespace
