// The instruction set as the assembler writes it: mnemonics and their
// encodings.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "asm_text.h"

struct asm_mnem_t;

// A mnemonic by its upper-case name, or nullptr.
const asm_mnem_t *asm_find_mnemonic(const std::string &name);
bool asm_is_sdbd(const asm_mnem_t &m);

// What encoding needs from the pass: operand values in a range, and where
// the instruction goes.
class asm_operand_reader {
  public:
    // A value that must lie in lo..hi (negative 16-bit values wrap); throws
    // asm_error when it does not, in the pass that reports.
    virtual uint16_t value(const std::string &text, int64_t lo, int64_t hi) = 0;
    virtual uint32_t pc() const = 0;
    // True in the pass whose errors count.
    virtual bool final_pass() const = 0;

  protected:
    ~asm_operand_reader() = default;
};

// The words of one instruction; `dbd` when it follows SDBD. Throws
// asm_error for operands that do not fit the form.
std::vector<uint16_t> asm_encode(const asm_mnem_t &m, const asm_stmt_t &s, asm_operand_reader &r,
                                 bool dbd);
