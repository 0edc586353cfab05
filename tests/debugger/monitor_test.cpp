// The monitor on a small console: its stops, steps, watchpoints, trace and
// memory commands, checked by the text it answers with.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cpu_fixture.h"
#include "debugger/monitor.h"
#include "support/run_dir.h"

namespace {

// Loaded at $5000, where the words fall as follows: loop $5002, MVO $5003, SDBD $5005, MVII $5006,
// JSR $5009, CMPI $500C, BNEQ $500E, HLT $5010, sub $5011. The tests spell these addresses out, so
// adding or removing a word here moves their expected text. The loop runs three passes, with R0
// counting 1, 2, 3 and R2 summing it in the subroutine.
constexpr const char *program = R"(
counter EQU $8000
start:  CLRR R0
        CLRR R2
loop:   INCR R0
        MVO R0, counter
        SDBD
        MVII #$1234, R1
        JSR R5, sub
        CMPI #3, R0
        BNEQ loop
        HLT
sub:    ADDR R0, R2
        JR R5
)";

constexpr uint32_t frame_cycles = 2000; // this console's frames are short

// Joins processor, debugger and monitor, with the monitor's output going to memory. The debugger
// and monitor are given this object's address for their callbacks, so a console must stay where it
// was constructed.
struct console {
    cpu_fixture f;
    asm_result_t res;
    dbg_t dbg;
    monitor_t mon;
    test_run_dir dir;
    // Buffer and length belong to the memory stream, which may move the buffer as it grows; both
    // are current only after a flush or close.
    char *text = nullptr;
    size_t text_size = 0;
    FILE *out;

    console() {
        res = f.load(program);
        out = open_memstream(&text, &text_size);
        dbg_attach(&dbg, f.cpu.get(), f.bus, {run, this, nullptr});
        monitor_init(&mon, &dbg, {frames, stop_message, this}, out);
        // The temporary stream is destroyed at the end of the statement, which writes the file out
        // before it is loaded below. The extra line makes sure that the name counter resolves to
        // $8000.
        std::ofstream(dir.file("prog.sym")) << asm_symbols(res) << "8000 counter\n";
        std::string error;
        EXPECT_TRUE(monitor_load_symbols(&mon, dir.file("prog.sym"), &error)) << error;
    }
    // Monitor and debugger go first, while the processor and bus still exist, as members are
    // destroyed after this body. The buffer is freed after fclose, since closing the stream may
    // still write to it.
    ~console() {
        monitor_free(&mon);
        dbg_detach(&dbg);
        fclose(out);
        free(text);
    }

    // Advances the bus by 500 cycles and returns true if that crossed into another frame. It
    // compares frame numbers rather than testing for an exact multiple, because a slice can
    // overshoot: going from 1990 to 2494 changes the number from 0 to 1.
    static bool run(void *user) {
        auto *c = static_cast<console *>(user);
        const uint64_t before = c->f.bus->periph.now / frame_cycles;
        periph_tick(c->f.bus, 500);
        return c->f.bus->periph.now / frame_cycles != before;
    }
    static uint64_t frames(void *user) {
        return static_cast<console *>(user)->f.bus->periph.now / frame_cycles;
    }
    static const char *stop_message(void *) { return "stopped"; }

    // Runs the commands and returns what the monitor said.
    std::string script(const std::vector<std::string> &lines) {
        // Output accumulates over the console's life, so the current position marks where this
        // call's text begins.
        const long from = ftell(out);
        for (const std::string &l : lines) monitor_command(&mon, l);
        fflush(out);
        return std::string(text + from, text_size - static_cast<size_t>(from));
    }
    // Keeps just the first line of everything the commands print, so commands placed before the
    // one of interest, such as bd, must succeed silently.
    std::string stop_line(const std::vector<std::string> &lines) {
        const std::string said = script(lines);
        return said.substr(0, said.find('\n'));
    }
    uint16_t sym(const char *name) const { return res.sym(name); }
};

std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

