// Sources the size and shape authors write: includes, macros, conditional
// assembly, repeats, expressions, local labels and data; the listing, the
// symbol file and the Intellicart image.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "asm/asm.h"
#include "icart/icart.h"
#include "support/run_dir.h"

namespace {

using W = std::vector<uint16_t>;

// Exercises the assembler on larger sources: a fixture writes a program spread over several
// included files, and its segments, symbols and listing are compared with hand-written
// equivalents. Tables of small sources then cover expressions, data, conditionals, repeats and
// error texts, and the last test passes the ROM image through the Intellicart decoder. This helper
// is the short route for rows that should succeed: it assembles at 0x5000, records any errors as a
// test failure and returns the flat image.
W words(const std::string &src) {
    const asm_result_t res = asm_assemble(src, 0x5000);
    EXPECT_TRUE(res.ok()) << asm_error_text(res);
    return asm_image(res);
}

// Creates the parent directories first, since opening a stream for "lib/consts.asm" would fail
// without lib. The file is closed on return, so it can be assembled at once.
void write(const std::string &path, const std::string &text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << text;
}

// The same program twice: once with an include chain (the inner name is
// relative to the file that includes it), a macro, a conditional and a
// loop, once written out by hand.
struct AsmProgram : ::testing::Test {
    test_run_dir dir;
    // Runs before each test of the fixture, so each gets the sources written afresh.
    void SetUp() override {
        write(dir.file("main.asm"), R"(        INCLUDE "lib/consts.asm"
; adds a constant to a register
ADDK    MACRO k, reg
        ADDI #k, reg
        ENDM

        ORG $5000
start:  MVII #COUNT, R1
        CLRR R0
.loop:  ADDK STEP, R0
        IF STEP > 1
        INCR R0
        ELSE
        DECR R0
        ENDIF
        DECR R1
        BNEQ .loop
        JSR R5, sub
        B start
        INCLUDE "lib/sub.asm"
        ORG $6000
table:  REPEAT 3
        DECLE $ + 1
        ENDR
        PACKED "Hi!"
        BIDECLE (1 << 12) | $34
)");
        // The inner name has no "lib/": it is found only if the assembler resolves it against the
        // directory of consts.asm rather than that of main.asm.
        write(dir.file("lib/consts.asm"), "COUNT   EQU 4\n        INCLUDE \"steps.asm\"\n");
        write(dir.file("lib/steps.asm"), "STEP    EQU 2\n");
        // Uses table, which main.asm defines only after this include, so the reference has to be
        // resolved forward across files.
        write(dir.file("lib/sub.asm"),
              "sub:    MVII #table, R4\n        SDBD\n        MVI@ R4, R2\n        JR R5\n");
    }
};

TEST_F(AsmProgram, AssemblesToTheWordsWrittenByHand) {
    const asm_result_t res = asm_assemble_file(dir.file("main.asm"), 0);
    ASSERT_TRUE(res.ok()) << asm_error_text(res);
    // The same program with its conveniences worked out: STEP is 2, so STEP > 1 keeps INCR and
    // drops DECR. PACKED "Hi!" puts two characters in a word and pads the last with zero, giving
    // $4869, $2100. (1 << 12) | $34 is $1034, which BIDECLE stores low byte first.
    const asm_result_t by_hand = asm_assemble(R"(
        ORG $5000
start:  MVII #4, R1
        CLRR R0
loop:   ADDI #2, R0
        INCR R0
        DECR R1
        BNEQ loop
        JSR R5, sub
        B start
sub:    MVII #$6000, R4
        SDBD
        MVI@ R4, R2
        JR R5
        ORG $6000
        DECLE $6001, $6002, $6003
        DECLE $4869, $2100
        DECLE $34, $10
)",
                                              0);
    ASSERT_TRUE(by_hand.ok()) << asm_error_text(by_hand);
    // Segments are compared rather than whole results, because the label names differ: .loop here,
    // loop in the hand-written source. The size check keeps the loop below within both lists.
    ASSERT_EQ(res.segments.size(), by_hand.segments.size());
    for (size_t i = 0; i < res.segments.size(); i++) {
        EXPECT_EQ(res.segments[i].addr, by_hand.segments[i].addr);
        EXPECT_EQ(res.segments[i].words, by_hand.segments[i].words);
    }
}

