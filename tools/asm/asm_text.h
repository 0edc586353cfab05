// The assembler's view of a source line: comments, operands, names and
// string literals. Shared by the passes and the expression reader.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Raised for a fault in one statement: the statement is dropped with the
// message and the assembly goes on.
struct asm_error {
    std::string msg;
};

std::string asm_upper(std::string s);
std::string asm_trim(std::string_view s);
bool asm_name_start(char c);
bool asm_name_char(char c);
bool asm_is_name(const std::string &s);

// Cuts a line at its comment, leaving ';' inside a character or string
// literal alone.
std::string_view asm_strip_comment(std::string_view line);
// Splits operands at the commas outside literals and parentheses.
std::vector<std::string> asm_split_operands(const std::string &s);

// A "..." operand: true with its characters in *out; throws asm_error on a
// string that is not closed or has an unknown escape.
bool asm_string_literal(const std::string &arg, std::string *out);

// A statement as written: the label, the operation and its operands.
struct asm_stmt_t {
    std::string label;
    std::string op;  // upper case, empty for a label alone
    bool bare_label; // a first-column label without a colon
    std::vector<std::string> args;
};

// Splits a line (comment already removed). `is_keyword` tells whether an
// upper-case word is a mnemonic, directive or macro, so that a first-column
// word that is none of them is a label. Returns false, with the message in
// *error, for a bad label; a line without any statement gives an empty op
// and label.
bool asm_parse_stmt(std::string_view line,
                    const std::function<bool(const std::string &)> &is_keyword, asm_stmt_t *s,
                    std::string *error);
