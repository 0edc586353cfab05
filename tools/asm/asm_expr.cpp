// A recursive descent over C's precedence levels. Any fault in the syntax
// names the whole operand, as the author wrote it.
#include "asm_expr.h"

#include <cctype>

#include "asm_text.h"

namespace {

// Evaluates one operand's text to a 64-bit value, reading it left to right through a shared
// position. The run starts at the loosest operator level; each level first asks the next tighter
// one for its operands, down to signs, parentheses and single terms, and combines the results on
// the way back. Names go through the caller's lookup, and in lenient mode one missing name marks
// the whole result as unknown. Faults leave as asm_error, so no partial value reaches the caller.
class expr_reader {
  public:
    expr_reader(const std::string &text, const asm_lookup_t &lookup, int64_t pc, bool lenient)
        : text_(text), lookup_(lookup), pc_(pc), lenient_(lenient) {}

    asm_value_t run() {
        e_ = text_;
        // Only a '#' at the very first position is dropped. The copy in e_ is what gets read,
        // while text_ keeps the '#' for messages.
        if (!e_.empty() && e_[0] == '#') e_.erase(0, 1);
        blanks();
        if (i_ == e_.size()) throw asm_error{"missing operand"};
        const int64_t v = binary(0);
        blanks();
        // Whatever the operators could not consume is a fault: "1 2" stops after the 1 with text
        // left over.
        if (i_ != e_.size()) bad();
        return {v, known_};
    }

  private:
    [[noreturn]] void bad() const { throw asm_error{"bad operand '" + text_ + "'"}; }

    void blanks() {
        while (i_ < e_.size() && isspace(static_cast<unsigned char>(e_[i_]))) i_++;
    }

    bool take(const char *op) {
        blanks();
        const std::string_view o(op);
        // The caller lists longer operators before their prefixes; the look at the next character
        // also covers operators that sit on another level.
        if (e_.compare(i_, o.size(), o) != 0) return false;
        // "<" must not take the first half of "<<" or "<=", nor "=" of "==".
        const char next = i_ + o.size() < e_.size() ? e_[i_ + o.size()] : '\0';
        if (o.size() == 1 && (o == "<" || o == ">") && (next == o[0] || next == '=' || next == '>'))
            return false;
        if (o == "=" && next == '=') return false;
        // There are no logical operators, so "&&" and "||" are refused here and end as a bad
        // operand instead of being read as one "&" and a stray second one.
        if ((o == "&" || o == "|") && next == o[0]) return false;
        i_ += o.size();
        return true;
    }

    // Precedence levels, loosest first; each holds its operators.
    static constexpr const char *levels[][8] = {
        {"|"},        {"^"},      {"&"},           {"==", "!=", "<>", "<=", ">=", "<", ">", "="},
        {"<<", ">>"}, {"+", "-"}, {"*", "/", "%"},
    };
    static constexpr int n_levels = sizeof levels / sizeof levels[0];

    // Folds operators of one level from the left: for "10 - 4 - 3" a is 10, then 6, then 3. The
    // right operand is read one level tighter, which is what keeps the grouping to the left.
    int64_t binary(int level) {
        if (level == n_levels) return unary();
        int64_t a = binary(level + 1);
        for (;;) {
            const char *found = nullptr;
            // Rows of the table are shorter than eight entries, so the rest are null and must be
            // skipped.
            for (const char *op : levels[level])
                if (op && take(op)) {
                    found = op;
                    break;
                }
            if (!found) return a;
            const int64_t b = binary(level + 1);
            a = apply(found, a, b);
        }
    }

    int64_t apply(const std::string &op, int64_t a, int64_t b) {
        if (op == "|") return a | b;
        if (op == "^") return a ^ b;
        if (op == "&") return a & b;
        if (op == "==" || op == "=") return a == b;
        if (op == "!=" || op == "<>") return a != b;
        if (op == "<=") return a <= b;
        if (op == ">=") return a >= b;
        if (op == "<") return a < b;
        if (op == ">") return a > b;
        // Arithmetic wraps in 64 bits rather than overflowing.
        const uint64_t ua = static_cast<uint64_t>(a), ub = static_cast<uint64_t>(b);
        // C++ leaves shifts by a negative count or by 64 and more undefined. They get the value of
        // shifting every bit out: 0, or -1 for a negative number going right.
        if (op == "<<") return b < 0 || b > 63 ? 0 : static_cast<int64_t>(ua << b);
        if (op == ">>") return b < 0 || b > 63 ? (a < 0 ? -1 : 0) : a >> b;
        if (op == "+") return static_cast<int64_t>(ua + ub);
        if (op == "-") return static_cast<int64_t>(ua - ub);
        if (op == "*") return static_cast<int64_t>(ua * ub);
        if (b == 0) {
            // The zero may only stand for a name not defined yet, as in "8 / LATER", so an unknown
            // expression gives 0 here rather than an error.
            if (!known_) return 0;
            throw asm_error{"division by zero in '" + text_ + "'"};
        }
        // Dividing the smallest 64-bit value by -1 overflows, so this case is done as a wrapping
        // negation with remainder 0.
        if (b == -1) return op == "/" ? static_cast<int64_t>(0 - ua) : 0;
        return op == "/" ? a / b : a % b;
    }

