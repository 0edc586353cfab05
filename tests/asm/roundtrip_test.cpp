// Every instruction form the assembler accepts decodes back, through the
// processor's own decoder, to the same operation and operands.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "op.h"
#include "cpu_fixture.h"

namespace {

// Checks the assembler against the processor's decoder, so that an encoding error cannot hide
// behind a matching one in the disassembler. Each row of the table gives a source text and what
// its last line should decode to. The test loads the source into a new cpu_fixture, decodes at the
// address of that last line, and compares the handler, the length and the listed operand fields,
// which field() fetches by number.
struct rt {
    // Rows carry no ORG, and their expected addresses rely on loading at 0x5000: NOPP without an
    // operand expects 0x5002, the address just after its own two words. A row has at most one line
    // before the checked one, and that line must take a single word.
    const char *src; // the last line is the instruction checked
    // The handler also pins down the addressing variant: SUBR R5, R6 expects fn_SUB_rr, while SUBR
    // R1, PC expects fn_SUB_rp because its destination is register 7.
    cp1600_ins_t fn;
    // Counts the words of the checked instruction alone, without a leading SDBD: MVII #$BEEF after
    // SDBD is 3, the opcode and two byte words, where a plain MVII is 2.
    int len;
    // Only the fields listed are compared, so an empty list checks just handler and length. An
    // immediate sits in f0 normally but in f1 after SDBD: #$03FF is listed as {0, 0x03FF}, #$BEEF
    // as {1, 0xBEEF}.
    std::vector<std::pair<int, uint16_t>> fields; // (n, value) of fn
};

// Lets the table name an operand field by number. Numbers other than 0, 1 and 2 read f3, so a
// mistyped one in a row would not be caught here.
uint16_t field(const instr_t &r, int n) {
    switch (n) {
    case 0:
        return r.f0;
    case 1:
        return r.f1;
    case 2:
        return r.f2;
    default:
        return r.f3;
    }
}

// Operands: registers f2 (f3 = destination of two-operand and indirect
// forms), addresses and values f0, branch condition and jump mode f1.
const rt cases[] = {
    {"HLT", fn_HLT, 1, {}},
    {"SDBD", fn_SDBD, 1, {}},
    {"EIS", fn_EIS, 1, {}},
    {"DIS", fn_DIS, 1, {}},
    {"TCI", fn_TCI, 1, {}},
    {"CLRC", fn_CLRC, 1, {}},
    {"SETC", fn_SETC, 1, {}},
    {"NOP", fn_NOP_i, 1, {}},
    {"SIN", fn_SIN_i, 1, {}},
    {"INCR R1", fn_INCR_r, 1, {{2, 1}}},
    {"DECR R7", fn_DECR_r, 1, {{2, 7}}},
    {"COMR R2", fn_COMR_r, 1, {{2, 2}}},
    {"NEGR R3", fn_NEGR_r, 1, {{2, 3}}},
    {"ADCR R4", fn_ADCR_r, 1, {{2, 4}}},
    {"GSWD R3", fn_GSWD_r, 1, {{2, 3}}},
    {"RSWD R5", fn_RSWD_r, 1, {{2, 5}}},
    {"MOVR R1, R2", fn_MOV_rr, 1, {{2, 1}, {3, 2}}},
    {"ADDR R3, R4", fn_ADD_rr, 1, {{2, 3}, {3, 4}}},
    {"SUBR R5, R6", fn_SUB_rr, 1, {{2, 5}, {3, 6}}},
    {"CMPR R6, R0", fn_CMP_rr, 1, {{2, 6}, {3, 0}}},
    {"ANDR R2, R1", fn_AND_rr, 1, {{2, 2}, {3, 1}}},
    {"XORR R4, R3", fn_XOR_rr, 1, {{2, 4}, {3, 3}}},
    {"ADDR PC, R1", fn_ADD_pr, 1, {{2, 7}, {3, 1}}},
    {"SUBR R1, PC", fn_SUB_rp, 1, {{2, 1}, {3, 7}}},
    {"TSTR R2", fn_TST_rr, 1, {{2, 2}, {3, 2}}},
    {"CLRR R3", fn_XOR_rr, 1, {{2, 3}, {3, 3}}},
    {"JR R5", fn_MOV_rp, 1, {{2, 5}, {3, 7}}},
    {"PSHR R5", fn_MVO_Nr, 1, {{2, 6}, {3, 5}}},
    {"PULR R0", fn_MVI_Sr, 1, {{2, 6}, {3, 0}}},
    {"SWAP R0", fn_SWAP1_r, 1, {{2, 0}}},
    {"SWAP R1, 2", fn_SWAP2_r, 1, {{2, 1}}},
    {"SLL R2, 1", fn_SLL1_r, 1, {{2, 2}}},
    {"SLL R3, 2", fn_SLL2_r, 1, {{2, 3}}},
    {"RLC R0", fn_RLC1_r, 1, {{2, 0}}},
    {"RLC R1, 2", fn_RLC2_r, 1, {{2, 1}}},
    {"SLLC R2", fn_SLLC1_r, 1, {{2, 2}}},
    {"SLLC R3, 2", fn_SLLC2_r, 1, {{2, 3}}},
    {"SLR R0", fn_SLR1_r, 1, {{2, 0}}},
    {"SLR R1, 2", fn_SLR2_r, 1, {{2, 1}}},
    {"SAR R2", fn_SAR1_r, 1, {{2, 2}}},
    {"SAR R3, 2", fn_SAR2_r, 1, {{2, 3}}},
    {"RRC R0", fn_RRC1_r, 1, {{2, 0}}},
    {"RRC R1, 2", fn_RRC2_r, 1, {{2, 1}}},
    {"SARC R2", fn_SARC1_r, 1, {{2, 2}}},
    {"SARC R3, 2", fn_SARC2_r, 1, {{2, 3}}},
    {"B $5100", fn_B_i, 2, {{0, 0x5100}, {1, 0}}},
    {"BC $5100", fn_BC_i, 2, {{0, 0x5100}, {1, 1}}},
    {"BLGE $5100", fn_BC_i, 2, {{0, 0x5100}, {1, 1}}},
    {"BOV $4F00", fn_BOV_i, 2, {{0, 0x4F00}, {1, 2}}},
    {"BPL $5100", fn_BPL_i, 2, {{0, 0x5100}, {1, 3}}},
    {"BEQ $5100", fn_BEQ_i, 2, {{0, 0x5100}, {1, 4}}},
    {"BZE $5000", fn_BEQ_i, 2, {{0, 0x5000}, {1, 4}}},
    {"BLT $5100", fn_BLT_i, 2, {{0, 0x5100}, {1, 5}}},
    {"BLE $5100", fn_BLE_i, 2, {{0, 0x5100}, {1, 6}}},
    {"BUSC $5100", fn_BUSC_i, 2, {{0, 0x5100}, {1, 7}}},
    {"NOPP", fn_NOPP_i, 2, {{0, 0x5002}, {1, 8}}},
    {"NOPP $5100", fn_NOPP_i, 2, {{0, 0x5100}, {1, 8}}},
    {"BNC $5100", fn_BNC_i, 2, {{0, 0x5100}, {1, 9}}},
    {"BLLT $5100", fn_BNC_i, 2, {{0, 0x5100}, {1, 9}}},
    {"BNOV $5100", fn_BNOV_i, 2, {{0, 0x5100}, {1, 10}}},
    {"BMI $5100", fn_BMI_i, 2, {{0, 0x5100}, {1, 11}}},
    {"BNEQ $5100", fn_BNEQ_i, 2, {{0, 0x5100}, {1, 12}}},
    {"BNZE $5100", fn_BNEQ_i, 2, {{0, 0x5100}, {1, 12}}},
    {"BGE $5100", fn_BGE_i, 2, {{0, 0x5100}, {1, 13}}},
    {"BGT $5100", fn_BGT_i, 2, {{0, 0x5100}, {1, 14}}},
    {"BESC $5100", fn_BESC_i, 2, {{0, 0x5100}, {1, 15}}},
    {"BEXT $5100, 15", fn_BEXT_i, 2, {{0, 0x5100}, {1, 15}}},
    {"B $5401", fn_B_i, 2, {{0, 0x5401}}},
    {"B $4C02", fn_B_i, 2, {{0, 0x4C02}}},
    {"J $ABCD", fn_J_i, 3, {{0, 0xABCD}, {1, 0}, {2, 7}}},
    {"JE $0400", fn_J_i, 3, {{0, 0x0400}, {1, 1}, {2, 7}}},
    {"JD $03FF", fn_J_i, 3, {{0, 0x03FF}, {1, 2}, {2, 7}}},
    {"JSR R4, $1234", fn_JSR_ir, 3, {{0, 0x1234}, {1, 0}, {2, 4}}},
    {"JSRE R5, $F00F", fn_JSR_ir, 3, {{0, 0xF00F}, {1, 1}, {2, 5}}},
    {"JSRD R6, $0001", fn_JSR_ir, 3, {{0, 0x0001}, {1, 2}, {2, 6}}},
    {"MVI $0200, R1", fn_MVI_dr, 2, {{0, 0x0200}, {2, 1}}},
    {"MVO R2, $FFFF", fn_MVO_dr, 2, {{0, 0xFFFF}, {2, 2}}},
    {"ADD $1000, R3", fn_ADD_dr, 2, {{0, 0x1000}, {2, 3}}},
    {"SUB $0102, R4", fn_SUB_dr, 2, {{0, 0x0102}, {2, 4}}},
    {"CMP $0000, R5", fn_CMP_dr, 2, {{0, 0x0000}, {2, 5}}},
    {"AND $01F0, R6", fn_AND_dr, 2, {{0, 0x01F0}, {2, 6}}},
    {"XOR $0300, R7", fn_XOR_dr, 2, {{0, 0x0300}, {2, 7}}},
    {"MVI@ R1, R2", fn_MVI_nr, 1, {{2, 1}, {3, 2}}},
    {"MVO@ R3, R2", fn_MVO_nr, 1, {{2, 2}, {3, 3}}},
    {"ADD@ R4, R0", fn_ADD_Nr, 1, {{2, 4}, {3, 0}}},
    {"SUB@ R5, R1", fn_SUB_Nr, 1, {{2, 5}, {3, 1}}},
    {"CMP@ R6, R2", fn_CMP_Sr, 1, {{2, 6}, {3, 2}}},
    {"AND@ R3, R3", fn_AND_nr, 1, {{2, 3}, {3, 3}}},
    {"XOR@ SP, R4", fn_XOR_Sr, 1, {{2, 6}, {3, 4}}},
    {"MVO@ R0, R4", fn_MVO_Nr, 1, {{2, 4}, {3, 0}}},
    {"SDBD\nMVI@ R2, R0", fn_MVI_mr, 1, {{2, 2}, {3, 0}}},
    {"SDBD\nADD@ R5, R0", fn_ADD_Mr, 1, {{2, 5}, {3, 0}}},
    {"SDBD\nSUB@ R6, R0", fn_SUB_Sr, 1, {{2, 6}, {3, 0}}},
    {"SDBD\nMVO@ R1, R6", fn_MVO_Mr, 1, {{2, 6}, {3, 1}}},
    {"SDBD\nMVO@ R1, R3", fn_MVO_mr, 1, {{2, 3}, {3, 1}}},
    {"MVII #$03FF, R0", fn_MVI_Ir, 2, {{0, 0x03FF}, {2, 0}}},
    {"ADDI #-1, R1", fn_ADD_Ir, 2, {{0, 0xFFFF}, {2, 1}}},
    {"SUBI #10, R2", fn_SUB_Ir, 2, {{0, 10}, {2, 2}}},
    {"CMPI #0x20, R3", fn_CMP_Ir, 2, {{0, 0x20}, {2, 3}}},
    {"ANDI #'A', R4", fn_AND_Ir, 2, {{0, 65}, {2, 4}}},
    {"XORI #$8000, R5", fn_XOR_Ir, 2, {{0, 0x8000}, {2, 5}}},
    {"MVOI R6, $1234", fn_MVO_Ir, 2, {{0, 0x1234}, {2, 6}}},
    {"SDBD\nMVII #$BEEF, R1", fn_MVI_ir, 3, {{1, 0xBEEF}, {2, 1}}},
    {"SDBD\nXORI #$0102, R7", fn_XOR_ir, 3, {{1, 0x0102}, {2, 7}}},
    {"SDBD\nMVOI R2, $5566", fn_MVO_ir, 3, {{1, 0x5566}, {2, 2}}},
};

TEST(AsmRoundTrip, EveryFormDecodesBack) {
    for (const rt &c : cases) {
        SCOPED_TRACE(c.src);
        cpu_fixture f;
        const asm_result_t res = f.load(c.src);
        // The code below indexes segments[0], so a row that fails to assemble ends the whole test
        // and the rows after it are not run.
        ASSERT_TRUE(res.ok());
        // A newline in the source means an SDBD comes first and takes 0x5000, which puts the
        // checked instruction at 0x5001.
        const uint16_t pc = std::string(c.src).find('\n') == std::string::npos ? 0x5000 : 0x5001;
        int len = 0;
        const cp1600_ins_t fn = cp1600_decode(f.cpu.get(), pc, &len);
        EXPECT_EQ(fn, c.fn);
        EXPECT_EQ(len, c.len);
        // The assembler must have emitted just the prefix and the decoded length: for SDBD and
        // MVII that is 1 + 3 = 4 words.
        EXPECT_EQ(res.segments[0].words.size(), static_cast<size_t>(pc - 0x5000 + c.len));
        // Read after cp1600_decode, from the instruction record the cpu keeps for this address;
        // the "f" and number in the message tell which field differs.
        for (const auto &[n, v] : c.fields) EXPECT_EQ(field(*f.cpu->instr[pc], n), v) << "f" << n;
    }
}

} // namespace
