// Memory two-operand forms: direct, indirect (plain, post-increment,
// double-byte, stack pop) and immediate.
#include <type_traits>

#include "alu.h"
#include "op.h"

namespace {

template <class Op>
void store(cp1600_t *cpu, unsigned d, uint16_t res) {
    if (Op::writes) cpu->r[d] = res;
}

void warn_same(cp1600_t *cpu, const char *name, const instr_t *instr) {
    cp1600_warn(cpu, "WARNING: %s w/ op1==op2 @ %.4X\n", name, instr->address);
}

void warn_sdbd(cp1600_t *cpu, const instr_t *instr) {
    cp1600_warn(cpu, "WARNING: MVO@ w/ SDBD prefix @ %.4X\n", instr->address);
}

// A double-byte operand: low byte first, each from the low 8 bits.
uint16_t dbd_value(uint16_t lo, uint16_t hi) {
    return static_cast<uint16_t>((lo & 0xFF) | hi << 8);
}

int32_t store_done(cp1600_t *cpu, int32_t cycles = 9) {
    cpu->intr_ok = 0;
    return cycles;
}

template <class Op>
int32_t mem_dr(instr_t *instr, cp1600_t *cpu) {
    cpu->r[7] += 2;
    const unsigned d = instr->f2;
    const uint16_t a = cpu->r[d];
    store<Op>(cpu, d, Op::apply(cpu, a, cp1600_rd(cpu, instr->f0)));
    return d >= 6 ? 11 : 10;
}

template <class Op>
int32_t mem_nr(instr_t *instr, cp1600_t *cpu) {
    cpu->r[7]++;
    const unsigned d = instr->f3;
    const uint16_t a = cpu->r[d];
    store<Op>(cpu, d, Op::apply(cpu, a, cp1600_rd(cpu, cpu->r[instr->f2])));
    return 8;
}

// Post-increment: the pointer moves before the data register is read, and
// the result is written last, so with the same register the result wins.
template <class Op>
int32_t mem_Nr(instr_t *instr, cp1600_t *cpu) {
    cpu->r[7]++;
    const unsigned m = instr->f2;
    const unsigned d = instr->f3;
    const uint16_t p = cpu->r[m]++;
    const uint16_t a = cpu->r[d];
    store<Op>(cpu, d, Op::apply(cpu, a, cp1600_rd(cpu, p)));
    return 8;
}

// Double-byte through R1-R3: the pointer does not move, so both bytes come
// from the same word.
template <class Op>
int32_t mem_mr(instr_t *instr, cp1600_t *cpu) {
    cpu->r[7]++;
    const unsigned d = instr->f3;
    const uint16_t a = cpu->r[d];
    const uint16_t p = cpu->r[instr->f2];
    if (!cpu->D) {
        store<Op>(cpu, d, Op::apply(cpu, a, cp1600_rd(cpu, p)));
        return 8;
    }
    const uint16_t lo = cp1600_rd(cpu, p);
    const uint16_t hi = cp1600_rd(cpu, p);
    store<Op>(cpu, d, Op::apply(cpu, a, dbd_value(lo, hi)));
    return 10;
}

// Double-byte with post-increment: the data register is read before the
// accesses and the pointer is written last, so with the same register the
// pointer wins; MVI instead writes the pointer first and the value last.
template <class Op>
int32_t mem_Mr(instr_t *instr, cp1600_t *cpu) {
    cpu->r[7]++;
    const unsigned m = instr->f2;
    const unsigned d = instr->f3;
    const uint16_t p = cpu->r[m];
    const uint16_t a = cpu->r[d];
    if (m == d) warn_same(cpu, Op::name, instr);
    uint16_t v = cp1600_rd(cpu, p);
    uint16_t inc = 1;
    if (cpu->D) {
        v = dbd_value(v, cp1600_rd(cpu, p + 1));
        inc = 2;
    }
    if constexpr (std::is_same_v<Op, cp1600_op_mvi>) {
        cpu->r[m] = static_cast<uint16_t>(p + inc);
        cpu->r[d] = v;
    } else {
        store<Op>(cpu, d, Op::apply(cpu, a, v));
        cpu->r[m] = static_cast<uint16_t>(p + inc);
    }
    return inc == 2 ? 10 : 8;
}

// Stack pop: R6 is decremented first and the data register read after it.
template <class Op>
int32_t mem_Sr(instr_t *instr, cp1600_t *cpu) {
    cpu->r[7]++;
    const unsigned d = instr->f3;
    const uint16_t p = --cpu->r[6];
    const uint16_t a = cpu->r[d];
    store<Op>(cpu, d, Op::apply(cpu, a, cp1600_rd(cpu, p)));
    return 11;
}

template <class Op>
int32_t mem_Ir(instr_t *instr, cp1600_t *cpu) {
    cpu->r[7] += 2;
    const unsigned d = instr->f2;
    store<Op>(cpu, d, Op::apply(cpu, cpu->r[d], instr->f0));
    return d >= 6 ? 9 : 8;
}

// Decoded after SDBD; executed without it (entered by a jump) it is the
// plain two-word form.
template <class Op>
int32_t mem_ir(instr_t *instr, cp1600_t *cpu) {
    if (!cpu->D) return mem_Ir<Op>(instr, cpu);
    cpu->r[7] += 3;
    const unsigned d = instr->f2;
    store<Op>(cpu, d, Op::apply(cpu, cpu->r[d], instr->f1));
    return d >= 6 ? 11 : 10;
}

} // namespace

