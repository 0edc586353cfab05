// Instruction handlers, format decoders and their tables, shared by the
// decoder and the handler families. Every handler takes its pre-decoded
// record and the processor and returns the cycles it used.
#pragma once

#include <array>

#include "cp1600/cp1600.h"

#define CP1600_DECLARE(name) int32_t name(instr_t *instr, cp1600_t *cpu);

// Conditional branches.
#define CP1600_BRANCHES(X)                                                                         \
    X(B)                                                                                           \
    X(BC)                                                                                          \
    X(BOV)                                                                                         \
    X(BPL) X(BEQ) X(BLT) X(BLE) X(BUSC) X(NOPP) X(BNC) X(BNOV) X(BMI) X(BNEQ) X(BGE) X(BGT)        \
        X(BESC) X(BEXT)
#define CP1600_DECLARE_BRANCH(m) CP1600_DECLARE(fn_##m##_i)
CP1600_BRANCHES(CP1600_DECLARE_BRANCH)

// Jumps, implied operations, register one-operand forms.
CP1600_DECLARE(fn_J_i)
CP1600_DECLARE(fn_JSR_ir)
CP1600_DECLARE(fn_HLT)
CP1600_DECLARE(fn_SDBD)
CP1600_DECLARE(fn_EIS)
CP1600_DECLARE(fn_DIS)
CP1600_DECLARE(fn_TCI)
CP1600_DECLARE(fn_CLRC)
CP1600_DECLARE(fn_SETC)
CP1600_DECLARE(fn_NOP_i)
CP1600_DECLARE(fn_SIN_i)
CP1600_DECLARE(fn_INCR_r)
CP1600_DECLARE(fn_DECR_r)
CP1600_DECLARE(fn_COMR_r)
CP1600_DECLARE(fn_NEGR_r)
CP1600_DECLARE(fn_ADCR_r)
CP1600_DECLARE(fn_GSWD_r)
CP1600_DECLARE(fn_RSWD_r)
CP1600_DECLARE(fn_invalid)

// Shifts and rotates, in opcode order.
#define CP1600_SHIFTS(X)                                                                           \
    X(SWAP1)                                                                                       \
    X(SWAP2)                                                                                       \
    X(SLL1)                                                                                        \
    X(SLL2) X(RLC1) X(RLC2) X(SLLC1) X(SLLC2) X(SLR1) X(SLR2) X(SAR1) X(SAR2) X(RRC1) X(RRC2)      \
        X(SARC1) X(SARC2)
#define CP1600_DECLARE_SHIFT(m) CP1600_DECLARE(fn_##m##_r)
CP1600_SHIFTS(CP1600_DECLARE_SHIFT)

