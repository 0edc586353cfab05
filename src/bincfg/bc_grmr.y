%{
// The .cfg grammar. Each section's lines are collected as they are read and
// joined to the record when the section ends; a line that does not parse is
// skipped up to its newline, and everything before the first section header
// up to that header.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bc_internal.h"

namespace {

bc_macro_t *new_macro(int32_t cmd) {
    auto *m = static_cast<bc_macro_t *>(calloc(1, sizeof(bc_macro_t)));
    if (m) m->cmd = cmd;
    return m;
}

bc_var_t *new_var(bc_tokval_t tok, uint32_t flags) {
    auto *v = static_cast<bc_var_t *>(calloc(1, sizeof(bc_var_t)));
    if (!v) {
        free(tok.text);
        return nullptr;
    }
    v->flags = flags;
    v->str = tok.text;
    v->hex_num = flags & BC_VAR_HEXNUM ? tok.hex : 0;
    v->dec_num = flags & BC_VAR_DECNUM ? tok.dec : 0;
    return v;
}

// Adds one range, packed as first << 16 | last; frees the list on failure.
bc_wlist_t *watch_add(bc_wlist_t *wl, uint32_t range) {
    if (!wl) {
        wl = static_cast<bc_wlist_t *>(calloc(1, sizeof(bc_wlist_t)));
        if (!wl) return nullptr;
    }
    if (wl->count == wl->alloc) {
        int32_t n = wl->alloc ? wl->alloc * 2 : 4;
        auto *r = static_cast<uint16_t *>(realloc(wl->ranges, sizeof(uint16_t) * 2 * (size_t)n));
        if (!r) {
            free(wl->ranges);
            free(wl);
            return nullptr;
        }
        wl->ranges = r;
        wl->alloc = n;
    }
    wl->ranges[2 * wl->count] = (uint16_t)(range >> 16);
    wl->ranges[2 * wl->count + 1] = (uint16_t)range;
    wl->count++;
    return wl;
}

void free_wlist(bc_wlist_t *wl) {
    if (!wl) return;
    free(wl->ranges);
    free(wl);
}

bc_var_t **var_list_of(bc_parser_t *p, int kind) {
    bc_cfgfile_t *c = p->cfg;
    bc_var_t **lists[] = {&c->vars, &c->joystick, &c->keys, &c->capslock, &c->numlock,
                          &c->scrolllock};
    return lists[kind];
}

// A [memattr] width below 16 marks the span narrow.
uint32_t narrow(int32_t width) { return width < 16 ? BC_SPAN_N : 0; }

template <class T>
void append_section(T **to, T *list) {
    ll_reverse(&list);
    ll_concat(to, list);
}

} // namespace

#define BC_NEED(v)                                                                                 \
    do {                                                                                           \
        if (!(v)) {                                                                                \
            bc_out_of_memory(p);                                                                    \
            YYABORT;                                                                               \
        }                                                                                          \
    } while (0)
%}

%code requires {
#include "bc_internal.h"
}

%define api.prefix {bc_}
%define api.pure full
%define parse.error custom
%param {bc_parser_t *p}

%union {
    bc_tokval_t tok;
    uint32_t u;
    int32_t i;
    char *str;
    bc_memspan_t *span;
    bc_macro_t *mac;
    bc_var_t *var;
    bc_wlist_t *wl;
}

%token TOK_SEC_BANKSWITCH TOK_SEC_MAPPING TOK_SEC_MEMATTR TOK_SEC_PRELOAD TOK_SEC_MACRO
%token TOK_SEC_VARS TOK_SEC_JOYSTICK TOK_SEC_KEYS TOK_SEC_CAPSLOCK TOK_SEC_NUMLOCK
%token TOK_SEC_SCROLLLOCK TOK_SEC_DISASM TOK_SEC_VOICES
%token <tok> TOK_SEC_UNKNOWN
%token TOK_PAGE TOK_RAM TOK_ROM TOK_WOM
%token <tok> TOK_HEX TOK_DEC TOK_DECONLY TOK_NAME TOK_ERROR_BAD
%token TOK_ERROR_OOM
%token TOK_MAC_QUIET
%token <u> TOK_MAC_REG
%token TOK_MAC_AHEAD TOK_MAC_BLANK TOK_MAC_INSPECT TOK_MAC_LOAD TOK_MAC_POKE TOK_MAC_RUN
%token TOK_MAC_RUNTO TOK_MAC_TRACE TOK_MAC_VIEW TOK_MAC_WATCH