#define CP1600_DEFINE_MEM(m, Op)                                                                   \
    int32_t fn_##m##_dr(instr_t *i, cp1600_t *c) {                                                 \
        return mem_dr<Op>(i, c);                                                                   \
    }                                                                                              \
    int32_t fn_##m##_nr(instr_t *i, cp1600_t *c) {                                                 \
        return mem_nr<Op>(i, c);                                                                   \
    }                                                                                              \
    int32_t fn_##m##_Nr(instr_t *i, cp1600_t *c) {                                                 \
        return mem_Nr<Op>(i, c);                                                                   \
    }                                                                                              \
    int32_t fn_##m##_mr(instr_t *i, cp1600_t *c) {                                                 \
        return mem_mr<Op>(i, c);                                                                   \
    }                                                                                              \
    int32_t fn_##m##_Mr(instr_t *i, cp1600_t *c) {                                                 \
        return mem_Mr<Op>(i, c);                                                                   \
    }                                                                                              \
    int32_t fn_##m##_Sr(instr_t *i, cp1600_t *c) {                                                 \
        return mem_Sr<Op>(i, c);                                                                   \
    }                                                                                              \
    int32_t fn_##m##_Ir(instr_t *i, cp1600_t *c) {                                                 \
        return mem_Ir<Op>(i, c);                                                                   \
    }                                                                                              \
    int32_t fn_##m##_ir(instr_t *i, cp1600_t *c) {                                                 \
        return mem_ir<Op>(i, c);                                                                   \
    }
CP1600_DEFINE_MEM(MVI, cp1600_op_mvi)
CP1600_DEFINE_MEM(ADD, cp1600_op_add)
CP1600_DEFINE_MEM(SUB, cp1600_op_sub)
CP1600_DEFINE_MEM(CMP, cp1600_op_cmp)
CP1600_DEFINE_MEM(AND, cp1600_op_and)
CP1600_DEFINE_MEM(XOR, cp1600_op_xor)
#undef CP1600_DEFINE_MEM

// Stores. None is interruptible; each stores one word, SDBD or not.

int32_t fn_MVO_dr(instr_t *instr, cp1600_t *cpu) {
    cpu->r[7] += 2;
    cp1600_wr(cpu, instr->f0, cpu->r[instr->f2]);
    return store_done(cpu, 11);
}

int32_t fn_MVO_nr(instr_t *instr, cp1600_t *cpu) {
    cpu->r[7]++;
    cp1600_wr(cpu, cpu->r[instr->f2], cpu->r[instr->f3]);
    return store_done(cpu);
}

// The stored value is the register before the pointer moves: MVO@ R4, R4
// stores the old pointer.
int32_t fn_MVO_Nr(instr_t *instr, cp1600_t *cpu) {
    cpu->r[7]++;
    const unsigned m = instr->f2;
    cp1600_wr(cpu, cpu->r[m], cpu->r[instr->f3]);
    cpu->r[m]++;
    return store_done(cpu);
}

int32_t fn_MVO_mr(instr_t *instr, cp1600_t *cpu) {
    if (cpu->D) warn_sdbd(cpu, instr);
    return fn_MVO_nr(instr, cpu);
}

int32_t fn_MVO_Mr(instr_t *instr, cp1600_t *cpu) {
    if (instr->f2 == instr->f3) warn_same(cpu, "MVO@", instr);
    if (cpu->D) warn_sdbd(cpu, instr);
    return fn_MVO_Nr(instr, cpu);
}

// The immediate store writes the instruction's own second word.
int32_t fn_MVO_Ir(instr_t *instr, cp1600_t *cpu) {
    cpu->r[7] += 2;
    cp1600_wr(cpu, instr->address + 1, cpu->r[instr->f2]);
    return store_done(cpu);
}

int32_t fn_MVO_ir(instr_t *instr, cp1600_t *cpu) {
    if (!cpu->D) return fn_MVO_Ir(instr, cpu);
    warn_sdbd(cpu, instr);
    cpu->r[7] += 3;
    cp1600_wr(cpu, instr->address + 1, cpu->r[instr->f2]);
    return store_done(cpu);
}
