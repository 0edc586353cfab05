// Shared between the .cfg scanner, the grammar and the parse driver. All of
// a parse's state is one record, so parses never see each other.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bincfg/bincfg.h"

// Value of a token that carries text: names, numbers, bad tokens and
// unknown section headers. The text is owned by whoever holds the token.
struct bc_tokval_t {
    char *text;
    uint32_t hex; // hexadecimal reading (numbers)
    int32_t dec;  // decimal reading (decimal-digit and negative tokens)
};

// Addresses and ranges of a watch macro while its line is parsed.
struct bc_wlist_t {
    int32_t count;
    int32_t alloc;
    uint16_t *ranges; // `count` pairs
};

// One parse in progress.
struct bc_parser_t {
    bc_cfgfile_t *cfg; // the record under construction

    // Scanner side.
    void *scanner;       // the scanner's own state
    void *scan_buf;      // its buffer over the text
    long last_close;     // offset of the last "]" in the text, -1 for none
    int line_no;         // line counter, from 1
    int tok_lineno;      // line on which the last token was seen
    int last_tok;        // the last token handed to the parser
    char last_text[256]; // its text, cut to 255 characters
    int oom;             // memory ran out: the parse stops
    int tokens_since_eof;

    // Parser side.
    const char *cursect;   // section in force, none before the first
    char cursect_buf[256]; // where cursect points once a section is seen
    bc_diag_t *diag_list;  // diagnostics of the parse, newest first
    int saved_tok;         // first unexpected token of the line, when dont_save
    int saved_lineno;
    char saved_sec[256];
    int dont_save;
};

union BC_STYPE;

// Scanner side. bc_lex_begin fails only when memory runs out.
int bc_lex(BC_STYPE *lval, bc_parser_t *p);                      // the parser's token source
bool bc_lex_begin(bc_parser_t *p, const char *text, size_t len); // scan `text` from the top state
void bc_lex_end(bc_parser_t *p);                                 // drops every scanner buffer

// Parser side.
int bc_parse(bc_parser_t *p);
void bc_error(bc_parser_t *p, const char *msg);

// Helpers used by the grammar's actions.
const char *bc_tok_name(int tok); // grammar symbol name of a token number
void bc_set_sect(bc_parser_t *p, const char *name);
void bc_diag_add(bc_parser_t *p, int type, int line, const char *sect, const char *msg);
void bc_recover(bc_parser_t *p, const char *sect, int type, bool newline);
void bc_recover_top(bc_parser_t *p);
void bc_out_of_memory(bc_parser_t *p);

bc_memspan_t *bc_new_span(uint32_t s_addr, uint32_t e_addr, uint32_t s_fofs, uint32_t e_fofs,
                          uint32_t flags, int32_t width, int32_t epage);
void bc_free_spans(bc_memspan_t *list);
void bc_free_macros(bc_macro_t *list);
void bc_free_vars(bc_var_t *list);
void bc_free_diags(bc_diag_t *list);
