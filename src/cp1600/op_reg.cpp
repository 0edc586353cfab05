// Register operations: one-operand, status word, shifts and rotates, and the
// register-to-register forms.
#include "alu.h"
#include "op.h"

// Each function here carries out one decoded instruction on the registers and returns its cycles.
// R7 moves past the instruction word before an operand is read, so an instruction that names R7
// works on the address after itself. The shifts share two helpers: operand() advances R7 and
// fetches the value, and shift_done() stores the result with S and Z, so C and O are dealt with in
// between. The register-to-register forms share one template, which takes the arithmetic from an
// operation type.
int32_t fn_INCR_r(instr_t *instr, cp1600_t *cpu) {
    cpu->r[7]++;
    uint16_t &rn = cpu->r[instr->f2];
    rn = cp1600_sz(cpu, rn + 1);
    return 6;
}

int32_t fn_DECR_r(instr_t *instr, cp1600_t *cpu) {
    cpu->r[7]++;
    uint16_t &rn = cpu->r[instr->f2];
    rn = cp1600_sz(cpu, rn - 1);
    return 6;
}

int32_t fn_COMR_r(instr_t *instr, cp1600_t *cpu) {
    cpu->r[7]++;
    uint16_t &rn = cpu->r[instr->f2];
    rn = cp1600_sz(cpu, rn ^ 0xFFFF);
    return 6;
}

int32_t fn_NEGR_r(instr_t *instr, cp1600_t *cpu) {
    cpu->r[7]++;
    uint16_t &rn = cpu->r[instr->f2];
    // Both flags need the old value, and rn is a reference, so they are set before the write. 0 is
    // the one value whose complement plus one carries out (0xFFFF + 1), and 0x8000 the one that
    // negates to itself.
    cpu->C = rn == 0;
    cpu->O = rn == 0x8000;
    rn = cp1600_sz(cpu, (rn ^ 0xFFFF) + 1);
    return 6;
}

int32_t fn_ADCR_r(instr_t *instr, cp1600_t *cpu) {
    cpu->r[7]++;
    uint16_t &rn = cpu->r[instr->f2];
    rn = cp1600_add(cpu, rn, static_cast<uint32_t>(cpu->C));
    return 6;
}

// The status word appears in both bytes: S Z O C in bits 7-4 and 15-12.
int32_t fn_GSWD_r(instr_t *instr, cp1600_t *cpu) {
    cpu->r[7]++;
    // The flags are shifted without a mask, so each must hold 0 or 1. S and C set give 0x90,
    // stored as 0x9090.
    const uint16_t w = static_cast<uint16_t>(cpu->S << 7 | cpu->Z << 6 | cpu->O << 5 | cpu->C << 4);
    cpu->r[instr->f2] = static_cast<uint16_t>(w | w << 8);
    cpu->intr_ok = 0;
    return 6;
}

int32_t fn_RSWD_r(instr_t *instr, cp1600_t *cpu) {
    cpu->r[7]++;
    // The flags come from the low byte alone; bits 15-12 are ignored. 0x0090 sets S and C and
    // clears Z and O.
    const uint16_t v = cpu->r[instr->f2];
    cpu->S = (v >> 7) & 1;
    cpu->Z = (v >> 6) & 1;
    cpu->O = (v >> 5) & 1;
    cpu->C = (v >> 4) & 1;
    cpu->intr_ok = 0;
    return 6;
}

