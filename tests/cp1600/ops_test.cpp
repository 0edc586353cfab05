// Instruction semantics, one table per family: registers, flags, memory,
// cycles and interruptibility of every form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cpu_fixture.h"

namespace {

// A register number from 0 to 7 and the value it is given or expected to hold; the number indexes
// `r[]` directly.
struct rv {
    int n;
    uint16_t v;
};
// A memory address and the word placed there before the run or expected there after it.
struct mv {
    uint16_t a, v;
};

// One program at 0x5000 with the processor state before and after its last
// instruction. Registers not named in `out` must keep their values; R7 is
// always named. Flags are the letters of S, Z, O, C that are set.
struct op_case {
    // May hold several lines, such as an SDBD prefix and its instruction; every non-blank line is
    // stepped as one instruction.
    std::string src;
    // Applied after the program is loaded, so these values replace whatever the fixture left in
    // the registers.
    std::vector<rv> in;
    std::string fin;
    std::vector<rv> out;
    std::string fout;
    // The cost of the last instruction alone: an SDBD row lists 10 for the MVII, without the
    // prefix's own cycles.
    int cycles;
    bool intr; // whether a request may be honoured right after it
    // Both memory lists default to empty, so rows that touch no memory can stop after `intr`.
    std::vector<mv> mem_in = {};
    std::vector<mv> mem_out = {};
};

// Counts the lines that hold something other than spaces, which is how many steps `check` must
// take. A line with nothing but a label or a directive would be counted too, so table sources must
// keep to one instruction per line.
int count_lines(const std::string &s) {
    int n = 0;
    bool text = false;
    for (char c : s) {
        // The comma keeps the order: the finished line is added first, then the flag is cleared
        // for the next one.
        if (c == '\n')
            n += text, text = false;
        else if (c != ' ')
            text = true;
    }
    // The last line usually has no newline, so its flag is added here: "SDBD\nMVII #$ABCD, R0"
    // gives 1 in the loop and 1 here, 2 in all.
    return n + text;
}

// Runs one row in a fresh fixture, so no state passes from row to row. The EXPECT macros do not
// stop at a mismatch, so one bad row reports all its differences, with the source text as the
// trace.
void check(const op_case &c) {
    SCOPED_TRACE(c.src);
    cpu_fixture f;
    f.load(c.src);
    for (const rv &r : c.in) f.cpu->r[r.n] = r.v;
    f.set_flags(c.fin);
    for (const mv &m : c.mem_in) f.poke(m.a, m.v);
    uint16_t want[8];
    // The snapshot is taken after the inputs are set and before anything runs, so a register that
    // `out` leaves out is checked against its starting value. R7 moves with every instruction,
    // hence the rule that a row must name it.
    for (int i = 0; i < 8; i++) want[i] = f.cpu->r[i];
    for (const rv &r : c.out) want[r.n] = r.v;

    const int steps = count_lines(c.src);
    int32_t cycles = 0;
    // Each step overwrites `cycles`, which leaves the last instruction's count. With no steps it
    // would stay 0.
    for (int i = 0; i < steps; i++) cycles = f.step();

    for (int i = 0; i < 8; i++) EXPECT_EQ(f.cpu->r[i], want[i]) << "R" << i;
    // The flags are compared as text, so a row must write its letters in the order S, Z, O, C;
    // "CS" would not match "SC".
    EXPECT_EQ(f.flags(), c.fout);
    EXPECT_EQ(cycles, c.cycles);
    // `intr_ok` is a set of bits, not a plain yes or no. These tables ask only whether any bit is
    // set; the Jumps test checks the exact value.
    EXPECT_EQ(f.cpu->intr_ok != 0, c.intr);
    for (const mv &m : c.mem_out) EXPECT_EQ(f.peek(m.a), m.v) << std::hex << m.a;
}

void check_all(const std::vector<op_case> &cases) {
    for (const op_case &c : cases) check(c);
}

// The rows pin which flags each form leaves alone: INCR of 0x7FFF with C set gives "SC", so it
// changes neither C nor O, while ADCR computes all four. GSWD packs S, Z, O, C into bits 7 to 4
// and repeats them in the high byte, so "SC" reads as 0x9090. RSWD takes the same bits back from
// the low byte and ignores the high one: 0xFF50 sets Z and C.
TEST(Ops, ImpliedAndRegisterOneOperand) {
    check_all({
        {"NOP", {}, "SZOC", {{7, 0x5001}}, "SZOC", 6, true},
        {"TCI", {}, "", {{7, 0x5001}}, "", 4, false},
        {"CLRC", {}, "SC", {{7, 0x5001}}, "S", 4, false},
        {"SETC", {}, "Z", {{7, 0x5001}}, "ZC", 4, false},
        {"INCR R1", {{1, 0xFFFF}}, "", {{1, 0}, {7, 0x5001}}, "Z", 6, true},
        {"INCR R1", {{1, 0x7FFF}}, "C", {{1, 0x8000}, {7, 0x5001}}, "SC", 6, true},
        {"INCR R7", {}, "", {{7, 0x5002}}, "", 6, true},
        {"DECR R2", {{2, 0}}, "", {{2, 0xFFFF}, {7, 0x5001}}, "S", 6, true},
        {"DECR R2", {{2, 1}}, "S", {{2, 0}, {7, 0x5001}}, "Z", 6, true},
        {"COMR R3", {{3, 0x00FF}}, "", {{3, 0xFF00}, {7, 0x5001}}, "S", 6, true},
        {"NEGR R0", {{0, 0}}, "", {{0, 0}, {7, 0x5001}}, "ZC", 6, true},
        {"NEGR R0", {{0, 0x8000}}, "", {{0, 0x8000}, {7, 0x5001}}, "SO", 6, true},
        {"NEGR R0", {{0, 1}}, "ZOC", {{0, 0xFFFF}, {7, 0x5001}}, "S", 6, true},
        {"ADCR R4", {{4, 0x7FFF}}, "C", {{4, 0x8000}, {7, 0x5001}}, "SO", 6, true},
        {"ADCR R4", {{4, 0xFFFF}}, "C", {{4, 0}, {7, 0x5001}}, "ZC", 6, true},
        {"ADCR R4", {{4, 5}}, "SZOC", {{4, 6}, {7, 0x5001}}, "", 6, true},
        {"GSWD R2", {{2, 0x1234}}, "SC", {{2, 0x9090}, {7, 0x5001}}, "SC", 6, false},
        {"GSWD R0", {}, "ZO", {{0, 0x6060}, {7, 0x5001}}, "ZO", 6, false},
        {"RSWD R5", {{5, 0x00A0}}, "ZC", {{7, 0x5001}}, "SO", 6, false},
        {"RSWD R5", {{5, 0xFF50}}, "", {{7, 0x5001}}, "ZC", 6, false},
    });
}

TEST(Ops, InterruptEnableFlag) {
    cpu_fixture f;
    f.load("EIS\nDIS\nEIS");
    EXPECT_EQ(f.step(), 4);
    EXPECT_EQ(f.cpu->I, 1);
    EXPECT_EQ(f.cpu->intr_ok, 0);
    f.step();
    EXPECT_EQ(f.cpu->I, 0);
    EXPECT_EQ(f.cpu->intr_ok, 0);
}

// The register value and flags before a shift, then the result and flags after it. The register
// number is not stored, because the test reads it out of `src`.
struct shift_case {
    const char *src;
    uint16_t v;
    const char *fin;
    uint16_t r;
    const char *fout;
};

// C and O go in as given; S and Z always come out of the result.
TEST(Ops, ShiftsAndRotates) {
    // S is bit 15 of the result for left shifts but bit 7 for SWAP and right shifts: SAR of 0x8002
    // gives 0xC001 with S clear, and SLR of 0x0100 gives 0x0080 with S set. In two-position
    // rotates C and O both take part: RLC by 2 of 0x4000 with O set shifts everything out, puts C
    // (0) in bit 1 and O (1) in bit 0, giving 0x0001, and the old bits 15 and 14 become C (0) and
    // O (1).
    const shift_case cases[] = {
        {"SWAP R0", 0x8000, "", 0x0080, "S"},       {"SWAP R0", 0x1234, "SZ", 0x3412, ""},
        {"SWAP R0, 2", 0x12F4, "", 0xF4F4, "S"},    {"SWAP R0, 2", 0x8000, "", 0x0000, "Z"},
        {"SLL R1", 0x4001, "C", 0x8002, "SC"},      {"SLL R1, 2", 0x2001, "", 0x8004, "S"},
        {"SLL R1", 0x8000, "", 0x0000, "Z"},        {"SLLC R2", 0x8001, "", 0x0002, "C"},
        {"SLLC R2", 0x4000, "C", 0x8000, "S"},      {"SLLC R2, 2", 0xC000, "", 0x0000, "ZOC"},
        {"SLLC R2, 2", 0x6000, "OC", 0x8000, "SO"}, {"RLC R3", 0x8000, "C", 0x0001, "C"},
        {"RLC R3", 0x4000, "", 0x8000, "S"},        {"RLC R3, 2", 0x8000, "OC", 0x0003, "C"},
        {"RLC R3, 2", 0x4000, "O", 0x0001, "O"},    {"SLR R0", 0x0100, "", 0x0080, "S"},
        {"SLR R0", 0x0001, "C", 0x0000, "ZC"},      {"SLR R0, 2", 0x0200, "", 0x0080, "S"},
        {"SAR R1", 0x8002, "", 0xC001, ""},         {"SAR R1", 0x0100, "", 0x0080, "S"},
        {"SAR R1, 2", 0x8000, "", 0xE000, ""},      {"SAR R1, 2", 0x0200, "", 0x0080, "S"},
        {"SARC R2", 0x8001, "", 0xC000, "C"},       {"SARC R2", 0x0002, "C", 0x0001, ""},
        {"SARC R2, 2", 0x0003, "", 0x0000, "ZOC"},  {"SARC R2, 2", 0x8200, "OC", 0xE080, "S"},
        {"RRC R3", 0x0001, "C", 0x8000, "C"},       {"RRC R3", 0x0100, "", 0x0080, "S"},
        {"RRC R3, 2", 0x0003, "O", 0x8000, "OC"},   {"RRC R3, 2", 0x0004, "OC", 0xC001, ""},
    };
    for (const shift_case &c : cases) {
        SCOPED_TRACE(c.src);
        cpu_fixture f;
        f.load(c.src);
        // Takes the digit two places after the space: in "SLLC R2, 2" the match is at 4 and the
        // digit at 6. This works for registers with one digit written right after the mnemonic.
        const int reg = c.src[std::string(c.src).find(" R") + 2] - '0';
        f.cpu->r[reg] = c.v;
        f.set_flags(c.fin);
        // The comma is part of the search because the register itself may be R2: "SLLC R2" must
        // count as a single shift. The second position costs two more cycles.
        const bool two = std::string(c.src).find(", 2") != std::string::npos;
        EXPECT_EQ(f.step(), two ? 8 : 6);
        EXPECT_EQ(f.cpu->r[reg], c.r);
        EXPECT_EQ(f.flags(), c.fout);
        EXPECT_EQ(f.cpu->r[7], 0x5001);
        // No shift or rotate in the table lets a request in after it.
        EXPECT_EQ(f.cpu->intr_ok, 0);
    }
}

// The first operand is the source and the second both operand and destination, so SUBR R1, R2 is
// R2 minus R1. C set after a subtraction means no borrow: 0x8000 - 1 gives 0x7FFF with O and C,
// while 0 - 1 gives 0xFFFF with C clear. CMPR sets the same flags but writes nothing back. ANDR
// and MVOR-like moves aside, a destination of R6 or R7 costs one cycle more, 7 instead of 6.
TEST(Ops, RegisterTwoOperand) {
    check_all({
        {"ADDR R1, R2", {{1, 0x7FFF}, {2, 1}}, "", {{2, 0x8000}, {7, 0x5001}}, "SO", 6, true},
        {"ADDR R1, R2", {{1, 0xFFFF}, {2, 1}}, "", {{2, 0}, {7, 0x5001}}, "ZC", 6, true},
        {"ADDR R1, R2", {{1, 0x8000}, {2, 0x8000}}, "", {{2, 0}, {7, 0x5001}}, "ZOC", 6, true},
        {"ADDR R1, R6", {{1, 2}, {6, 3}}, "", {{6, 5}, {7, 0x5001}}, "", 7, true},
        {"SUBR R1, R2", {{1, 1}, {2, 0}}, "", {{2, 0xFFFF}, {7, 0x5001}}, "S", 6, true},
        {"SUBR R1, R2", {{1, 1}, {2, 0x8000}}, "", {{2, 0x7FFF}, {7, 0x5001}}, "OC", 6, true},
        {"SUBR R1, R2", {{1, 0xFFFF}, {2, 0x7FFF}}, "", {{2, 0x8000}, {7, 0x5001}}, "SO", 6, true},
        {"CMPR R1, R1", {{1, 0x1234}}, "S", {{7, 0x5001}}, "ZC", 6, true},
        {"CMPR R1, R2", {{1, 5}, {2, 3}}, "", {{7, 0x5001}}, "S", 6, true},
        {"ANDR R3, R4",
         {{3, 0xF0F0}, {4, 0x8F00}},
         "OC",
         {{4, 0x8000}, {7, 0x5001}},
         "SOC",
         6,
         true},
        {"XORR R3, R4", {{3, 0x00FF}, {4, 0x00FF}}, "", {{4, 0}, {7, 0x5001}}, "Z", 6, true},
        {"CLRR R5", {{5, 0x1234}}, "S", {{5, 0}, {7, 0x5001}}, "Z", 6, true},
        {"MOVR R1, R2", {{1, 0x8001}}, "ZOC", {{2, 0x8001}, {7, 0x5001}}, "SOC", 6, true},
        {"TSTR R3", {{3, 0}}, "S", {{7, 0x5001}}, "Z", 6, true},
        {"TSTR R6", {{6, 0x8000}}, "", {{7, 0x5001}}, "S", 7, true},
        // R7 as the source reads the address of the next instruction.
        {"MOVR R7, R1", {}, "", {{1, 0x5001}, {7, 0x5001}}, "", 6, true},
        {"ADDR R7, R1", {{1, 0x0100}}, "", {{1, 0x5101}, {7, 0x5001}}, "", 6, true},
        {"MOVR R7, R7", {}, "", {{7, 0x5001}}, "", 7, true},
        {"SUBR R7, R2", {{2, 0x5001}}, "", {{2, 0}, {7, 0x5001}}, "ZC", 6, true},
        // R7 as the destination is a jump from the advanced R7.
        {"MOVR R1, R7", {{1, 0x6000}}, "", {{7, 0x6000}}, "", 7, true},
        {"JR R1", {{1, 0x6000}}, "", {{7, 0x6000}}, "", 7, true},
        {"ADDR R1, R7", {{1, 0x0010}}, "", {{7, 0x5011}}, "", 7, true},
        {"SUBR R1, R7", {{1, 0x0001}}, "", {{7, 0x5000}}, "C", 7, true},
        {"CMPR R1, R7", {{1, 0x5001}}, "", {{7, 0x5001}}, "ZC", 7, true},
        {"ANDR R1, R7", {{1, 0xF00F}}, "", {{7, 0x5001}}, "", 7, true},
        {"XORR R1, R7", {{1, 0x0003}}, "", {{7, 0x5002}}, "", 7, true},
    });
}

TEST(Ops, BranchesTakenAndNotTaken) {
    // Lists the flag settings under which a branch is taken and those under which it falls
    // through; an empty string means all four flags clear.
    struct br {
        const char *mn;
        std::vector<const char *> taken, not_taken;
    };
    // The signed conditions compare S with O, so each needs mixed cases: BLT is taken when exactly
    // one of them is set and not for "SO". BLE and BGT bring in Z as well, and BUSC and BESC
    // compare S with C in the same way.
    const br cases[] = {
        {"B", {"", "SZOC"}, {}},
        {"NOPP", {}, {"", "SZOC"}},
        {"BC", {"C"}, {""}},
        {"BNC", {""}, {"C"}},
        {"BOV", {"O"}, {""}},
        {"BNOV", {""}, {"O"}},
        {"BPL", {""}, {"S"}},
        {"BMI", {"S"}, {""}},
        {"BEQ", {"Z"}, {""}},
        {"BNEQ", {""}, {"Z"}},
        {"BLT", {"S", "O"}, {"", "SO"}},
        {"BGE", {"", "SO"}, {"S", "O"}},
        {"BLE", {"Z", "S", "O"}, {"", "SO"}},
        {"BGT", {"", "SO"}, {"Z", "S", "O", "SZO"}},
        {"BUSC", {"C", "S"}, {"", "SC"}},
        {"BESC", {"", "SC"}, {"C", "S"}},
    };
    for (const br &c : cases) {
        for (int taken = 0; taken < 2; taken++) {
            // An empty list simply runs nothing, which is how B has no fall-through case and NOPP
            // no taken one.
            for (const char *fl : taken ? c.taken : c.not_taken) {
                const std::string src = std::string(c.mn) + " $5040";
                // The same flags go in and are expected out, since a branch must not change them.
                // A branch is two words long, so falling through leads to 0x5002 in 7 cycles;
                // taking it costs 9.
                check({src,
                       {},
                       fl,
                       {{7, static_cast<uint16_t>(taken ? 0x5040 : 0x5002)}},
                       fl,
                       taken ? 9 : 7,
                       true});
            }
        }
    }
    // The external condition input is never driven: only condition 0 matches.
    check({"BEXT $5040, 0", {}, "", {{7, 0x5040}}, "", 9, true});
    check({"BEXT $5040, 1", {}, "", {{7, 0x5002}}, "", 7, true});
    // The target lies below the branch, which covers a backward displacement; the table above goes
    // only forward to 0x5040.
    check({"B $4F00", {}, "", {{7, 0x4F00}}, "", 9, true});
}

TEST(Ops, Jumps) {
    struct jc {
        const char *src;
        int i_in;
        int save_reg; // -1 for none
        int i_out;
        int intr_ok;
    };
    const jc cases[] = {
        {"J $1234", 1, -1, 1, 3},       {"J $1234", 0, -1, 0, 2},
        {"JE $1234", 0, -1, 1, 1},      {"JD $1234", 1, -1, 0, 0},
        {"JSR R5, $1234", 0, 5, 0, 2},  {"JSRE R4, $1234", 0, 4, 1, 1},
        {"JSRD R6, $1234", 1, 6, 0, 0},
    };
    for (const jc &c : cases) {
        SCOPED_TRACE(c.src);
        cpu_fixture f;
        f.load(c.src);
        f.cpu->I = c.i_in;
        EXPECT_EQ(f.step(), 12);
        EXPECT_EQ(f.cpu->r[7], 0x1234);
        EXPECT_EQ(f.cpu->I, c.i_out);
        EXPECT_EQ(f.cpu->intr_ok, c.intr_ok);
        // The jump is three words long, so the saved address is 0x5003. The other two of R4 to R6
        // must still be 0, which catches a return address written to the wrong register.
        for (int r = 4; r <= 6; r++) EXPECT_EQ(f.cpu->r[r], r == c.save_reg ? 0x5003 : 0) << r;
    }
}

// Operands in memory or in the second word of the instruction, so R7 ends at 0x5002, or 0x5004
// with an SDBD in front. R7 has already passed the immediate when it is used as an operand: ADDI
// #2, R7 gives 0x5002 + 2 = 0x5004. A destination of R6 or R7 adds a cycle, and MVO is the one
// form here that holds requests off.
TEST(Ops, MemoryDirectAndImmediate) {
    check_all({
        {"MVI $8000, R0",
         {},
         "SZOC",
         {{0, 0xBEEF}, {7, 0x5002}},
         "SZOC",
         10,
         true,
         {{0x8000, 0xBEEF}}},
        {"MVI $8000, R6", {}, "", {{6, 0x1234}, {7, 0x5002}}, "", 11, true, {{0x8000, 0x1234}}},
        {"ADD $8000, R1",
         {{1, 0x7FFF}},
         "",
         {{1, 0x8000}, {7, 0x5002}},
         "SO",
         10,
         true,
         {{0x8000, 1}}},
        {"SUB $8000, R1", {{1, 3}}, "", {{1, 0xFFFF}, {7, 0x5002}}, "S", 10, true, {{0x8000, 4}}},
        {"CMP $8000, R1", {{1, 4}}, "", {{7, 0x5002}}, "ZC", 10, true, {{0x8000, 4}}},
        {"AND $8000, R1",
         {{1, 0x0F0F}},
         "",
         {{1, 0x0F00}, {7, 0x5002}},
         "",
         10,
         true,
         {{0x8000, 0xFF00}}},
        {"XOR $8000, R1",
         {{1, 0x0F0F}},
         "",
         {{1, 0xF00F}, {7, 0x5002}},
         "S",
         10,
         true,
         {{0x8000, 0xFF00}}},
        {"MVO R2, $8001",
         {{2, 0x4321}},
         "SZOC",
         {{7, 0x5002}},
         "SZOC",
         11,
         false,
         {},
         {{0x8001, 0x4321}}},
        {"MVII #$1234, R0", {}, "", {{0, 0x1234}, {7, 0x5002}}, "", 8, true},
        {"MVII #$1234, R7", {}, "", {{7, 0x1234}}, "", 9, true},
        {"ADDI #2, R7", {}, "", {{7, 0x5004}}, "", 9, true},
        {"ADDI #1, R3", {{3, 0xFFFF}}, "", {{3, 0}, {7, 0x5002}}, "ZC", 8, true},
        {"SUBI #1, R3", {{3, 0}}, "", {{3, 0xFFFF}, {7, 0x5002}}, "S", 8, true},
        {"CMPI #$8000, R3", {{3, 0}}, "", {{7, 0x5002}}, "SO", 8, true},
        {"ANDI #$00F0, R3", {{3, 0x0F0F}}, "S", {{3, 0}, {7, 0x5002}}, "Z", 8, true},
        {"XORI #$FFFF, R6", {{6, 0x0F0F}}, "", {{6, 0xF0F0}, {7, 0x5002}}, "S", 9, true},
        // After SDBD the immediate is two bytes, low first, and R7 skips both.
        {"SDBD\nMVII #$ABCD, R0", {}, "", {{0, 0xABCD}, {7, 0x5004}}, "", 10, true},
        {"SDBD\nMVII #$ABCD, R6", {}, "", {{6, 0xABCD}, {7, 0x5004}}, "", 11, true},
        {"SDBD\nADDI #$0102, R1", {{1, 0x1000}}, "", {{1, 0x1102}, {7, 0x5004}}, "", 10, true},
    });
}

// The pointer register selects the addressing: R1 to R3 stay put, R4 and R5 move up after the
// access, and R6 moves down before a read and up after a write. Reads take 8 cycles, or 11 through
// R6, and stores take 9. Rows that use one register as both pointer and data fix the order of the
// updates: CMP@ R6, R6 compares the already lowered 0x8010 with the word 0x8010 and finds them
// equal, while MVO@ R4, R4 stores the old 0x8002 before R4 becomes 0x8003.
TEST(Ops, MemoryIndirect) {
    check_all({
        {"MVI@ R1, R0",
         {{1, 0x8000}},
         "",
         {{0, 0x5555}, {7, 0x5001}},
         "",
         8,
         true,
         {{0x8000, 0x5555}}},
        {"ADD@ R2, R0",
         {{2, 0x8000}, {0, 1}},
         "",
         {{0, 0}, {7, 0x5001}},
         "ZC",
         8,
         true,
         {{0x8000, 0xFFFF}}},
        {"MVI@ R4, R0",
         {{4, 0x8000}},
         "",
         {{0, 7}, {4, 0x8001}, {7, 0x5001}},
         "",
         8,
         true,
         {{0x8000, 7}}},
        {"SUB@ R5, R1",
         {{5, 0x8000}, {1, 7}},
         "",
         {{1, 5}, {5, 0x8001}, {7, 0x5001}},
         "C",
         8,
         true,
         {{0x8000, 2}}},
        // Post-increment with the pointer as data: the pointer moves first and
        // the result is written last.
        {"ADD@ R4, R4",
         {{4, 0x8000}},
         "",
         {{4, 0x8011}, {7, 0x5001}},
         "S",
         8,
         true,
         {{0x8000, 0x0010}}},
        {"MVI@ R5, R5",
         {{5, 0x8000}},
         "",
         {{5, 0x1234}, {7, 0x5001}},
         "",
         8,
         true,
         {{0x8000, 0x1234}}},
        {"MVO@ R0, R1",
         {{0, 0xAAAA}, {1, 0x8002}},
         "",
         {{7, 0x5001}},
         "",
         9,
         false,
         {},
         {{0x8002, 0xAAAA}}},
        {"MVO@ R4, R4",
         {{4, 0x8002}},
         "",
         {{4, 0x8003}, {7, 0x5001}},
         "",
         9,
         false,
         {},
         {{0x8002, 0x8002}}},
        // The stack grows upward: push stores then increments, pop
        // decrements then loads.
        {"PSHR R0",
         {{0, 0x1111}, {6, 0x8010}},
         "",
         {{6, 0x8011}, {7, 0x5001}},
         "",
         9,
         false,
         {},
         {{0x8010, 0x1111}}},
        {"PULR R0",
         {{6, 0x8011}},
         "",
         {{0, 0x2222}, {6, 0x8010}, {7, 0x5001}},
         "",
         11,
         true,
         {{0x8010, 0x2222}}},
        {"ADD@ R6, R1",
         {{6, 0x8011}, {1, 1}},
         "",
         {{1, 3}, {6, 0x8010}, {7, 0x5001}},
         "",
         11,
         true,
         {{0x8010, 2}}},
        {"MVI@ R6, R6",
         {{6, 0x8011}},
         "",
         {{6, 0x4444}, {7, 0x5001}},
         "",
         11,
         true,
         {{0x8010, 0x4444}}},
        {"CMP@ R6, R6",
         {{6, 0x8011}},
         "",
         {{6, 0x8010}, {7, 0x5001}},
         "ZC",
         11,
         true,
         {{0x8010, 0x8010}}},
        // Double-byte through a post-incrementing pointer: two words, low
        // byte first.
        {"SDBD\nMVI@ R4, R0",
         {{4, 0x8000}},
         "",
         {{0, 0x1234}, {4, 0x8002}, {7, 0x5002}},
         "",
         10,
         true,
         {{0x8000, 0x0034}, {0x8001, 0x0012}}},
        {"SDBD\nAND@ R5, R2",
         {{5, 0x8000}, {2, 0xFFFF}},
         "",
         {{2, 0x1234}, {5, 0x8002}, {7, 0x5002}},
         "",
         10,
         true,
         {{0x8000, 0xFF34}, {0x8001, 0xFF12}}},
        // Through R1-R3 the pointer stays, so the same word is read twice.
        {"SDBD\nMVI@ R1, R0",
         {{1, 0x8000}},
         "",
         {{0, 0xCDCD}, {7, 0x5002}},
         "",
         10,
         true,
         {{0x8000, 0xABCD}}},
        {"SDBD\nXOR@ R3, R0",
         {{3, 0x8000}},
         "",
         {{0, 0x0101}, {7, 0x5002}},
         "",
         10,
         true,
         {{0x8000, 0x0001}}},
        // SDBD through R6 is still a plain pop.
        {"SDBD\nMVI@ R6, R0",
         {{6, 0x8001}},
         "",
         {{0, 0x1234}, {6, 0x8000}, {7, 0x5002}},
         "",
         11,
         true,
         {{0x8000, 0x1234}}},
    });
}

// With the pointer as data register in the double-byte post-increment
// forms, the pointer wins, except for MVI where the loaded value wins. Each
// such instruction also warns.
TEST(Ops, DoubleByteSamePointerWarns) {
    // `r4` is what R4 must hold after the second instruction, and `msg` is the whole text expected
    // on stderr. The address in it is 5001, where the instruction after the one-word SDBD lies.
    struct wc {
        const char *src;
        uint16_t r4;
        const char *msg;
    };
    // Two bytes are read, so R4 ends at 0x8002 and the arithmetic result is lost; for MVI the
    // bytes 0x01 and 0x02, low first, make 0x0201. MVO writes one word, so R4 moves by one, and it
    // gives a second warning for the prefix. The last two rows do not use R4, which keeps its
    // 0x8000.
    const wc cases[] = {
        {"SDBD\nADD@ R4, R4", 0x8002, "WARNING: ADD@ w/ op1==op2 @ 5001\n"},
        {"SDBD\nSUB@ R4, R4", 0x8002, "WARNING: SUB@ w/ op1==op2 @ 5001\n"},
        {"SDBD\nCMP@ R4, R4", 0x8002, "WARNING: CMP@ w/ op1==op2 @ 5001\n"},
        {"SDBD\nAND@ R4, R4", 0x8002, "WARNING: AND@ w/ op1==op2 @ 5001\n"},
        {"SDBD\nXOR@ R4, R4", 0x8002, "WARNING: XOR@ w/ op1==op2 @ 5001\n"},
        {"SDBD\nMVI@ R4, R4", 0x0201, "WARNING: MVI@ w/ op1==op2 @ 5001\n"},
        {"SDBD\nMVO@ R4, R4", 0x8001,
         "WARNING: MVO@ w/ op1==op2 @ 5001\nWARNING: MVO@ w/ SDBD prefix @ 5001\n"},
        {"SDBD\nMVO@ R0, R1", 0x8000, "WARNING: MVO@ w/ SDBD prefix @ 5001\n"},
        {"SDBD\nMVOI R0, 0", 0x8000, "WARNING: MVO@ w/ SDBD prefix @ 5001\n"},
    };
    for (const wc &c : cases) {
        SCOPED_TRACE(c.src);
        cpu_fixture f;
        f.load(c.src);
        // Gives MVO@ R0, R1 a target away from the two data words at 0x8000 and 0x8001.
        f.cpu->r[1] = 0x8003;
        f.cpu->r[4] = 0x8000;
        f.poke(0x8000, 0x01);
        f.poke(0x8001, 0x02);
        // The prefix runs before the capture starts, so the captured text belongs to the second
        // instruction alone.
        f.step();
        testing::internal::CaptureStderr();
        f.step();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.msg);
        EXPECT_EQ(f.cpu->r[4], c.r4);
    }
}

