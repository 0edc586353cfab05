// The .cfg language: tables of description texts and the records they give.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "bincfg/bincfg.h"

namespace {

// Parses `text` as a .cfg file (an empty text as no file at all).
bc_cfgfile_t *parse(const std::string &text) {
    // An empty text must not reach fmemopen, which may refuse a zero-length buffer; the null
    // stream then stands for "no file". The const_cast is there because fmemopen takes a plain
    // void pointer, and mode "r" never writes through it. The stream reads straight from `text`,
    // so `text` has to outlive it.
    FILE *f = text.empty() ? nullptr : fmemopen(const_cast<char *>(text.data()), text.size(), "r");
    // A null .cfg name goes with the null stream, so the parser sees both missing together. The
    // caller owns the record and must pass it to bc_free_cfg.
    bc_cfgfile_t *cfg = bc_parse_cfg(f, "game.bin", text.empty() ? nullptr : "game.cfg");
    if (f) fclose(f);
    return cfg;
}

// Turns a span into one line so that whole lists can be compared as strings. A span with the R, L
// and E bits, file words 2000 to 2FFF and page 1 gives "A000-AFFF RLE w16 @2000-2FFF p1".
std::string span_text(const bc_memspan_t *s) {
    // Letter b stands for flag bit b, so bits 0 and 4 print as "RL". The order has to follow the
    // flag bits; moving a letter would change what the expected strings mean.
    static const char letters[] = "RWNBLKE";
    std::string fl;
    for (int b = 0; b < 7; b++)
        if (s->flags & (1u << b)) fl += letters[b];
    char buf[96];
    snprintf(buf, sizeof buf, "%04X-%04X %s w%d", s->s_addr, s->e_addr, fl.c_str(), s->width);
    std::string t = buf;
    // File offsets are printed just for spans that carry data, so an attribute span such as
    // "8000-80FF RWN w8" has no "@" part.
    if (s->flags & BC_SPAN_L) {
        snprintf(buf, sizeof buf, " @%X-%X", s->s_fofs, s->e_fofs);
        t += buf;
    }
    // An epage of -1 marks a span without a page. Page 0 is a real page and prints as "p0", which
    // is why the test is not for zero.
    if (s->epage != -1) t += " p" + std::to_string(s->epage);
    return t;
}

// Follows the list from its head, so the expected vectors check the order of the spans as well as
// their contents.
std::vector<std::string> spans(const bc_cfgfile_t *cfg) {
    std::vector<std::string> v;
    for (const bc_memspan_t *s = cfg->span; s; s = s->next) v.push_back(span_text(s));
    return v;
}

// Gives one string per diagnostic: E or W, line, section, message. The message is copied as it
// stands, including a trailing newline, so the expected texts must contain that newline where the
// parser puts one.
std::vector<std::string> diags(const bc_cfgfile_t *cfg) {
    std::vector<std::string> v;
    for (const bc_diag_t *d = cfg->diag; d; d = d->next)
        v.push_back(std::string(d->type == BC_DIAG_ERROR ? "E " : "W ") + std::to_string(d->line) +
                    " " + d->sect + " " + d->msg);
    return v;
}

// The three ranges take consecutive words of the image: 2000 words, then 1000, then 1000 (hex), so
// an image of 4000 words fills the map exactly.
const std::vector<std::string> kDefaultMap = {
    "5000-6FFF RL w16 @0-1FFF", "D000-DFFF RL w16 @2000-2FFF", "F000-FFFF RL w16 @3000-3FFF"};

// Expected list for descriptions whose own spans carry no data, as with [memattr] or [bankswitch]
// alone: the default map follows them. One span with the L flag, even from [preload], is enough to
// keep the default map out. `v` is taken by value, so the caller's list is not changed.
std::vector<std::string> with_default(std::vector<std::string> v) {
    v.insert(v.end(), kDefaultMap.begin(), kDefaultMap.end());
    return v;
}

// One row of the span table. `what` names the rule being checked and is printed on failure;
// `spans` is in the order expected from the parser.
struct SpanCase {
    const char *what;
    std::string text;
    std::vector<std::string> spans;
};

// Runs a table of texts through parse() and spans(). In the wrapping row F000-FFFF is 1000 words
// (hex), so the end is F800 + FFF = 107FF, kept as 07FF. Rows that expect just kDefaultMap show
// that a line was rejected or a section was empty, since one accepted data span would have
// replaced that map.
TEST(CfgParse, SpansFromEachSection) {
    const SpanCase cases[] = {
        {"hex and decimal-digit positions mean the same",
         "[mapping]\n$0000 - $1FFF = $5000\n0 - 1FFF = 5000\n0 - FFF = D000\n",
         {"5000-6FFF RL w16 @0-1FFF", "5000-6FFF RL w16 @0-1FFF", "D000-DFFF RL w16 @0-FFF"}},
        {"end address wraps",
         "[mapping]\n$F000 - $FFFF = $F800\n",
         {"F800-07FF RL w16 @F000-FFFF"}},
        {"page-switched span",
         "[mapping]\n$2000 - $2FFF = $A000 PAGE 1\n",
         {"A000-AFFF RLE w16 @2000-2FFF p1"}},
        {"headers and keywords in any case",
         "[MaPpInG]\n0 - 1 = 5000 page 2\n",
         {"5000-5001 RLE w16 @0-1 p2"}},
        {"preload carries data only", "[preload]\n$10 - $1F = $8000\n", {"8000-800F L w16 @10-1F"}},
        {"memattr kinds and widths, then the default map",
         "[memattr]\n$8000 - $80FF = RAM 8\n9000 - 90FF = ROM 16\nA000 - A0FF = WOM 10\n"
         "B000 - B0FF\nC000 - C000 = RAM -1\n",
         with_default({"8000-80FF RWN w8", "9000-90FF R w16", "A000-A0FF WN w10", "B000-B0FF R w16",
                       "C000-C000 RWN w-1"})},
        {"bankswitch", "[bankswitch]\n$A000 - $AFFF\n", with_default({"A000-AFFF RB w16"})},
        {"sections joined in file order, kinds may repeat",
         "; leading comment\n\n[memattr]\n8000 - 80FF = RAM 16\n[mapping]\n0 - 1 = 5000 ; c\n"
         "[memattr]\n9000 - 9001\n[mapping]\n2 - 3 = 6000\n",
         {"8000-80FF RW w16", "5000-5001 RL w16 @0-1", "9000-9001 R w16", "6000-6001 RL w16 @2-3"}},
        {"missing final newline", "[mapping]\n0 - 1 = 5000", {"5000-5001 RL w16 @0-1"}},
        {"blank line makes a header followed by a section valid",
         "[mapping]\n\n0 - 1 = 5000\n",
         {"5000-5001 RL w16 @0-1"}},
        {"header alone with its newline is an empty section", "[mapping]\n", kDefaultMap},
        {"unknown header skips to the next [",
         "[ mapping ]\n0 - 1 = 5000\n[preload]\n2 - 3 = 6000\n",
         {"6000-6001 L w16 @2-3"}},
        {"unknown header may span lines",
         "[some\nthing]\n0 - 1 = 5000\n[preload]\n2 - 3 = 6000\n",
         {"6000-6001 L w16 @2-3"}},
        {"[ in a comment of a skipped section does not end it",
         "[disasm]\nfoo ; [mapping]\n0 - 1 = 5000\n[voices]\nx\n[mapping]\n4 - 5 = 7000\n",
         {"7000-7001 RL w16 @4-5"}},
        {"[ ends a skipped section mid-line",
         "[disasm] junk [mapping]\n4 - 5 = 7000\n",
         {"7000-7001 RL w16 @4-5"}},
        {"a header right after a header is dropped with its line",
         "[mapping]\n[preload]\n$0 - $1 = $5000\n",
         {"5000-5001 RL w16 @0-1"}},
        {"bad lines are skipped, good ones kept",
         "[mapping]\n0 - 1 = 5000\n0 - 1 = RAM\n$ - 1 = 2\n2 - 3 = 6000\n",
         {"5000-5001 RL w16 @0-1", "6000-6001 RL w16 @2-3"}},
        {"PAGE is a keyword of [mapping] only", "[preload]\n0 - 1 = 5000 PAGE 1\n", kDefaultMap},
        {"names belong to the variable sections", "[mapping]\nfoo = 1\n", kDefaultMap},
        {"RAM $10 is not a decimal width", "[memattr]\n8000 - 80FF = RAM $10\n", kDefaultMap},
        {"- before digits is a negative number, so 0-1FFF needs blanks",
         "[mapping]\n0-1FFF = 5000\n", kDefaultMap},
        {"no file: just the default map", "", kDefaultMap},
        {"a parse that stops keeps its completed sections",
         "[mapping]\n0 - 1 = 5000\n[memattr]",
         {"5000-5001 RL w16 @0-1"}},
    };
    for (const auto &c : cases) {
        bc_cfgfile_t *cfg = parse(c.text);
        // ASSERT ends the test here because the next line reads through the pointer. The
        // comparison after it is an EXPECT, so one bad row does not hide the others.
        ASSERT_NE(cfg, nullptr);
        EXPECT_EQ(spans(cfg), c.spans) << c.what;
        bc_free_cfg(cfg);
    }
}

// With neither a stream nor a .cfg name the parser still returns a full record: the image's name,
// a null cfg_fname, the default map and an empty diagnostics list.
TEST(CfgParse, NamesAreCopiedAndDefaultMapCoversNoFile) {
    bc_cfgfile_t *cfg = bc_parse_cfg(nullptr, "x.bin", nullptr);
    ASSERT_NE(cfg, nullptr);
    EXPECT_STREQ(cfg->bin_fname, "x.bin");
    EXPECT_EQ(cfg->cfg_fname, nullptr);
    EXPECT_EQ(spans(cfg), kDefaultMap);
    EXPECT_EQ(cfg->diag, nullptr);
    bc_free_cfg(cfg);
}

// One `name = value` line and the readings expected from it. A reading that does not apply is
// expected to be 0, so `flags` is what tells a real 0 from a missing one.
struct VarCase {
    std::string line;
    const char *name, *str;
    // In these rows bit 0 goes with a decimal reading, bit 1 with a hexadecimal one, and bit 2 is
    // set throughout, with the text itself. So 1982 has 0x7, $1F has 0x6, -12 has 0x5 and Joe has
    // 0x4.
    uint32_t flags;
    int32_t dec;
    uint32_t hex;
};

// A value is not forced into one type: the digits 1982 are kept as the text, as decimal 1982 and
// as hex 0x1982, leaving the choice to whoever uses the variable. A word made of hex digits, such
// as beef, gets the hex reading too, while a leading $ or a minus sign rules out one of the two
// number readings.
TEST(CfgParse, VariableValuesKeepTheirReadings) {
    const VarCase cases[] = {
        {"year = 1982", "year", "1982", 0x7, 1982, 0x1982},
        {"addr = $1F", "addr", "$1F", 0x6, 0, 0x1F},
        {"code = beef", "code", "beef", 0x6, 0, 0xBEEF},
        {"delta = -12", "delta", "-12", 0x5, -12, 0},
        {"who = Joe", "who", "Joe", 0x4, 0, 0},
        {"path = a,b-c=d", "path", "a,b-c=d", 0x4, 0, 0},
    };
    for (const auto &c : cases) {
        bc_cfgfile_t *cfg = parse("[vars]\n" + c.line + "\n");
        // The list head is read through below, so a line that was not accepted has to end the test
        // here.
        ASSERT_NE(cfg->vars, nullptr) << c.line;
        const bc_var_t *v = cfg->vars;
        EXPECT_STREQ(v->name, c.name);
        EXPECT_STREQ(v->str, c.str);
        EXPECT_EQ(v->flags, c.flags) << c.line;
        EXPECT_EQ(v->dec_num, c.dec) << c.line;
        EXPECT_EQ(v->hex_num, c.hex) << c.line;
        // One line must give exactly one variable, so nothing may follow it in the list.
        EXPECT_EQ(v->next, nullptr);
        bc_free_cfg(cfg);
    }
}

// The six variable sections share one syntax but fill separate lists. [vars] occurs twice, at the
// start and the end, and its list must be "a", "g": the later section appends to the earlier one.
TEST(CfgParse, EachVariableSectionHasItsOwnList) {
    bc_cfgfile_t *cfg = parse("[vars]\na = 1\n[joystick]\nb = 2\n[keys]\nc = 3\n[capslock]\n"
                              "d = 4\n[numlock]\ne = 5\n[scrolllock]\nf = 6\n[vars]\ng = 7\n");
    // Pairs a list head with the names expected in it. The heads are borrowed from `cfg`, so the
    // loop has to finish before bc_free_cfg.
    struct {
        bc_var_t *list;
        std::vector<std::string> names;
    } want[] = {{cfg->vars, {"a", "g"}}, {cfg->joystick, {"b"}}, {cfg->keys, {"c"}},
                {cfg->capslock, {"d"}},  {cfg->numlock, {"e"}},  {cfg->scrolllock, {"f"}}};
    for (const auto &w : want) {
        std::vector<std::string> got;
        for (const bc_var_t *v = w.list; v; v = v->next) got.push_back(v->name);
        EXPECT_EQ(got, w.names);
    }
    EXPECT_EQ(cfg->diag, nullptr);
    bc_free_cfg(cfg);
}

// Prints a macro as text, with "@" in front when it is quiet. `cmd` decides which part of `arg`
// may be read, so a new command that has arguments needs its own case here.
std::string macro_text(const bc_macro_t *m) {
    char buf[128];
    const char *q = m->quiet ? "@" : "";
    switch (m->cmd) {
    case BC_MAC_REG:
        snprintf(buf, sizeof buf, "%sREG %d=%04X", q, m->arg.reg.reg, m->arg.reg.value);
        break;
    case BC_MAC_POKE:
        snprintf(buf, sizeof buf, "%sPOKE %04X=%04X", q, m->arg.poke.addr, m->arg.poke.value);
        break;
    case BC_MAC_LOAD:
        snprintf(buf, sizeof buf, "%sLOAD %s w%d %04X", q, m->arg.load.name, m->arg.load.width,
                 m->arg.load.addr);
        break;
    // These three take a single address and are read through arg.inspect. The command is printed
    // as its number, so `I 1000` gives "4 1000" and `T 2000` gives "9 2000".
    case BC_MAC_INSPECT:
    case BC_MAC_RUNTO:
    case BC_MAC_TRACE:
        snprintf(buf, sizeof buf, "%s%d %04X", q, m->cmd, m->arg.inspect.addr);
        break;
    case BC_MAC_WATCH: {
        std::string r;
        // `count` is the number of ranges, not of array entries: range i sits at 2i and 2i + 1. A
        // single address is stored as a range with equal ends, so "100, 200-210,300" has a count
        // of 3 and prints as "100-100 200-210 300-300".
        for (int i = 0; i < m->arg.watch.count; i++) {
            snprintf(buf, sizeof buf, " %X-%X", m->arg.watch.ranges[2 * i],
                     m->arg.watch.ranges[2 * i + 1]);
            r += buf;
        }
        // The ranges were gathered in `r` because `buf` is reused for every piece and is
        // overwritten here.
        snprintf(buf, sizeof buf, "%sWATCH %s%s", q, m->arg.watch.name, r.c_str());
        break;
    }
    // Commands without arguments print as their bare number, so `R` gives "7" and `@R` gives "@7".
    default:
        snprintf(buf, sizeof buf, "%s%d", q, m->cmd);
    }
    return buf;
}

// A row may hold several lines, and its macros must come out in the order written. Bad lines are
// dropped whole: "Ahead" does not leave an `A` behind although it starts with that command, and
// the `R` on the next line is still read.
TEST(CfgParse, MacroLines) {
    const struct {
        std::string line;
        std::vector<std::string> macros;
    } cases[] = {
        {"P 5000 1234", {"POKE 5000=1234"}},
        {"@p $5000 $1", {"@POKE 5000=0001"}},
        {"L extra.bin 16 $6000", {"LOAD extra.bin w16 6000"}},
        {"L 1234 8 6000", {"LOAD 1234 w8 6000"}},
        {"W lbl 100, 200-210,300", {"WATCH lbl 100-100 200-210 300-300"}},
        {"3 $1234", {"REG 3=1234"}},
        {"I 1000", {"4 1000"}},
        {"O 1004", {"8 1004"}},
        {"T 2000", {"9 2000"}},
        {"A\nB\nR\nV", {"2", "3", "7", "10"}},
        {"@R", {"@7"}},
        {"@", {}},
        {"X", {}},
        {"8 1234", {"REG 1=0234"}},
        {"Ahead\nR", {"7"}},
        {"P 5000 = 1\nR", {"7"}},
    };
    // The section header and the last newline are added here. The newline matters, because a bad
    // line is given up at its end and the parser takes up again after it.
    for (const auto &c : cases) {
        bc_cfgfile_t *cfg = parse("[macro]\n" + c.line + "\n");
        std::vector<std::string> got;
        for (const bc_macro_t *m = cfg->macro; m; m = m->next) got.push_back(macro_text(m));
        EXPECT_EQ(got, c.macros) << c.line;
        bc_free_cfg(cfg);
    }
}

// Macro lines have a syntax of their own, so the scanner must notice the next header and go back
// to the ordinary rules. The second [macro] section then adds to the same list, which ends up as
// the poke followed by the run command.
TEST(CfgParse, AHeaderEndsTheMacroSection) {
    bc_cfgfile_t *cfg = parse("[macro]\nP 1 2\n[mapping]\n0 - 1 = 5000\n[macro]\nR\n");
    EXPECT_EQ(spans(cfg), std::vector<std::string>{"5000-5001 RL w16 @0-1"});
    ASSERT_NE(cfg->macro, nullptr);
    EXPECT_EQ(macro_text(cfg->macro), "POKE 0001=0002");
    ASSERT_NE(cfg->macro->next, nullptr);
    EXPECT_EQ(cfg->macro->next->cmd, BC_MAC_RUN);
    EXPECT_EQ(cfg->diag, nullptr);
    bc_free_cfg(cfg);
}

TEST(CfgParse, DiagnosticsOfTypicalErrors) {
    const struct {
        std::string text;
        std::vector<std::string> diags;
    } cases[] = {
        {"[vars]\ntitle = My Game\n",
         {"E 2 [vars] syntax error, unexpected TOK_NAME, expecting '\\n'."}},
        {"[vars]\nx=1\n",
         {"E 3 [vars] syntax error, unexpected '\\n', expecting '='.",
          "W 2 [vars] Unexpected token/state ''\\n''\n"}},
        {"[memattr]\n8000 - 80FF = RAM $10\n",
         {"E 2 [memattr] syntax error, unexpected TOK_HEX, expecting TOK_DEC or TOK_DECONLY."}},
        {"[memattr]\n8000 - 80FF = 16\n",
         {"E 2 [memattr] syntax error, unexpected TOK_DEC, expecting TOK_RAM or TOK_ROM or "
          "TOK_WOM."}},
        {"[mapping]\n$10 -\n",
         {"E 3 [mapping] syntax error, unexpected '\\n', expecting TOK_HEX or TOK_DEC.",
          "E 2 [mapping] Unexpected token/state ''\\n''"}},
        {"[mapping]\n[preload]\n",
         {"E 2 [mapping] syntax error, unexpected TOK_SEC_PRELOAD, expecting TOK_HEX or TOK_DEC "
          "or '\\n'."}},
        {"[macro]\nAhead\n",
         {"E 2 [macro] syntax error, unexpected TOK_ERROR_BAD, expecting '\\n'.  Text at error: "
          "'h'"}},
        {"[joystick]\n= 1\n",
         {"E 2 [joystick] syntax error, unexpected '='."}}, // five would do: none listed
        {"junk\n[mapping]\n0 - 1 = 5000\n",
         {"E 1 <internal> syntax error, unexpected TOK_ERROR_BAD.  Text at error: 'j'"}},
        {"\n\n$5000\n[mapping]\n",
         {"E 3 <internal> syntax error, unexpected TOK_HEX, expecting $end."}},
        // The parser reports only the first of errors that follow closely; the
        // next line's error is then known only by its recovery.
        {"[vars]\ntitle = My Game\nx=1\n",
         {"E 2 [vars] syntax error, unexpected TOK_NAME, expecting '\\n'.",
          "W 3 [vars] Unexpected token/state '<unknown>'\n"}},
        {"[bankswitch]\n1 - 2 = 3\n",
         {"E 2 [bankswitch] syntax error, unexpected '=', expecting '\\n'."}},
        {"[unknown thing]\nfoo\n[preload]\n1\n",
         {"E 5 [preload] syntax error, unexpected '\\n', expecting '-'.",
          "E 4 [preload] Unexpected token/state ''\\n''"}},
    };
    for (const auto &c : cases) {
        bc_cfgfile_t *cfg = parse(c.text);
        // The whole list is compared, so an extra diagnostic fails the row just as a missing one
        // does.
        EXPECT_EQ(diags(cfg), c.diags) << c.text;
        bc_free_cfg(cfg);
    }
}

TEST(CfgParse, AStoppedParseAttachesNoDiagnostics) {
    for (const char *text : {"[mapping]", "[mapping]\n0 - = 1\n[memattr]"}) {
        bc_cfgfile_t *cfg = parse(text);
        EXPECT_EQ(cfg->diag, nullptr) << text;
        bc_free_cfg(cfg);
    }
}

TEST(CfgParse, EveryParseStartsAtTheTopOnLineOne) {
    // Leaves the scanner inside a skipped section and the parser mid-error.
    bc_free_cfg(parse("[disasm]\n\n\nstuff"));
    // An `L` without its arguments, with the text ending before the line does, leaves the macro
    // rules and an unfinished line behind for the next parse to inherit.
    bc_free_cfg(parse("[macro]\nL"));
    bc_cfgfile_t *cfg = parse("junk\n[mapping]\n");
    EXPECT_EQ(diags(cfg), std::vector<std::string>{
                              "E 1 <internal> syntax error, unexpected TOK_ERROR_BAD.  Text at "
                              "error: 'j'"});
    bc_free_cfg(cfg);
}

TEST(CfgParse, ParsesOnSeveralThreadsAtOnceEachGetTheirOwnRecord) {
    // Texts that leave the scanner and the parser in different states all
    // along: each thread's records must match a parse on its own.
    const std::vector<std::string> texts = {
        "[mapping]\n0 - 1 = 5000\n[memattr]\n8000 - 80FF = RAM 8\n",
        "junk\n[preload]\n1\n[vars]\nname = 12\n",
        "[disasm]\nfoo\n[macro]\nP 5000 1\nW x 10-20\n[bankswitch]\n1 - 2 = 3\n",
        "[unknown\nthing]\n[mapping]\n$F000 - $FFFF = $F800 PAGE 2\n",
    };
    // What is kept of a parse once its record has been freed: plain strings, which can be compared
    // later and from another thread.
    struct Result {
        std::vector<std::string> spans, diags;
        bool operator==(const Result &) const = default;
    };
    // Parses, copies out the strings and frees the record, all on the calling thread, so no record
    // is passed between threads.
    auto parse_one = [](const std::string &text) {
        bc_cfgfile_t *cfg = parse(text);
        Result r{spans(cfg), diags(cfg)};
        bc_free_cfg(cfg);
        return r;
    };
    // The reference results are made before any thread starts; afterwards `alone` and `texts` are
    // just read, which needs no lock.
    std::vector<Result> alone;
    for (const auto &t : texts) alone.push_back(parse_one(t));

    // Thread i writes to element i and no other, so the counters need no lock either. The threads
    // count mismatches rather than use EXPECT, and the check is made once on the main thread.
    std::vector<int> mismatches(texts.size());
    std::vector<std::thread> threads;
    // `i` is captured by value because the loop goes on changing it while the threads run. The
    // rest is captured by reference and outlives them, as they are joined below.
    for (size_t i = 0; i < texts.size(); i++)
        threads.emplace_back([&, i] {
            // Four threads with 300 parses each make 1200 parses, to give the different scanner
            // states many chances to overlap.
            for (int n = 0; n < 300; n++)
                if (!(parse_one(texts[i]) == alone[i])) mismatches[i]++;
        });
    // The counters may be read once every thread has been joined, not before.
    for (auto &t : threads) t.join();
    EXPECT_EQ(mismatches, std::vector<int>(texts.size(), 0));
}

// The middle line is 200000 brackets with no "]" after them. Looking from each one to the end of
// the text would cost about 200000 * 100000 = 20 billion steps. There is no time limit in the
// test, so a return of that behaviour shows as a very slow run. The line itself is dropped as bad,
// and its neighbours are kept.
TEST(CfgParse, UnclosedBracketsAreBadTokensNotAScanToTheEnd) {
    // Each "[" without a "]" after it must not rescan the rest of the text.
    std::string text = "[mapping]\n0 - 1 = 5000\n" + std::string(200000, '[') + "\n2 - 3 = 6000\n";
    bc_cfgfile_t *cfg = parse(text);
    EXPECT_EQ(spans(cfg),
              (std::vector<std::string>{"5000-5001 RL w16 @0-1", "6000-6001 RL w16 @2-3"}));
    bc_free_cfg(cfg);
}

// Smallest type the ll_ templates can work on: they link through a member called `next`. The nodes
// live on the test's stack, so nothing here frees them.
struct Node {
    Node *next;
    int v;
};

// Insertion goes in at the head, so after a and b the list reads 2, 1. Reversing gives 1, 2, and
// appending c gives 1, 2, 3, the order the walk must see.
TEST(LinkedList, InsertReverseConcatActon) {
    Node a{nullptr, 1}, b{nullptr, 2}, c{nullptr, 3};
    Node *list = ll_insert<Node>(nullptr, &a);
    list = ll_insert(list, &b);
    EXPECT_EQ(ll_insert<Node>(list, nullptr), list) << "an empty node changes nothing";
    ll_reverse(&list);
    ll_concat(&list, &c);
    std::vector<int> seen;
    // The type is spelled out because a lambda is not converted to a function pointer while
    // template arguments are being deduced. It can capture nothing for the same conversion, so the
    // vector is passed through the void pointer.
    ll_acton<Node>(
        list,
        [](Node *n, void *out) {
            static_cast<std::vector<int> *>(out)->push_back(n->v);
            n->next = nullptr; // the walk must not depend on the link after the call
        },
        &seen);
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
}

} // namespace
