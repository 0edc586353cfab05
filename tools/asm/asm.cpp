// Two passes over the same statements: the first lays out addresses and
// defines labels (an instruction's size never depends on a value), the
// second evaluates operands and emits the words.
#include "asm/asm.h"

#include <cctype>
#include <cstdio>
#include <stdexcept>

namespace {

// The operand shape of a mnemonic. encode() switches on it to choose the operand count, the
// register limits and how many words come out, so a new shape needs a case there.
enum kind_t {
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
    K_LOAD_IMM,
    K_STORE_IMM,
};

// One row of the mnemonic table. How `base` combines with the operands depends on `kind`, so the
// number means nothing without it.
struct mnem_t {
    const char *name;
    kind_t kind;
    uint16_t base; // opcode bits, or the branch condition, or the jump's second-word bits
};

// Aliases are separate rows with equal kind and base, such as BEQ and BZE. Bases may repeat
// between kinds: SDBD, BC and JSRE all hold 1, so a base alone does not identify an instruction.
constexpr mnem_t mnemonics[] = {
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

// The match is exact, so callers pass the name in upper case. Directives are not in the table and
// give nullptr, like any unknown word.
const mnem_t *find_mnemonic(const std::string &name) {
    for (const mnem_t &m : mnemonics)
        if (name == m.name) return &m;
    return nullptr;
}

// parse_line() asks this to tell a first-column operation from a label. A directive left out of
// this list would be taken as a label when written in the first column.
bool is_keyword(const std::string &op) {
    return find_mnemonic(op) || op == "ORG" || op == "EQU" || op == "DECLE" || op == "BIDECLE";
}

// The cast to unsigned char is needed because toupper() is undefined for negative char values; the
// other character tests here cast for the same reason.
std::string upper(std::string s) {
    for (char &c : s) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return s;
}

// Returns an owned copy, so the result outlives the text behind the view. Blank input gives an
// empty string.
std::string trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && isspace(static_cast<unsigned char>(s[b]))) b++;
    while (e > b && isspace(static_cast<unsigned char>(s[e - 1]))) e--;
    return std::string(s.substr(b, e - b));
}

bool name_start(char c) {
    return isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '.';
}
bool name_char(char c) {
    return name_start(c) || isdigit(static_cast<unsigned char>(c));
}

// Digits are accepted after the first character only, so "L1" passes while "1L" and the empty
// string do not.
bool is_name(const std::string &s) {
    if (s.empty() || !name_start(s[0])) return false;
    for (char c : s)
        if (!name_char(c)) return false;
    return true;
}

// Cuts a line at its comment, leaving ';' inside a character literal alone.
std::string_view strip_comment(std::string_view line) {
    // In "DECLE ';' ; x" the first quote has its partner two places on, so the scan jumps over the
    // literal and cuts at the second ';'. A quote without that partner is an ordinary character.
    for (size_t i = 0; i < line.size(); i++) {
        if (line[i] == '\'' && i + 2 < line.size() && line[i + 2] == '\'')
            i += 2;
        else if (line[i] == ';')
            return line.substr(0, i);
    }
    return line;
}

// Splits at commas, except one inside a character literal such as ','. An empty piece, as in
// "R0,,R1", is kept and left for the operand parsers to reject.
std::vector<std::string> split_operands(const std::string &s) {
    std::vector<std::string> out;
    // Without this test a blank operand field would count as one empty operand, and HLT or a plain
    // NOPP would fail its operand check.
    if (trim(s).empty()) return out;
    size_t start = 0;
    // The index runs one past the last character so that the final operand, which has no comma
    // after it, is stored too.
    for (size_t i = 0; i <= s.size(); i++) {
        if (i < s.size() && s[i] == '\'' && i + 2 < s.size() && s[i + 2] == '\'') {
            i += 2;
        } else if (i == s.size() || s[i] == ',') {
            out.push_back(trim(std::string_view(s).substr(start, i - start)));
            start = i + 1;
        }
    }
    return out;
}

struct stmt_t {
    // Counted from 1; also the key under which org_ remembers an ORG address.
    int line;
    std::string label;
    std::string op;  // upper case, empty for a label alone
    bool bare_label; // a first-column label without a colon
    std::vector<std::string> args;
};

// Raised by the operand parsers; the statement is dropped with the message.
struct asm_error {
    std::string msg;
};

