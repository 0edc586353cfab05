// The assembler: encodings, expressions and directives, errors with line
// numbers, the raw image and memory map, and the command-line tool.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "asm/asm.h"
#include "support/run_dir.h"

namespace {

// Assembles short sources held in strings and compares the resulting words, segments, symbols and
// error texts with values worked out by hand. This helper assembles at 0x5000 unless told
// otherwise and returns the flat image; it only records a failure on errors, so the caller's
// comparison still runs. The AsmTool tests instead run the built command-line program on a file in
// a run directory, then check its exit status and the files it wrote.
std::vector<uint16_t> words(const std::string &src, uint16_t org = 0x5000) {
    const asm_result_t res = asm_assemble(src, org);
    EXPECT_TRUE(res.ok()) << asm_error_text(res);
    return asm_image(res);
}

using W = std::vector<uint16_t>;

TEST(Asm, DataAndExpressions) {
    struct ec {
        const char *src;
        W words;
    };
    // Values wrap to 16 bits: with x = $100, -x is 0xFF00. In the "end - start" row the first
    // DECLE takes 0x5000, so start is 0x5001 and end 0x5003, giving 2. SDBD splits only the next
    // immediate into low and high byte; the second MVII is back to one word.
    const ec cases[] = {
        {"DECLE 1, $10, 0x10, -1, 'a'", {1, 0x10, 0x10, 0xFFFF, 0x61}},
        {"BIDECLE $1234, -2", {0x34, 0x12, 0xFE, 0xFF}},
        {"x EQU $100\nDECLE x + 2 - 1, -x", {0x101, 0xFF00}},
        {"    y   equ 3\n    DECLE y", {3}},
        {"DECLE end - start\nstart: DECLE 0, 0\nend:", {2, 0, 0}},
        {"DECLE here\nhere DECLE here+1 ; a comment; with ';'", {0x5001, 0x5002}},
        {"  mvii #5, r0\n  Movr R0, pc", {0x2B8, 5, 0x087}},
        {"SDBD\nMVII #$1234, R0\nMVII #$1234, R0", {0x001, 0x2B8, 0x34, 0x12, 0x2B8, 0x1234}},
        {"MVII #';', R1", {0x2B9, ';'}},
        {"B fwd\nfwd:", {0x200, 0}},
        {"back: B back", {0x220, 1}},
    };
    for (const ec &c : cases) {
        SCOPED_TRACE(c.src);
        EXPECT_EQ(words(c.src), c.words);
    }
}

TEST(Asm, SegmentsLabelsAndMap) {
    // ORG $7000 is followed at once by another ORG, so it holds no words and must not yield a
    // segment: three remain, not four.
    const asm_result_t res = asm_assemble(R"(
        ORG $5000
start:  MVII #data, R4
        J start
        ORG $6000
data:   DECLE 7
        ORG $7000
        ORG $7100
tail:   DECLE start
)",
                                          0);
    ASSERT_TRUE(res.ok()) << asm_error_text(res);
    ASSERT_EQ(res.segments.size(), 3u);
    EXPECT_EQ(res.segments[0].addr, 0x5000);
    EXPECT_EQ(res.segments[1].addr, 0x6000);
    EXPECT_EQ(res.segments[2].addr, 0x7100);
    EXPECT_EQ(res.sym("data"), 0x6000);
    EXPECT_EQ(res.sym("tail"), 0x7100);
    // The jump packs its target into two words: 0x5000 >> 10 is 0x14, shifted left by 2 gives
    // 0x50, and 0x300 marks a jump without a return register, hence 0x350; the low ten bits are 0.
    EXPECT_EQ(asm_image(res), (W{0x2BC, 0x6000, 0x004, 0x350, 0x000, 7, 0x5000}));
    EXPECT_EQ(asm_cfg(res), "[mapping]\n$0000 - $0004 = $5000\n$0005 - $0005 = $6000\n"
                            "$0006 - $0006 = $7100\n");

    uint16_t image[0x3000] = {};
    EXPECT_EQ(asm_copy(res, image, 0x5000, 0x3000), 7);
    EXPECT_EQ(image[0x1000], 7);
    EXPECT_EQ(image[0x2100], 0x5000);
    // 0x1000 words from 0x5000 end at 0x5FFF, so the segment at 0x6000 does not fit. The first
    // segment would, yet small[0] must stay 0 after the refusal.
    uint16_t small[0x1000] = {};
    EXPECT_EQ(asm_copy(res, small, 0x5000, 0x1000), -1);
    EXPECT_EQ(small[0], 0);
}

TEST(Asm, BranchRange) {
    // 1023 words either way is the farthest a branch reaches.
    EXPECT_EQ(words("B $5401"), (W{0x200, 0x3FF}));
    // Backward offsets count from one word before the next instruction: 0x5002 - 1 - 0x3FF =
    // 0x4C02. Forward ones count from the next instruction: 0x5002 + 0x3FF = 0x5401.
    EXPECT_EQ(words("B $4C02"), (W{0x220, 0x3FF}));
    EXPECT_FALSE(asm_assemble("B $5402", 0x5000).ok());
    EXPECT_FALSE(asm_assemble("B $4C01", 0x5000).ok());
}