namespace {

// Shifts: S comes from the bit that lands in bit 15 (left shifts) or bit 7
// (right shifts and swaps) of the result; Z from the whole result. None is
// interruptible; one-bit forms take 6 cycles, two-bit forms 8.
template <int bits>
int32_t shift_done(instr_t *instr, cp1600_t *cpu, uint32_t r, int s_bit) {
    cpu->r[instr->f2] = static_cast<uint16_t>(r);
    cpu->S = s_bit;
    // The cast matters: 0x8000 shifted left by one arrives as 0x10000, which is zero once cut to
    // 16 bits.
    cpu->Z = static_cast<uint16_t>(r) == 0;
    cpu->intr_ok = 0;
    return bits == 1 ? 6 : 8;
}

int bit(uint32_t v, int n) {
    return (v >> n) & 1;
}

// The n top bits that an arithmetic right shift brings in: 0x8000 for one and 0xC000 for two when
// v is negative, otherwise none.
uint16_t sign_fill(uint16_t v, int n) {
    return v & 0x8000 ? static_cast<uint16_t>(0xFFFF << (16 - n)) : 0;
}

// Call it once per instruction and before shift_done(), since it moves R7 and shift_done() may
// overwrite R7.
uint16_t operand(instr_t *instr, cp1600_t *cpu) {
    cpu->r[7]++;
    return cpu->r[instr->f2];
}

} // namespace

int32_t fn_SWAP1_r(instr_t *i, cp1600_t *c) {
    const uint16_t v = operand(i, c);
    // Old bit 15 lands in bit 7: 0x8012 becomes 0x1280 with S set.
    return shift_done<1>(i, c, (v << 8 | v >> 8) & 0xFFFF, bit(v, 15));
}
int32_t fn_SWAP2_r(instr_t *i, cp1600_t *c) {
    const uint16_t v = operand(i, c);
    // Two swaps leave the low byte in both halves: 0x1234 gives 0x3434.
    return shift_done<2>(i, c, (v & 0xFF) * 0x101u, bit(v, 7));
}
int32_t fn_SLL1_r(instr_t *i, cp1600_t *c) {
    const uint16_t v = operand(i, c);
    return shift_done<1>(i, c, v << 1, bit(v, 14));
}
int32_t fn_SLL2_r(instr_t *i, cp1600_t *c) {
    const uint16_t v = operand(i, c);
    return shift_done<2>(i, c, v << 2, bit(v, 13));
}
int32_t fn_SLLC1_r(instr_t *i, cp1600_t *c) {
    const uint16_t v = operand(i, c);
    c->C = bit(v, 15);
    return shift_done<1>(i, c, v << 1, bit(v, 14));
}
int32_t fn_SLLC2_r(instr_t *i, cp1600_t *c) {
    const uint16_t v = operand(i, c);
    // C takes the first bit shifted out and O the second: 0x8001 gives 0x0004 with C=1 and O=0.
    c->C = bit(v, 15);
    c->O = bit(v, 14);
    return shift_done<2>(i, c, v << 2, bit(v, 13));
}
int32_t fn_RLC1_r(instr_t *i, cp1600_t *c) {
    const uint16_t v = operand(i, c);
    // The old C enters at bit 0, so the result is built before C is overwritten.
    const uint32_t r = v << 1 | static_cast<uint32_t>(c->C);
    c->C = bit(v, 15);
    return shift_done<1>(i, c, r, bit(v, 14));
}
int32_t fn_RLC2_r(instr_t *i, cp1600_t *c) {
    const uint16_t v = operand(i, c);
    // The old C goes to bit 1 and the old O to bit 0. 0x4000 with C=1, O=0 gives 0x0002, then C=0,
    // O=1.
    const uint32_t r = v << 2 | static_cast<uint32_t>(c->C << 1 | c->O);
    c->C = bit(v, 15);
    c->O = bit(v, 14);
    return shift_done<2>(i, c, r, bit(v, 13));
}
int32_t fn_SLR1_r(instr_t *i, cp1600_t *c) {
    const uint16_t v = operand(i, c);
    return shift_done<1>(i, c, v >> 1, bit(v, 8));
}
int32_t fn_SLR2_r(instr_t *i, cp1600_t *c) {
    const uint16_t v = operand(i, c);
    return shift_done<2>(i, c, v >> 2, bit(v, 9));
}
int32_t fn_SAR1_r(instr_t *i, cp1600_t *c) {
    const uint16_t v = operand(i, c);
    return shift_done<1>(i, c, v >> 1 | sign_fill(v, 1), bit(v, 8));
}
int32_t fn_SAR2_r(instr_t *i, cp1600_t *c) {
    const uint16_t v = operand(i, c);
    // S follows bit 7 and not the sign: 0x8000 gives 0xE000 with S clear.
    return shift_done<2>(i, c, v >> 2 | sign_fill(v, 2), bit(v, 9));
}
int32_t fn_SARC1_r(instr_t *i, cp1600_t *c) {
    const uint16_t v = operand(i, c);
    c->C = bit(v, 0);
    return shift_done<1>(i, c, v >> 1 | sign_fill(v, 1), bit(v, 8));
}
int32_t fn_SARC2_r(instr_t *i, cp1600_t *c) {
    const uint16_t v = operand(i, c);
    c->C = bit(v, 0);
    c->O = bit(v, 1);
    return shift_done<2>(i, c, v >> 2 | sign_fill(v, 2), bit(v, 9));
}
int32_t fn_RRC1_r(instr_t *i, cp1600_t *c) {
    const uint16_t v = operand(i, c);
    const uint32_t r = static_cast<uint32_t>(c->C) << 15 | v >> 1;
    c->C = bit(v, 0);
    return shift_done<1>(i, c, r, bit(v, 8));
}
int32_t fn_RRC2_r(instr_t *i, cp1600_t *c) {
    const uint16_t v = operand(i, c);
    // O enters at bit 15 and C at bit 14, both read before they are replaced: 0x0001 with C=1, O=0
    // gives 0x4000.
    const uint32_t r =
        static_cast<uint32_t>(c->O) << 15 | static_cast<uint32_t>(c->C) << 14 | v >> 2;
    c->C = bit(v, 0);
    c->O = bit(v, 1);
    return shift_done<2>(i, c, r, bit(v, 9));
}