// Holds the state of one assembly. Symbols, ORG addresses and errors carry over from pass 1 to
// pass 2, while the address counter and the segments start afresh. Use an object for a single
// run(), since that moves the result out.
class assembler {
  public:
    explicit assembler(uint16_t origin) : origin_(origin) {}

    asm_result_t run(std::string_view src) {
        parse(src);
        for (pass_ = 1; pass_ <= 2; pass_++) {
            pc_ = origin_;
            dbd_ = false;
            overflow_reported_ = false;
            res_.segments.clear();
            // There is a segment from the start, so segments.back() is valid for emit() and ORG
            // even when the source has no ORG.
            res_.segments.push_back({origin_, {}});
            for (const stmt_t &s : stmts_) statement(s);
        }
        std::vector<asm_segment_t> kept;
        // Segments without words come from an ORG followed by nothing but labels, or from an
        // unused origin. Dropping them matters to asm_cfg(), which subtracts one from each size.
        for (asm_segment_t &seg : res_.segments)
            if (!seg.words.empty()) kept.push_back(std::move(seg));
        res_.segments = std::move(kept);
        return std::move(res_);
    }

  private:
    // Collects the message and lets assembly go on. Messages come in the order parsing, pass 1,
    // pass 2, so their line numbers need not ascend.
    void error(int line, const std::string &msg) {
        res_.errors.push_back("line " + std::to_string(line) + ": " + msg);
    }

    void parse(std::string_view src) {
        int no = 0;
        while (!src.empty()) {
            const size_t nl = src.find('\n');
            // For a last line without a newline, nl is npos and substr() takes all that is left.
            std::string_view line = src.substr(0, nl);
            src = nl == std::string_view::npos ? std::string_view() : src.substr(nl + 1);
            no++;
            parse_line(no, strip_comment(line));
        }
    }

    void parse_line(int no, std::string_view line) {
        stmt_t s{no, {}, {}, false, {}};
        std::string rest = std::string(line);
        // Tested on the untrimmed line, because the first column is what separates a label without
        // a colon from an operation.
        const bool col0 = !rest.empty() && !isspace(static_cast<unsigned char>(rest[0]));
        std::string t = trim(rest);
        if (t.empty()) return;
        size_t end = 0;
        while (end < t.size() && !isspace(static_cast<unsigned char>(t[end]))) end++;
        std::string first = t.substr(0, end);
        // A colon makes a label at any indentation; without one, the word must stand in the first
        // column and not be a keyword. t is not empty here, so first has a last character.
        if (first.back() == ':' || (col0 && !is_keyword(upper(first)))) {
            if (first.back() == ':') first.pop_back();
            if (!is_name(first)) {
                error(no, "bad label '" + first + "'");
                return;
            }
            // Must be read before t is cut below, as first has already lost its colon.
            s.bare_label = t[end - 1] != ':';
            s.label = first;
            t = trim(std::string_view(t).substr(end));
            end = 0;
            while (end < t.size() && !isspace(static_cast<unsigned char>(t[end]))) end++;
        }
        s.op = upper(t.substr(0, end));
        std::string rest_ops = t.substr(end);
        // "name EQU value" names its constant wherever the line starts.
        const std::string after = trim(rest_ops);
        // Handles an indented "size EQU 4", where no label was taken and "size" was read as the
        // operation. A name in the first column arrives with its label set and skips this.
        if (s.label.empty() && upper(after.substr(0, 3)) == "EQU" &&
            (after.size() == 3 || isspace(static_cast<unsigned char>(after[3])))) {
            // Taken from t and not from s.op, which is already in upper case, because names are
            // case sensitive.
            s.label = t.substr(0, end);
            if (!is_name(s.label)) {
                error(no, "bad label '" + s.label + "'");
                return;
            }
            s.op = "EQU";
            rest_ops = after.substr(3);
        }
        s.args = split_operands(rest_ops);
        stmts_.push_back(std::move(s));
    }

    void define(const stmt_t &s, uint32_t value) {
        // Pass 2 meets the same labels again and would report each as a duplicate of itself.
        if (pass_ != 1) return;
        // The first definition stays in force after a duplicate is reported.
        if (res_.symbols.count(s.label)) {
            error(s.line, "duplicate label '" + s.label + "'");
            return;
        }
        res_.symbols[s.label] = value;
    }