TEST(Monitor, BreakpointOnASymbolStopsWithTheComputedRegisters) {
    console c;
    EXPECT_EQ(c.script({"b sub"}), "breakpoint 1 at $5011 <sub>\n");
    // The first stop: R0 counted once, R1 loaded in its double-byte form.
    const std::string said = c.script({"c"});
    // Seven instructions lead here: two CLRR, INCR, MVO, SDBD, MVII and JSR. R5 holds the return
    // address $500C, and R2 is still 0 because the ADDR at the breakpoint has not run. So few
    // cycles stay within frame 0.
    EXPECT_EQ(said, "break at $5011 <sub>: ADDR R0, R2\n"
                    "R0=0001 R1=1234 R2=0000 R3=0000 R4=0000 R5=500C R6=0000 R7=5011\n"
                    "S=0 Z=0 O=0 C=0 I=0 D=0 cycle=" +
                        std::to_string(c.f.cpu->tot_cycle) + " frame=0\n");
    EXPECT_EQ(c.f.cpu->tot_instr, 7u);
    // Going on from the breakpoint runs its instruction and stops there again.
    EXPECT_EQ(c.stop_line({"c"}), "break at $5011 <sub>: ADDR R0, R2");
    EXPECT_EQ(c.f.cpu->r[0], 2);
    EXPECT_EQ(c.f.cpu->r[2], 1);
    EXPECT_EQ(c.script({"b loop+1", "bl"}),
              "breakpoint 2 at $5003 <loop+1>\n1 break $5011 <sub>\n2 break $5003 <loop+1>\n");
    EXPECT_EQ(c.stop_line({"bd 1", "c"}), "break at $5003 <loop+1>: MVO R0, counter");
    // HLT leaves R7 after itself.
    EXPECT_EQ(c.stop_line({"bd 2", "c"}), "halt at $5011 <sub>: stopped");
}

TEST(Monitor, StepsCountInstructionsAcrossSdbdAndJsr) {
    console c;
    c.script({"b loop+1", "c"});
    // MVO, SDBD and the double-byte MVII (three words): three instructions.
    EXPECT_EQ(c.stop_line({"s 3"}), "step at $5009 <loop+7>: JSR R5, sub");
    EXPECT_EQ(c.f.cpu->tot_instr, 6u);
    EXPECT_EQ(c.f.cpu->r[1], 0x1234);
    EXPECT_EQ(c.stop_line({"s"}), "step at $5011 <sub>: ADDR R0, R2");
    EXPECT_EQ(c.f.cpu->r[5], c.sym("loop") + 10);
    // ADDR and JR bring the count from 7, after the JSR, to 9.
    EXPECT_EQ(c.stop_line({"s 2"}), "step at $500C <loop+10>: CMPI #$0003, R0");
    EXPECT_EQ(c.f.cpu->tot_instr, 9u);
}

TEST(Monitor, NextStepsOverAJsr) {
    console c;
    c.script({"b loop+7", "c"});
    EXPECT_EQ(c.stop_line({"n"}), "step at $500C <loop+10>: CMPI #$0003, R0");
    EXPECT_EQ(c.f.cpu->r[2], 1); // the subroutine ran
    // Not on a JSR, n is one step; the temporary breakpoint is gone.
    EXPECT_EQ(c.stop_line({"n"}), "step at $500E <loop+12>: BNEQ loop");
    EXPECT_EQ(c.script({"bl"}), "1 break $5009 <loop+7>\n");
}

// The stop comes after the writing instruction has finished: the report names the MVO at $5003,
// while the processor already stands at $5005 and memory holds the new value.
TEST(Monitor, WriteWatchpointShowsOldAndNewValue) {
    console c;
    c.f.poke(0x8000, 0x00AA);
    EXPECT_EQ(c.script({"w counter"}), "watchpoint 1 on w $8000 <counter>\n");
    const std::vector<std::string> said = lines_of(c.script({"c"}));
    ASSERT_GE(said.size(), 2u);
    EXPECT_EQ(said[0],
              "watch write $8000 <counter> $00AA -> $0001 by $5003 <loop+1>: MVO R0, counter");
    EXPECT_EQ(said[1], "stop at $5005 <loop+3>: SDBD");
    EXPECT_EQ(c.f.peek(0x8000), 1);
    EXPECT_EQ(c.stop_line({"c"}),
              "watch write $8000 <counter> $0001 -> $0002 by $5003 <loop+1>: MVO R0, counter");
    // A read watch on the same word: nothing in the loop reads it.
    c.script({"bd 1", "w counter r"});
    EXPECT_EQ(c.stop_line({"c"}), "halt at $5011 <sub>: stopped");
}