    int64_t unary() {
        blanks();
        if (i_ >= e_.size()) bad();
        const char c = e_[i_];
        if (c == '-' || c == '+' || c == '~') {
            i_++;
            // The recursion lets signs stack, as in "-~1", and binds them tighter than any binary
            // operator.
            const int64_t v = unary();
            return c == '-'   ? static_cast<int64_t>(0 - static_cast<uint64_t>(v))
                   : c == '~' ? ~v
                              : v;
        }
        if (c == '(') {
            i_++;
            // Parentheses start again at the loosest level, so "(1|2)*3" is 9.
            const int64_t v = binary(0);
            blanks();
            if (i_ >= e_.size() || e_[i_] != ')') bad();
            i_++;
            return v;
        }
        return term();
    }

    int64_t term() {
        const size_t start = i_;
        if (e_[i_] == '\'') {
            // Exactly one character between quotes, without escapes: 'A' gives 65.
            if (i_ + 2 >= e_.size() || e_[i_ + 2] != '\'') bad();
            i_ += 3;
            return static_cast<unsigned char>(e_[start + 1]);
        }
        int base = 10;
        if (e_[i_] == '$') {
            i_++;
            // A hex digit directly after '$' makes a number, anything else the address: "$+2" is
            // two past the statement, but "$A" is 10.
            if (i_ == e_.size() || !isxdigit(static_cast<unsigned char>(e_[i_]))) return pc_;
            base = 16;
        } else if (e_[i_] == '0' && i_ + 1 < e_.size() &&
                   (e_[i_ + 1] == 'x' || e_[i_ + 1] == 'X')) {
            base = 16;
            i_ += 2;
        } else if (e_[i_] == '0' && i_ + 2 < e_.size() &&
                   (e_[i_ + 1] == 'b' || e_[i_ + 1] == 'B') &&
                   (e_[i_ + 2] == '0' || e_[i_ + 2] == '1')) {
            base = 2;
            i_ += 2;
        } else if (asm_name_start(e_[i_])) {
            while (i_ < e_.size() && asm_name_char(e_[i_])) i_++;
            const std::string name = e_.substr(start, i_ - start);
            int64_t v = 0;
            if (lookup_(name, &v)) return v;
            if (!lenient_) throw asm_error{"undefined label '" + name + "'"};
            known_ = false;
            return 0;
        }
        const size_t digits = i_;
        int64_t v = 0;
        // Digits are scanned as hex in every base and stop at the first one too large. "12A" stops
        // at the A, which the check after the loop then rejects.
        while (i_ < e_.size() && isxdigit(static_cast<unsigned char>(e_[i_]))) {
            const int d = isdigit(static_cast<unsigned char>(e_[i_])) ? e_[i_] - '0'
                                                                      : toupper(e_[i_]) - 'A' + 10;
            if (d >= base) break;
            v = v * base + d;
            // Checking after each digit keeps v within 32 bits before the next multiplication, so
            // a long number cannot overflow. Results of operators are not limited this way.
            if (v > 0xFFFFFFFF) throw asm_error{"value out of range '" + text_ + "'"};
            i_++;
        }
        if (i_ == digits || (i_ < e_.size() && asm_name_char(e_[i_]))) bad();
        return v;
    }

    const std::string &text_;
    const asm_lookup_t &lookup_;
    int64_t pc_;
    bool lenient_;
    std::string e_;
    // Neither the position nor known_ is reset by run(), so an object serves one expression;
    // asm_eval makes a new one per call.
    size_t i_ = 0;
    bool known_ = true;
};

} // namespace

asm_value_t asm_eval(const std::string &text, const asm_lookup_t &lookup, int64_t pc,
                     bool lenient) {
    return expr_reader(text, lookup, pc, lenient).run();
}