%type <u> hex_num mac_reg watch_span watch_addr watch_range
%type <i> dec_num varlike_head
%type <str> string
%type <var> strnum var_rec var_list
%type <span> banksw_rec banksw_list mapping_rec mapping_list memattr_rec memattr_list
%type <span> preload_rec preload_list
%type <mac> macro_rec macro_list macro_line
%type <wl> watch_list

%destructor { free($$.text); } <tok>
%destructor { free($$); } <str>
%destructor { bc_free_vars($$); } <var>
%destructor { bc_free_spans($$); } <span>
%destructor { bc_free_macros($$); } <mac>
%destructor { free_wlist($$); } <wl>

%%

config_file : config
            ;

config      : seed_config
            | error_tok                 { bc_recover_top(p); }
            | config sec_memspan
            | config sec_macro
            | config sec_varlike
            | config sec_unsup
            ;

seed_config : %empty
            | eolns
            ;

sec_memspan : sec_banksw
            | sec_mapping
            | sec_memattr
            | sec_preload
            ;

sec_banksw  : bankswitch eoln banksw_list   { append_section(&p->cfg->span, $3); }
            ;
bankswitch  : TOK_SEC_BANKSWITCH            { bc_set_sect(p, "[bankswitch]"); }
            ;
sec_mapping : mapping eoln mapping_list     { append_section(&p->cfg->span, $3); }
            ;
mapping     : TOK_SEC_MAPPING               { bc_set_sect(p, "[mapping]"); }
            ;
sec_memattr : memattr eoln memattr_list     { append_section(&p->cfg->span, $3); }
            ;
memattr     : TOK_SEC_MEMATTR               { bc_set_sect(p, "[memattr]"); }
            ;
sec_preload : preload eoln preload_list     { append_section(&p->cfg->span, $3); }
            ;
preload     : TOK_SEC_PRELOAD               { bc_set_sect(p, "[preload]"); }
            ;
sec_macro   : macro eoln macro_list         { append_section(&p->cfg->macro, $3); }
            ;
macro       : TOK_SEC_MACRO                 { bc_set_sect(p, "[macro]"); }
            ;
sec_varlike : varlike_head eoln var_list    { append_section(var_list_of(p, $1), $3); }
            ;
varlike_head: TOK_SEC_VARS                  { bc_set_sect(p, "[vars]"); $$ = 0; }
            | TOK_SEC_JOYSTICK              { bc_set_sect(p, "[joystick]"); $$ = 1; }
            | TOK_SEC_KEYS                  { bc_set_sect(p, "[keys]"); $$ = 2; }
            | TOK_SEC_CAPSLOCK              { bc_set_sect(p, "[capslock]"); $$ = 3; }
            | TOK_SEC_NUMLOCK               { bc_set_sect(p, "[numlock]"); $$ = 4; }
            | TOK_SEC_SCROLLLOCK            { bc_set_sect(p, "[scrolllock]"); $$ = 5; }
            ;
sec_unsup   : unknown_sec eoln
            ;
unknown_sec : TOK_SEC_DISASM                { bc_set_sect(p, "[disasm]"); }
            | TOK_SEC_VOICES                { bc_set_sect(p, "[voices]"); }
            | TOK_SEC_UNKNOWN               { bc_set_sect(p, $1.text); free($1.text); }
            ;

banksw_list : banksw_rec                    { $$ = $1; }
            | banksw_list banksw_rec        { $$ = ll_insert($1, $2); }
            ;
banksw_rec  : hex_num '-' hex_num eoln
                { $$ = bc_new_span($1, $3, 0, 0, BC_SPAN_R | BC_SPAN_B, 16, -1); BC_NEED($$); }
            | eoln                          { $$ = nullptr; }
            | error_tok eoln
                { bc_recover(p, "[bankswitch]", BC_DIAG_ERROR, false); $$ = nullptr; }
            ;

mapping_list: mapping_rec                   { $$ = $1; }
            | mapping_list mapping_rec      { $$ = ll_insert($1, $2); }
            ;
