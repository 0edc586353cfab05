// Driver of the .cfg parser: sets up the process-wide parser state for one
// parse, attaches what the grammar collected, appends the default map, and
// leaves the state clean again however the parse ended.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "bc_grmr.hpp"
#include "bincfg/bc_internal.h"

// Turns .cfg text into a bc_cfgfile_t record. bc_parse_cfg allocates the record, parse_file reads
// the whole text and runs bc_parse over it, and the grammar works through the globals below and
// the bc_* helpers. bc_error latches the first bad token of a failure and the bc_recover pair
// reports it and releases the latch. Diagnostics collect newest first and move to the record only
// if the parse ran to its end. The state is shared and unguarded, so parses must not overlap.
bc_cfgfile_t *bc_parsed_cfg = nullptr;
const char *bc_cursect = nullptr;
bc_diag_t *bc_diag_list = nullptr;
int bc_saved_tok = 0;
int bc_saved_lineno = 0;
char bc_saved_sec[256];
int bc_dont_save = 0;

namespace {

char cursect_buf[256];

[[noreturn]] void out_of_memory_fatal() {
    fputs("out of memory\n", stderr);
    exit(1);
}

// Forgets pointers without freeing anything, so the diagnostic list must have been taken over or
// freed before this runs.
void reset_parser_state() {
    bc_parsed_cfg = nullptr;
    bc_cursect = nullptr;
    bc_diag_list = nullptr;
    bc_saved_tok = 0;
    bc_saved_lineno = 0;
    bc_saved_sec[0] = 0;
    bc_dont_save = 0;
    cursect_buf[0] = 0;
}

// Descriptions are a few dozen lines; text past this is not read, so that
// a huge file can neither exhaust memory nor overflow the scanner's sizes.
constexpr size_t CFG_MAX_BYTES = 16u << 20;

// The whole description in memory.
char *slurp(FILE *f, size_t *len) {
    size_t size = 0, alloc = 4096;
    char *buf = static_cast<char *>(malloc(alloc));
    if (!buf) return nullptr;
    for (;;) {
        size_t got = fread(buf + size, 1, alloc - size, f);
        size += got;
        // A short read means end of file or a read error, and both end the loop. A file of exactly
        // 4096 bytes fills the buffer, so it grows to 8192 and a second read of 0 bytes ends it.
        if (size < alloc || alloc >= CFG_MAX_BYTES) break;
        char *bigger = static_cast<char *>(realloc(buf, alloc * 2));
        if (!bigger) {
            free(buf);
            return nullptr;
        }
        buf = bigger;
        alloc *= 2;
    }
    *len = size;
    return buf;
}

bool has_diag_on_line(int line) {
    for (bc_diag_t *d = bc_diag_list; d; d = d->next)
        if (d->line == line) return true;
    return false;
}

void parse_file(bc_cfgfile_t *cfg, FILE *file) {
    size_t len = 0;
    char *text = slurp(file, &len);
    // The record stays empty here, so bc_parse_cfg still gives it the default map.
    if (!text) return;
    reset_parser_state();
    bc_parsed_cfg = cfg;
    bc_lex_begin(text, len);
    int stopped = bc_parse();
    // Running out of memory counts as a stop even if bc_parse itself returned 0.
    stopped |= bc_oom;
    bc_lex_end();
    free(text);
    bc_diag_t *diag = bc_diag_list;
    ll_reverse(&diag);
    // A parse that stopped keeps its completed sections but not its report.
    if (stopped)
        bc_free_diags(diag);
    else
        cfg->diag = diag;
    reset_parser_state();
}

// Only spans with BC_SPAN_L count: a description that lists nothing but RAM still gets the default
// map.
bool has_loaded_span(const bc_cfgfile_t *cfg) {
    for (const bc_memspan_t *s = cfg->span; s; s = s->next)
        if (s->flags & BC_SPAN_L) return true;
    return false;
}

void add_default_map(bc_cfgfile_t *cfg) {
    struct {
        uint32_t fofs_lo, fofs_hi, addr;
    } const map[] = {{0x0000, 0x1FFF, 0x5000}, {0x2000, 0x2FFF, 0xD000}, {0x3000, 0x3FFF, 0xF000}};
    for (const auto &m : map) {
        // The end address follows from the file range: 0x2000-0x2FFF at 0xD000 ends at 0xD000 +
        // 0xFFF = 0xDFFF. An epage of -1 marks the span as not page-switched.
        bc_memspan_t *s = bc_new_span(m.addr, m.addr + (m.fofs_hi - m.fofs_lo), m.fofs_lo,
                                      m.fofs_hi, BC_SPAN_R | BC_SPAN_L, 16, -1);
        if (!s) out_of_memory_fatal();
        ll_concat(&cfg->span, s);
    }
}

char *copy_name(const char *name) {
    if (!name) return nullptr;
    char *c = strdup(name);
    if (!c) out_of_memory_fatal();
    return c;
}

} // namespace

void bc_set_sect(const char *name) {
    snprintf(cursect_buf, sizeof cursect_buf, "%s", name);
    bc_cursect = cursect_buf;
}

// Copies both strings, so callers may pass stack buffers. If memory runs out the diagnostic is
// dropped and bc_oom is set instead.
void bc_diag_add(int type, int line, const char *sect, const char *msg) {
    auto *d = static_cast<bc_diag_t *>(calloc(1, sizeof(bc_diag_t)));
    if (d) {
        d->sect = strdup(sect);
        d->msg = strdup(msg);
    }
    if (!d || !d->sect || !d->msg) {
        // calloc left the link and any missing string null, so this frees just the one partly
        // built node.
        bc_free_diags(d);
        bc_oom = 1;
        return;
    }
    d->type = type;
    d->line = line;
    bc_diag_list = ll_insert(bc_diag_list, d);
}

