// The monitor's commands, each a small function over the engine, the bus
// (peeks and pokes only, so looking changes nothing) and the symbols.
#include "debugger/monitor.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <fstream>
#include <sstream>

#include "asm/asm.h"

namespace {

// A command line is split into words and its first word picks a cmd_ function, which parses the
// rest and throws mon_error on bad input; monitor_command turns that into one printed line. The
// list of points is the master copy of breakpoints and watchpoints, and apply_points hands it
// whole to the engine after a change. Symbols are held twice, by name for reading addresses and by
// address for printing them. Commands that run the machine get a stop record back and pass it to
// monitor_report. monitor_init must come first, as the engine, host and output pointers have no
// defaults.
constexpr int default_dump = 8;
constexpr int default_disasm = 10;
// As many words as there are 16-bit addresses, so a dump or listing can cover the whole space
// once.
constexpr int max_count = 0x10000;

// Thrown by the parsers and commands and caught in monitor_command, so code called from elsewhere
// must not let one out.
struct mon_error {
    std::string msg;
};

// The attribute has the compiler check the arguments against fmt; its numbers count parameters
// from 1, mon being the first.
[[gnu::format(printf, 2, 3)]] void say(monitor_t *mon, const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    vfprintf(mon->out, fmt, ap);
    va_end(ap);
}

cp1600_t *cpu_of(monitor_t *mon) {
    return mon->dbg->cpu;
}

uint16_t peek(monitor_t *mon, uint16_t addr) {
    return static_cast<uint16_t>(periph_peek(mon->dbg->bus, nullptr, addr, 0xFFFF));
}

// Words are cut at white space with no quoting, so a file name with a space counts as two
// arguments. No word is ever empty, which lets callers look at the first character unchecked.
std::vector<std::string> split(const std::string &line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

std::string lower(std::string s) {
    // tolower is undefined for negative values, which a plain char above 0x7F can be, hence the
    // cast to unsigned char.
    for (char &c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return s;
}

// A $ or 0x prefix overrides hex_default. *v is written only on success. There is no sign, so -1
// fails.
bool parse_number(const std::string &s, uint64_t *v, bool hex_default) {
    if (s.empty()) return false;
    size_t at = 0;
    int base = hex_default ? 16 : 10;
    if (s[0] == '$') {
        at = 1;
        base = 16;
    } else if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        at = 2;
        base = 16;
    }
    // Catches a lone $. A bare 0x is too short to count as a prefix and fails below at its x.
    if (at >= s.size()) return false;
    uint64_t r = 0;
    for (size_t i = at; i < s.size(); i++) {
        const char c = static_cast<char>(tolower(static_cast<unsigned char>(s[i])));
        // 99 stands for no digit and is refused in either base; a to f give 10 to 15, which base
        // 10 refuses as well.
        int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : 99;
        if (d >= base) return false;
        r = r * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
        // Checked at each digit, so r stays within 32 bits and the next multiplication by 16
        // cannot overflow 64. Callers apply their own, narrower limits.
        if (r > 0xFFFFFFFFu) return false;
    }
    *v = r;
    return true;
}

uint16_t value(const std::string &s) {
    uint64_t v;
    if (!parse_number(s, &v, false) || v > 0xFFFF) throw mon_error{"bad value '" + s + "'"};
    return static_cast<uint16_t>(v);
}

// The optional count at word i, or def when the word is absent. Zero is refused, so loops over the
// result run at least once.
int count(const std::vector<std::string> &a, size_t i, int def) {
    if (a.size() <= i) return def;
    uint64_t v;
    if (!parse_number(a[i], &v, false) || v < 1 || v > max_count)
        throw mon_error{"bad count '" + a[i] + "'"};
    return static_cast<int>(v);
}

// $hex, 0xhex or a symbol, with an optional +offset.
uint16_t address(monitor_t *mon, const std::string &s) {
    const size_t plus = s.find('+');
    const std::string base = s.substr(0, plus);
    uint64_t a;
    // Without a prefix the text is taken as a symbol: 5012 is looked up as a name, while $5012 is
    // a number.
    if (!base.empty() && (base[0] == '$' || base.rfind("0x", 0) == 0)) {
        if (!parse_number(base, &a, true) || a > 0xFFFF) throw mon_error{"bad address '" + s + "'"};
    } else {
        auto it = mon->symbols.find(base);
        if (it == mon->symbols.end()) throw mon_error{"unknown symbol '" + base + "'"};
        a = it->second;
    }
    if (plus != std::string::npos) {
        uint64_t off;
        // The offset is decimal unless prefixed, so loop+10 is ten words on and loop+$10 sixteen.
        if (!parse_number(s.substr(plus + 1), &off, false) || off > 0xFFFF)
            throw mon_error{"bad offset in '" + s + "'"};
        a += off;
    }
    // The sum wraps at 16 bits: $FFF0+$20 is $0010.
    return static_cast<uint16_t>(a);
}

std::string hex4(uint32_t v) {
    char b[8];
    snprintf(b, sizeof b, "%04X", v & 0xFFFF);
    return b;
}

// " <name+off>" after the nearest symbol at or below addr, or "".
std::string place(monitor_t *mon, uint16_t addr) {
    // upper_bound finds the first symbol above addr, so the one before it is the nearest at or
    // below. With symbols at $5000 and $5010, $5012 gets the second one's name and +2; the offset
    // is printed in decimal.
    auto it = mon->names.upper_bound(addr);
    if (it == mon->names.begin()) return "";
    --it;
    // A symbol file may give one address several names; the first in the file is shown. The list
    // is never empty, as an entry is made only by adding a name.
    const std::string &name = it->second.front();
    const int off = addr - it->first;
    return " <" + name + (off ? "+" + std::to_string(off) : "") + ">";
}

std::string exact_name(monitor_t *mon, uint16_t addr) {
    auto it = mon->names.find(addr);
    return it == mon->names.end() ? std::string() : it->second.front();
}

asm_insn_t disassemble(monitor_t *mon, uint16_t addr, bool dbd) {
    return asm_disassemble([mon](uint16_t a) { return peek(mon, a); }, addr, dbd,
                           [mon](uint16_t a) { return exact_name(mon, a); });
}

// The processor decodes an instruction in its double-byte form after SDBD,
// or where the word before it is SDBD.
bool follows_sdbd(monitor_t *mon, uint16_t addr) {
    // The D flag describes only the instruction at R7, so elsewhere the preceding word has to
    // decide. For address 0 that word is at $FFFF.
    return (addr == cpu_of(mon)->r[7] && cpu_of(mon)->D) ||
           peek(mon, static_cast<uint16_t>(addr - 1)) == 0x0001;
}

void registers(monitor_t *mon) {
    const cp1600_t *c = cpu_of(mon);
    for (int r = 0; r < 8; r++) say(mon, "R%d=%04X%s", r, c->r[r], r < 7 ? " " : "\n");
    // Flags are reduced to 0 or 1 for printing, because D can hold other nonzero values.
    say(mon, "S=%d Z=%d O=%d C=%d I=%d D=%d cycle=%llu frame=%llu\n", c->S ? 1 : 0, c->Z ? 1 : 0,
        c->O ? 1 : 0, c->C ? 1 : 0, c->I ? 1 : 0, c->D ? 1 : 0,
        static_cast<unsigned long long>(c->tot_cycle),
        static_cast<unsigned long long>(mon->host.frame(mon->host.user)));
}

// Rebuilds both engine lists from the points, so it must follow each change to them; empty lists
// clear the engine's. False means that some watchpoint found no room, though the others are in
// place by then, so the caller has to take the new point out and apply again.
bool apply_points(monitor_t *mon) {
    std::vector<uint16_t> bps, was;
    std::vector<int> kinds;
    for (const mon_point_t &p : mon->points) {
        if (p.watch) {
            was.push_back(p.addr);
            kinds.push_back(p.kinds);
        } else {
            bps.push_back(p.addr);
        }
    }
    dbg_set_breakpoints(mon->dbg, bps.data(), bps.size());
    return dbg_set_watchpoints(mon->dbg, was.data(), kinds.data(), was.size());
}

// The engine calls this after the instruction at pc has run, so the line pairs that instruction
// with the registers it left behind.
void trace_hook(void *user, uint16_t pc, int32_t cycles) {
    auto *mon = static_cast<monitor_t *>(user);
    const cp1600_t *c = cpu_of(mon);
    const asm_insn_t insn = disassemble(mon, pc, mon->trace_dbd);
    // Kept for the next call: the instruction after an SDBD must be decoded in its double-byte
    // form.
    mon->trace_dbd = insn.text == "SDBD";
    fprintf(mon->trace, "%llu +%d $%04X %-22s",
            static_cast<unsigned long long>(cp1600_cycles_in_run(c)), cycles, pc,
            insn.text.c_str());
    for (int r = 0; r < 8; r++) fprintf(mon->trace, " R%d=%04X", r, c->r[r]);
    // D is shifted before the test, so a value of 1 prints as 0 here and 2 or 3 prints as 1,
    // whereas registers() shows 1 for any nonzero value.
    fprintf(mon->trace, " S=%d Z=%d O=%d C=%d I=%d D=%d\n", c->S ? 1 : 0, c->Z ? 1 : 0,
            c->O ? 1 : 0, c->C ? 1 : 0, c->I ? 1 : 0, c->D >> 1 ? 1 : 0);
}

// ---- commands ----

void cmd_break(monitor_t *mon, const std::vector<std::string> &a) {
    if (a.size() != 2) throw mon_error{"usage: b ADDR"};
    const uint16_t at = address(mon, a[1]);
    // The address is parsed before this, so a bad one uses up no number. Breakpoints and
    // watchpoints share the counter, and a deleted point's number is not given out again.
    mon->points.push_back({mon->next_id++, false, at, 0});
    apply_points(mon);
    say(mon, "breakpoint %d at $%04X%s\n", mon->points.back().id, at, place(mon, at).c_str());
}

void cmd_watch(monitor_t *mon, const std::vector<std::string> &a) {
    if (a.size() != 2 && a.size() != 3) throw mon_error{"usage: w ADDR [r|w|rw]"};
    const uint16_t at = address(mon, a[1]);
    const std::string k = a.size() == 3 ? lower(a[2]) : "w";
    const int kinds = k == "r"    ? DBG_WATCH_READ
                      : k == "w"  ? DBG_WATCH_WRITE
                      : k == "rw" ? DBG_WATCH_READ | DBG_WATCH_WRITE
                                  : 0;
    if (!kinds) throw mon_error{"usage: w ADDR [r|w|rw]"};
    mon->points.push_back({mon->next_id++, true, at, kinds});
    // The engine has already taken the new list, so undoing means dropping the point, giving its
    // number back and applying the old list.
    if (!apply_points(mon)) {
        mon->points.pop_back();
        mon->next_id--;
        apply_points(mon);
        throw mon_error{"cannot watch $" + hex4(at) + ": its block of the bus is full"};
    }
    say(mon, "watchpoint %d on %s $%04X%s\n", mon->points.back().id, k.c_str(), at,
        place(mon, at).c_str());
}

void cmd_delete(monitor_t *mon, const std::vector<std::string> &a) {
    if (a.size() != 2) throw mon_error{"usage: bd N"};
    uint64_t id;
    if (!parse_number(a[1], &id, false)) throw mon_error{"usage: bd N"};
    for (auto it = mon->points.begin(); it != mon->points.end(); ++it)
        if (static_cast<uint64_t>(it->id) == id) {
            // Erasing invalidates the iterator, so the function must leave the loop at once.
            // Either kind of point can be deleted, since numbers are unique across both.
            mon->points.erase(it);
            apply_points(mon);
            return;
        }
    throw mon_error{"no breakpoint " + a[1]};
}

void cmd_list(monitor_t *mon) {
    for (const mon_point_t &p : mon->points) {
        const char *kind = !p.watch                                        ? "break"
                           : p.kinds == (DBG_WATCH_READ | DBG_WATCH_WRITE) ? "watch rw"
                           : p.kinds == DBG_WATCH_READ                     ? "watch r"
                                                                           : "watch w";
        say(mon, "%d %s $%04X%s\n", p.id, kind, p.addr, place(mon, p.addr).c_str());
    }
}

void cmd_registers(monitor_t *mon, const std::vector<std::string> &a) {
    if (a.size() > 2) throw mon_error{"usage: r [REG=VALUE]"};
    if (a.size() == 2) {
        const size_t eq = a[1].find('=');
        if (eq == std::string::npos) throw mon_error{"usage: r [REG=VALUE]"};
        std::string reg = a[1].substr(0, eq);
        for (char &c : reg) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
        // The value is parsed before the register name is tried, and nothing is written until both
        // are good.
        const uint16_t v = value(a[1].substr(eq + 1));
        cp1600_t *c = cpu_of(mon);
        if (reg == "PC") reg = "R7";
        if (reg == "SP") reg = "R6";
        // Flags are stored as 0 or 1 whatever nonzero value was typed; fn_GSWD_r shifts them into
        // place without masking and needs that.
        if (reg.size() == 2 && reg[0] == 'R' && reg[1] >= '0' && reg[1] <= '7')
            c->r[reg[1] - '0'] = v;
        else if (reg == "S")
            c->S = v != 0;
        else if (reg == "Z")
            c->Z = v != 0;
        else if (reg == "O")
            c->O = v != 0;
        else if (reg == "C")
            c->C = v != 0;
        else if (reg == "I")
            c->I = v != 0;
        else if (reg == "D")
            c->D = v != 0;
        else
            throw mon_error{"unknown register '" + reg + "'"};
    }
    registers(mon);
}

void cmd_memory(monitor_t *mon, const std::vector<std::string> &a) {
    if (a.size() < 2 || a.size() > 3) throw mon_error{"usage: m ADDR [N] | m ADDR=VALUE"};
    // Words were split at spaces, so the assignment must be written without any: m $200 = 5
    // arrives as four words and gets the usage line.
    const size_t eq = a[1].find('=');
    if (eq != std::string::npos) {
        if (a.size() != 2) throw mon_error{"usage: m ADDR=VALUE"};
        const uint16_t at = address(mon, a[1].substr(0, eq));
        const uint16_t v = value(a[1].substr(eq + 1));
        periph_poke(mon->dbg->bus, nullptr, at, v);
        // The word is read back instead of echoing v, so the answer shows what the address holds
        // after the poke.
        say(mon, "$%04X: %04X\n", at, peek(mon, at));
        return;
    }
    const uint16_t at = address(mon, a[1]);
    const int n = count(a, 2, default_dump);
    // Eight words a row: a count of 10 prints a row of eight and a row of two. Addresses past
    // $FFFF go on from 0.
    for (int i = 0; i < n; i += 8) {
        say(mon, "$%04X:", static_cast<uint16_t>(at + i));
        for (int k = i; k < n && k < i + 8; k++)
            say(mon, " %04X", peek(mon, static_cast<uint16_t>(at + k)));
        say(mon, "\n");
    }
}

void cmd_disasm(monitor_t *mon, const std::vector<std::string> &a) {
    if (a.size() < 2 || a.size() > 3) throw mon_error{"usage: u ADDR [N]"};
    uint16_t at = address(mon, a[1]);
    const int n = count(a, 2, default_disasm);
    // Only the first instruction needs the look back; further down, the loop knows whether it has
    // just listed an SDBD.
    bool dbd = follows_sdbd(mon, at);
    for (int i = 0; i < n; i++) {
        auto it = mon->names.find(at);
        if (it != mon->names.end())
            for (const std::string &name : it->second) say(mon, "%s:\n", name.c_str());
        const asm_insn_t insn = disassemble(mon, at, dbd);
        std::string words;
        for (int k = 0; k < insn.len; k++)
            words += hex4(peek(mon, static_cast<uint16_t>(at + k))) + " ";
        // The column of 15 characters holds three words of four digits, each with its space.
        say(mon, "$%04X  %-15s %s\n", at, words.c_str(), insn.text.c_str());
        dbd = insn.text == "SDBD";
        at = static_cast<uint16_t>(at + insn.len);
    }
}

void cmd_trace(monitor_t *mon, const std::vector<std::string> &a) {
    if (a.size() != 2) throw mon_error{"usage: t FILE | t off"};
    // A running trace is ended for a new file as well as for off. The hook goes first, since it
    // writes to the file without checking, and the pointer is cleared so that the file cannot be
    // closed twice.
    if (mon->trace) {
        dbg_set_hook(mon->dbg, nullptr, nullptr);
        fclose(mon->trace);
        mon->trace = nullptr;
    }
    if (a[1] == "off") return;
    // file_base is joined on as it is, so when not empty it must end with a slash to name a
    // directory.
    const std::string path = a[1][0] == '/' ? a[1] : mon->file_base + a[1];
    mon->trace = fopen(path.c_str(), "w");
    if (!mon->trace) throw mon_error{"cannot write " + a[1] + ": " + strerror(errno)};
    // Tracing may begin between an SDBD and its instruction; the processor's flag then tells how
    // to decode the first one. The hook is set last, once the file is open.
    mon->trace_dbd = cpu_of(mon)->D != 0;
    dbg_set_hook(mon->dbg, trace_hook, mon);
}

void cmd_stic(monitor_t *mon) {
    // The registers lie in four banks of eight words, one word per object in each: for n = 3 they
    // are 0x03, 0x0B, 0x13 and 0x1B.
    for (int n = 0; n < 8; n++)
        say(mon, "MOB%d X=%04X Y=%04X A=%04X C=%04X\n", n, peek(mon, static_cast<uint16_t>(n)),
            peek(mon, static_cast<uint16_t>(0x08 + n)), peek(mon, static_cast<uint16_t>(0x10 + n)),
            peek(mon, static_cast<uint16_t>(0x18 + n)));
    say(mon, "colour stack %04X %04X %04X %04X border %04X\n", peek(mon, 0x28), peek(mon, 0x29),
        peek(mon, 0x2A), peek(mon, 0x2B), peek(mon, 0x2C));
    say(mon, "h delay %04X v delay %04X border extension %04X\n", peek(mon, 0x30), peek(mon, 0x31),
        peek(mon, 0x32));
}

void psg_at(monitor_t *mon, const char *name, uint16_t base) {
    uint16_t r[14];
    for (int i = 0; i < 14; i++) r[i] = peek(mon, static_cast<uint16_t>(base + i));
    // Wide values are split over two registers: a tone has its low 8 bits in r[0] to r[2] and its
    // high 4 in r[4] to r[6], so 0x34 and 0x02 print as 234. The masks drop bits outside each
    // field.
    say(mon,
        "%s tone A=%03X B=%03X C=%03X noise=%02X envelope=%04X shape=%X enables=%02X "
        "volume A=%02X B=%02X C=%02X\n",
        name, (r[4] & 0xF) << 8 | (r[0] & 0xFF), (r[5] & 0xF) << 8 | (r[1] & 0xFF),
        (r[6] & 0xF) << 8 | (r[2] & 0xFF), r[9] & 0x1F, (r[7] & 0xFF) << 8 | (r[3] & 0xFF),
        r[10] & 0xF, r[8] & 0xFF, r[11] & 0x3F, r[12] & 0x3F, r[13] & 0x3F);
}

void cmd_psg(monitor_t *mon) {
    psg_at(mon, "PSG0", 0x1F0);
    // The ECS's generator answers only when the ECS is there.
    if (peek(mon, 0xF8) != 0xFFFF) psg_at(mon, "PSG1", 0x0F0);
}

void cmd_step(monitor_t *mon, const std::vector<std::string> &a) {
    if (a.size() > 2) throw mon_error{"usage: s [N]"};
    const int n = count(a, 1, 1);
    dbg_stop_t stop{};
    for (int i = 0; i < n; i++) {
        dbg_step(mon->dbg, &stop);
        // dbg_step reports a plain step as DBG_STOP_NONE, at a breakpoint too, so only a watched
        // access or a halt ends the series early. Just the last stop is printed.
        if (stop.reason != DBG_STOP_NONE) break;
    }
    monitor_report(mon, stop);
}

void cmd_next(monitor_t *mon) {
    cp1600_t *c = cpu_of(mon);
    const uint16_t pc = c->r[7];
    const asm_insn_t insn = disassemble(mon, pc, follows_sdbd(mon, pc));
    if (insn.text.rfind("JSR", 0) != 0) return cmd_step(mon, {"s"});
    // A breakpoint of its own on the return address, beside the user's.
    const uint16_t ret = static_cast<uint16_t>(pc + insn.len);
    // Setting breakpoints replaces the whole set, so the user's are copied in beside the temporary
    // one and still stop the run inside the subroutine.
    std::vector<uint16_t> bps{ret};
    bool user_bp = false;
    for (const mon_point_t &p : mon->points)
        if (!p.watch) {
            bps.push_back(p.addr);
            user_bp |= p.addr == ret;
        }
    dbg_set_breakpoints(mon->dbg, bps.data(), bps.size());
    dbg_stop_t stop;
    dbg_run(mon->dbg, mon->continue_frames, &stop);
    // Puts the user's own set back, whatever ended the run.
    apply_points(mon);
    // Arriving at the return address is reported as a finished step, unless the user has a
    // breakpoint there too; then it remains a break.
    if (stop.reason == DBG_STOP_BREAK && stop.pc == ret && !user_bp) stop.reason = DBG_STOP_NONE;
    monitor_report(mon, stop);
}

int cmd_continue(monitor_t *mon, const std::vector<std::string> &a, bool frames) {
    if (a.size() > (frames ? 2u : 1u)) throw mon_error{frames ? "usage: f [N]" : "usage: c"};
    // Only c hands the machine back, without running anything here; f always runs its frames
    // itself.
    if (!frames && mon->resume_returns) return MON_RESUME;
    dbg_stop_t stop;
    dbg_run(mon->dbg, frames ? static_cast<uint64_t>(count(a, 1, 1)) : mon->continue_frames, &stop);
    monitor_report(mon, stop);
    return MON_MORE;
}

} // namespace

void monitor_init(monitor_t *mon, dbg_t *dbg, const mon_host_t &host, FILE *out) {
    mon->dbg = dbg;
    mon->host = host;
    mon->out = out;
}

void monitor_free(monitor_t *mon) {
    if (mon->trace) {
        // The hook must be off before the file closes. The engine is used here and below, so it
        // has to outlive the monitor.
        dbg_set_hook(mon->dbg, nullptr, nullptr);
        fclose(mon->trace);
        mon->trace = nullptr;
    }
    mon->points.clear();
    apply_points(mon);
}

bool monitor_load_symbols(monitor_t *mon, const std::string &path, std::string *error) {
    std::ifstream in(path);
    if (!in) {
        *error = path + ": " + strerror(errno);
        return false;
    }
    // The file is read into fresh maps that replace the old ones only at the end, so a bad line
    // leaves the earlier symbols in force.
    std::map<uint16_t, std::vector<std::string>> names;
    std::map<std::string, uint16_t> symbols;
    std::string line;
    // Blank lines are counted too, so the number in an error message matches the file.
    for (int no = 1; std::getline(in, line); no++) {
        const std::vector<std::string> w = split(line);
        if (w.empty()) continue;
        uint64_t a;
        if (w.size() != 2 || !parse_number(w[0], &a, true) || a > 0xFFFF) {
            *error = path + ":" + std::to_string(no) + ": expected ADDRESS NAME";
            return false;
        }
        names[static_cast<uint16_t>(a)].push_back(w[1]);
        // emplace keeps the first address of a repeated name. With loop at $5000 and again at
        // $5010, typing loop means $5000, though both addresses print as loop.
        symbols.emplace(w[1], static_cast<uint16_t>(a));
    }
    mon->names = std::move(names);
    mon->symbols = std::move(symbols);
    return true;
}

std::string monitor_where(monitor_t *mon, uint16_t addr) {
    const asm_insn_t insn = disassemble(mon, addr, follows_sdbd(mon, addr));
    return "$" + hex4(addr) + place(mon, addr) + ": " + insn.text;
}

void monitor_report(monitor_t *mon, const dbg_stop_t &stop) {
    // The place comes from the live R7, like the registers printed below, so report a stop before
    // the machine runs on.
    const uint16_t pc = cpu_of(mon)->r[7];
    switch (stop.reason) {
    case DBG_STOP_BREAK:
        say(mon, "break at %s\n", monitor_where(mon, pc).c_str());
        break;
    case DBG_STOP_WATCH:
        if (stop.kind == DBG_WATCH_READ)
            say(mon, "watch read $%04X%s = $%04X by %s\n", stop.address,
                place(mon, stop.address).c_str(), stop.value,
                monitor_where(mon, stop.instr_pc).c_str());
        else
            say(mon, "watch write $%04X%s $%04X -> $%04X by %s\n", stop.address,
                place(mon, stop.address).c_str(), stop.old, stop.value,
                monitor_where(mon, stop.instr_pc).c_str());
        // A watchpoint stops after the access, so the instruction that made it and the one due
        // next get a line each.
        say(mon, "stop at %s\n", monitor_where(mon, pc).c_str());
        break;
    case DBG_STOP_HALT:
        say(mon, "halt at $%04X%s: %s\n", pc, place(mon, pc).c_str(),
            mon->host.stop_message(mon->host.user));
        break;
    case DBG_STOP_FRAMES:
        say(mon, "frame end at %s\n", monitor_where(mon, pc).c_str());
        break;
    default:
        say(mon, "step at %s\n", monitor_where(mon, pc).c_str());
        break;
    }
    registers(mon);
}

int monitor_command(monitor_t *mon, const std::string &line) {
    const std::vector<std::string> a = split(line);
    if (a.empty() || a[0][0] == '#' || a[0][0] == ';') return MON_MORE;
    // Only the command word is lowered; arguments keep their case, since symbols and file names
    // depend on it.
    const std::string cmd = lower(a[0]);
    try {
        if (cmd == "b") {
            cmd_break(mon, a);
        } else if (cmd == "bd") {
            cmd_delete(mon, a);
        } else if (cmd == "bl") {
            cmd_list(mon);
        } else if (cmd == "w") {
            cmd_watch(mon, a);
        } else if (cmd == "s") {
            cmd_step(mon, a);
        } else if (cmd == "n") {
            cmd_next(mon);
        } else if (cmd == "c") {
            return cmd_continue(mon, a, false);
        } else if (cmd == "f") {
            return cmd_continue(mon, a, true);
        } else if (cmd == "r") {
            cmd_registers(mon, a);
        } else if (cmd == "m") {
            cmd_memory(mon, a);
        } else if (cmd == "u") {
            cmd_disasm(mon, a);
        } else if (cmd == "t") {
            cmd_trace(mon, a);
        } else if (cmd == "stic") {
            cmd_stic(mon);
        } else if (cmd == "psg") {
            cmd_psg(mon);
        } else if (cmd == "q") {
            return MON_QUIT;
        } else {
            throw mon_error{"unknown command '" + a[0] + "'"};
        }
    } catch (const mon_error &e) {
        // A failed command still returns MON_MORE, so a script carries on with its next line.
        say(mon, "error: %s\n", e.msg.c_str());
    }
    return MON_MORE;
}
