// A two-pass CP-1610 assembler, for test programs, the project's own boot
// ROM and demo cartridges, and the sources homebrew authors write.
//
// Source syntax, one statement per line:
//
//   [label[:]] [MNEMONIC operands] [; comment]
//
// - A label is a name followed by a colon, or a name in the first column
//   that is not a mnemonic, directive or macro. Names: letters, digits, '_'
//   and '.', not starting with a digit; they are case sensitive. Mnemonics,
//   directives, macro names and register names (R0-R7, SP = R6, PC = R7)
//   are not.
// - Local labels start with '.': ".loop" belongs to the last global label
//   above it (and is known everywhere as "global.loop"); inside a macro
//   expansion it belongs to that expansion alone.
// - Expressions, in C's order of precedence: unary - + ~; * / %; + -;
//   << >>; comparisons < <= > >= = == != <> (1 when true, 0 when false);
//   &; ^; |; and parentheses. A term is a decimal number, $hex, 0xhex,
//   0bbinary, a name, a 'c' character, or $ alone for the address of the
//   statement. Immediate operands may carry a leading '#'.
// - Directives:
//     ORG expr              a new segment at that address
//     name EQU expr         a constant
//     name SET expr         a variable that may be set again further down
//     DECLE / WORD a, ...   one 16-bit word each; a "string" gives one word
//                           per character
//     BIDECLE a, ...        two words each, low byte first, as SDBD reads
//     PACKED a, ...         strings and byte values packed two bytes to a
//                           word, high byte first (an odd count ends in 0)
//     INCLUDE "file"        the file's lines here; the name is relative to
//                           the including file
//     name MACRO p, ...     a macro up to ENDM; a call "name a, ..." puts
//     ...                   each argument's text where its parameter's name
//     ENDM                  stands in the body
//     IF expr / ELSE / ENDIF, IFDEF name, IFNDEF name   conditional assembly
//     REPEAT expr / ENDR    the lines in between that many times (0-65536)
//   Names used in ORG, EQU, SET, IF and REPEAT must be defined above them.
//   Strings: "..." with \" \\ \n \t \0.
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
// Errors name the place: "prog.asm:3: unknown mnemonic 'MVX'", or
// "line 3: ..." for a source without a name. A fault in the structure
// (an IF without ENDIF, an unreadable INCLUDE, a condition that cannot be
// known yet) stops the assembly at once.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

struct asm_segment_t {
    uint16_t addr; // console address of the first word
    std::vector<uint16_t> words;
};

// One line of the listing: a statement as it was assembled.
struct asm_listing_line_t {
    std::string where; // "file:line", or "line N" for a source without a name
    std::string text;  // the line as assembled (after macro substitution)
    bool expanded;     // the line comes from a macro expansion
    bool located;      // addr is meaningful (the line emits words or defines a label)
    uint32_t addr;
    std::vector<uint16_t> words;
};

struct asm_result_t {
    std::vector<asm_segment_t> segments;     // one per ORG that holds words, in source order
    std::map<std::string, uint32_t> symbols; // labels, constants and variables
    std::map<std::string, uint16_t> labels;  // the names of addresses, for a symbol file
    std::vector<asm_listing_line_t> listing;
    std::vector<std::string> errors; // empty on success

    bool ok() const { return errors.empty(); }
    // Address of a label or EQU name; the name must exist.
    uint16_t sym(const std::string &name) const;
};

// Assembles source text; code before the first ORG starts at origin. `name`
// names the source in errors and the listing, and INCLUDE files are looked
// for beside it (in the working directory when it has no folder).
asm_result_t asm_assemble(std::string_view src, uint16_t origin, const std::string &name = "");
// The same for a source file (bounded in size, like every INCLUDE).
asm_result_t asm_assemble_file(const std::string &path, uint16_t origin);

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
// The raw image as a file: big-endian words.
std::string asm_bin(const asm_result_t &res);
// The listing: per line the address, up to three words (more continue on
// the lines below), the place and the source text.
std::string asm_listing(const asm_result_t &res);
// The symbol file: "ADDR NAME" per label, ADDR four hex digits, in order of
// address and then name. Labels local to a macro expansion are left out.
std::string asm_symbols(const asm_result_t &res);
// An Intellicart image of the assembled words: every 2K range that holds
// words becomes readable ROM from its first to its last page that holds
// any, the words no segment gives being 0. A later segment wins where two
// overlap.
std::string asm_rom(const asm_result_t &res);

// The disassembler reads memory through a peeker (no side effects wanted)
// and may name addresses: a namer returns a label's name, or "" for none.
using asm_peeker_t = std::function<uint16_t(uint16_t addr)>;
using asm_namer_t = std::function<std::string(uint16_t addr)>;
struct asm_insn_t {
    std::string text; // as the assembler reads it: "MVII #$1234, R0"
    int len;          // words
};
// The instruction at addr in the assembler's syntax; `dbd` when it follows
// SDBD (its immediate then takes two words, low byte first). Branch, jump
// and direct addresses print as names where the namer has one. A word that
// is no instruction prints as DECLE.
asm_insn_t asm_disassemble(const asm_peeker_t &peek, uint16_t addr, bool dbd,
                           const asm_namer_t &name = {});