TEST(Monitor, TraceLinesAddUpToTheProcessorsCycles) {
    console c;
    c.script({"b loop", "c"});
    const uint64_t from = c.f.cpu->tot_cycle;
    // A relative name starts at the monitor's base.
    c.mon.file_base = c.dir.path + "/";
    c.script({"t trace.txt", "s 6", "t off"});
    std::ifstream in(c.dir.file("trace.txt"));
    std::vector<std::string> trace;
    for (std::string l; std::getline(in, l);) trace.push_back(l);
    ASSERT_EQ(trace.size(), 6u);
    // Each trace line opens with its starting cycle and the cycles it took, so every start must
    // equal the previous start plus the previous length, and the last sum must equal the
    // processor's total. A missing or doubled instruction would break the chain.
    uint64_t at = from;
    for (const std::string &l : trace) {
        SCOPED_TRACE(l);
        unsigned long long cycle;
        int n;
        ASSERT_EQ(sscanf(l.c_str(), "%llu +%d", &cycle, &n), 2);
        EXPECT_EQ(cycle, at);
        at += static_cast<uint64_t>(n);
    }
    EXPECT_EQ(at, c.f.cpu->tot_cycle);
    EXPECT_NE(trace[0].find("$5002 INCR R0"), std::string::npos);
    EXPECT_NE(trace[0].find("R0=0001"), std::string::npos); // registers after
    EXPECT_NE(trace[3].find("MVII #$1234, R1"), std::string::npos);
    EXPECT_NE(trace[4].find("JSR R5, sub"), std::string::npos);
}

TEST(Monitor, MemoryDisassemblyAndRegisters) {
    console c;
    // The dump straddles the start of RAM: $7FFE and $7FFF read as FFFF, then come the word just
    // stored and an untouched zero.
    EXPECT_EQ(c.script({"m counter=$1234", "m $7FFE 4"}),
              "$8000: 1234\n$7FFE: FFFF FFFF 1234 0000\n");
    // The count is in instructions, not words: four of them cover seven words here. The MVII
    // operand lies low byte first, 0034 then 0012, and is shown joined as $1234.
    EXPECT_EQ(c.script({"u loop 4"}), "loop:\n"
                                      "$5002  0008            INCR R0\n"
                                      "$5003  0240 8000       MVO R0, counter\n"
                                      "$5005  0001            SDBD\n"
                                      "$5006  02B9 0034 0012  MVII #$1234, R1\n");
    // Right after SDBD, the instruction shows its double-byte form alone.
    EXPECT_EQ(c.script({"u $5006 1"}), "$5006  02B9 0034 0012  MVII #$1234, R1\n");
    const std::vector<std::string> regs = lines_of(c.script({"r R3=$BEEF", "r C=1"}));
    // Two lines per r command, so indexes 2 and 3 belong to the second one; R3 there shows that
    // the first command's change lasted.
    ASSERT_EQ(regs.size(), 4u);
    EXPECT_EQ(regs[2].substr(0, 32), "R0=0000 R1=0000 R2=0000 R3=BEEF ");
    EXPECT_EQ(regs[3].substr(0, 23), "S=0 Z=0 O=0 C=1 I=0 D=0");
}

TEST(Monitor, AWordWhereTheBusHasNoRoomIsNotWatched) {
    console c;
    // Seven more readers beside the RAM fill the block of $8000.
    std::vector<periph_t> others(7);
    for (periph_t &p : others) {
        p.read = [](periph_t *, periph_t *, uint32_t, uint32_t) -> uint32_t { return ~0u; };
        p.peek = p.read;
        p.addr_mask = 0xF;
        ASSERT_TRUE(periph_register(c.f.bus, &p, 0x8000, 0x800F, "other"));
    }
    EXPECT_EQ(c.script({"w counter", "bl"}),
              "error: cannot watch $8000: its block of the bus is full\n");
    // $8010 lies in the next 16-word block, which still has room. It gets number 1, as the refused
    // watch used none up.
    EXPECT_EQ(c.script({"w $8010"}), "watchpoint 1 on w $8010 <counter+16>\n");
    // The vector is destroyed before the console, so the devices must leave the bus while they
    // still exist.
    for (periph_t &p : others) periph_unregister(c.f.bus, &p);
}

TEST(Monitor, BadCommandsAreAnsweredAndChangeNothing) {
    const struct {
        const char *line;
        const char *answer;
    } cases[] = {
        {"x", "error: unknown command 'x'\n"},
        {"b nowhere", "error: unknown symbol 'nowhere'\n"},
        {"b $10000", "error: bad address '$10000'\n"},
        {"m $100 0", "error: bad count '0'\n"},
        {"r R8=1", "error: unknown register 'R8'\n"},
        {"r R1=$10000", "error: bad value '$10000'\n"},
        {"w counter x", "error: usage: w ADDR [r|w|rw]\n"},
        {"bd 9", "error: no breakpoint 9\n"},
        {"t /nonexistent/dir/trace",
         "error: cannot write /nonexistent/dir/trace: No such file or directory\n"},
    };
    // One console serves all the cases, so the checks after the loop would catch a breakpoint or
    // register change left by any of them.
    console c;
    for (const auto &k : cases) {
        SCOPED_TRACE(k.line);
        EXPECT_EQ(c.script({k.line}), k.answer);
    }
    EXPECT_EQ(c.script({"bl"}), "");
    EXPECT_EQ(c.f.cpu->r[1], 0);
}

} // namespace