namespace {

// R7 is advanced first, so R7 as a source reads the next instruction's
// address and R7 as the destination is a jump. R6 or R7 as the destination
// costs a cycle more.
template <class Op>
int32_t reg_2op(instr_t *instr, cp1600_t *cpu) {
    cpu->r[7]++;
    const unsigned s = instr->f2;
    const unsigned d = instr->f3;
    const uint16_t res = Op::apply(cpu, cpu->r[d], cpu->r[s]);
    if (Op::writes) cpu->r[d] = res;
    // The charge depends on the destination's number alone, so it applies even when Op writes
    // nothing.
    return d >= 6 ? 7 : 6;
}

} // namespace

#define CP1600_DEFINE_REG(m, Op)                                                                   \
    int32_t fn_##m##_rr(instr_t *i, cp1600_t *c) {                                                 \
        return reg_2op<Op>(i, c);                                                                  \
    }                                                                                              \
    int32_t fn_##m##_pr(instr_t *i, cp1600_t *c) {                                                 \
        return reg_2op<Op>(i, c);                                                                  \
    }                                                                                              \
    int32_t fn_##m##_rp(instr_t *i, cp1600_t *c) {                                                 \
        return reg_2op<Op>(i, c);                                                                  \
    }
CP1600_DEFINE_REG(MOV, cp1600_op_mov)
CP1600_DEFINE_REG(ADD, cp1600_op_add)
CP1600_DEFINE_REG(SUB, cp1600_op_sub)
CP1600_DEFINE_REG(CMP, cp1600_op_cmp)
CP1600_DEFINE_REG(AND, cp1600_op_and)
CP1600_DEFINE_REG(XOR, cp1600_op_xor)
#undef CP1600_DEFINE_REG

int32_t fn_TST_rr(instr_t *instr, cp1600_t *cpu) {
    cpu->r[7]++;
    // The returned value is dropped; the call is made for the flags.
    cp1600_sz(cpu, cpu->r[instr->f2]);
    return instr->f2 >= 6 ? 7 : 6;
}
