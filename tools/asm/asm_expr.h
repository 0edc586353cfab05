// Expressions: C's operators and precedence on 64-bit values.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

struct asm_value_t {
    int64_t v;
    bool known; // false when an undefined name was taken as 0 (first pass)
};

// Looks a name up: true with its value, false when it is not defined.
using asm_lookup_t = std::function<bool(const std::string &name, int64_t *value)>;

// Evaluates `text` (an optional leading '#' is skipped); `pc` is the value
// of '$' alone. An undefined name throws asm_error, unless `lenient`, when
// it counts as 0 and the result is marked unknown. Throws asm_error for bad
// syntax, a number past 32 bits or a division by zero.
asm_value_t asm_eval(const std::string &text, const asm_lookup_t &lookup, int64_t pc, bool lenient);
