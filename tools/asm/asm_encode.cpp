// Encodings by operand form: one table row per mnemonic, one case per form.
#include "asm_encode.h"

// The forms of operands, each encoded by one case below.
enum asm_kind_t {
    K_IMPL,    // no operands
    K_REG1,    // Rn
    K_GSWD,    // Rn, R0-R3
    K_REG2,    // Rs, Rd
    K_REGSAME, // Rn as Rn, Rn
    K_JR,      // Rn as MOVR Rn, R7
    K_STACK,   // Rn, the stack pointer implied
    K_SHIFT,   // Rn[, 1|2], R0-R3
    K_BRANCH,  // target
    K_NOPP,    // [target]
    K_BEXT,    // target, condition
    K_JUMP,    // target
    K_JSR,     // R4-R6, target
    K_LOAD,    // addr, Rd
    K_STORE,   // Rs, addr
    K_LOAD_IND,
    K_STORE_IND,
    // The immediate forms are the ones whose length depends on a preceding SDBD.
    K_LOAD_IMM,
    K_STORE_IMM,
};

// The meaning of base depends on kind, so equal values in different rows need not be related.
struct asm_mnem_t {
    const char *name;
    asm_kind_t kind;
    uint16_t base; // opcode bits, or the branch condition, or the jump's second-word bits
};