TEST_F(AsmProgram, ListingAndSymbolFile) {
    const asm_result_t res = asm_assemble_file(dir.file("main.asm"), 0);
    ASSERT_TRUE(res.ok()) << asm_error_text(res);
    // A local label is listed under its global one, as start.loop. The EQU constants COUNT and
    // STEP and the macro ADDK do not appear.
    EXPECT_EQ(asm_symbols(res), "5000 start\n5003 start.loop\n500E sub\n6000 table\n");

    // Columns: address, up to three words, the place, the text. Lines of
    // an expansion carry '+'; the branch not taken is not listed.
    std::string listing = asm_listing(res);
    const std::string d = dir.path + "/";
    // Strips the run directory from the paths so that the expected text does not depend on where
    // the test runs. Each pass removes one occurrence, so the loop ends.
    for (size_t at; (at = listing.find(d)) != std::string::npos;) listing.erase(at, d.size());
    // Backward offsets can be checked from the address column: BNEQ at 5007 is followed by 5009,
    // and 5009 - 1 - 5 is 5003, the address of .loop. Repeated lines appear once per pass with the
    // same line number but a new address.
    EXPECT_EQ(listing, R"(                      main.asm:1                INCLUDE "lib/consts.asm"
                      lib/consts.asm:1  COUNT   EQU 4
                      lib/consts.asm:2          INCLUDE "steps.asm"
                      lib/steps.asm:1   STEP    EQU 2
                      main.asm:2        ; adds a constant to a register
                      main.asm:3        ADDK    MACRO k, reg
                      main.asm:4                ADDI #k, reg
                      main.asm:5                ENDM
                      main.asm:6
                      main.asm:7                ORG $5000
5000  02B9 0004       main.asm:8        start:  MVII #COUNT, R1
5002  01C0            main.asm:9                CLRR R0
5003                  main.asm:10       .loop:  ADDK STEP, R0
5003  02F8 0002       main.asm:4+               ADDI #STEP, R0
                      main.asm:11               IF STEP > 1
5005  0008            main.asm:12               INCR R0
                      main.asm:13               ELSE
                      main.asm:15               ENDIF
5006  0011            main.asm:16               DECR R1
5007  022C 0005       main.asm:17               BNEQ .loop
5009  0004 0150 000E  main.asm:18               JSR R5, sub
500C  0220 000D       main.asm:19               B start
                      main.asm:20               INCLUDE "lib/sub.asm"
500E  02BC 6000       lib/sub.asm:1     sub:    MVII #table, R4
5010  0001            lib/sub.asm:2             SDBD
5011  02A2            lib/sub.asm:3             MVI@ R4, R2
5012  00AF            lib/sub.asm:4             JR R5
                      main.asm:21               ORG $6000
6000                  main.asm:22       table:  REPEAT 3
6000  6001            main.asm:23               DECLE $ + 1
6001  6002            main.asm:23               DECLE $ + 1
6002  6003            main.asm:23               DECLE $ + 1
                      main.asm:24               ENDR
6003  4869 2100       main.asm:25               PACKED "Hi!"
6005  0034 0010       main.asm:26               BIDECLE (1 << 12) | $34
)");
}

