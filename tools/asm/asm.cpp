// Two passes over the same lines: the first lays out addresses and defines
// labels (an instruction's size never depends on a value), the second
// evaluates operands and emits the words. Includes, macros, conditionals and
// repeats are followed afresh in each pass; whatever decides which lines run
// (an IF, a REPEAT count, an ORG) may only use names defined above it, so
// both passes walk the same lines in the same order.
#include "asm/asm.h"

#include <memory>
#include <set>
#include <stdexcept>

#include "asm_encode.h"
#include "asm_expr.h"
#include "asm_text.h"
#include "fileio/fileio.h"

namespace {

// Assembles source text into segments of 16-bit words, a symbol table and a listing. asm_assemble
// splits the text into lines and an assembler walks them twice: run_lines hands blocks, macro
// calls and includes to methods that call it again on the lines they select, and the rest to
// statement. Symbols found in the first pass stay for the second, while the address, the macros
// and the set of names defined so far start afresh. A fault in one line is recorded and the walk
// goes on; asm_fatal ends it.
constexpr uint64_t max_source_bytes = 16u << 20;
// The main source has depth 0, so 32 levels of INCLUDE can be open below it.
constexpr int max_include_depth = 32;
constexpr int max_macro_depth = 64;
constexpr int64_t max_repeat = 65536;
constexpr uint64_t max_lines_per_pass = 1u << 20; // guards a macro or REPEAT that runs away
constexpr size_t max_line_length = 1u << 16;      // and arguments that grow with every call

// A fault that leaves the layout unknown: the assembly stops.
struct asm_fatal {
    // Already holds the place and the macro trail, since run adds it to the errors as it is.
    std::string msg;
};

struct source_t {
    std::string name; // as given, for messages
    std::string dir;  // where its INCLUDE names start ("" = working directory)
    std::vector<std::string> lines;
};

// A line to assemble: its text (a macro body's, after substitution) and
// where it was written.
struct line_t {
    // Not owned. The source has to outlive the line, also when the line is kept in a macro body;
    // files_ and the caller of run see to that.
    const source_t *src;
    int no;
    std::string text;
    std::string via; // " (in macro M called at f:n)" for expanded lines
};

struct macro_t {
    std::vector<std::string> params;
    std::vector<line_t> body;
};

const char *const directives[] = {"ORG",    "EQU",     "SET",   "DECLE",  "WORD", "BIDECLE",
                                  "PACKED", "INCLUDE", "MACRO", "ENDM",   "IF",   "IFDEF",
                                  "IFNDEF", "ELSE",    "ENDIF", "REPEAT", "ENDR"};

// The directives that open or close a block of lines.
bool is_block(const std::string &op) {
    // MACRO and INCLUDE are left out because run_lines deals with their labels separately.
    return op == "IF" || op == "IFDEF" || op == "IFNDEF" || op == "ELSE" || op == "ENDIF" ||
           op == "REPEAT" || op == "ENDR" || op == "ENDM";
}

bool is_directive(const std::string &op) {
    for (const char *d : directives)
        if (op == d) return true;
    return false;
}

// A final newline adds no empty line: "a\nb\n" gives two lines, "a\n\nb" three.
std::vector<std::string> split_lines(std::string_view text) {
    std::vector<std::string> out;
    while (!text.empty()) {
        const size_t nl = text.find('\n');
        out.emplace_back(text.substr(0, nl));
        text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    }
    return out;
}

// Keeps the slash, so that a file name can simply be appended: "lib/x.asm" gives "lib/", and
// "x.asm" gives "".
std::string dir_of(const std::string &path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// Replaces each whole-word use of a parameter by its argument.
std::string substitute(const std::string &text, const std::vector<std::string> &params,
                       const std::vector<std::string> &args) {
    // Goes through the text once, so an argument that contains a parameter's name is not replaced
    // again. Quotes are not looked at: a matching word inside a string is replaced too.
    std::string out;
    for (size_t i = 0; i < text.size();) {
        // A character right after another name character is the middle of a word, so no lookup
        // starts there.
        if (!asm_name_start(text[i]) || (i > 0 && asm_name_char(text[i - 1]))) {
            out += text[i++];
            continue;
        }
        size_t e = i;
        while (e < text.size() && asm_name_char(text[e])) e++;
        const std::string word = text.substr(i, e - i);
        size_t p = 0;
        while (p < params.size() && params[p] != word) p++;
        // Needs as many arguments as parameters, which expand has checked.
        out += p < params.size() ? args[p] : word;
        i = e;
    }
    return out;
}

// Good for a single run, since run moves the result out. The private base gives asm_encode access
// to value, pc and final_pass without making them public here.
class assembler : private asm_operand_reader {
  public:
    explicit assembler(uint16_t origin) : origin_(origin) {}

    asm_result_t run(const source_t &main) {
        try {
            // The second pass also runs when the first found errors, so faults that are reported
            // in either pass end up in one list.
            for (pass_ = 1; pass_ <= 2; pass_++) {
                start_pass();
                run_source(main, 0);
            }
        } catch (const asm_fatal &f) {
            res_.errors.push_back(f.msg);
            // With the layout unknown, words and listing would mislead; the errors and the symbols
            // found so far remain.
            res_.segments.clear();
            res_.listing.clear();
        }
        // An ORG with nothing after it leaves a segment without words, which is dropped.
        std::vector<asm_segment_t> kept;
        for (asm_segment_t &seg : res_.segments)
            if (!seg.words.empty()) kept.push_back(std::move(seg));
        res_.segments = std::move(kept);
        return std::move(res_);
    }

  private:
    // Resets what must develop the same way in both passes. The symbols, the names made by SET and
    // the files already read are kept on purpose.
    void start_pass() {
        pc_ = origin_;
        dbd_ = false;
        overflow_reported_ = false;
        res_.segments.clear();
        // There is at least one segment from here on; emit and org use back() without a check.
        res_.segments.push_back({origin_, {}});
        res_.listing.clear();
        defined_.clear();
        macros_.clear();
        scope_.clear();
        // Restarting the count gives each macro expansion the same number in both passes, so its
        // local labels keep their names.
        expansions_ = 0;
        expansion_stack_.clear();
        lines_run_ = 0;
    }

    // ---- places and errors ----

    static std::string where(const line_t &l) {
        if (l.src->name.empty()) return "line " + std::to_string(l.no);
        return l.src->name + ":" + std::to_string(l.no);
    }

    static std::string place(const line_t &l) {
        if (l.src->name.empty()) return "line " + std::to_string(l.no) + ": ";
        return where(l) + ": ";
    }

    void error(const line_t &l, const std::string &msg) {
        res_.errors.push_back(place(l) + msg + l.via);
    }
    // For faults that both passes would run into; reporting them in the first keeps them from
    // appearing twice.
    void error_once(const line_t &l, const std::string &msg) {
        if (pass_ == 1) error(l, msg);
    }
    [[noreturn]] static void fatal(const line_t &l, const std::string &msg) {
        throw asm_fatal{place(l) + msg + l.via};
    }

    // ---- lines ----

    void run_source(const source_t &src, int depth) {
        std::vector<line_t> lines;
        lines.reserve(src.lines.size());
        for (size_t i = 0; i < src.lines.size(); i++)
            lines.push_back({&src, static_cast<int>(i + 1), src.lines[i], {}});
        // A stack, so that after a nested file ends, the next INCLUDE sees the depth of the source
        // around it again.
        include_depth_.push_back(depth);
        run_lines(lines);
        include_depth_.pop_back();
    }

    // Lets the parser tell an operation from a label. A macro's name counts from its definition
    // on, as macros_ is emptied for each pass.
    bool is_keyword(const std::string &op) const {
        return asm_find_mnemonic(op) || is_directive(op) || macros_.count(op);
    }

    // The statement of a line; a line that does not parse is reported and
    // stands for nothing.
    bool parse(const line_t &l, asm_stmt_t *s, bool report) {
        std::string err;
        const bool ok = asm_parse_stmt(
            asm_strip_comment(l.text), [this](const std::string &op) { return is_keyword(op); }, s,
            &err);
        // block_end parses with report off, so a bad line in a branch that is not taken is never
        // reported.
        if (!ok && report) error_once(l, err);
        return ok;
    }

    std::string op_of(const line_t &l) {
        asm_stmt_t s;
        // A line that does not parse gives an empty name, which neither opens nor closes a block.
        return parse(l, &s, false) ? s.op : std::string();
    }

    // Index of the line that closes the block opened at `open`, counting
    // nested openers; `mid` (ELSE) is found at the same depth when given.
    size_t block_end(const std::vector<line_t> &lines, size_t open,
                     const std::vector<std::string> &openers, const std::string &closer,
                     const std::string &mid, size_t *mid_at) {
        // For IF, IF, ENDIF, ENDIF the inner IF raises depth to 1, the first ENDIF lowers it to 0
        // and the second is the one returned.
        int depth = 0;
        for (size_t i = open + 1; i < lines.size(); i++) {
            const std::string op = op_of(lines[i]);
            for (const std::string &o : openers)
                if (op == o) depth++;
            if (op == closer) {
                if (depth == 0) return i;
                depth--;
            }
            if (!mid.empty() && op == mid && depth == 0 && mid_at) {
                // The caller sets *mid_at to lines.size() to mean "none yet", so any other value
                // is an earlier ELSE.
                if (*mid_at != lines.size()) fatal(lines[i], "second ELSE for one IF");
                *mid_at = i;
            }
        }
        fatal(lines[open], openers[0] + " without " + closer);
    }

    void run_lines(const std::vector<line_t> &lines) {
        // The block handlers return the index of the closing line, and i++ then steps past it.
        for (size_t i = 0; i < lines.size(); i++) {
            const line_t &l = lines[i];
            // Counts expanded and repeated lines as well, across all nested calls in a pass.
            if (++lines_run_ > max_lines_per_pass)
                fatal(l, "too many lines assembled (a macro or REPEAT that never ends?)");
            asm_stmt_t s;
            if (!parse(l, &s, true)) continue;
            // True where the label is handled elsewhere: as the macro's name, as the target of EQU
            // or SET, or by statement. For blocks, includes and macro calls it is defined here, at
            // the address where their contents begin.
            const bool own_label = s.op == "MACRO" || s.op == "EQU" || s.op == "SET" ||
                                   (!macros_.count(s.op) && !is_block(s.op) && s.op != "INCLUDE");
            if (!own_label && !s.label.empty()) define_label(l, s.label);
            if (s.op == "MACRO") {
                i = define_macro(lines, i, s);
            } else if (s.op == "IF" || s.op == "IFDEF" || s.op == "IFNDEF") {
                i = run_if(lines, i, s);
            } else if (s.op == "REPEAT") {
                i = run_repeat(lines, i, s);
            } else if (s.op == "ELSE" || s.op == "ENDIF" || s.op == "ENDR" || s.op == "ENDM") {
                // Closing lines that belong to a block are consumed by its handler, so one that
                // arrives here has no opener.
                const char *opener = s.op == "ENDR" ? "REPEAT" : s.op == "ENDM" ? "MACRO" : "IF";
                fatal(l, s.op + " without " + opener);
            } else if (s.op == "INCLUDE") {
                // Listed before its contents are run, so the listing shows the INCLUDE line above
                // the lines it brings in.
                list(l, s);
                include(l, s);
            } else if (macros_.count(s.op)) {
                list(l, s);
                expand(l, s);
            } else {
                statement(l, s);
            }
        }
    }

    size_t define_macro(const std::vector<line_t> &lines, size_t at, const asm_stmt_t &s) {
        const line_t &l = lines[at];
        const size_t end = block_end(lines, at, {"MACRO"}, "ENDM", "", nullptr);
        // The definition is listed as plain text; the empty statement keeps it from being given an
        // address.
        for (size_t i = at; i <= end; i++) list(lines[i], {});
        std::string name = asm_upper(s.label);
        std::vector<std::string> params = s.args;
        // "MACRO copy a, b" arrives as the arguments "copy a" and "b"; the name becomes COPY and
        // the parameters a and b. For "MACRO halt" nothing follows the name, so the empty first
        // parameter is removed.
        if (name.empty() && !params.empty()) {
            // "MACRO name p, ...": the name is the first word.
            const std::string first = params[0];
            const size_t blank = first.find_first_of(" \t");
            name = asm_upper(first.substr(0, blank));
            params[0] = blank == std::string::npos ? "" : asm_trim(first.substr(blank));
            if (params[0].empty()) params.erase(params.begin());
        }
        if (!asm_is_name(name)) fatal(l, "MACRO needs a name");
        if (asm_find_mnemonic(name) || is_directive(name))
            fatal(l, "macro name '" + name + "' is a mnemonic or directive");
        // The second pass does not trip over the first one's macros because start_pass has cleared
        // them.
        if (macros_.count(name)) fatal(l, "duplicate macro '" + name + "'");
        for (const std::string &p : params)
            if (!asm_is_name(p)) fatal(l, "bad macro parameter '" + p + "'");
        // Takes the lines strictly between MACRO and ENDM, unsubstituted and with the places where
        // they were written.
        macro_t m{
            params,
            {lines.begin() + static_cast<long>(at) + 1, lines.begin() + static_cast<long>(end)}};
        macros_[name] = std::make_shared<macro_t>(std::move(m));
        return end;
    }

    void expand(const line_t &l, const asm_stmt_t &s) {
        const std::shared_ptr<macro_t> m = macros_[s.op];
        if (s.args.size() != m->params.size())
            fatal(l, "macro " + s.op + " takes " + std::to_string(m->params.size()) + " argument" +
                         (m->params.size() == 1 ? "" : "s"));
        // Stops a macro that calls itself without end before the native stack runs out.
        if (expansion_stack_.size() >= max_macro_depth) fatal(l, "macros nested too deep");
        std::vector<line_t> body;
        // The caller's own trail is appended, so an error in nested macros names each call from
        // the innermost outwards.
        const std::string via = " (in macro " + s.op + " called at " + where(l) + ")" + l.via;
        for (const line_t &b : m->body) {
            body.push_back({b.src, b.no, substitute(b.text, m->params, s.args), via});
            // Checked per line, since arguments passed on from call to call can grow at each
            // level.
            if (body.back().text.size() > max_line_length) fatal(l, "macro expansion too long");
        }
        // Each expansion gets a new number, so a .loop in two uses of a macro becomes @1.loop and
        // @2.loop. The stack brings the outer number back when an inner macro ends.
        expansion_stack_.push_back(++expansions_);
        run_lines(body);
        expansion_stack_.pop_back();
    }

    size_t run_if(const std::vector<line_t> &lines, size_t at, const asm_stmt_t &s) {
        const line_t &l = lines[at];
        size_t else_at = lines.size();
        const size_t end =
            block_end(lines, at, {"IF", "IFDEF", "IFNDEF"}, "ENDIF", "ELSE", &else_at);
        bool cond;
        if (s.op == "IF") {
            cond = strict(l, s) != 0;
        } else {
            if (s.args.size() != 1 || !asm_is_name(s.args[0])) fatal(l, s.op + " needs a name");
            int64_t v;
            // The comparison turns the answer round for IFNDEF. The lookup is strict, so a name
            // defined further down counts as undefined in both passes.
            cond = lookup(s.args[0], &v, true) == (s.op == "IFDEF");
        }
        list(l, s);
        const bool has_else = else_at != lines.size();
        // With IF at 10, ELSE at 14 and ENDIF at 18, a true condition runs 11 to 13 and a false
        // one 15 to 17. Without ELSE a false condition gives from equal to to, an empty range.
        const size_t from = cond ? at + 1 : has_else ? else_at + 1 : end;
        const size_t to = cond && has_else ? else_at : end;
        run_lines({lines.begin() + static_cast<long>(from), lines.begin() + static_cast<long>(to)});
        if (has_else) list(lines[else_at], {});
        list(lines[end], {});
        return end;
    }

    size_t run_repeat(const std::vector<line_t> &lines, size_t at, const asm_stmt_t &s) {
        const line_t &l = lines[at];
        const size_t end = block_end(lines, at, {"REPEAT"}, "ENDR", "", nullptr);
        // The count is evaluated once, before the first round, so a SET in the body cannot change
        // it. Zero runs nothing.
        const int64_t n = strict(l, s);
        if (n < 0 || n > max_repeat) fatal(l, "REPEAT count out of range");
        list(l, s);
        const std::vector<line_t> body(lines.begin() + static_cast<long>(at) + 1,
                                       lines.begin() + static_cast<long>(end));
        for (int64_t k = 0; k < n; k++) run_lines(body);
        list(lines[end], {});
        return end;
    }

    void include(const line_t &l, const asm_stmt_t &s) {
        std::string name;
        try {
            if (s.args.size() != 1 || !asm_string_literal(s.args[0], &name) || name.empty())
                throw asm_error{"INCLUDE needs a \"file\""};
        } catch (const asm_error &e) {
            fatal(l, e.msg);
        }
        if (include_depth_.back() + 1 > max_include_depth) fatal(l, "INCLUDE nested too deep");
        // A relative name starts at the directory of the file where the line was written; for a
        // line from a macro that is the macro's file, not the caller's.
        const std::string path = name[0] == '/' ? name : l.src->dir + name;
        // Each path is read once, so repeated includes and the second pass see the same text even
        // if the file changes meanwhile.
        auto it = files_.find(path);
        if (it == files_.end()) {
            std::vector<uint8_t> bytes;
            std::string reason;
            if (fileio_read_input(path.c_str(), max_source_bytes, bytes, &reason) != 0)
                fatal(l, "cannot read " + path + ": " + reason);
            auto src = std::make_unique<source_t>();
            src->name = path;
            src->dir = dir_of(path);
            src->lines = split_lines(
                std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size()));
            it = files_.emplace(path, std::move(src)).first;
        }
        run_source(*it->second, include_depth_.back() + 1);
    }

    // ---- names ----

    // A local name belongs to the macro expansion it is written in, or else
    // to the last global label.
    std::string qualify(const std::string &name) const {
        // After the label main, .loop becomes main.loop; inside expansion 3 it becomes @3.loop.
        if (name.empty() || name[0] != '.') return name;
        if (!expansion_stack_.empty()) return "@" + std::to_string(expansion_stack_.back()) + name;
        return scope_ + name;
    }

    // `strict`: only names defined earlier in this pass count, so that both
    // passes agree on what depends on them.
    bool lookup(const std::string &raw, int64_t *v, bool strict) const {
        const std::string name = qualify(raw);
        auto it = res_.symbols.find(name);
        if (it == res_.symbols.end()) return false;
        // In the second pass a SET name still holds its last value from the first. Requiring a
        // definition in this pass keeps a line above the SET from reading it.
        if ((strict || variables_.count(name)) && !defined_.count(name)) return false;
        *v = it->second;
        return true;
    }

    bool define(const line_t &l, const std::string &name, uint32_t value) {
        // Recorded in both passes, because strict lookups ask for it; the value itself is fixed in
        // the first.
        defined_.insert(name);
        if (pass_ != 1) return true;
        if (res_.symbols.count(name)) {
            error(l, "duplicate label '" + name + "'");
            return false;
        }
        res_.symbols[name] = value;
        return true;
    }

    void define_label(const line_t &l, const std::string &label) {
        // A global label starts a new scope, so this has to happen before the name is qualified.
        if (label[0] != '.') scope_ = label;
        const std::string name = qualify(label);
        // labels holds addresses alone, without EQU and SET names. After a word at $FFFF pc_ is
        // $10000, which would not fit its 16 bits.
        if (define(l, name, pc_) && pass_ == 1 && pc_ <= 0xFFFF)
            res_.labels[name] = static_cast<uint16_t>(pc_);
    }

    // ---- values ----

    asm_value_t eval(const std::string &text, bool strict) {
        const asm_lookup_t look = [this, strict](const std::string &n, int64_t *v) {
            return lookup(n, v, strict);
        };
        // The last argument is true just for ordinary operands in the first pass, where a label
        // further down has no value yet.
        return asm_eval(text, look, static_cast<int64_t>(pc_), !strict && pass_ == 1);
    }

    uint16_t value(const std::string &text, int64_t lo, int64_t hi) override {
        const asm_value_t v = eval(text, false);
        if (v.v < lo || v.v > hi) {
            if (!v.known) return 0;
            throw asm_error{"value out of range '" + text + "'"};
        }
        // Negative values wrap to 16 bits: -1 becomes $FFFF.
        return static_cast<uint16_t>(v.v);
    }
    uint32_t pc() const override { return pc_; }
    bool final_pass() const override { return pass_ == 2; }

    // ORG, EQU and SET values: reported in the first pass, 0 on error.
    uint32_t value_now(const line_t &l, const asm_stmt_t &s, int64_t lo, int64_t hi) {
        try {
            if (s.args.size() != 1) throw asm_error{"expected one operand"};
            const int64_t v = eval(s.args[0], true).v;
            if (v < lo || v > hi) throw asm_error{"value out of range '" + s.args[0] + "'"};
            return static_cast<uint32_t>(v);
        } catch (const asm_error &e) {
            error_once(l, e.msg);
            return 0;
        }
    }

    // IF and REPEAT values: without them the layout is unknown.
    int64_t strict(const line_t &l, const asm_stmt_t &s) {
        try {
            if (s.args.size() != 1) throw asm_error{"expected one operand"};
            return eval(s.args[0], true).v;
        } catch (const asm_error &e) {
            fatal(l, e.msg);
        }
    }

    // ---- statements ----

    void list(const line_t &l, const asm_stmt_t &s) { list(l, s, pc_, {}); }
    void list(const line_t &l, const asm_stmt_t &s, uint32_t addr, std::vector<uint16_t> words) {
        if (pass_ != 2) return;
        // An address is shown for lines that made words or carry an address label; the label of
        // EQU or SET names a value instead.
        const bool located = !words.empty() || (!s.label.empty() && s.op != "EQU" && s.op != "SET");
        res_.listing.push_back(
            {where(l), l.text, !l.via.empty(), located, located ? addr : 0, std::move(words)});
    }

    void statement(const line_t &l, const asm_stmt_t &s) {
        // Kept because emit moves pc_, while the listing needs the address of the first word.
        const uint32_t at = pc_;
        if (s.op == "EQU" || s.op == "SET") {
            if (s.label.empty()) {
                error_once(l, s.op + " needs a name");
            } else if (s.op == "SET") {
                // SET is carried out in both passes, since its value may change from line to line.
                // EQU is evaluated in the first; the second merely marks the name as defined from
                // here on.
                set_variable(l, s);
            } else if (pass_ == 1) {
                define(l, qualify(s.label), value_now(l, s, 0, 0xFFFF));
            } else {
                defined_.insert(qualify(s.label));
            }
            list(l, s);
            return;
        }
        // Comes before ORG takes effect, so a label on an ORG line gets the address before the
        // move.
        if (!s.label.empty()) define_label(l, s.label);
        if (s.op == "ORG") {
            org(l, s);
            list(l, s);
            return;
        }
        std::vector<uint16_t> words;
        if (!s.op.empty()) {
            try {
                words = encode(s);
            } catch (const asm_error &e) {
                // Left to the second pass, when labels from further down have their values too,
                // and so reported once.
                if (pass_ == 2) error(l, e.msg);
            }
        }
        for (uint16_t w : words) emit(l, w);
        list(l, s, at, std::move(words));
    }

    void set_variable(const line_t &l, const asm_stmt_t &s) {
        const std::string name = qualify(s.label);
        auto it = res_.symbols.find(name);
        // A label or EQU name cannot be turned into a variable, while a name already made by SET
        // may be set again.
        if (it != res_.symbols.end() && !variables_.count(name)) {
            error_once(l, "duplicate label '" + name + "'");
            return;
        }
        // Evaluated before the name is marked as defined, so "n SET n+1" needs an earlier SET of n
        // and reads that value.
        const uint32_t v = value_now(l, s, -0x8000, 0xFFFF);
        variables_.insert(name);
        defined_.insert(name);
        // Cuts a negative value to 16 bits: -1 came back as $FFFFFFFF and is stored as $FFFF.
        res_.symbols[name] = v & 0xFFFF;
    }

    void org(const line_t &l, const asm_stmt_t &s) {
        const uint32_t a = value_now(l, s, 0, 0xFFFF);
        pc_ = a;
        dbd_ = false;
        // A segment without words is moved instead of left behind, so two ORGs in a row make one
        // segment.
        if (res_.segments.back().words.empty())
            res_.segments.back().addr = static_cast<uint16_t>(a);
        else
            res_.segments.push_back({static_cast<uint16_t>(a), {}});
    }

    void emit(const line_t &l, uint16_t w) {
        // Words past $FFFF are dropped and pc_ stays at $10000. The flag limits this to one
        // message a pass, however many words follow.
        if (pc_ > 0xFFFF) {
            if (pass_ == 2 && !overflow_reported_) error(l, "code passes $FFFF");
            overflow_reported_ = true;
            return;
        }
        // The first pass stores zeros, which is enough for org to see whether the segment has
        // words.
        res_.segments.back().words.push_back(pass_ == 2 ? w : 0);
        pc_++;
    }

    std::vector<uint16_t> data(const asm_stmt_t &s) {
        if (s.args.empty()) throw asm_error{"expected operands for " + s.op};
        std::vector<uint16_t> out;
        std::vector<uint8_t> bytes;
        for (const std::string &a : s.args) {
            std::string text;
            const bool is_string = asm_string_literal(a, &text);
            if (s.op == "PACKED") {
                if (is_string)
                    bytes.insert(bytes.end(), text.begin(), text.end());
                else
                    bytes.push_back(static_cast<uint8_t>(value(a, -0x80, 0xFF)));
            } else if (is_string && s.op != "BIDECLE") {
                // The cast prevents sign extension: a byte $E9 becomes the word $00E9, not $FFE9.
                for (char c : text) out.push_back(static_cast<unsigned char>(c));
            } else {
                const uint16_t v = value(a, -0x8000, 0xFFFF);
                // Low byte first, each in a word of its own: $1234 gives $0034, $0012.
                if (s.op == "BIDECLE")
                    out.insert(out.end(),
                               {static_cast<uint16_t>(v & 0xFF), static_cast<uint16_t>(v >> 8)});
                else
                    out.push_back(v);
            }
        }
        // Pairs are formed after all operands are gathered, so they may span two of them, high
        // byte first: PACKED "ABC" gives $4142, $4300, the odd last byte being filled up with 0.
        for (size_t i = 0; i < bytes.size(); i += 2)
            out.push_back(
                static_cast<uint16_t>(bytes[i] << 8 | (i + 1 < bytes.size() ? bytes[i + 1] : 0)));
        return out;
    }

    std::vector<uint16_t> encode(const asm_stmt_t &s) {
        // The flag is taken and cleared at once, so it reaches just the next encoded statement,
        // even if that is data or fails with an error.
        const bool after_sdbd = dbd_;
        dbd_ = false;
        if (s.op == "DECLE" || s.op == "WORD" || s.op == "BIDECLE" || s.op == "PACKED")
            return data(s);
        const asm_mnem_t *m = asm_find_mnemonic(s.op);
        // "MVX R0" in the first column reads as label MVX; the mistyped
        // mnemonic is the likelier story.
        if (!m && s.bare_label) throw asm_error{"unknown mnemonic '" + asm_upper(s.label) + "'"};
        if (!m) throw asm_error{"unknown mnemonic '" + s.op + "'"};
        std::vector<uint16_t> out = asm_encode(*m, s, *this, after_sdbd);
        dbd_ = asm_is_sdbd(*m);
        return out;
    }

    uint16_t origin_;
    int pass_ = 0;
    // Wider than 16 bits so that it can hold $10000, one past the last address.
    uint32_t pc_ = 0;
    bool dbd_ = false;
    bool overflow_reported_ = false;
    // The pointers keep each source_t in one place while the map grows, as line_t::src refers to
    // it.
    std::map<std::string, std::unique_ptr<source_t>> files_;
    std::map<std::string, std::shared_ptr<macro_t>> macros_;
    std::set<std::string> defined_;   // names defined so far in this pass
    std::set<std::string> variables_; // names made by SET
    std::string scope_;               // the last global label, owner of local ones
    int expansions_ = 0;
    std::vector<int> expansion_stack_;
    std::vector<int> include_depth_;
    uint64_t lines_run_ = 0;
    asm_result_t res_;
};

} // namespace

