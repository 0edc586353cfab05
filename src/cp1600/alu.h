// Bus access and flag arithmetic shared by the handler families.
#pragma once

#include "cp1600/cp1600.h"

inline uint16_t cp1600_rd(cp1600_t *cpu, uint32_t addr) {
    return static_cast<uint16_t>(periph_read(cpu->periph.bus, &cpu->periph, addr & 0xFFFF, 0xFFFF));
}

inline void cp1600_wr(cp1600_t *cpu, uint32_t addr, uint16_t data) {
    periph_write(cpu->periph.bus, &cpu->periph, addr & 0xFFFF, data);
}

inline uint16_t cp1600_sz(cp1600_t *cpu, uint16_t r) {
    cpu->S = r >> 15;
    cpu->Z = r == 0;
    return r;
}

// a + b in 17 bits: C is the carry out, O is set when both operands have the
// same sign and the result has the other.
inline uint16_t cp1600_add(cp1600_t *cpu, uint32_t a, uint32_t b) {
    const uint32_t sum = a + b;
    const uint16_t r = static_cast<uint16_t>(sum);
    cpu->C = (sum >> 16) & 1;
    cpu->O = ((~(a ^ b) & (a ^ r)) >> 15) & 1;
    return cp1600_sz(cpu, r);
}

// a - b as a + ~b + 1: C set means no borrow (a >= b unsigned).
inline uint16_t cp1600_sub(cp1600_t *cpu, uint32_t a, uint32_t b) {
    const uint32_t sum = a + (b ^ 0xFFFF) + 1;
    const uint16_t r = static_cast<uint16_t>(sum);
    cpu->C = (sum >> 16) & 1;
    cpu->O = (((a ^ b) & (a ^ r)) >> 15) & 1;
    return cp1600_sz(cpu, r);
}

// The combining operations of the two-operand forms: a is the destination
// register's value, b the source; writes says whether the result is stored.
struct cp1600_op_mov {
    static constexpr bool writes = true;
    static uint16_t apply(cp1600_t *cpu, uint16_t, uint16_t b) { return cp1600_sz(cpu, b); }
};
struct cp1600_op_mvi {
    static constexpr bool writes = true;
    static constexpr const char *name = "MVI@";
    static uint16_t apply(cp1600_t *, uint16_t, uint16_t b) { return b; }
};
struct cp1600_op_add {
    static constexpr bool writes = true;
    static constexpr const char *name = "ADD@";
    static uint16_t apply(cp1600_t *cpu, uint16_t a, uint16_t b) { return cp1600_add(cpu, a, b); }
};
struct cp1600_op_sub {
    static constexpr bool writes = true;
    static constexpr const char *name = "SUB@";
    static uint16_t apply(cp1600_t *cpu, uint16_t a, uint16_t b) { return cp1600_sub(cpu, a, b); }
};
struct cp1600_op_cmp {
    static constexpr bool writes = false;
    static constexpr const char *name = "CMP@";
    static uint16_t apply(cp1600_t *cpu, uint16_t a, uint16_t b) { return cp1600_sub(cpu, a, b); }
};
struct cp1600_op_and {
    static constexpr bool writes = true;
    static constexpr const char *name = "AND@";
    static uint16_t apply(cp1600_t *cpu, uint16_t a, uint16_t b) { return cp1600_sz(cpu, a & b); }
};
struct cp1600_op_xor {
    static constexpr bool writes = true;
    static constexpr const char *name = "XOR@";
    static uint16_t apply(cp1600_t *cpu, uint16_t a, uint16_t b) { return cp1600_sz(cpu, a ^ b); }
};