mapping_rec : hex_num '-' hex_num '=' hex_num eoln
                { $$ = bc_new_span($5, $5 + ($3 - $1), $1, $3, BC_SPAN_R | BC_SPAN_L, 16, -1);
                  BC_NEED($$); }
            | hex_num '-' hex_num '=' hex_num TOK_PAGE hex_num eoln
                { $$ = bc_new_span($5, $5 + ($3 - $1), $1, $3, BC_SPAN_R | BC_SPAN_L | BC_SPAN_E,
                                   16, (int32_t)$7);
                  BC_NEED($$); }
            | eoln                          { $$ = nullptr; }
            | error_tok eoln
                { bc_recover(p, "[mapping]", BC_DIAG_ERROR, false); $$ = nullptr; }
            ;

memattr_list: memattr_rec                   { $$ = $1; }
            | memattr_list memattr_rec      { $$ = ll_insert($1, $2); }
            ;
memattr_rec : hex_num '-' hex_num '=' TOK_RAM dec_num eoln
                { $$ = bc_new_span($1, $3, 0, 0, BC_SPAN_R | BC_SPAN_W | narrow($6), $6, -1); BC_NEED($$); }
            | hex_num '-' hex_num '=' TOK_ROM dec_num eoln
                { $$ = bc_new_span($1, $3, 0, 0, BC_SPAN_R | narrow($6), $6, -1); BC_NEED($$); }
            | hex_num '-' hex_num '=' TOK_WOM dec_num eoln
                { $$ = bc_new_span($1, $3, 0, 0, BC_SPAN_W | narrow($6), $6, -1); BC_NEED($$); }
            | hex_num '-' hex_num eoln
                { $$ = bc_new_span($1, $3, 0, 0, BC_SPAN_R, 16, -1); BC_NEED($$); }
            | eoln                          { $$ = nullptr; }
            | error_tok eoln
                { bc_recover(p, "[memattr]", BC_DIAG_ERROR, true); $$ = nullptr; }
            ;

preload_list: preload_rec                   { $$ = $1; }
            | preload_list preload_rec      { $$ = ll_insert($1, $2); }
            ;
preload_rec : hex_num '-' hex_num '=' hex_num eoln
                { $$ = bc_new_span($5, $5 + ($3 - $1), $1, $3, BC_SPAN_L, 16, -1); BC_NEED($$); }
            | eoln                          { $$ = nullptr; }
            | error_tok eoln
                { bc_recover(p, "[preload]", BC_DIAG_ERROR, false); $$ = nullptr; }
            ;

macro_list  : macro_rec                     { $$ = $1; }
            | macro_list macro_rec          { $$ = ll_insert($1, $2); }
            ;
macro_rec   : TOK_MAC_QUIET macro_line      { $$ = $2; if ($$) $$->quiet = 1; }
            | macro_line                    { $$ = $1; }
            | TOK_MAC_QUIET eoln            { $$ = nullptr; }
            | eoln                          { $$ = nullptr; }
            ;
macro_line  : mac_reg hex_num eoln
                { $$ = new_macro(BC_MAC_REG); BC_NEED($$);
                  $$->arg.reg.reg = (uint16_t)$1; $$->arg.reg.value = (uint16_t)$2; }
            | TOK_MAC_LOAD string dec_num hex_num eoln
                { $$ = new_macro(BC_MAC_LOAD);
                  if (!$$) free($2);
                  BC_NEED($$);
                  $$->arg.load.name = $2; $$->arg.load.width = $3;
                  $$->arg.load.addr = (uint16_t)$4; }
            | TOK_MAC_WATCH string watch_list eoln
                { $$ = new_macro(BC_MAC_WATCH);
                  if (!$$) { free($2); free_wlist($3); }
                  BC_NEED($$);
                  $$->arg.watch.name = $2; $$->arg.watch.count = $3->count;
                  $$->arg.watch.ranges = $3->ranges; free($3); }
            | TOK_MAC_POKE hex_num hex_num eoln
                { $$ = new_macro(BC_MAC_POKE); BC_NEED($$);
                  $$->arg.poke.addr = (uint16_t)$2; $$->arg.poke.value = (uint16_t)$3; }
            | TOK_MAC_INSPECT hex_num eoln
                { $$ = new_macro(BC_MAC_INSPECT); BC_NEED($$); $$->arg.inspect.addr = (uint16_t)$2; }
            | TOK_MAC_RUNTO hex_num eoln
                { $$ = new_macro(BC_MAC_RUNTO); BC_NEED($$); $$->arg.runto.addr = (uint16_t)$2; }
            | TOK_MAC_TRACE hex_num eoln
                { $$ = new_macro(BC_MAC_TRACE); BC_NEED($$); $$->arg.trace.addr = (uint16_t)$2; }
            | TOK_MAC_AHEAD eoln            { $$ = new_macro(BC_MAC_AHEAD); BC_NEED($$); }
            | TOK_MAC_BLANK eoln            { $$ = new_macro(BC_MAC_BLANK); BC_NEED($$); }
            | TOK_MAC_RUN eoln              { $$ = new_macro(BC_MAC_RUN); BC_NEED($$); }
            | TOK_MAC_VIEW eoln             { $$ = new_macro(BC_MAC_VIEW); BC_NEED($$); }
            | error_tok eoln
                { bc_recover(p, "[macro]", BC_DIAG_WARNING, false); $$ = nullptr; }
            ;
