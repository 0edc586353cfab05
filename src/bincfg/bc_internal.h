// Shared between the .cfg scanner, the grammar and the parse driver. The
// parser state is process-wide: one parse at a time, each starting clean.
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

// Scanner side.
int bc_lex();                                    // the parser's token source
int bc_lex1();                                   // the scanner proper
void bc_lex_begin(const char *text, size_t len); // scan `text` from the top state
void bc_lex_end();                               // drops every scanner buffer

extern int bc_line_no;         // line counter, from 1
extern int bc_tok_lineno;      // line on which the last token was seen
extern int bc_last_tok;        // the last token handed to the parser
extern char bc_last_text[256]; // its text, cut to 255 characters
extern int bc_oom;             // memory ran out: the parse stops
extern int bc_tokens_since_eof;

// Parser side.
int bc_parse();
void bc_error(const char *msg);

extern const char *bc_cursect;  // section in force, none before the first
extern bc_diag_t *bc_diag_list; // diagnostics of the parse, newest first
extern int bc_saved_tok;        // first unexpected token of the line, when bc_dont_save
extern int bc_saved_lineno;
extern char bc_saved_sec[256];
extern int bc_dont_save;

// Helpers used by the grammar's actions.
const char *bc_tok_name(int tok); // grammar symbol name of a token number
void bc_set_sect(const char *name);
void bc_diag_add(int type, int line, const char *sect, const char *msg);
void bc_recover(const char *sect, int type, bool newline);
void bc_recover_top();
void bc_out_of_memory();

bc_memspan_t *bc_new_span(uint32_t s_addr, uint32_t e_addr, uint32_t s_fofs, uint32_t e_fofs,
                          uint32_t flags, int32_t width, int32_t epage);
void bc_free_spans(bc_memspan_t *list);
void bc_free_macros(bc_macro_t *list);
void bc_free_vars(bc_var_t *list);
void bc_free_diags(bc_diag_t *list);
