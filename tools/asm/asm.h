// A small two-pass CP-1610 assembler, for test programs and the project's
// own boot ROM and demo cartridges.
//
// Source syntax, one statement per line:
//
//   [label[:]] [MNEMONIC operands] [; comment]
//
// - A label is a name followed by a colon, or a name in the first column
//   that is not a mnemonic or directive. Names: letters, digits, '_' and
//   '.', not starting with a digit; they are case sensitive. Mnemonics,
//   directives and register names (R0-R7, SP = R6, PC = R7) are not.
// - Expressions: terms joined by + and -, with an optional leading - or +.
//   A term is a decimal number, $hex, 0xhex, a name, or a 'c' character.
//   Immediate operands may carry a leading '#'.
// - Directives: ORG expr (a new segment at that address), name EQU expr
//   (names used in ORG and EQU must be defined above them), DECLE expr, ...
//   (one word each), BIDECLE expr, ... (two words each, low byte first, as
//   SDBD reads them).
// - Operands, source first:
//     MVI addr, Rd       MVO Rs, addr       ADD/SUB/CMP/AND/XOR addr, Rd
//     MVI@ Rm, Rd        MVO@ Rs, Rm        ADD@/SUB@/CMP@/AND@/XOR@ Rm, Rd
//     MVII #v, Rd        MVOI Rs, #v        ADDI/SUBI/CMPI/ANDI/XORI #v, Rd
//     MOVR/ADDR/SUBR/CMPR/ANDR/XORR Rs, Rd
//     TSTR Rn  CLRR Rn  INCR Rn  DECR Rn  COMR Rn  NEGR Rn  ADCR Rn
//     GSWD Rn (R0-R3)  RSWD Rn  JR Rn  PSHR Rn  PULR Rn
//     SWAP/SLL/RLC/SLLC/SLR/SAR/RRC/SARC Rn[, 1|2]   (R0-R3, default 1)
//     B/BC/BNC/BOV/BNOV/BPL/BMI/BEQ/BNEQ/BLT/BGE/BLE/BGT/BUSC/BESC target
//       (aliases BZE, BNZE, BLGE = BC, BLLT = BNC), NOPP [target],
//       BEXT target, cond (0-15); the target lies within 1023 words
//     J/JE/JD target    JSR/JSRE/JSRD R4|R5|R6, target
//     NOP SIN HLT SDBD EIS DIS TCI CLRC SETC
// - After SDBD an immediate operand takes two words, low byte first; MVII
//   and the other immediates accept the full 16-bit value then.
//
// Errors carry the line number: "line 3: unknown mnemonic 'MVX'".
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

struct asm_segment_t {
    uint16_t addr; // console address of the first word
    std::vector<uint16_t> words;
};

struct asm_result_t {
    std::vector<asm_segment_t> segments; // one per ORG that holds words, in source order
    std::map<std::string, uint32_t> symbols;
    std::vector<std::string> errors; // empty on success

    bool ok() const { return errors.empty(); }
    // Address of a label or EQU name; the name must exist.
    uint16_t sym(const std::string &name) const;
};

// Assembles source text; code before the first ORG starts at origin.
asm_result_t asm_assemble(std::string_view src, uint16_t origin);

// The errors joined by newlines (for test failure messages and the tool).
std::string asm_error_text(const asm_result_t &res);

// Copies the assembled words into a memory image covering base..base+len-1.
// Returns the number of words copied, or -1 (copying nothing) if a word lies
// outside the image.
int asm_copy(const asm_result_t &res, uint16_t *image, uint32_t base, uint32_t len);

// The raw image: the segments' words one after the other.
std::vector<uint16_t> asm_image(const asm_result_t &res);
// The memory map of the raw image: "[mapping]" and one line
// "$lo - $hi = $addr" per segment (file word offsets to console address).
std::string asm_cfg(const asm_result_t &res);
