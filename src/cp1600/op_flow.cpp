// Branches, jumps and the implied one-word operations.
#include <cstdio>
#include <cstdlib>

#include "alu.h"
#include "op.h"
#include "registry/emu_link.h"

namespace {

// A branch is two words; taken it costs 9 cycles, not taken 7.
template <bool (*taken)(const cp1600_t *, const instr_t *)>
int32_t branch(instr_t *instr, cp1600_t *cpu) {
    // R7 moves past both words before the test, so a branch not taken simply falls through. The
    // target in f0 is absolute, worked out once by dec_cond_br.
    cpu->r[7] += 2;
    if (!taken(cpu, instr)) return 7;
    cpu->r[7] = instr->f0;
    return 9;
}

// Signed less-than: S is the sign of the result, and O means that sign came out inverted. For
// 0x8000 - 1 = 0x7FFF, S = 0 and O = 1, so -32768 counts as less than 1.
bool lt(const cp1600_t *c) {
    return (c->S ^ c->O) != 0;
}

#define CP1600_COND(m, expr)                                                                       \
    bool cond_##m(const cp1600_t *c, const instr_t *i) {                                           \
        (void)c, (void)i;                                                                          \
        return expr;                                                                               \
    }
CP1600_COND(B, true)
CP1600_COND(NOPP, false)
CP1600_COND(BC, c->C)
CP1600_COND(BNC, !c->C)
CP1600_COND(BOV, c->O)
CP1600_COND(BNOV, !c->O)
CP1600_COND(BPL, !c->S)
CP1600_COND(BMI, c->S)
CP1600_COND(BEQ, c->Z)
CP1600_COND(BNEQ, !c->Z)
CP1600_COND(BLT, lt(c))
CP1600_COND(BGE, !lt(c))
CP1600_COND(BLE, lt(c) || c->Z)
CP1600_COND(BGT, !(lt(c) || c->Z))
CP1600_COND(BUSC, c->C != c->S)
CP1600_COND(BESC, c->C == c->S)
CP1600_COND(BEXT, c->ext == i->f1)
#undef CP1600_COND

// Interrupt mode of a jump: 0 leaves I alone, 1 and 3 enable, 2 disables.
// A changed I also replaces intr_ok, so only an interrupt, not a bus
// request, can come at the next boundary.
void jump_mode(cp1600_t *cpu, const instr_t *instr) {
    if (instr->f1 == 0) return;
    cpu->I = instr->f1 & 1;
    cpu->intr_ok = cpu->I;
}

int32_t implied(cp1600_t *cpu) {
    cpu->r[7]++;
    // With no request allowed, the following instruction runs before an interrupt or bus request
    // can be taken.
    cpu->intr_ok = 0;
    return 4;
}

} // namespace

#define CP1600_DEFINE_BRANCH(m)                                                                    \
    int32_t fn_##m##_i(instr_t *instr, cp1600_t *cpu) {                                            \
        return branch<cond_##m>(instr, cpu);                                                       \
    }
CP1600_BRANCHES(CP1600_DEFINE_BRANCH)
#undef CP1600_DEFINE_BRANCH

int32_t fn_JSR_ir(instr_t *instr, cp1600_t *cpu) {
    cpu->r[7] += 3;
    jump_mode(cpu, instr);
    // R7 is already past the three words, so a JSR at 0x5000 saves 0x5003. This must come before
    // the target overwrites R7. f2 is 4 to 6, since dec_jump sends field value 3 to fn_J_i.
    cpu->r[instr->f2] = cpu->r[7];
    cpu->r[7] = instr->f0;
    return 12;
}

int32_t fn_J_i(instr_t *instr, cp1600_t *cpu) {
    cpu->r[7] += 3;
    jump_mode(cpu, instr);
    cpu->r[7] = instr->f0;
    return 12;
}

int32_t fn_HLT(instr_t *, cp1600_t *cpu) {
    cpu->r[7]++;
    // The line is at most 48 characters, as the 32-bit casts limit each count to ten digits. Both
    // buffers are local, so the pointers handed to the stop handler die with this call.
    char message[64], report[66];
    snprintf(message, sizeof message, "HALT! PC=%.4X Instr = %10lu MS = %10lu", cpu->r[7],
             static_cast<unsigned long>(static_cast<uint32_t>(cpu->tot_instr)),
             static_cast<unsigned long>(static_cast<uint32_t>(cpu->tot_cycle)));
    snprintf(report, sizeof report, "%s\n", message);
    cp1600_stop(cpu, {message, report, false});
    return CP1600_STOP_CYCLES;
}

int32_t fn_SDBD(instr_t *, cp1600_t *cpu) {
    // Halving after each instruction leaves 1 while the next one is decoded and executed, then 0.
    cpu->D = 2;
    return implied(cpu);
}

int32_t fn_EIS(instr_t *, cp1600_t *cpu) {
    cpu->I = 1;
    return implied(cpu);
}

int32_t fn_DIS(instr_t *, cp1600_t *cpu) {
    cpu->I = 0;
    return implied(cpu);
}

int32_t fn_TCI(instr_t *, cp1600_t *cpu) {
    return implied(cpu);
}

int32_t fn_CLRC(instr_t *, cp1600_t *cpu) {
    cpu->C = 0;
    return implied(cpu);
}

int32_t fn_SETC(instr_t *, cp1600_t *cpu) {
    cpu->C = 1;
    return implied(cpu);
}

int32_t fn_NOP_i(instr_t *, cp1600_t *cpu) {
    // Unlike the implied operations, this leaves intr_ok alone.
    cpu->r[7]++;
    return 6;
}

int32_t fn_SIN_i(instr_t *, cp1600_t *cpu) {
    // R7 advances first, so a service sees the address of the next instruction.
    cpu->r[7]++;
    emu_link_dispatch(cpu);
    return 6;
}

int32_t fn_invalid(instr_t *instr, cp1600_t *cpu) {
    // The decoder may have replaced the raw words with operands, so the report reads them again
    // from the record's address.
    const uint32_t a = instr->address;
    const uint16_t w0 = cp1600_rd(cpu, a);
    const uint16_t w1 = cp1600_rd(cpu, a + 1);
    const uint16_t w2 = cp1600_rd(cpu, a + 2);
    cp1600_warn(cpu, "Invalid opcode @ 0x%.4X : %.4X %.4X %.4X\n", a, w0, w1, w2);
    cpu->r[7]++;
    return 0;
}
