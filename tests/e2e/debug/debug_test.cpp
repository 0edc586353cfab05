// The monitor through vireo-headless --debug on a program assembled by
// vireo-asm from several files, with its symbol file: stops, steps, the
// trace, watchpoints, and looking without changing anything.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "support/run_dir.h"

namespace {

// The cartridge header has the free boot ROM start the program at `start`.
// The loop runs COUNT times, then the program halts.
constexpr const char *main_asm = R"(        INCLUDE "lib/defs.asm"
; adds a constant to a register
ADDK    MACRO k, reg
        ADDI #k, reg
        ENDM

        ORG $5000
        DECLE $5649, start, 0
start:  DIS
        CLRR R0
        CLRR R2
loop:   ADDK STEP, R0
        IF STEP > 1
        MVO R0, counter
        ELSE
        MVO R0, counter + 1
        ENDIF
wide:   SDBD
        MVII #$1234, R1
call:   JSR R5, sub
        MVI $0000, R3       ; the STIC's first register
        CMPI #COUNT * STEP, R0
        BNEQ loop
done:   HLT
        INCLUDE "lib/sub.asm"
)";

struct DebugE2eTest : ::testing::Test {
    test_run_dir dir;
    void SetUp() override {
        dir.copy_free_assets();
        dir.write_text("main.asm", main_asm);
        dir.write_text("lib/defs.asm",
                       "COUNT   EQU 3\nSTEP    EQU 2\n        ORG $0102\ncounter:\n");
        dir.write_text("lib/sub.asm", "sub:    ADDR R0, R2\n        JR R5\n");
        ASSERT_EQ(system(("cd " + dir.path +
                          " && " VIREO_TOOL_RUNNER " " VIREO_BINARY_DIR
                          "/tools/asm/vireo-asm main.asm -o prog.bin -s prog.sym")
                             .c_str()),
                  0);
    }

    // Runs the monitor's commands; returns what it said, without the
    // machine's start-up note.
    std::string debug(const std::string &commands, int *status = nullptr,
                      const std::string &more = "") {
        dir.write_text("commands.txt", commands);
        const std::string cmd = VIREO_TOOL_RUNNER " " VIREO_BINARY_DIR
                                                  "/tools/headless/vireo-headless " +
                                dir.path + " --frames 100 --game " + dir.file("prog.bin") +
                                " --sym " + dir.file("prog.sym") + " " + more + " --debug " +
                                dir.file("commands.txt") + " > " + dir.file("out.txt") + " 2>&1";
        const int s = system(cmd.c_str());
        EXPECT_TRUE(WIFEXITED(s));
        if (status) *status = WEXITSTATUS(s);
        const std::vector<uint8_t> text = slurp(dir.file("out.txt"));
        std::string out(text.begin(), text.end());
        if (out.rfind("vireo:", 0) == 0) out.erase(0, out.find('\n') + 1);
        return out;
    }
};

std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// The value of `name=` in a register line: hex, the cycle and frame decimal.
unsigned long long field(const std::string &line, const std::string &name) {
    const size_t at = line.find(name + "=");
    EXPECT_NE(at, std::string::npos) << name << " in " << line;
    return at == std::string::npos ? 0
                                   : strtoull(line.c_str() + at + name.size() + 1, nullptr,
                                              name == "cycle" || name == "frame" ? 10 : 16);
}

TEST_F(DebugE2eTest, ABreakpointOnASymbolStopsWithTheComputedRegisters) {
    const std::vector<std::string> out = lines_of(debug("b sub\nc\nc\n"));
    ASSERT_EQ(out.size(), 7u);
    EXPECT_EQ(out[0], "breakpoint 1 at $5018 <sub>");
    EXPECT_EQ(out[1], "break at $5018 <sub>: ADDR R0, R2");
    EXPECT_EQ(out[2].substr(0, 48), "R0=0002 R1=1234 R2=0000 R3=0000 R4=5002 R5=5011 ");
    // The second pass: R2 summed the first, R3 read the STIC.
    EXPECT_EQ(out[4], out[1]);
    EXPECT_EQ(out[5].substr(0, 16), "R0=0004 R1=1234 ");
    EXPECT_EQ(field(out[5], "R2"), 2u);
}

TEST_F(DebugE2eTest, ThreeStepsCrossSdbdAndJsrAndTheTraceAddsUp) {
    const std::vector<std::string> out =
        lines_of(debug("b wide\nc\nt " + dir.file("trace.txt") + "\ns 3\nt off\n"));
    ASSERT_EQ(out.size(), 7u);
    EXPECT_EQ(out[1], "break at $500A <wide>: SDBD");
    EXPECT_EQ(out[4], "step at $5018 <sub>: ADDR R0, R2");
    EXPECT_EQ(field(out[5], "R1"), 0x1234u);
    EXPECT_EQ(field(out[5], "R5"), 0x5011u);

    const std::vector<std::string> trace = lines_of([&] {
        const auto t = slurp(dir.file("trace.txt"));
        return std::string(t.begin(), t.end());
    }());
    ASSERT_EQ(trace.size(), 3u);
    const char *texts[] = {"$500A SDBD", "$500B MVII #$1234, R1", "$500E JSR R5, sub"};
    unsigned long long at = field(out[3], "cycle");
    const unsigned long long end = field(out[6], "cycle");
    // Each line: the cycle it began at and its cycles; together the
    // processor's count from the break to the step's end.
    for (size_t i = 0; i < trace.size(); i++) {
        SCOPED_TRACE(trace[i]);
        unsigned long long cycle = 0;
        int n = 0;
        ASSERT_EQ(sscanf(trace[i].c_str(), "%llu +%d", &cycle, &n), 2);
        EXPECT_EQ(cycle, at);
        EXPECT_NE(trace[i].find(texts[i]), std::string::npos);
        at += static_cast<unsigned long long>(n);
    }
    EXPECT_EQ(at, end);
}