TEST(Ops, DoubleByteStoreIsOneWord) {
    cpu_fixture f;
    f.load("SDBD\nMVO@ R0, R4");
    f.cpu->r[0] = 0x1234;
    f.cpu->r[4] = 0x8000;
    // A marker in the next word: a store split into two bytes would overwrite it.
    f.poke(0x8001, 0x5555);
    f.step();
    // Keeps the expected warning out of the test output. Its text is dropped here because the
    // table of warnings already checks it.
    testing::internal::CaptureStderr();
    EXPECT_EQ(f.step(), 9);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(f.peek(0x8000), 0x1234);
    EXPECT_EQ(f.peek(0x8001), 0x5555);
    EXPECT_EQ(f.cpu->r[4], 0x8001);
}

// A double-byte form decoded because SDBD precedes it, but entered by a
// jump (D = 0), acts as the plain form.
TEST(Ops, DoubleByteFormEnteredWithoutSdbd) {
    // `next` is how many words R7 ends past the label `target`, and `r4` shows whether the pointer
    // moved.
    struct jc {
        const char *insn;
        uint16_t r0, r4, next;
        int cycles;
    };
    // As a plain form, MVII takes just the first of its two immediate words, the low byte 0x0034,
    // and R7 moves 2 words instead of 3. MVI@ reads the single word 0x0011, so R4 moves by one,
    // and R1 gives 0x0011 instead of the doubled 0x1111.
    const jc cases[] = {
        {"MVII #$1234, R0", 0x0034, 0x8000, 2, 8},
        {"MVI@ R4, R0", 0x0011, 0x8001, 1, 8},
        {"MVI@ R1, R0", 0x0011, 0x8000, 1, 8},
    };
    for (const jc &c : cases) {
        SCOPED_TRACE(c.insn);
        cpu_fixture f;
        // The SDBD stands right before the label, so the assembler lays out a double-byte
        // immediate, but the branch jumps over the prefix and it never executes.
        const asm_result_t res =
            f.load(std::string("B target\nSDBD\ntarget: ") + c.insn + "\nNOP\nNOP");
        f.cpu->r[1] = 0x8000;
        f.cpu->r[4] = 0x8000;
        f.poke(0x8000, 0x0011);
        f.poke(0x8001, 0x0022);
        // This step is the branch; the next one is the instruction under test.
        f.step();
        EXPECT_EQ(f.step(), c.cycles);
        EXPECT_EQ(f.cpu->r[0], c.r0);
        EXPECT_EQ(f.cpu->r[4], c.r4);
        EXPECT_EQ(f.cpu->r[7], res.sym("target") + c.next);
    }
}