namespace {

// Aliases are rows with the same kind and base. Shift rows hold twice the operation's index,
// leaving the low bit for the count. Immediate rows already have mode 7 in bits 3-5, and stack
// rows mode 6, so only the register is added to them.
constexpr asm_mnem_t mnemonics[] = {
    {"HLT", K_IMPL, 0x000},       {"SDBD", K_IMPL, 0x001},      {"EIS", K_IMPL, 0x002},
    {"DIS", K_IMPL, 0x003},       {"TCI", K_IMPL, 0x005},       {"CLRC", K_IMPL, 0x006},
    {"SETC", K_IMPL, 0x007},      {"NOP", K_IMPL, 0x034},       {"SIN", K_IMPL, 0x036},
    {"INCR", K_REG1, 0x008},      {"DECR", K_REG1, 0x010},      {"COMR", K_REG1, 0x018},
    {"NEGR", K_REG1, 0x020},      {"ADCR", K_REG1, 0x028},      {"RSWD", K_REG1, 0x038},
    {"GSWD", K_GSWD, 0x030},      {"MOVR", K_REG2, 0x080},      {"ADDR", K_REG2, 0x0C0},
    {"SUBR", K_REG2, 0x100},      {"CMPR", K_REG2, 0x140},      {"ANDR", K_REG2, 0x180},
    {"XORR", K_REG2, 0x1C0},      {"TSTR", K_REGSAME, 0x080},   {"CLRR", K_REGSAME, 0x1C0},
    {"JR", K_JR, 0x087},          {"PSHR", K_STACK, 0x270},     {"PULR", K_STACK, 0x2B0},
    {"SWAP", K_SHIFT, 0},         {"SLL", K_SHIFT, 2},          {"RLC", K_SHIFT, 4},
    {"SLLC", K_SHIFT, 6},         {"SLR", K_SHIFT, 8},          {"SAR", K_SHIFT, 10},
    {"RRC", K_SHIFT, 12},         {"SARC", K_SHIFT, 14},        {"B", K_BRANCH, 0},
    {"BC", K_BRANCH, 1},          {"BLGE", K_BRANCH, 1},        {"BOV", K_BRANCH, 2},
    {"BPL", K_BRANCH, 3},         {"BEQ", K_BRANCH, 4},         {"BZE", K_BRANCH, 4},
    {"BLT", K_BRANCH, 5},         {"BLE", K_BRANCH, 6},         {"BUSC", K_BRANCH, 7},
    {"NOPP", K_NOPP, 8},          {"BNC", K_BRANCH, 9},         {"BLLT", K_BRANCH, 9},
    {"BNOV", K_BRANCH, 10},       {"BMI", K_BRANCH, 11},        {"BNEQ", K_BRANCH, 12},
    {"BNZE", K_BRANCH, 12},       {"BGE", K_BRANCH, 13},        {"BGT", K_BRANCH, 14},
    {"BESC", K_BRANCH, 15},       {"BEXT", K_BEXT, 16},         {"J", K_JUMP, 0x300},
    {"JE", K_JUMP, 0x301},        {"JD", K_JUMP, 0x302},        {"JSR", K_JSR, 0},
    {"JSRE", K_JSR, 1},           {"JSRD", K_JSR, 2},           {"MVI", K_LOAD, 0x280},
    {"ADD", K_LOAD, 0x2C0},       {"SUB", K_LOAD, 0x300},       {"CMP", K_LOAD, 0x340},
    {"AND", K_LOAD, 0x380},       {"XOR", K_LOAD, 0x3C0},       {"MVO", K_STORE, 0x240},
    {"MVI@", K_LOAD_IND, 0x280},  {"ADD@", K_LOAD_IND, 0x2C0},  {"SUB@", K_LOAD_IND, 0x300},
    {"CMP@", K_LOAD_IND, 0x340},  {"AND@", K_LOAD_IND, 0x380},  {"XOR@", K_LOAD_IND, 0x3C0},
    {"MVO@", K_STORE_IND, 0x240}, {"MVII", K_LOAD_IMM, 0x2B8},  {"ADDI", K_LOAD_IMM, 0x2F8},
    {"SUBI", K_LOAD_IMM, 0x338},  {"CMPI", K_LOAD_IMM, 0x378},  {"ANDI", K_LOAD_IMM, 0x3B8},
    {"XORI", K_LOAD_IMM, 0x3F8},  {"MVOI", K_STORE_IMM, 0x278},
};

// Accepts a register whose number lies in lo..hi, for forms that have room for only some of the
// registers. The result can be shifted into an opcode field without masking.
unsigned reg(const std::string &text, unsigned lo = 0, unsigned hi = 7) {
    const std::string r = asm_upper(text);
    // Text that names no register keeps -1, which fails the range test below and gives the same
    // error as a register out of range.
    int n = -1;
    if (r == "SP")
        n = 6;
    else if (r == "PC")
        n = 7;
    else if (r.size() == 2 && r[0] == 'R' && r[1] >= '0' && r[1] <= '7')
        n = r[1] - '0';
    if (n < static_cast<int>(lo) || n > static_cast<int>(hi))
        throw asm_error{"bad operand '" + text + "'"};
    return static_cast<unsigned>(n);
}

// Must run before a form indexes its operands, as nothing else checks the count.
void want(const asm_stmt_t &s, size_t n) {
    if (s.args.size() != n)
        throw asm_error{"expected " + std::to_string(n) + " operand" + (n == 1 ? "" : "s") +
                        " for " + s.op};
}

// The branch displacement counts from the word after the branch; a
// backward branch stores its ones' complement. Both fit in ten bits.
std::vector<uint16_t> branch(asm_operand_reader &in, uint16_t op, const std::string &target) {
    const int64_t t = in.value(target, 0, 0xFFFF);
    // Signed 64-bit arithmetic keeps the distance from wrapping at either end of the address
    // space.
    const int64_t next = static_cast<int64_t>(in.pc()) + 2;
    int64_t disp = t - next;
    uint16_t dir = 0;
    if (disp < 0) {
        // A branch to itself has distance -2 and stores 1 with the direction bit set. Backward
        // reach is therefore 1024 words from next, forward reach 1023.
        disp = -disp - 1;
        dir = 0x20;
    }
    if (disp > 0x3FF) {
        // Before the final pass a distance that is too large is not an error. The placeholder
        // still yields two words, so the statement's size is the same in each pass.
        if (in.final_pass()) throw asm_error{"branch target out of range"};
        disp = 0;
    }
    return {static_cast<uint16_t>(0x200 | dir | op), static_cast<uint16_t>(disp)};
}

std::vector<uint16_t> immediate(asm_operand_reader &in, uint16_t op, const std::string &v,
                                bool dbd) {
    // Signed and unsigned spellings are both accepted; -1 becomes $FFFF.
    const uint16_t x = in.value(v, -0x8000, 0xFFFF);
    // After SDBD $1234 becomes the words $34, $12, the order asm_disassemble joins them in.
    if (dbd) return {op, static_cast<uint16_t>(x & 0xFF), static_cast<uint16_t>(x >> 8)};
    return {op, x};
}

} // namespace

// The comparison is exact, so the name must already be in upper case. The result points into the
// static table and stays valid; nullptr means no such mnemonic.
const asm_mnem_t *asm_find_mnemonic(const std::string &name) {
    for (const asm_mnem_t &m : mnemonics)
        if (name == m.name) return &m;
    return nullptr;
}

bool asm_is_sdbd(const asm_mnem_t &m) {
    // Base alone is not enough: BC, BLGE and JSRE have base 1 too.
    return m.kind == K_IMPL && m.base == 0x001;
}

