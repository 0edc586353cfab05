/*
 * Cuts source lines into the pieces the assembler works on. A line loses its comment first, then
 * the statement parser separates label, operation and operands, handing the operand text to the
 * splitter. Comment removal and splitting share one measure of literals, so a ';' or ',' inside
 * quotes is seen the same way by both. String contents are decoded only later, on a single
 * operand.
 */
#include "asm_text.h"

#include <cctype>

namespace {

// Length of the character or string literal starting at s[i], or 0.
size_t literal_length(std::string_view s, size_t i) {
    // Tested before the double quote, so '"' is a character and opens no string.
    if (s[i] == '\'' && i + 2 < s.size() && s[i + 2] == '\'') return 3;
    if (s[i] != '"') return 0;
    for (size_t j = i + 1; j < s.size(); j++) {
        if (s[j] == '\\')
            j++;
        else if (s[j] == '"')
            return j - i + 1;
    }
    // An unclosed string runs to the end of the line, so a ';' in it starts no comment; decoding
    // it then reports the fault.
    return s.size() - i;
}

// The directives that name what stands before them: "name EQU 5".
bool names_its_label(const std::string &op) {
    return op == "EQU" || op == "SET" || op == "MACRO";
}

} // namespace

std::string asm_upper(std::string s) {
    for (char &c : s) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string asm_trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && isspace(static_cast<unsigned char>(s[b]))) b++;
    while (e > b && isspace(static_cast<unsigned char>(s[e - 1]))) e--;
    return std::string(s.substr(b, e - b));
}

bool asm_name_start(char c) {
    return isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '.';
}
bool asm_name_char(char c) {
    return asm_name_start(c) || isdigit(static_cast<unsigned char>(c));
}

bool asm_is_name(const std::string &s) {
    if (s.empty() || !asm_name_start(s[0])) return false;
    for (char c : s)
        if (!asm_name_char(c)) return false;
    return true;
}

std::string_view asm_strip_comment(std::string_view line) {
    for (size_t i = 0; i < line.size(); i++) {
        if (const size_t n = literal_length(line, i))
            i += n - 1;
        else if (line[i] == ';')
            return line.substr(0, i);
    }
    return line;
}

std::vector<std::string> asm_split_operands(const std::string &s) {
    std::vector<std::string> out;
    // Blank text means no operands, while "1,,2" gives three with an empty one in the middle.
    if (asm_trim(s).empty()) return out;
    size_t start = 0;
    int depth = 0;
    // The index goes one past the end so that the end closes the last operand just as a comma
    // would.
    for (size_t i = 0; i <= s.size(); i++) {
        if (i < s.size()) {
            if (const size_t n = literal_length(s, i)) {
                i += n - 1;
                continue;
            }
            if (s[i] == '(') depth++;
            if (s[i] == ')') depth--;
        }
        // A stray ')' takes depth below zero, and commas still split then. "(A,B), ',', 3" gives
        // three operands: "(A,B)", "','" and "3".
        if (i == s.size() || (s[i] == ',' && depth <= 0)) {
            out.push_back(asm_trim(std::string_view(s).substr(start, i - start)));
            start = i + 1;
        }
    }
    return out;
}

bool asm_string_literal(const std::string &arg, std::string *out) {
    // Any other operand is left for the caller to read differently, with *out untouched.
    if (arg.empty() || arg[0] != '"') return false;
    out->clear();
    for (size_t i = 1; i < arg.size(); i++) {
        char c = arg[i];
        if (c == '"') {
            // The closing quote must be the operand's last character; text after it, as in "a"b,
            // leads to the error below.
            if (i + 1 != arg.size()) break;
            return true;
        }
        if (c == '\\' && i + 1 < arg.size()) {
            switch (arg[++i]) {
            case 'n':
                c = '\n';
                break;
            case 't':
                c = '\t';
                break;
            case '0':
                c = '\0';
                break;
            case '"':
                c = '"';
                break;
            case '\\':
                c = '\\';
                break;
            default:
                throw asm_error{"bad string " + arg};
            }
        }
        out->push_back(c);
    }
    throw asm_error{"bad string " + arg};
}

bool asm_parse_stmt(std::string_view line,
                    const std::function<bool(const std::string &)> &is_keyword, asm_stmt_t *s,
                    std::string *error) {
    *s = asm_stmt_t{{}, {}, false, {}};
    // Taken from the untrimmed line, since the trimming below loses the column.
    const bool col0 = !line.empty() && !isspace(static_cast<unsigned char>(line[0]));
    std::string t = asm_trim(line);
    if (t.empty()) return true;
    const auto word_end = [](const std::string &x) {
        size_t end = 0;
        while (end < x.size() && !isspace(static_cast<unsigned char>(x[end]))) end++;
        return end;
    };
    size_t end = word_end(t);
    std::string first = t.substr(0, end);
    const std::string after = asm_trim(std::string_view(t).substr(end));
    const std::string second = asm_upper(after.substr(0, word_end(after)));
    // A colon after the name skips this branch, and "X: EQU 5" reaches the same label and
    // operation through the label branch.
    if (first.back() != ':' && names_its_label(second)) {
        // "name EQU value" names its constant wherever the line starts.
        if (!asm_is_name(first)) {
            *error = "bad label '" + first + "'";
            return false;
        }
        s->label = first;
        s->op = second;
        // Upper-casing keeps the length, so the size of second also measures the word as written.
        s->args = asm_split_operands(after.substr(second.size()));
        return true;
    }
    // An indented word without a colon is taken as the operation even when it is no keyword; only
    // first-column words are looked up.
    if (first.back() == ':' || (col0 && !is_keyword(asm_upper(first)))) {
        if (first.back() == ':') first.pop_back();
        if (!asm_is_name(first)) {
            *error = "bad label '" + first + "'";
            return false;
        }
        // The colon is already gone from first, so it is looked for in t, which must happen before
        // t moves on to the rest.
        s->bare_label = t[end - 1] != ':';
        s->label = first;
        t = after;
        end = word_end(t);
    }
    // After a label alone t is empty, which leaves op empty and args without entries.
    s->op = asm_upper(t.substr(0, end));
    s->args = asm_split_operands(t.substr(end));
    return true;
}