TEST(AsmSources, ExpressionsFollowCPrecedence) {
    struct ec {
        const char *expr;
        uint16_t value;
    };
    // Several rows tell one grouping from another: 1 << 4 | 1 is 17, but would be 32 if | bound
    // tighter, and $FF >> 4 << 1 is 0x1E from the left but 0 from the right. Division truncates
    // toward zero, so -7 / 2 is -3 (0xFFFD) and -7 % 2 is -1 (0xFFFF).
    const ec cases[] = {
        {"2 + 3 * 4", 14},     {"(2 + 3) * 4", 20},    {"1 << 4 | 1", 17},
        {"7 & 3 ^ 1", 2},      {"6 ^ 3 | 8", 13},      {"~0 & $FF", 0xFF},
        {"-7 / 2", 0xFFFD},    {"-7 % 2", 0xFFFF},     {"$FF >> 4 << 1", 0x1E},
        {"1 + 2 == 3", 1},     {"3 > 2", 1},           {"2 >= 3", 0},
        {"1 = 1", 1},          {"1 <> 1", 0},          {"2 != 3", 1},
        {"1 < 2 & 2 <= 2", 1}, {"0b101 + 0x10", 0x15}, {"-(1 + 1)", 0xFFFE},
        {"$ + 1", 0x5001},     {"'A' + 1", 'B'},       {"((($10)))", 0x10},
    };
    for (const ec &c : cases) {
        SCOPED_TRACE(c.expr);
        // The braces build a vector holding this one value; with round brackets it would be
        // c.value zeros.
        EXPECT_EQ(words(std::string("DECLE ") + c.expr), (W{c.value}));
    }
}

TEST(AsmSources, DataDirectives) {
    struct ec {
        const char *src;
        W words;
    };
    // DECLE gives each character a word of its own, while PACKED runs its arguments together as
    // bytes: "A", 1, "\n\0" is 41 01 0A 00, hence 0x4101, 0x0A00. A semicolon or comma inside
    // quotes is data, not a comment or separator.
    const ec cases[] = {
        {"WORD $ABCD, -1", {0xABCD, 0xFFFF}},
        {"DECLE \"Ab\", 0", {'A', 'b', 0}},
        {"DECLE \"a;b,\\\"\"", {'a', ';', 'b', ',', '"'}},
        {"PACKED \"ABC\"", {0x4142, 0x4300}},
        {"PACKED \"A\", 1, \"\\n\\0\"", {0x4101, 0x0A00}},
        {"BIDECLE $1234, 7", {0x34, 0x12, 7, 0}},
    };
    for (const ec &c : cases) {
        SCOPED_TRACE(c.src);
        EXPECT_EQ(words(c.src), c.words);
    }
}

TEST(AsmSources, LocalLabelsBelongToTheirScope) {
    // Two globals each with ".x", a macro with a local used twice, and a
    // reference from outside by the full name.
    const asm_result_t res = asm_assemble(R"(
WAIT    MACRO
.again: DECR R0
        BNEQ .again
        ENDM
a:      NOP
.x:     B .x
b:      WAIT
.x:     WAIT
        DECLE a.x, b.x
)",
                                          0x5000);
    ASSERT_TRUE(res.ok()) << asm_error_text(res);
    EXPECT_EQ(res.sym("a.x"), 0x5001);
    // b starts at 0x5003 and its WAIT takes three words, one for DECR and two for BNEQ, so .x
    // lands on 0x5006.
    EXPECT_EQ(res.sym("b.x"), 0x5006);
    EXPECT_EQ(asm_image(res),
              (W{0x034, 0x220, 1, 0x010, 0x22C, 2, 0x010, 0x22C, 2, 0x5001, 0x5006}));
    // The .again labels of the expansions are kept out of the symbol file.
    EXPECT_EQ(asm_symbols(res), "5000 a\n5001 a.x\n5003 b\n5006 b.x\n");
}