    // Runs one statement for the current pass. Both passes must move pc_ alike, or the labels
    // fixed in pass 1 would not match the words emitted in pass 2.
    void statement(const stmt_t &s) {
        if (s.op == "EQU") {
            // An EQU is evaluated in pass 1 alone. If its value is bad the name is still defined,
            // as 0, so later uses do not add "undefined label" errors.
            if (s.label.empty())
                error_once(s.line, "EQU needs a name");
            else if (pass_ == 1)
                define(s, value_now(s, 0, 0xFFFF));
            return;
        }
        // Comes before the ORG handling, so a label on an ORG line gets the address reached so
        // far: with pc_ at $5003, "end: ORG $6000" sets end to $5003.
        if (!s.label.empty()) define(s, pc_);
        if (s.op.empty()) return;
        if (s.op == "ORG") {
            // Pass 2 reuses the address stored in pass 1, so a bad operand is reported once and
            // both passes lay out the same way.
            const uint32_t a = pass_ == 1 ? value_now(s, 0, 0xFFFF) : org_[s.line];
            org_[s.line] = a;
            pc_ = a;
            dbd_ = false;
            // An ORG with nothing emitted since the last one moves the current segment and does
            // not leave an empty one behind.
            if (res_.segments.back().words.empty())
                res_.segments.back().addr = static_cast<uint16_t>(a);
            else
                res_.segments.push_back({static_cast<uint16_t>(a), {}});
            return;
        }
        std::vector<uint16_t> words;
        try {
            words = encode(s);
        } catch (const asm_error &e) {
            // Errors that pass 1 meets are dropped here, because pass 2 encodes the statement
            // again and reports them. No words are emitted for the failed statement.
            if (pass_ == 2) error(s.line, e.msg);
        }
        for (uint16_t w : words) emit(s.line, w);
    }

    void error_once(int line, const std::string &msg) {
        if (pass_ == 1) error(line, msg);
    }

    // ORG and EQU values are needed while laying out, so only names defined
    // above them may be used.
    uint32_t value_now(const stmt_t &s, int64_t lo, int64_t hi) {
        // Evaluates strictly, so an undefined name is an error even in pass 1. Errors are recorded
        // at once, which is safe from repeats because both callers ask in pass 1 only. A failure
        // yields 0.
        try {
            if (s.args.size() != 1) throw asm_error{"expected one operand"};
            return static_cast<uint32_t>(value(s.args[0], lo, hi, true));
        } catch (const asm_error &e) {
            error(s.line, e.msg);
            return 0;
        }
    }

    void emit(int line, uint16_t w) {
        // pc_ is wider than 16 bits, so it can stand at $10000 after a word at $FFFF. Further
        // words are dropped, with one message for the whole run of them.
        if (pc_ > 0xFFFF) {
            if (pass_ == 2 && !overflow_reported_) error(line, "code passes $FFFF");
            overflow_reported_ = true;
            return;
        }
        // Pass 1 stores zeros as placeholders, which keeps the empty-segment test in ORG working
        // the same in both passes.
        if (pass_ == 2)
            res_.segments.back().words.push_back(w);
        else
            res_.segments.back().words.push_back(0);
        pc_++;
    }

    // ---- expressions ----

    int64_t term(const std::string &e, size_t &i, bool strict) {
        // Reads one term at e[i] and leaves i just past it. The caller makes sure that i is within
        // the string.
        const size_t start = i;
        if (e[i] == '\'') {
            if (i + 2 >= e.size() || e[i + 2] != '\'') throw asm_error{"bad operand '" + e + "'"};
            i += 3;
            return static_cast<unsigned char>(e[start + 1]);
        }
        int base = 10;
        if (e[i] == '$') {
            base = 16;
            i++;
        } else if (e[i] == '0' && i + 1 < e.size() && (e[i + 1] == 'x' || e[i + 1] == 'X')) {
            base = 16;
            i += 2;
        } else if (name_start(e[i])) {
            while (i < e.size() && name_char(e[i])) i++;
            const std::string name = e.substr(start, i - start);
            auto it = res_.symbols.find(name);
            if (it == res_.symbols.end()) {
                // A name not yet defined counts as 0 while laying out, which is harmless because
                // no size depends on it. Pass 2 and strict callers get the error.
                if (pass_ == 1 && !strict) return 0;
                throw asm_error{"undefined label '" + name + "'"};
            }
            return it->second;
        }
        const size_t digits = i;
        int64_t v = 0;
        while (i < e.size() && isxdigit(static_cast<unsigned char>(e[i]))) {
            const int d =
                isdigit(static_cast<unsigned char>(e[i])) ? e[i] - '0' : toupper(e[i]) - 'A' + 10;
            // Hex letters pass isxdigit() in a decimal number too. In "12A" the A stops the loop
            // here, and the check below then rejects the term.
            if (d >= base) break;
            v = v * base + d;
            // Checked after each digit, so v stays within 32 bits before the next multiplication
            // and cannot overflow 64.
            if (v > 0xFFFFFFFF) throw asm_error{"value out of range '" + e + "'"};
            i++;
        }
        // Rejects a prefix without digits, such as "$", and a number that runs straight into a
        // name character.
        if (i == digits || (i < e.size() && name_char(e[i])))
            throw asm_error{"bad operand '" + e + "'"};
        return v;
    }