TEST_F(DebugE2eTest, NextStepsOverTheJsr) {
    const std::vector<std::string> out = lines_of(debug("b call\nc\nn\n"));
    ASSERT_EQ(out.size(), 7u) << ::testing::PrintToString(out);
    EXPECT_EQ(out[1], "break at $500E <call>: JSR R5, sub");
    EXPECT_EQ(out[4], "step at $5011 <call+3>: MVI $0000, R3");
    EXPECT_EQ(field(out[5], "R2"), 2u);
}

TEST_F(DebugE2eTest, WatchpointsStopAfterTheAccess) {
    // A write to RAM: the old and the new value, and the instruction.
    std::vector<std::string> out = lines_of(debug("w counter\nc\nc\n"));
    ASSERT_EQ(out.size(), 9u);
    EXPECT_EQ(out[0], "watchpoint 1 on w $0102 <counter>");
    EXPECT_EQ(out[1],
              "watch write $0102 <counter> $0000 -> $0002 by $5008 <loop+2>: MVO R0, counter");
    EXPECT_EQ(out[2], "stop at $500A <wide>: SDBD");
    EXPECT_EQ(out[5],
              "watch write $0102 <counter> $0002 -> $0004 by $5008 <loop+2>: MVO R0, counter");

    // A read of a STIC register: the value read is the one the program got.
    out = lines_of(debug("w $0000 r\nc\n"));
    ASSERT_EQ(out.size(), 5u);
    const std::string read = "watch read $0000 = $";
    ASSERT_EQ(out[1].substr(0, read.size()), read);
    EXPECT_EQ(out[1].substr(read.size() + 4), " by $5011 <call+3>: MVI $0000, R3");
    EXPECT_EQ(strtoul(out[1].c_str() + read.size(), nullptr, 16), field(out[3], "R3"));
    EXPECT_EQ(out[2], "stop at $5013 <call+5>: CMPI #$0006, R0");
}

TEST_F(DebugE2eTest, AStoppedProgramOpensTheMonitor) {
    int status = -1;
    const std::vector<std::string> out = lines_of(debug("c\nr R0=7\nq\n", &status));
    ASSERT_EQ(out.size(), 5u);
    EXPECT_EQ(out[0].substr(0, 40), "halt at $5018 <sub>: HALT! PC=5018 Instr");
    EXPECT_EQ(field(out[3], "R0"), 7u);
    EXPECT_EQ(status, 0);
}

TEST_F(DebugE2eTest, RunsGoOnLongAfterTheirFrames) {
    // The free demo, which polls the buttons every frame, for a minute and
    // more of the console's time: the monitor, not the frame count, ends it.
    dir.write_text("commands.txt", "f 4000\n");
    const std::string cmd =
        VIREO_TOOL_RUNNER " " VIREO_BINARY_DIR "/tools/headless/vireo-headless " + dir.path +
        " --frames 10 --no-sound --game " + dir.file("game.bin") + " --debug " +
        dir.file("commands.txt") + " > " + dir.file("out.txt") + " 2>&1";
    const int s = system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(s));
    EXPECT_EQ(WEXITSTATUS(s), 0);
    const std::vector<uint8_t> text = slurp(dir.file("out.txt"));
    const std::vector<std::string> out = lines_of(std::string(text.begin(), text.end()));
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[1].substr(0, 13), "frame end at ");
    EXPECT_GE(field(out[3], "frame"), 4000u);
}

TEST_F(DebugE2eTest, DumpingChangesNothing) {
    // The STIC's registers read by the processor would switch its mode;
    // through the monitor they are only looked at: the state saved after the
    // same frames is the same byte for byte.
    debug("f 3\nm $0000 $40\nu $5000 40\nf 3\n", nullptr, "--save-state " + dir.file("looked.sav"));
    debug("f 3\nf 3\n", nullptr, "--save-state " + dir.file("plain.sav"));
    const std::vector<uint8_t> looked = slurp(dir.file("looked.sav"));
    ASSERT_FALSE(looked.empty());
    EXPECT_EQ(looked, slurp(dir.file("plain.sav")));
    const std::vector<std::string> out = lines_of(debug("m $0020 2\nm counter\n"));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[1], "$0102: 0000 0000 0000 0000 0000 0000 0000 0000");
}

} // namespace
