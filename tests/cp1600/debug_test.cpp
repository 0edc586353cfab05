// The debugger's stops: breakpoints, steps, the instruction hook and a stop
// after an access, and that a run stopped and resumed is the run unstopped.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "cpu_fixture.h"

namespace {

// A loop whose breakpoint sits on the instruction after an SDBD.
constexpr const char *loop_src = R"(
start:  CLRR R0
loop:   INCR R0
        SDBD
brk:    MVII #$1234, R1
        ADDR R0, R2
        B loop
)";

struct bp_map {
    std::array<uint32_t, 2048> bits{};
    void set(uint16_t a) { bits[a >> 5] |= 1u << (a & 31); }
};

// Runs until `total` cycles have passed, resuming over every breakpoint;
// returns the stops' addresses.
std::vector<uint16_t> run_resuming(cpu_fixture &f, uint32_t total) {
    std::vector<uint16_t> stops;
    uint32_t ran = 0;
    while (ran < total) {
        ran += f.run(total - ran);
        if (f.cpu->brk != CP1600_BRK_BREAK) continue;
        stops.push_back(f.cpu->r[7]);
        cp1600_resume(f.cpu.get());
    }
    return stops;
}

void expect_same_state(const cpu_fixture &a, const cpu_fixture &b) {
    for (int r = 0; r < 8; r++) EXPECT_EQ(a.cpu->r[r], b.cpu->r[r]) << "R" << r;
    EXPECT_EQ(a.cpu->D, b.cpu->D);
    EXPECT_EQ(a.cpu->tot_instr, b.cpu->tot_instr);
    EXPECT_EQ(a.cpu->tot_cycle, b.cpu->tot_cycle);
}

TEST(Breakpoint, StopsBeforeTheInstructionAndResumingChangesNothing) {
    cpu_fixture plain, stopped;
    plain.load(loop_src);
    const uint16_t brk = stopped.load(loop_src).sym("brk");
    bp_map map;
    map.set(brk);
    cp1600_set_breakpoints(stopped.cpu.get(), map.bits.data());

    // The first stop: CLRR, INCR and SDBD ran, MVII did not.
    EXPECT_EQ(stopped.run(1000), 16u);
    EXPECT_EQ(stopped.cpu->brk, CP1600_BRK_BREAK);
    EXPECT_EQ(stopped.cpu->r[7], brk);
    EXPECT_EQ(stopped.cpu->r[0], 1);
    EXPECT_EQ(stopped.cpu->r[1], 0);
    EXPECT_EQ(stopped.cpu->tot_instr, 3u);
    // The stop holds until the processor is resumed.
    EXPECT_EQ(stopped.run(1000), 0u);
    EXPECT_EQ(stopped.cpu->tot_instr, 3u);

    cp1600_resume(stopped.cpu.get());
    const std::vector<uint16_t> stops = run_resuming(stopped, 984);
    plain.run(1000);
    EXPECT_EQ(stops.size(), static_cast<size_t>(plain.cpu->r[0] - 1));
    expect_same_state(plain, stopped);
    EXPECT_EQ(plain.cpu->r[1], 0x1234);

    // Cleared, the run goes through.
    cp1600_set_breakpoints(stopped.cpu.get(), nullptr);
    EXPECT_EQ(stopped.run(1000), plain.run(1000));
    EXPECT_EQ(stopped.cpu->brk, CP1600_BRK_NONE);
    expect_same_state(plain, stopped);
}

// Code in snooped RAM that patches the instruction under its breakpoint:
// the write puts the decoder back, which takes the breakpoint up again and
// runs the new word.
TEST(Breakpoint, SurvivesAWriteToItsCode) {
    cpu_fixture f;
    const asm_result_t res = f.load(R"(
start:  MVII #$0008, R1     ; INCR R0
        MVO R1, patch
patch:  NOP
        B start
)",
                                    cpu_fixture::ram_base);
    f.cpu->r[7] = cpu_fixture::ram_base;
    bp_map map;
    map.set(res.sym("patch"));
    cp1600_set_breakpoints(f.cpu.get(), map.bits.data());
    for (int pass = 1; pass <= 3; pass++) {
        f.run(10000);
        ASSERT_EQ(f.cpu->brk, CP1600_BRK_BREAK);
        EXPECT_EQ(f.cpu->r[7], res.sym("patch"));
        EXPECT_EQ(f.cpu->r[0], pass - 1);
        cp1600_resume(f.cpu.get());
    }
}