    // Adds the terms from left to right with no precedence or brackets: "#$10+2-1" gives 17. Each
    // term has one sign at most, so "5 - -3" is a bad operand.
    int64_t expr(const std::string &text, bool strict) {
        std::string e = text;
        if (!e.empty() && e[0] == '#') e.erase(0, 1);
        size_t i = 0;
        const auto blanks = [&] {
            while (i < e.size() && isspace(static_cast<unsigned char>(e[i]))) i++;
        };
        blanks();
        if (i == e.size()) throw asm_error{"missing operand"};
        int64_t v = 0;
        int sign = 1;
        if (e[i] == '-' || e[i] == '+') {
            sign = e[i] == '-' ? -1 : 1;
            i++;
        }
        for (;;) {
            blanks();
            // Catches a sign with nothing after it, as in "5+", before term() reads e[i].
            if (i >= e.size()) throw asm_error{"bad operand '" + text + "'"};
            v += sign * term(e, i, strict);
            blanks();
            if (i == e.size()) return v;
            if (e[i] != '+' && e[i] != '-') throw asm_error{"bad operand '" + text + "'"};
            sign = e[i] == '-' ? -1 : 1;
            i++;
        }
    }

    // A value that must lie in lo..hi; negative 16-bit values wrap.
    uint16_t value(const std::string &text, int64_t lo, int64_t hi, bool strict = false) {
        const int64_t v = expr(text, strict);
        if (v < lo || v > hi) {
            // In pass 1 a forward name reads as 0, so "later-5" may fall below the range for now.
            // Pass 2 repeats the check with the real value.
            if (pass_ == 1 && !strict) return 0;
            throw asm_error{"value out of range '" + text + "'"};
        }
        return static_cast<uint16_t>(v);
    }

    // Takes signed and unsigned 16-bit values alike: -2 becomes $FFFE, and 65534 gives the same
    // word.
    uint16_t word(const std::string &text) { return value(text, -0x8000, 0xFFFF); }

    // ---- operands ----