TEST(AsmSources, ConditionalsRepeatsAndVariables) {
    struct ec {
        const char *src;
        W words;
    };
    // SET may change a name on each pass, so i * i yields 0, 1, 4, 9. In the nested IF row A - 1
    // is 0: the inner ELSE gives 2, and the outer ELSE must still be skipped. The last row calls a
    // macro both indented and from the first column, where a label could also stand.
    const ec cases[] = {
        {"i SET 0\nREPEAT 4\nDECLE i * i\ni SET i + 1\nENDR", {0, 1, 4, 9}},
        {"REPEAT 0\nDECLE 1\nENDR\nDECLE 2", {2}},
        {"REPEAT 2\nREPEAT 2\nDECLE $\nENDR\nENDR", {0x5000, 0x5001, 0x5002, 0x5003}},
        {"A EQU 1\nIF A\nIF A - 1\nDECLE 1\nELSE\nDECLE 2\nENDIF\nELSE\nDECLE 3\nENDIF", {2}},
        {"IF 0\nDECLE 1\nENDIF\nDECLE 4", {4}},
        {"A EQU 1\nIFDEF A\nDECLE 5\nENDIF\nIFNDEF A\nDECLE 6\nENDIF\nIFNDEF B\nDECLE 7\nENDIF",
         {5, 7}},
        // A macro whose body holds a conditional and a repeat of its own.
        {"FILL MACRO n, v\nIF n > 0\nREPEAT n\nDECLE v\nENDR\nENDIF\nENDM\nFILL 2, 9\nFILL 0, 8",
         {9, 9}},
        {"SAVE MACRO r\nMVO r, $100\nENDM\n  SAVE R1\nSAVE R2", {0x241, 0x100, 0x242, 0x100}},
    };
    for (const ec &c : cases) {
        SCOPED_TRACE(c.src);
        EXPECT_EQ(words(c.src), c.words);
    }
}

TEST(AsmSources, ErrorsNameThePlaceAndStop) {
    struct ec {
        const char *src;
        const char *error;
    };
    // An unclosed block is reported at the line that opened it, not at the end of the source.
    // Counts and conditions must be known when their line is reached, so a label defined further
    // down counts as undefined there. A macro that calls itself ends in an error instead of
    // expanding forever.
    const ec cases[] = {
        {"NOP\nIF 1\nNOP", "line 2: IF without ENDIF"},
        {"IF 1\nELSE\nELSE\nENDIF", "line 3: second ELSE for one IF"},
        {"ENDIF", "line 1: ENDIF without IF"},
        {"ENDR", "line 1: ENDR without REPEAT"},
        {"M MACRO\nNOP", "line 1: MACRO without ENDM"},
        {"REPEAT later\nENDR\nlater EQU 1", "line 1: undefined label 'later'"},
        {"IF later\nENDIF\nlater:", "line 1: undefined label 'later'"},
        {"REPEAT 65537\nENDR", "line 1: REPEAT count out of range"},
        {"M MACRO a\nENDM\n M 1, 2", "line 3: macro M takes 1 argument"},
        {"M MACRO\n MVX R0\nENDM\n M",
         "line 2: unknown mnemonic 'MVX' (in macro M called at line 4)"},
        {"M MACRO\n M\nENDM\n M", "line 2: macros nested too deep (in macro M called at line 2)"},
        {"NOP MACRO\nENDM", "line 1: macro name 'NOP' is a mnemonic or directive"},
        {"DECLE 1 / (2 - 2)", "line 1: division by zero in '1 / (2 - 2)'"},
        {"DECLE (1", "line 1: bad operand '(1'"},
        {"DECLE \"open", "line 1: bad string \"open"},
        {"x EQU 1\nx SET 2", "line 2: duplicate label 'x'"},
        {"INCLUDE nothing", "line 1: INCLUDE needs a \"file\""},
    };
    for (const ec &c : cases) {
        SCOPED_TRACE(c.src);
        const asm_result_t res = asm_assemble(c.src, 0x5000);
        ASSERT_EQ(res.errors.size(), 1u) << asm_error_text(res);
        // The message may be long (a macro chain): compare its start.
        EXPECT_EQ(res.errors[0].substr(0, strlen(c.error)), c.error);
        // The whole message must match, except in rows whose expected text contains "(in macro",
        // where further callers may follow.
        EXPECT_TRUE(res.errors[0].size() == strlen(c.error) ||
                    std::string(c.error).find("(in macro") != std::string::npos)
            << res.errors[0];
    }
}

