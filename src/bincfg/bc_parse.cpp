// Driver of the .cfg parser: runs one parse on a state of its own, attaches
// what the grammar collected, and appends the default map.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "bc_grmr.hpp"
#include "bc_internal.h"

namespace {

// Descriptions are a few dozen lines; text past this is not read, so that
// a huge file can neither exhaust memory nor overflow the scanner's sizes.
constexpr size_t CFG_MAX_BYTES = 16u << 20;

// The whole description in memory.
char *slurp(FILE *f, size_t *len) {
    // The buffer doubles from 4096 bytes until a read leaves it part empty. A 5000-byte file fills
    // 4096, grows to 8192, reads 904 more and stops. Doubling lands exactly on CFG_MAX_BYTES,
    // where reading ends even if more text follows. No terminator is added, so the text is only
    // usable together with `*len`.
    size_t size = 0, alloc = 4096;
    char *buf = static_cast<char *>(malloc(alloc));
    if (!buf) return nullptr;
    for (;;) {
        size_t got = fread(buf + size, 1, alloc - size, f);
        size += got;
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

// Lets bc_recover stay quiet about a line that bc_error has already reported.
bool has_diag_on_line(const bc_parser_t *p, int line) {
    for (bc_diag_t *d = p->diag_list; d; d = d->next)
        if (d->line == line) return true;
    return false;
}

void parse_file(bc_cfgfile_t *cfg, FILE *file) {
    size_t len = 0;
    char *text = slurp(file, &len);
    if (!text) return;
    bc_parser_t p{};
    p.cfg = cfg;
    // Starts as stopped, so a scanner that fails to begin is treated like a failed parse.
    int stopped = 1;
    if (bc_lex_begin(&p, text, len)) {
        stopped = bc_parse(&p);
        // bc_diag_add can run out of memory without the grammar noticing, so the flag is merged
        // into the parser's own result.
        stopped |= p.oom;
    }
    bc_lex_end(&p);
    free(text);
    bc_diag_t *diag = p.diag_list;
    // Diagnostics were pushed at the head; reversing puts them in the order they were raised.
    ll_reverse(&diag);
    // A parse that stopped keeps its completed sections but not its report.
    if (stopped)
        bc_free_diags(diag);
    else
        cfg->diag = diag;
}

// Only spans flagged BC_SPAN_L count: a description whose spans all lack it still receives the
// default map.
bool has_loaded_span(const bc_cfgfile_t *cfg) {
    for (const bc_memspan_t *s = cfg->span; s; s = s->next)
        if (s->flags & BC_SPAN_L) return true;
    return false;
}

bool add_default_map(bc_cfgfile_t *cfg) {
    struct {
        uint32_t fofs_lo, fofs_hi, addr;
    } const map[] = {{0x0000, 0x1FFF, 0x5000}, {0x2000, 0x2FFF, 0xD000}, {0x3000, 0x3FFF, 0xF000}};
    for (const auto &m : map) {
        // The end address follows from the length of the offset range: 0x5000 + (0x1FFF - 0x0000)
        // gives 0x6FFF. Spans linked before a failure stay in `cfg->span`, where bc_free_cfg
        // releases them.
        bc_memspan_t *s = bc_new_span(m.addr, m.addr + (m.fofs_hi - m.fofs_lo), m.fofs_lo,
                                      m.fofs_hi, BC_SPAN_R | BC_SPAN_L, 16, -1);
        if (!s) return false;
        ll_concat(&cfg->span, s);
    }
    return true;
}

// A copy of `name` in `*to`; false when memory ran out.
bool copy_name(char **to, const char *name) {
    *to = name ? strdup(name) : nullptr;
    // A null name is a success and leaves `*to` null.
    return !name || *to;
}

} // namespace

// Names are cut to 255 characters. `name` must not point into `cursect_buf`, because snprintf may
// not copy between overlapping buffers.
void bc_set_sect(bc_parser_t *p, const char *name) {
    snprintf(p->cursect_buf, sizeof p->cursect_buf, "%s", name);
    p->cursect = p->cursect_buf;
}

// Both strings are duplicated, so callers may pass stack buffers, as bc_error and bc_recover do.
void bc_diag_add(bc_parser_t *p, int type, int line, const char *sect, const char *msg) {
    auto *d = static_cast<bc_diag_t *>(calloc(1, sizeof(bc_diag_t)));
    if (d) {
        d->sect = strdup(sect);
        d->msg = strdup(msg);
    }
    if (!d || !d->sect || !d->msg) {
        // The record came zeroed from calloc, so its `next` is null and this frees just the
        // half-built entry.
        bc_free_diags(d);
        p->oom = 1;
        return;
    }
    d->type = type;
    d->line = line;
    p->diag_list = ll_insert(p->diag_list, d);
}

void bc_error(bc_parser_t *p, const char *msg) {
    // Remember the token that broke the line, for the recovery report.
    if (!p->dont_save) {
        // Only the first error since the last recovery is kept; later ones leave it alone until
        // bc_recover clears `dont_save`.
        p->saved_tok = p->last_tok;
        p->saved_lineno = p->tok_lineno;
        snprintf(p->saved_sec, sizeof p->saved_sec, "%s", p->cursect ? p->cursect : "");
        p->dont_save = 1;
    }
    char text[1024];
    if (p->last_tok == TOK_ERROR_BAD)
        snprintf(text, sizeof text, "%s.  Text at error: '%s'", msg, p->last_text);
    else
        snprintf(text, sizeof text, "%s.", msg);
    bc_diag_add(p, BC_DIAG_ERROR, p->line_no, p->cursect ? p->cursect : "<internal>", text);
}

void bc_recover(bc_parser_t *p, const char *sect, int type, bool newline) {
    const char *name = p->dont_save ? bc_tok_name(p->saved_tok) : "<unknown>";
    // Uses the line of the token that broke the parse, since the scanner may have moved on by the
    // time recovery runs.
    int line = p->dont_save ? p->saved_lineno : p->tok_lineno;
    if (!has_diag_on_line(p, line)) {
        char text[512];
        snprintf(text, sizeof text, "Unexpected token/state '%s'%s", name, newline ? "\n" : "");
        bc_diag_add(p, type, line, sect, text);
    }
    // Re-arms bc_error to save the next offending token.
    p->dont_save = 0;
}

void bc_recover_top(bc_parser_t *p) {
    // An empty saved section means the error came before any section was set.
    const char *sect = p->dont_save && p->saved_sec[0] ? p->saved_sec : "<toplevel>";
    char copy[256];
    snprintf(copy, sizeof copy, "%s", sect);
    bc_recover(p, copy, BC_DIAG_ERROR, false);
}

void bc_out_of_memory(bc_parser_t *p) {
    bc_diag_add(p, BC_DIAG_ERROR, p->line_no, "<toplevel>", "out of memory!");
    // Set even when the report was stored, as bc_diag_add raises the flag only when it fails
    // itself.
    p->oom = 1;
}

bc_memspan_t *bc_new_span(uint32_t s_addr, uint32_t e_addr, uint32_t s_fofs, uint32_t e_fofs,
                          uint32_t flags, int32_t width, int32_t epage) {
    auto *s = static_cast<bc_memspan_t *>(calloc(1, sizeof(bc_memspan_t)));
    if (!s) return nullptr;
    // Addresses keep their low 16 bits, so 0x15000 becomes 0x5000, while file offsets stay 32 bits
    // wide.
    s->s_addr = (uint16_t)s_addr;
    s->e_addr = (uint16_t)e_addr;
    s->s_fofs = s_fofs;
    s->e_fofs = e_fofs;
    s->flags = flags;
    s->width = width;
    s->epage = epage;
    return s;
}

void bc_free_spans(bc_memspan_t *list) {
    // The callback frees the node it is given, so the walk must fetch the next link before calling
    // it.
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
            // `cmd` decides which strings and arrays the macro owns, so it must be set correctly
            // before a macro can be freed here.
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

// Returns null only when memory runs out here; syntax errors end up in `cfg->diag` instead. A null
// `file` yields just the default map. The caller keeps ownership of `file` and releases the result
// with bc_free_cfg.
bc_cfgfile_t *bc_parse_cfg(FILE *file, const char *bin_fname, const char *cfg_fname) {
    auto *cfg = static_cast<bc_cfgfile_t *>(calloc(1, sizeof(bc_cfgfile_t)));
    if (!cfg) return nullptr;
    if (file) parse_file(cfg, file);
    if (!copy_name(&cfg->bin_fname, bin_fname) || !copy_name(&cfg->cfg_fname, cfg_fname) ||
        (!has_loaded_span(cfg) && !add_default_map(cfg))) {
        // Works on a partly filled record because calloc left every unset pointer null.
        bc_free_cfg(cfg);
        return nullptr;
    }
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