    static unsigned reg(const std::string &text, unsigned lo = 0, unsigned hi = 7) {
        const std::string r = upper(text);
        // Stays -1 for text that is no register, which then fails the range test below. The casts
        // to int there keep that comparison signed.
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

    // Encoders call this before they index s.args, so a missing operand gives an error and not an
    // out-of-range read.
    static void want(const stmt_t &s, size_t n) {
        if (s.args.size() != n)
            throw asm_error{"expected " + std::to_string(n) + " operand" + (n == 1 ? "" : "s") +
                            " for " + s.op};
    }

    // The branch displacement counts from the word after the branch; a
    // backward branch stores its ones' complement. Both fit in ten bits.
    std::vector<uint16_t> branch(uint16_t op, const std::string &target) {
        const int64_t t = value(target, 0, 0xFFFF);
        // pc_ still holds the address of the branch's own first word, since its words are emitted
        // after encoding. At $5000, a target of $5010 gives 14.
        const int64_t next = static_cast<int64_t>(pc_) + 2;
        int64_t disp = t - next;
        uint16_t dir = 0;
        if (disp < 0) {
            // A branch to itself has a displacement of -2, stored as 1 with the backward bit set;
            // -1 is stored as 0.
            disp = -disp - 1;
            dir = 0x20;
        }
        // In pass 1 a forward label read as 0 can seem too far away, so a dummy displacement
        // stands in and the branch keeps its two words.
        if (disp > 0x3FF) {
            if (pass_ == 2) throw asm_error{"branch target out of range"};
            disp = 0;
        }
        return {static_cast<uint16_t>(0x200 | dir | op), static_cast<uint16_t>(disp)};
    }

    // After SDBD the value $1234 becomes the two words $34 and $12; otherwise it stays one word.
    // This choice affects the size, so both passes must see the same dbd.
    std::vector<uint16_t> immediate(uint16_t op, const std::string &v, bool dbd) {
        const uint16_t x = word(v);
        if (dbd) return {op, static_cast<uint16_t>(x & 0xFF), static_cast<uint16_t>(x >> 8)};
        return {op, x};
    }

    std::vector<uint16_t> encode(const stmt_t &s) {
        // Read and cleared before anything can throw, so SDBD affects just the next statement
        // encoded. Lines with only a label, and EQU lines, do not get here and leave the flag set.
        const bool after_sdbd = dbd_;
        dbd_ = false;
        if (s.op == "DECLE" || s.op == "BIDECLE") {
            if (s.args.empty()) throw asm_error{"expected operands for " + s.op};
            std::vector<uint16_t> out;
            for (const std::string &a : s.args) {
                const uint16_t v = word(a);
                // DECLE $1234 adds one word, and BIDECLE $1234 adds $34 and then $12.
                if (s.op == "DECLE")
                    out.push_back(v);
                else
                    out.insert(out.end(),
                               {static_cast<uint16_t>(v & 0xFF), static_cast<uint16_t>(v >> 8)});
            }
            return out;
        }
        const mnem_t *m = find_mnemonic(s.op);
        // "MVX R0" in the first column reads as label MVX; the mistyped
        // mnemonic is the likelier story.
        if (!m && s.bare_label) throw asm_error{"unknown mnemonic '" + upper(s.label) + "'"};
        if (!m) throw asm_error{"unknown mnemonic '" + s.op + "'"};
        std::vector<uint16_t> out = encode(s, *m, after_sdbd);
        // The kind is tested as well because BC and JSRE share base 1. The flag is set only once
        // the SDBD has encoded without an error.
        dbd_ = m->kind == K_IMPL && m->base == 0x001;
        return out;
    }

    // Builds the words for one instruction. Their number depends on the kind and dbd, not on
    // operand values, which is what lets pass 1 lay out code with unknown labels.
    std::vector<uint16_t> encode(const stmt_t &s, const mnem_t &m, bool dbd) {
        const auto &a = s.args;
        const uint16_t b = m.base;
        // Bitwise results are wider than 16 bits, and a braced list does not allow them to be
        // narrowed without this cast.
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
            // Source in bits 3-5, destination in bits 0-2: MOVR R1, R2 is 0x080 | 0x08 | 2 =
            // 0x08A.
            return {w(b | reg(a[0]) << 3 | reg(a[1]))};
        case K_REGSAME: {
            want(s, 1);
            const unsigned r = reg(a[0]);
            // The register fills both fields, so CLRR R3 is XORR R3, R3, or 0x1DB.
            return {w(b | r << 3 | r)};
        }
        case K_JR:
            want(s, 1);
            // The base already holds destination R7, so only the source is added: JR R5 is 0x0AF.
            return {w(b | reg(a[0]) << 3)};
        case K_STACK:
            want(s, 1);
            return {w(b | reg(a[0]))};
        case K_SHIFT: {
            // want() throws for any count but 2, so this line rejects zero or more than two
            // operands.
            if (a.size() != 1 && a.size() != 2) want(s, 2);
            const unsigned r = reg(a[0], 0, 3);
            unsigned n = 1;
            if (a.size() == 2) {
                n = value(a[1], 1, 2);
            }
            // Shift bases go up in twos to leave the lowest bit for the count: SLL R1, 2 gives (2
            // + 1) << 2 | 0x040 | 1 = 0x04D.
            return {w(0x040 | (b + n - 1) << 2 | r)};
        }
        case K_BRANCH:
            want(s, 1);
            return branch(b, a[0]);
        case K_NOPP:
            // The same words as a NOPP whose target is the next instruction, with displacement 0.
            if (a.empty()) return {0x208, 0};
            want(s, 1);
            return branch(b, a[0]);
        case K_BEXT:
            want(s, 2);
            // Base 16 sets the bit above the four condition bits, so the condition can be ORed in
            // without touching it.
            return branch(w(b | value(a[1], 0, 15)), a[0]);
        case K_JUMP: {
            want(s, 1);
            const uint16_t t = value(a[0], 0, 0xFFFF);
            // The upper six address bits go to bits 2-7 of the second word and the lower ten form
            // the third. J $5014 gives 0x004, 0x350, 0x014.
            return {0x004, w(b | (t >> 10) << 2), w(t & 0x3FF)};
        }
        case K_JSR: {
            want(s, 2);
            // R4-R6 become 0-2 in bits 8-9 of the second word; the plain jumps hold 3 there
            // through their 0x300 base. JSR R5, $5014 gives 0x150 as that word.
            const unsigned r = reg(a[0], 4, 6) - 4;
            const uint16_t t = value(a[1], 0, 0xFFFF);
            return {0x004, w(r << 8 | (t >> 10) << 2 | b), w(t & 0x3FF)};
        }
        case K_LOAD:
            want(s, 2);
            return {w(b | reg(a[1])), value(a[0], 0, 0xFFFF)};
        case K_STORE:
            want(s, 2);
            return {w(b | reg(a[0])), value(a[1], 0, 0xFFFF)};
        case K_LOAD_IND:
            want(s, 2);
            // The pointer goes in bits 3-5 and is limited to R1-R6, because 0 there is the direct
            // form and 7 the immediate one: MVII's 0x2B8 is MVI's 0x280 | 7 << 3.
            return {w(b | reg(a[0], 1, 6) << 3 | reg(a[1]))};
        case K_STORE_IND:
            want(s, 2);
            // The source register is written first but goes in the low bits, so MVO@ R0, R4 is
            // 0x260.
            return {w(b | reg(a[1], 1, 6) << 3 | reg(a[0]))};
        case K_LOAD_IMM:
            want(s, 2);
            return immediate(w(b | reg(a[1])), a[0], dbd);
        case K_STORE_IMM:
            want(s, 2);
            return immediate(w(b | reg(a[0])), a[1], dbd);
        }
        throw asm_error{"unknown mnemonic '" + s.op + "'"};
    }