TEST(AsmSources, IncludeFaultsNameTheIncludingLine) {
    test_run_dir dir;
    write(dir.file("a.asm"), "NOP\nINCLUDE \"b.asm\"\n");
    write(dir.file("b.asm"), "INCLUDE \"a.asm\"\n");
    write(dir.file("c.asm"), "NOP\n  INCLUDE \"gone.asm\"\n");
    write(dir.file("d.asm"), "INCLUDE \"e.asm\"\n");
    write(dir.file("e.asm"), "\n  BOGUS\n");

    const asm_result_t loop = asm_assemble_file(dir.file("a.asm"), 0x5000);
    ASSERT_EQ(loop.errors.size(), 1u);
    EXPECT_EQ(loop.errors[0], dir.file("a.asm") + ":2: INCLUDE nested too deep");
    // The place is that of the INCLUDE line, while the message gives the resolved path of the file
    // that could not be read.
    const asm_result_t gone = asm_assemble_file(dir.file("c.asm"), 0x5000);
    ASSERT_EQ(gone.errors.size(), 1u);
    EXPECT_EQ(gone.errors[0], dir.file("c.asm") + ":2: cannot read " + dir.file("gone.asm") +
                                  ": No such file or directory");
    // An error inside an included file is reported with that file's own name and line, not those
    // of d.asm.
    const asm_result_t inner = asm_assemble_file(dir.file("d.asm"), 0x5000);
    ASSERT_EQ(inner.errors.size(), 1u);
    EXPECT_EQ(inner.errors[0], dir.file("e.asm") + ":2: unknown mnemonic 'BOGUS'");
}

TEST(AsmSources, RomImageDecodesToTheSegments) {
    // Words in three 2K ranges, one range with a gap of pages between two
    // segments, and a later segment overwriting an earlier word.
    const asm_result_t res = asm_assemble(R"(
        ORG $5000
        DECLE 1, 2
        ORG $51FF
        DECLE 3, 4
        ORG $5600
        DECLE 5
        ORG $7FFF
        DECLE 6
        ORG $5000
        DECLE 7
)",
                                          0);
    ASSERT_TRUE(res.ok()) << asm_error_text(res);
    const std::string rom = asm_rom(res);
    auto decoded = std::make_unique<icartrom_t>();
    *decoded = {};
    const auto *bytes = reinterpret_cast<const uint8_t *>(rom.data());
    // The decoder must consume exactly the bytes produced, so that trailing data would show as a
    // mismatch.
    ASSERT_EQ(icartrom_decode(decoded.get(), bytes, static_cast<long>(rom.size()), 0),
              static_cast<int>(rom.size()));
    // Each map holds one bit per page, 32 to a word: page 0x7F is 127, so word 3, bit 31. The
    // shift is applied before the mask.
    const auto bit = [](const uint32_t *map, int page) { return map[page / 32] >> page % 32 & 1; };
    for (int p = 0; p < 256; p++) {
        SCOPED_TRACE(p);
        // $5000-$56FF as one run of pages (the gap filled), and page $7F.
        const bool kept = (p >= 0x50 && p <= 0x56) || p == 0x7F;
        EXPECT_EQ(bit(decoded->preload, p), kept);
        EXPECT_EQ(bit(decoded->readable, p), kept);
        EXPECT_EQ(bit(decoded->writable, p), 0u);
        EXPECT_EQ(bit(decoded->narrow, p), 0u);
    }
    EXPECT_EQ(decoded->image[0x5000], 7);
    EXPECT_EQ(decoded->image[0x5001], 2);
    EXPECT_EQ(decoded->image[0x51FF], 3);
    EXPECT_EQ(decoded->image[0x5200], 4);
    // Page $53 lies in the filled gap: it is marked as loaded, but its words are zero.
    EXPECT_EQ(decoded->image[0x5300], 0);
    EXPECT_EQ(decoded->image[0x5600], 5);
    EXPECT_EQ(decoded->image[0x7FFF], 6);
}

} // namespace