struct trace_line {
    uint16_t pc;
    int32_t cycles;
};

TEST(Step, TracedRunsStopAfterTheCountAndTellTheHookOfEach) {
    cpu_fixture f;
    const asm_result_t res = f.load(loop_src);
    std::vector<trace_line> trace;
    f.cpu->hook = [](void *user, uint16_t pc, int32_t cycles) {
        static_cast<std::vector<trace_line> *>(user)->push_back({pc, cycles});
    };
    f.cpu->hook_user = &trace;
    cp1600_set_traced(f.cpu.get(), 1);

    f.cpu->steps_left = 3;
    const uint32_t ran = f.run(1000);
    EXPECT_EQ(f.cpu->brk, CP1600_BRK_STEP);
    EXPECT_EQ(f.cpu->tot_instr, 3u);
    EXPECT_EQ(f.cpu->r[7], res.sym("brk"));
    ASSERT_EQ(trace.size(), 3u);
    EXPECT_EQ(trace[0].pc, res.sym("start"));
    EXPECT_EQ(trace[2].pc, res.sym("brk") - 1);
    EXPECT_EQ(trace[0].cycles + trace[1].cycles + trace[2].cycles, static_cast<int32_t>(ran));

    // The next step runs the double-byte form SDBD asked for.
    cp1600_resume(f.cpu.get());
    f.cpu->steps_left = 1;
    f.run(1000);
    EXPECT_EQ(f.cpu->r[1], 0x1234);
    EXPECT_EQ(f.cpu->r[7], res.sym("brk") + 3);

    // Untraced again, the loop runs as before.
    f.cpu->hook = nullptr;
    cp1600_set_traced(f.cpu.get(), 0);
    const size_t seen = trace.size();
    cp1600_resume(f.cpu.get());
    f.run(1000);
    EXPECT_EQ(f.cpu->brk, CP1600_BRK_NONE);
    EXPECT_EQ(trace.size(), seen);
}

// A device that asks for a stop when the processor reads or writes it, and
// notes which instruction made the access.
struct watcher {
    periph_t periph{};
    cp1600_t *cpu = nullptr;
    uint32_t seen_pc = 0;

    static void hit(periph_t *self) {
        auto *w = static_cast<watcher *>(self->parent);
        w->seen_pc = w->cpu->debug_pc;
        cp1600_break_after(w->cpu, CP1600_BRK_WATCH);
    }
};

TEST(Watch, StopsAfterTheInstructionThatMadeTheAccess) {
    struct ec {
        const char *access;
        bool interrupt_pending; // must not come in between
    };
    const ec cases[] = {
        {"MVO R0, $A004", false},
        {"MVI $A004, R1", false},
        {"MVI $A004, R1", true},
    };
    for (const ec &c : cases) {
        SCOPED_TRACE(c.access);
        cpu_fixture f;
        watcher w;
        w.cpu = f.cpu.get();
        w.periph.parent = &w;
        w.periph.write = [](periph_t *self, periph_t *, uint32_t, uint32_t) { watcher::hit(self); };
        w.periph.read = [](periph_t *self, periph_t *, uint32_t, uint32_t) -> uint32_t {
            watcher::hit(self);
            return 0xFFFF;
        };
        w.periph.addr_mask = 0xF;
        periph_register(f.bus, &w.periph, 0xA000, 0xA00F, "watch");
        // The access comes first, so a pending interrupt could come in
        // right after it.
        const asm_result_t res = f.load(std::string(R"(
at:     )") + c.access + R"(
after:  INCR R0
        B after
)");
        f.cpu->r[0] = 7;
        // Watching needs the traced run, which names the instruction.
        cp1600_set_traced(f.cpu.get(), 1);
        if (c.interrupt_pending) {
            f.cpu->I = 1;
            f.cpu->req_bus.pending = CP1600_INTRM;
            f.cpu->req_bus.intrq_until = ~uint64_t{0};
        }
        f.run(1000);
        EXPECT_EQ(f.cpu->brk, CP1600_BRK_WATCH);
        EXPECT_EQ(f.cpu->r[7], res.sym("after"));
        EXPECT_EQ(f.cpu->r[0], 7);
        EXPECT_EQ(f.cpu->r[6], 0);
        EXPECT_EQ(f.cpu->tot_instr, 1u);
        EXPECT_EQ(w.seen_pc, res.sym("at"));
        EXPECT_EQ(f.cpu->debug_pc, CP1600_NO_PC);
    }
}

} // namespace