TEST(Asm, ErrorsNameTheLine) {
    struct ec {
        const char *src;
        const char *error;
    };
    const ec cases[] = {
        {"NOP\nMVX R0", "line 2: unknown mnemonic 'MVX'"},
        {"GSWD R4", "line 1: bad operand 'R4'"},
        {"MVI@ R0, R1", "line 1: bad operand 'R0'"},
        {"MVI@ R7, R1", "line 1: bad operand 'R7'"},
        {"SLL R4", "line 1: bad operand 'R4'"},
        {"SLL R0, 3", "line 1: value out of range '3'"},
        {"JSR R3, 0", "line 1: bad operand 'R3'"},
        {"ADDR R1", "line 1: expected 2 operands for ADDR"},
        {"NOP R1", "line 1: expected 0 operands for NOP"},
        {"\n\nB $6000", "line 3: branch target out of range"},
        {"B nowhere", "line 1: undefined label 'nowhere'"},
        {"MVII #x+1, R0", "line 1: undefined label 'x'"},
        {"a: NOP\na: NOP", "line 2: duplicate label 'a'"},
        {"MVII #$10000, R0", "line 1: value out of range '#$10000'"},
        {"DECLE -32769", "line 1: value out of range '-32769'"},
        {"MVII #1 2, R0", "line 1: bad operand '#1 2'"},
        {"DECLE $12G", "line 1: bad operand '$12G'"},
        {"ORG later\nlater:", "line 1: undefined label 'later'"},
        {"EQU 5", "line 1: EQU needs a name"},
        {"1abc: NOP", "line 1: bad label '1abc'"},
        {" 2x EQU 1", "line 1: bad label '2x'"},
        {"ORG $FFFF\nDECLE 1, 2", "line 2: code passes $FFFF"},
    };
    for (const ec &c : cases) {
        SCOPED_TRACE(c.src);
        const asm_result_t res = asm_assemble(c.src, 0x5000);
        // Exactly one error is required, so a bad line must not set off follow-on messages; the
        // assert also guards the index below.
        ASSERT_EQ(res.errors.size(), 1u) << asm_error_text(res);
        EXPECT_EQ(res.errors[0], c.error);
    }
}

// A file that cannot be opened reads as an empty string, which is why absence is tested with
// access() instead.
std::string slurp(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

struct AsmTool : ::testing::Test {
    test_run_dir run_dir;
    std::string dir = run_dir.path;
    int tool(const std::string &src, const std::string &args) {
        // The temporary stream is destroyed at the end of this statement, so the source is flushed
        // and closed before the tool starts.
        std::ofstream(dir + "/prog.asm") << src;
        const std::string cmd = std::string(VIREO_TOOL_RUNNER " " VIREO_BINARY_DIR) +
                                "/tools/asm/vireo-asm " + dir + "/prog.asm " + args + " 2>" + dir +
                                "/err.txt";
        const int st = std::system(cmd.c_str());
        // A tool killed by a signal has no exit status; -1 cannot be mistaken for a real one.
        return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }
};

TEST_F(AsmTool, WritesBigEndianImageAndMap) {
    ASSERT_EQ(tool("ORG $5000\nMVII #$1234, R0\nORG $6000\nDECLE $ABCD\n",
                   "-o " + dir + "/out.bin --map " + dir + "/out.cfg"),
              0);
    EXPECT_EQ(slurp(dir + "/out.bin"), std::string("\x02\xB8\x12\x34\xAB\xCD", 6));
    // Map offsets count words, not bytes: the six bytes above are words 0 to 2.
    EXPECT_EQ(slurp(dir + "/out.cfg"), "[mapping]\n$0000 - $0001 = $5000\n$0002 - $0002 = $6000\n");
}

TEST_F(AsmTool, WritesTheMapBesideListingSymbolsAndRom) {
    const std::string src = "ORG $5000\nmain: MVII #$1234, R0\n";
    ASSERT_EQ(tool(src, "-o " + dir + "/out.bin -l " + dir + "/out.lst -s " + dir + "/out.sym"), 0);
    // No --map was given, so the map takes its name from the -o file.
    EXPECT_EQ(slurp(dir + "/out.cfg"), "[mapping]\n$0000 - $0001 = $5000\n");
    EXPECT_EQ(slurp(dir + "/out.sym"), "5000 main\n");
    EXPECT_NE(slurp(dir + "/out.lst").find("\n5000  02B8 1234       "), std::string::npos);
    ASSERT_EQ(tool(src, "-o " + dir + "/out.rom"), 0);
    const std::string rom = slurp(dir + "/out.rom");
    // One segment of one page, then the tables: 3 + 4 + 512 + 50 bytes.
    ASSERT_EQ(rom.size(), 569u);
    EXPECT_EQ(rom.substr(0, 7), std::string("\xA8\x01\xFE\x50\x50\x02\xB8", 7));
}

TEST_F(AsmTool, ReportsErrorsAndFails) {
    EXPECT_EQ(tool("NOP\n BOGUS\n", "-o " + dir + "/out.bin"), 1);
    EXPECT_EQ(slurp(dir + "/err.txt"), dir + "/prog.asm:2: unknown mnemonic 'BOGUS'\n");
    // A failed assembly must leave neither an image nor a map.
    EXPECT_EQ(access((dir + "/out.bin").c_str(), F_OK), -1);
    EXPECT_EQ(access((dir + "/out.cfg").c_str(), F_OK), -1);
    EXPECT_EQ(tool("NOP\n", ""), 2);
}

} // namespace