void bc_error(const char *msg) {
    // Remember the token that broke the line, for the recovery report.
    if (!bc_dont_save) {
        bc_saved_tok = bc_last_tok;
        bc_saved_lineno = bc_tok_lineno;
        snprintf(bc_saved_sec, sizeof bc_saved_sec, "%s", bc_cursect ? bc_cursect : "");
        bc_dont_save = 1;
    }
    char text[1024];
    if (bc_last_tok == TOK_ERROR_BAD)
        snprintf(text, sizeof text, "%s.  Text at error: '%s'", msg, bc_last_text);
    else
        snprintf(text, sizeof text, "%s.", msg);
    bc_diag_add(BC_DIAG_ERROR, bc_line_no, bc_cursect ? bc_cursect : "<internal>", text);
}

void bc_recover(const char *sect, int type, bool newline) {
    const char *name = bc_dont_save ? bc_tok_name(bc_saved_tok) : "<unknown>";
    int line = bc_dont_save ? bc_saved_lineno : bc_tok_lineno;
    if (!has_diag_on_line(line)) {
        char text[512];
        snprintf(text, sizeof text, "Unexpected token/state '%s'%s", name, newline ? "\n" : "");
        bc_diag_add(type, line, sect, text);
    }
    // Rearms bc_error; otherwise the next failure would be reported with this one's token and
    // line.
    bc_dont_save = 0;
}

void bc_recover_top() {
    // Uses the section saved at the time of the error, since bc_cursect may have changed by now.
    const char *sect = bc_dont_save && bc_saved_sec[0] ? bc_saved_sec : "<toplevel>";
    char copy[256];
    snprintf(copy, sizeof copy, "%s", sect);
    bc_recover(copy, BC_DIAG_ERROR, false);
}

void bc_out_of_memory() {
    bc_diag_add(BC_DIAG_ERROR, bc_line_no, "<toplevel>", "out of memory!");
    bc_oom = 1;
}

bc_memspan_t *bc_new_span(uint32_t s_addr, uint32_t e_addr, uint32_t s_fofs, uint32_t e_fofs,
                          uint32_t flags, int32_t width, int32_t epage) {
    auto *s = static_cast<bc_memspan_t *>(calloc(1, sizeof(bc_memspan_t)));
    if (!s) return nullptr;
    // Addresses are cut to 16 bits while file offsets keep 32. A span from 0xF000 to 0x10FFF thus
    // ends at 0x0FFF, below its start, and users of the list must expect that.
    s->s_addr = (uint16_t)s_addr;
    s->e_addr = (uint16_t)e_addr;
    s->s_fofs = s_fofs;
    s->e_fofs = e_fofs;
    s->flags = flags;
    s->width = width;
    s->epage = epage;
    return s;
}

// Frees everything from the given node on, so a single span must be unlinked and its next cleared
// first. Words handed to another owner need data set to null beforehand.
void bc_free_spans(bc_memspan_t *list) {
    ll_acton(
        list,
        +[](bc_memspan_t *s, void *) {
            free(s->f_name);
            free(s->data);
            free(s);
        },
        nullptr);
}

void bc_free_macros(bc_macro_t *list) {
    ll_acton(
        list,
        +[](bc_macro_t *m, void *) {
            // arg is a union, so cmd decides which pointers exist; freeing under the wrong command
            // would take address bits for a pointer.
            if (m->cmd == BC_MAC_LOAD) free(m->arg.load.name);
            if (m->cmd == BC_MAC_WATCH) {
                free(m->arg.watch.name);
                free(m->arg.watch.ranges);
            }
            free(m);
        },
        nullptr);
}

void bc_free_vars(bc_var_t *list) {
    ll_acton(
        list,
        +[](bc_var_t *v, void *) {
            free(v->name);
            free(v->str);
            free(v);
        },
        nullptr);
}

void bc_free_diags(bc_diag_t *list) {
    ll_acton(
        list,
        +[](bc_diag_t *d, void *) {
            free(d->sect);
            free(d->msg);
            free(d);
        },
        nullptr);
}

bc_cfgfile_t *bc_parse_cfg(FILE *file, const char *bin_fname, const char *cfg_fname) {
    auto *cfg = static_cast<bc_cfgfile_t *>(calloc(1, sizeof(bc_cfgfile_t)));
    if (!cfg) return nullptr;
    if (file) parse_file(cfg, file);
    cfg->bin_fname = copy_name(bin_fname);
    cfg->cfg_fname = copy_name(cfg_fname);
    // Spans made later from load macros by bc_do_macros do not count here, so they join the
    // default map rather than replace it.
    if (!has_loaded_span(cfg)) add_default_map(cfg);
    return cfg;
}

void bc_free_cfg(bc_cfgfile_t *cfg) {
    if (!cfg) return;
    free(cfg->cfg_fname);
    free(cfg->bin_fname);
    bc_free_spans(cfg->span);
    bc_free_macros(cfg->macro);
    for (bc_var_t *v :
         {cfg->vars, cfg->keys, cfg->capslock, cfg->numlock, cfg->scrolllock, cfg->joystick})
        bc_free_vars(v);
    bc_free_diags(cfg->diag);
    free(cfg);
}