// Register two-operand forms.
#define CP1600_REG_OPS(X) X(MOV) X(ADD) X(SUB) X(CMP) X(AND) X(XOR)
#define CP1600_DECLARE_REG(m)                                                                      \
    CP1600_DECLARE(fn_##m##_rr) CP1600_DECLARE(fn_##m##_pr) CP1600_DECLARE(fn_##m##_rp)
CP1600_REG_OPS(CP1600_DECLARE_REG)
CP1600_DECLARE(fn_TST_rr)

// Memory two-operand forms.
#define CP1600_MEM_OPS(X) X(MVO) X(MVI) X(ADD) X(SUB) X(CMP) X(AND) X(XOR)
#define CP1600_DECLARE_MEM(m)                                                                      \
    CP1600_DECLARE(fn_##m##_dr)                                                                    \
    CP1600_DECLARE(fn_##m##_nr)                                                                    \
    CP1600_DECLARE(fn_##m##_Nr)                                                                    \
    CP1600_DECLARE(fn_##m##_mr) CP1600_DECLARE(fn_##m##_Mr) CP1600_DECLARE(fn_##m##_Ir)            \
        CP1600_DECLARE(fn_##m##_ir)
CP1600_MEM_OPS(CP1600_DECLARE_MEM)
#define CP1600_DECLARE_POP(m) CP1600_DECLARE(fn_##m##_Sr)
#define CP1600_POP_OPS(X) X(MVI) X(ADD) X(SUB) X(CMP) X(AND) X(XOR)
CP1600_POP_OPS(CP1600_DECLARE_POP)

#undef CP1600_DECLARE_BRANCH
#undef CP1600_DECLARE_SHIFT
#undef CP1600_DECLARE_REG
#undef CP1600_DECLARE_MEM
#undef CP1600_DECLARE_POP
#undef CP1600_DECLARE

// A format decoder rewrites the fetched words of its record into operands
// and returns the handler; dbd says the instruction follows SDBD.
typedef cp1600_ins_t (*cp1600_dec_t)(instr_t *instr, int dbd);

cp1600_ins_t dec_impl_1op_a(instr_t *instr, int dbd);
cp1600_ins_t dec_impl_1op_b(instr_t *instr, int dbd);
cp1600_ins_t dec_jump(instr_t *instr, int dbd);
cp1600_ins_t dec_reg_1op(instr_t *instr, int dbd);
cp1600_ins_t dec_gswd(instr_t *instr, int dbd);
cp1600_ins_t dec_nop_sin(instr_t *instr, int dbd);
cp1600_ins_t dec_rot_1op(instr_t *instr, int dbd);
cp1600_ins_t dec_reg_2op(instr_t *instr, int dbd);
cp1600_ins_t dec_cond_br(instr_t *instr, int dbd);
cp1600_ins_t dec_dir_2op(instr_t *instr, int dbd);
cp1600_ins_t dec_ind_2op(instr_t *instr, int dbd);
cp1600_ins_t dec_imm_2op(instr_t *instr, int dbd);

// The instruction formats, in the order of cp1600_words and cp1600_decoders.
enum cp1600_format_t : uint8_t {
    CP1600_FMT_IMPL_1OP_A, // HLT SDBD EIS DIS
    CP1600_FMT_IMPL_1OP_B, // TCI CLRC SETC
    CP1600_FMT_JUMP,       // J, JSR and their interrupt variants: three words
    CP1600_FMT_REG_1OP,    // INCR DECR COMR NEGR ADCR RSWD
    CP1600_FMT_GSWD,
    CP1600_FMT_NOP_SIN,
    CP1600_FMT_ROT_1OP, // shifts, rotates and SWAP
    CP1600_FMT_REG_2OP, // register to register
    CP1600_FMT_COND_BR, // branches: two words
    CP1600_FMT_DIR_2OP, // direct address: two words
    CP1600_FMT_IND_2OP, // indirect through R1-R6
    CP1600_FMT_IMM_2OP, // immediate (indirect through R7): two words, three after SDBD
    CP1600_FMT_COUNT,
};

// Format of each 10-bit opcode, the words per format and the decoder per
// format; the handler tables each decoder indexes.
inline constexpr std::array<uint8_t, 1024> cp1600_class = [] {
    std::array<uint8_t, 1024> c{};
    for (unsigned w = 0; w < 1024; w++) {
        cp1600_format_t f = CP1600_FMT_IND_2OP;
        if (w <= 0x003)
            f = CP1600_FMT_IMPL_1OP_A;
        else if (w == 0x004)
            f = CP1600_FMT_JUMP;
        else if (w <= 0x007)
            f = CP1600_FMT_IMPL_1OP_B;
        else if (w <= 0x02F)
            f = CP1600_FMT_REG_1OP;
        else if (w <= 0x033)
            f = CP1600_FMT_GSWD;
        else if (w <= 0x037)
            f = CP1600_FMT_NOP_SIN;
        else if (w <= 0x03F)
            f = CP1600_FMT_REG_1OP;
        else if (w <= 0x07F)
            f = CP1600_FMT_ROT_1OP;
        else if (w <= 0x1FF)
            f = CP1600_FMT_REG_2OP;
        else if (w <= 0x23F)
            f = CP1600_FMT_COND_BR;
        else if ((w & 0x38) == 0)
            f = CP1600_FMT_DIR_2OP; // addressing field 0
        else if ((w & 0x38) == 0x38)
            f = CP1600_FMT_IMM_2OP;
        c[w] = f;
    }
    return c;
}();
extern const uint8_t cp1600_words[CP1600_FMT_COUNT];
extern const cp1600_dec_t cp1600_decoders[CP1600_FMT_COUNT];

extern const cp1600_ins_t fn_impl_1op_a[4];
extern const cp1600_ins_t fn_impl_1op_b[4];
extern const cp1600_ins_t fn_reg_1op[8];
extern const cp1600_ins_t fn_rot_1op[16];
extern const cp1600_ins_t fn_reg_2op[32]; // op << 2 | form: 0 _rr, 1 _pr, 2 _rp, 3 TST
extern const cp1600_ins_t fn_cond_br[32];
extern const cp1600_ins_t fn_dir_2op[8];
extern const cp1600_ins_t fn_ind_2op[64]; // op << 3 | dbd << 2 | R1-R3 0, R4-R5 1, R6 2
extern const cp1600_ins_t fn_imm_2op[16]; // op << 1 | dbd