// The immediate store writes into the instruction's own second word; code
// in RAM sees its new value on the next execution.
TEST(Ops, ImmediateStoreModifiesItsOwnWord) {
    cpu_fixture f;
    const asm_result_t res = f.load(R"(
again:  MVII #0, R1
        MVOI R0, 0
        INCR R0
        B again
)",
                                    cpu_fixture::ram_base);
    // MVII takes two words, so MVOI starts at `again` + 2 and its operand word, the one it stores
    // into, is at `again` + 3.
    const uint16_t mvoi = res.sym("again") + 2;
    f.cpu->r[7] = cpu_fixture::ram_base;
    f.cpu->r[0] = 5;
    f.step();
    EXPECT_EQ(f.step(), 9);
    EXPECT_EQ(f.cpu->intr_ok, 0);
    EXPECT_EQ(f.peek(mvoi + 1), 5);
    EXPECT_EQ(f.cpu->r[7], mvoi + 2);
    // These four steps are INCR, B, MVII and MVOI: R0 goes from 5 to 6 and the second pass stores
    // the 6 over the 5.
    f.step();
    f.step();
    f.step();
    f.step();
    EXPECT_EQ(f.peek(mvoi + 1), 6);

    // With SDBD the stored word is still the second one, and R7 skips three.
    cpu_fixture g;
    // The words are SDBD at 0, MVOI at 1 and its two operand words at 2 and 3. Storing R7 itself
    // also shows when it is read: the word written at offset 2 is `ram_base` + 4, so R7 had
    // already moved past the whole instruction.
    g.load("SDBD\nMVOI R7, 0", cpu_fixture::ram_base);
    g.cpu->r[7] = cpu_fixture::ram_base;
    g.step();
    testing::internal::CaptureStderr();
    EXPECT_EQ(g.step(), 9);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(g.peek(cpu_fixture::ram_base + 2), cpu_fixture::ram_base + 4);
    EXPECT_EQ(g.cpu->r[7], cpu_fixture::ram_base + 4);
}

} // namespace