mac_reg     : TOK_MAC_REG                   { $$ = $1; }
            ;
watch_list  : watch_span                    { $$ = watch_add(nullptr, $1); BC_NEED($$); }
            | watch_list ',' watch_span     { $$ = watch_add($1, $3); BC_NEED($$); }
            ;
watch_span  : watch_addr
            | watch_range
            ;
watch_addr  : hex_num                       { $$ = ($1 & 0xFFFF) << 16 | ($1 & 0xFFFF); }
            ;
watch_range : hex_num '-' hex_num           { $$ = ($1 & 0xFFFF) << 16 | ($3 & 0xFFFF); }
            ;

var_list    : var_rec                       { $$ = $1; }
            | var_list var_rec              { $$ = ll_insert($1, $2); }
            ;
var_rec     : string '=' strnum eoln        { $$ = $3; $$->name = $1; }
            | eoln                          { $$ = nullptr; }
            | error_tok eoln
                { bc_recover(p, "[vars]", BC_DIAG_WARNING, true); $$ = nullptr; }
            ;

hex_num     : TOK_HEX                       { $$ = $1.hex; free($1.text); }
            | TOK_DEC                       { $$ = $1.hex; free($1.text); }
            ;
dec_num     : TOK_DEC                       { $$ = $1.dec; free($1.text); }
            | TOK_DECONLY                   { $$ = $1.dec; free($1.text); }
            ;
string      : TOK_NAME                      { $$ = $1.text; }
            | TOK_HEX                       { $$ = $1.text; }
            | TOK_DEC                       { $$ = $1.text; }
            | TOK_DECONLY                   { $$ = $1.text; }
            ;
strnum      : TOK_NAME                      { $$ = new_var($1, BC_VAR_STRING); BC_NEED($$); }
            | TOK_HEX
                { $$ = new_var($1, BC_VAR_STRING | BC_VAR_HEXNUM); BC_NEED($$); }
            | TOK_DEC
                { $$ = new_var($1, BC_VAR_STRING | BC_VAR_HEXNUM | BC_VAR_DECNUM); BC_NEED($$); }
            | TOK_DECONLY
                { $$ = new_var($1, BC_VAR_STRING | BC_VAR_DECNUM); BC_NEED($$); }
            ;

eolns       : eoln
            | eolns eoln
            ;
eoln        : '\n'
            ;
error_tok   : error
            ;

%%

const char *bc_tok_name(int tok) {
    yysymbol_kind_t kind = YYTRANSLATE(tok);
    if (kind == YYSYMBOL_YYEOF) return "$end";
    return yysymbol_name(kind);
}

static const char *bc_sym_name(yysymbol_kind_t kind) {
    if (kind == YYSYMBOL_YYEOF) return "$end";
    return yysymbol_name(kind);
}

// The classic verbose form: the unexpected token and, when there are at most
// four of them, the tokens that would have been accepted.
static int yyreport_syntax_error(const yypcontext_t *ctx, bc_parser_t *p) {
    char msg[512];
    yysymbol_kind_t bad = yypcontext_token(ctx);
    if (bad == YYSYMBOL_YYEMPTY) {
        bc_error(p, "syntax error");
        return 0;
    }
    int n = snprintf(msg, sizeof msg, "syntax error, unexpected %s", bc_sym_name(bad));
    yysymbol_kind_t exp[4];
    int cnt = yypcontext_expected_tokens(ctx, exp, 4);
    for (int i = 0; i < cnt && n < (int)sizeof msg; i++)
        n += snprintf(msg + n, sizeof msg - (size_t)n, "%s%s", i ? " or " : ", expecting ",
                      bc_sym_name(exp[i]));
    bc_error(p, msg);
    return 0;
}