    uint16_t origin_;
    int pass_ = 0;
    // The address of the next word; kept in 32 bits so that it can step past $FFFF and be noticed
    // by emit().
    uint32_t pc_ = 0;
    // True when the last statement encoded was an SDBD.
    bool dbd_ = false;
    bool overflow_reported_ = false;
    std::vector<stmt_t> stmts_;
    std::map<int, uint32_t> org_;
    asm_result_t res_;
};

} // namespace

uint16_t asm_result_t::sym(const std::string &name) const {
    auto it = symbols.find(name);
    if (it == symbols.end()) throw std::out_of_range("no symbol '" + name + "'");
    return static_cast<uint16_t>(it->second);
}

// Makes a new assembler for each call, so no symbols or errors pass from one source to the next.
asm_result_t asm_assemble(std::string_view src, uint16_t origin) {
    return assembler(origin).run(src);
}

// Each message ends in a newline, the last one too; a clean result gives an empty string.
std::string asm_error_text(const asm_result_t &res) {
    std::string out;
    for (const std::string &e : res.errors) out += e + "\n";
    return out;
}

int asm_copy(const asm_result_t &res, uint16_t *image, uint32_t base, uint32_t len) {
    // All segments are checked before the first word is written, which is why a failure leaves the
    // image untouched.
    for (const asm_segment_t &seg : res.segments)
        if (seg.addr < base || seg.addr + seg.words.size() > base + len) return -1;
    int n = 0;
    // Where segments overlap, the later one overwrites the earlier, and the words of both are
    // counted.
    for (const asm_segment_t &seg : res.segments)
        for (size_t i = 0; i < seg.words.size(); i++, n++)
            image[seg.addr - base + i] = seg.words[i];
    return n;
}

// Gaps between segments are not filled, so the console addresses are lost here; asm_cfg() walks
// the segments in the same order to record them.
std::vector<uint16_t> asm_image(const asm_result_t &res) {
    std::vector<uint16_t> out;
    for (const asm_segment_t &seg : res.segments)
        out.insert(out.end(), seg.words.begin(), seg.words.end());
    return out;
}

// For 3 words at $5000 and then 2 at $6000 the lines read "$0000 - $0002 = $5000" and "$0003 -
// $0004 = $6000".
std::string asm_cfg(const asm_result_t &res) {
    std::string out = "[mapping]\n";
    uint32_t ofs = 0;
    for (const asm_segment_t &seg : res.segments) {
        char line[64];
        // The end offset is inclusive, hence the minus one, which relies on run() having removed
        // empty segments.
        snprintf(line, sizeof line, "$%04X - $%04X = $%04X\n", ofs,
                 static_cast<unsigned>(ofs + seg.words.size() - 1), seg.addr);
        out += line;
        ofs += static_cast<uint32_t>(seg.words.size());
    }
    return out;
}