uint16_t asm_result_t::sym(const std::string &name) const {
    auto it = symbols.find(name);
    // Expects the qualified name, such as main.loop for a local label, and throws when there is
    // none.
    if (it == symbols.end()) throw std::out_of_range("no symbol '" + name + "'");
    return static_cast<uint16_t>(it->second);
}

asm_result_t asm_assemble(std::string_view src, uint16_t origin, const std::string &name) {
    // Stays alive until run returns, as the lines point to it. An empty name gives an empty
    // directory, so includes start from the working directory.
    source_t main{name, dir_of(name), split_lines(src)};
    return assembler(origin).run(main);
}

asm_result_t asm_assemble_file(const std::string &path, uint16_t origin) {
    std::vector<uint8_t> bytes;
    std::string reason;
    if (fileio_read_input(path.c_str(), max_source_bytes, bytes, &reason) != 0) {
        asm_result_t res;
        // A file that cannot be read is not thrown but returned as a result with this one error,
        // so callers check errors in a single way.
        res.errors.push_back(path + ": cannot read: " + reason);
        return res;
    }
    return asm_assemble(
        std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size()), origin, path);
}

std::string asm_error_text(const asm_result_t &res) {
    // One message per line; an empty string means that there were no errors.
    std::string out;
    for (const std::string &e : res.errors) out += e + "\n";
    return out;
}