// Picks the layout by the row's kind and returns the words of one statement. Wrong operand counts
// and registers are thrown as asm_error. Only the immediate forms use dbd.
std::vector<uint16_t> asm_encode(const asm_mnem_t &m, const asm_stmt_t &s, asm_operand_reader &in,
                                 bool dbd) {
    const auto &a = s.args;
    const uint16_t b = m.base;
    // The | operator yields a wider integer, which a braced list of uint16_t would reject without
    // this cast.
    auto w = [](unsigned v) { return static_cast<uint16_t>(v); };
    switch (m.kind) {
    case K_IMPL:
        want(s, 0);
        return {b};
    case K_REG1:
        want(s, 1);
        return {w(b | reg(a[0]))};
    case K_GSWD:
        want(s, 1);
        return {w(b | reg(a[0], 0, 3))};
    case K_REG2:
        want(s, 2);
        // Source goes in bits 3-5, destination in bits 0-2: MOVR R1, R2 is $080 | $08 | $02 =
        // $08A.
        return {w(b | reg(a[0]) << 3 | reg(a[1]))};
    case K_REGSAME: {
        want(s, 1);
        const unsigned r = reg(a[0]);
        return {w(b | r << 3 | r)};
    }
    case K_JR:
        want(s, 1);
        // The base already holds R7 as destination, so only the source field is filled.
        return {w(b | reg(a[0]) << 3)};
    case K_STACK:
        want(s, 1);
        return {w(b | reg(a[0]))};
    case K_SHIFT: {
        // One or two operands pass; any other count makes want throw.
        if (a.size() != 1 && a.size() != 2) want(s, 2);
        const unsigned r = reg(a[0], 0, 3);
        unsigned n = 1;
        if (a.size() == 2) {
            n = in.value(a[1], 1, 2);
        }
        // The count less one lands in the low bit of the operation number: SLL R1, 2 gives $040 |
        // 3 << 2 | 1 = $04D.
        return {w(0x040 | (b + n - 1) << 2 | r)};
    }
    case K_BRANCH:
        want(s, 1);
        return branch(in, b, a[0]);
    case K_NOPP:
        // Without a target the displacement is 0, but the second word is still emitted.
        if (a.empty()) return {0x208, 0};
        want(s, 1);
        return branch(in, b, a[0]);
    case K_BEXT:
        want(s, 2);
        // The condition fills the low four bits below the 16 that marks BEXT.
        return branch(in, w(b | in.value(a[1], 0, 15)), a[0]);
    case K_JUMP: {
        want(s, 1);
        const uint16_t t = in.value(a[0], 0, 0xFFFF);
        // The address is split six bits and ten: J $1523 gives $0004, $0314, $0123. The base
        // supplies link value 3, for no return register.
        return {0x004, w(b | (t >> 10) << 2), w(t & 0x3FF)};
    }
    case K_JSR: {
        want(s, 2);
        // R4 to R6 become 0 to 2, since 3 in this field denotes a plain jump.
        const unsigned r = reg(a[0], 4, 6) - 4;
        const uint16_t t = in.value(a[1], 0, 0xFFFF);
        return {0x004, w(r << 8 | (t >> 10) << 2 | b), w(t & 0x3FF)};
    }
    case K_LOAD:
        want(s, 2);
        return {w(b | reg(a[1])), in.value(a[0], 0, 0xFFFF)};
    case K_STORE:
        want(s, 2);
        // The register comes first in the source text here, yet takes the same low bits as a
        // load's destination.
        return {w(b | reg(a[0])), in.value(a[1], 0, 0xFFFF)};
    case K_LOAD_IND:
        want(s, 2);
        // Pointer registers stop at R1 to R6 because 0 in this field selects a direct address and
        // 7 an immediate.
        return {w(b | reg(a[0], 1, 6) << 3 | reg(a[1]))};
    case K_STORE_IND:
        want(s, 2);
        // The pointer is the second operand here but still goes in bits 3-5.
        return {w(b | reg(a[1], 1, 6) << 3 | reg(a[0]))};
    case K_LOAD_IMM:
        want(s, 2);
        return immediate(in, w(b | reg(a[1])), a[0], dbd);
    case K_STORE_IMM:
        want(s, 2);
        return immediate(in, w(b | reg(a[0])), a[1], dbd);
    }
    // Each enumerator above returns or throws, so no row of the table gets here.
    throw asm_error{"unknown mnemonic '" + s.op + "'"};
}
