// The disassembler: CP-1610 words back to the assembler's own syntax, so
// that what it prints assembles to the same words.
#include <cstdio>

#include "asm/asm.h"

namespace {

// Indexed by the whole opcode word, so this table covers words 0 to 3 only.
constexpr const char *impl_a[] = {"HLT", "SDBD", "EIS", "DIS"};
// Slot 0 stays empty because word 4 opens a jump and is handled before this table is read.
constexpr const char *impl_b[] = {nullptr, "TCI", "CLRC", "SETC"};
// Slot 0 is never read, since words below 8 have already returned.
constexpr const char *reg_1op[] = {nullptr, "INCR", "DECR", "COMR", "NEGR", "ADCR"};
constexpr const char *rotates[] = {"SWAP", "SLL", "RLC", "SLLC", "SLR", "SAR", "RRC", "SARC"};
constexpr const char *reg_2op[] = {nullptr, nullptr, "MOVR", "ADDR",
                                   "SUBR",  "CMPR",  "ANDR", "XORR"};
constexpr const char *mem_ops[] = {nullptr, "MVO", "MVI", "ADD", "SUB", "CMP", "AND", "XOR"};
constexpr const char *branches[] = {"B",    "BC",  "BOV",  "BPL", "BEQ",  "BLT", "BLE", "BUSC",
                                    "NOPP", "BNC", "BNOV", "BMI", "BNEQ", "BGE", "BGT", "BESC"};
constexpr const char *jump_modes[] = {"", "E", "D", "E"};

std::string hex(uint32_t v) {
    char b[8];
    snprintf(b, sizeof b, "$%04X", v & 0xFFFF);
    return b;
}

std::string reg(unsigned r) {
    return "R" + std::to_string(r & 7);
}

// An address operand: its name when it has one.
std::string target(const asm_namer_t &name, uint16_t addr) {
    const std::string n = name ? name(addr) : std::string();
    return n.empty() ? hex(addr) : n;
}

} // namespace

// The range tests run in ascending order and rely on the earlier ones having returned, so they
// can't be reordered freely. dbd matters only for immediate operands, where it makes the length 3
// instead of 2.
asm_insn_t asm_disassemble(const asm_peeker_t &peek, uint16_t addr, bool dbd,
                           const asm_namer_t &name) {
    const uint16_t w = peek(addr);
    auto word = [&](int i) { return peek(static_cast<uint16_t>(addr + i)); };
    // Opcodes fit in ten bits; a word with a higher bit set can only be data.
    if (w & 0xFC00) return {"DECLE " + hex(w), 1};
    const unsigned r = w & 7;
    if (w < 0x004) return {impl_a[w], 1};
    if (w == 0x004) {
        const uint16_t w1 = word(1), w2 = word(2);
        const unsigned link = (w1 >> 8) & 3;
        // Six high address bits sit in bits 2-7 of the second word, ten low ones in the third:
        // $0314, $0123 gives 5 << 10 | $123 = $1523.
        const uint16_t t = static_cast<uint16_t>(((w1 >> 2) & 0x3F) << 10 | (w2 & 0x3FF));
        const std::string mode = jump_modes[w1 & 3];
        // Link values 0 to 2 name R4 to R6 as the return register; 3 means none is saved, a plain
        // jump.
        if (link == 3) return {"J" + mode + " " + target(name, t), 3};
        return {"JSR" + mode + " " + reg(link + 4) + ", " + target(name, t), 3};
    }
    if (w < 0x008) return {impl_b[w & 3], 1};
    if (w < 0x030 || (w >= 0x038 && w < 0x040)) {
        const unsigned op = (w >> 3) & 7;
        return {std::string(op == 7 ? "RSWD" : reg_1op[op]) + " " + reg(r), 1};
    }
    if (w < 0x034) return {"GSWD " + reg(w & 3), 1};
    if (w < 0x038) return {w & 2 ? "SIN" : "NOP", 1};
    if (w < 0x080) {
        // The low bit of k is the count less one: $004D gives k = 3, so "SLL R1, 2".
        const unsigned k = (w >> 2) & 15;
        return {std::string(rotates[k >> 1]) + " " + reg(w & 3) + (k & 1 ? ", 2" : ""), 1};
    }
    if (w < 0x200) {
        const unsigned op = (w >> 6) & 7, s = (w >> 3) & 7, d = w & 7;
        if (op == 2 && s == d && d != 7) return {"TSTR " + reg(d), 1};
        if (op == 2 && d == 7) return {"JR " + reg(s), 1};
        if (op == 7 && s == d) return {"CLRR " + reg(d), 1};
        return {std::string(reg_2op[op]) + " " + reg(s) + ", " + reg(d), 1};
    }
    if (w < 0x240) {
        const uint16_t w1 = word(1);
        // Bit 5 marks a backward branch. At $5000 the words $0220, $0001 give $5002 + $FFFE, which
        // wraps to $5000, a branch to itself.
        const uint16_t disp = w & 0x20 ? static_cast<uint16_t>(~w1) : w1;
        const std::string to = target(name, static_cast<uint16_t>(addr + 2 + disp));
        if (w & 0x10) return {"BEXT " + to + ", " + std::to_string(w & 0xF), 2};
        return {std::string(branches[w & 0xF]) + " " + to, 2};
    }
    // Words from $240 up give op 1 to 7, so the empty slot of mem_ops is not reached.
    const unsigned op = (w >> 6) & 7, m = (w >> 3) & 7;
    const std::string mn = mem_ops[op];
    const bool store = op == 1;
    if (m == 0) {
        const std::string a = target(name, word(1));
        return {store ? mn + " " + reg(r) + ", " + a : mn + " " + a + ", " + reg(r), 2};
    }
    if (m == 7) {
        const uint16_t v =
            dbd ? static_cast<uint16_t>((word(1) & 0xFF) | (word(2) & 0xFF) << 8) : word(1);
        const std::string imm = "#" + hex(v);
        const int len = dbd ? 3 : 2;
        return {store ? "MVOI " + reg(r) + ", " + imm : mn + "I " + imm + ", " + reg(r), len};
    }
    // Mode 6 goes through the stack pointer; only MVO and MVI have their own stack names, the rest
    // print as "ADD@ R6, Rd".
    if (m == 6 && (op == 1 || op == 2)) return {std::string(store ? "PSHR " : "PULR ") + reg(r), 1};
    if (store) return {"MVO@ " + reg(r) + ", " + reg(m), 1};
    return {mn + "@ " + reg(m) + ", " + reg(r), 1};
}
