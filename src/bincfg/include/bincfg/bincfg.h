// BIN+CFG cartridges: the .cfg memory-map description language, its parse
// record, and the cartridge device that maps a raw image by that record.
#pragma once

#include <cstdint>
#include <cstdio>

#include "mem/mem.h"
#include "periph/periph.h"

// ------------------------------------------------------------------------
// Singly linked lists whose records begin with their `next` link.
// ------------------------------------------------------------------------

// Puts `node` at the front; an empty node leaves the list as it is.
template <class T>
T *ll_insert(T *list, T *node) {
    if (!node) return list;
    node->next = list;
    return node;
}

template <class T>
void ll_reverse(T **list) {
    T *done = nullptr;
    for (T *n = *list; n;) {
        T *next = n->next;
        n->next = done;
        done = n;
        n = next;
    }
    *list = done;
}

template <class T>
void ll_concat(T **head, T *list) {
    T **tail = head;
    while (*tail) tail = &(*tail)->next;
    *tail = list;
}

// The link is read before `fn` runs, so `fn` may free the node.
template <class T>
void ll_acton(T *list, void (*fn)(T *node, void *opaque), void *opaque) {
    for (T *n = list; n;) {
        T *next = n->next;
        fn(n, opaque);
        n = next;
    }
}

// ------------------------------------------------------------------------
// The parse record.
// ------------------------------------------------------------------------

constexpr uint32_t BC_SPAN_R = 0x01; // readable by the processor
constexpr uint32_t BC_SPAN_W = 0x02; // writable by the processor
constexpr uint32_t BC_SPAN_N = 0x04; // narrow: data width below 16 bits
constexpr uint32_t BC_SPAN_B = 0x08; // listed in a [bankswitch] section
constexpr uint32_t BC_SPAN_L = 0x10; // carries data to be loaded
constexpr uint32_t BC_SPAN_K = 0x20; // a single word poked by a macro
constexpr uint32_t BC_SPAN_E = 0x40; // page-switched in the ECS manner, `epage` holds the page

struct bc_memspan_t {
    bc_memspan_t *next;
    uint16_t s_addr; // first console address
    uint16_t e_addr; // last console address, inclusive
    uint32_t s_fofs; // first word offset in the data file
    uint32_t e_fofs; // last word offset in the data file, inclusive
    uint32_t flags;  // BC_SPAN_*
    int32_t width;
    int32_t epage;  // -1 unless BC_SPAN_E
    char *f_name;   // data file; none means the primary image
    uint16_t *data; // one word per address from s_addr, once read
};

constexpr uint32_t BC_VAR_DECNUM = 0x1; // `dec_num` holds a decimal reading
constexpr uint32_t BC_VAR_HEXNUM = 0x2; // `hex_num` holds a hexadecimal reading
constexpr uint32_t BC_VAR_STRING = 0x4; // `str` holds the text

struct bc_var_t {
    bc_var_t *next;
    char *name;
    uint32_t flags; // BC_VAR_*
    int32_t dec_num;
    uint32_t hex_num;
    char *str; // the value exactly as written
};

enum bc_mac_cmd_t : int32_t {
    BC_MAC_NONE = 0,
    BC_MAC_REG = 1,
    BC_MAC_AHEAD = 2,
    BC_MAC_BLANK = 3,
    BC_MAC_INSPECT = 4,
    BC_MAC_LOAD = 5,
    BC_MAC_POKE = 6,
    BC_MAC_RUN = 7,
    BC_MAC_RUNTO = 8,
    BC_MAC_TRACE = 9,
    BC_MAC_VIEW = 10,
    BC_MAC_WATCH = 11,
    BC_MAC_ERROR = 12,
};

struct bc_macro_t {
    bc_macro_t *next;
    int32_t quiet; // the line began with "@"
    int32_t cmd;   // bc_mac_cmd_t
    union {
        struct {
            uint16_t reg, value;
        } reg;
        struct {
            uint16_t addr;
        } inspect, runto, trace;
        struct {
            uint16_t addr, value;
        } poke;
        struct {
            char *name;
            int32_t width;
            uint16_t addr;
        } load;
        struct {
            char *name;
            int32_t count;
            uint16_t *ranges; // `count` pairs of first and last address
        } watch;
    } arg;
};

constexpr int32_t BC_DIAG_ERROR = 0;
constexpr int32_t BC_DIAG_WARNING = 1;

struct bc_diag_t {
    bc_diag_t *next;
    int32_t type; // BC_DIAG_*
    int32_t line; // counting from 1
    char *sect;   // the section in force, e.g. "[mapping]"
    char *msg;
};

struct bc_cfgfile_t {
    char *cfg_fname;
    char *bin_fname;
    bc_memspan_t *span;
    bc_macro_t *macro;
    bc_var_t *vars;
    bc_var_t *keys;
    bc_var_t *capslock;
    bc_var_t *numlock;
    bc_var_t *scrolllock;
    bc_var_t *joystick;
    bc_diag_t *diag;
};

// Parses `file` (or, with none, starts from an empty record), stores copies
// of the two names where given, and appends the default map when no span
// carries data. Syntax errors never fail the call: they land in `diag`.
// Returns none only when memory runs out. Parses share no state: any number
// may run at once.
bc_cfgfile_t *bc_parse_cfg(FILE *file, const char *bin_fname, const char *cfg_fname);
void bc_free_cfg(bc_cfgfile_t *cfg);

// ------------------------------------------------------------------------
// The BIN+CFG cartridge device.
// ------------------------------------------------------------------------

constexpr uint8_t LEGACY_REGISTERED = 0x80; // location flag: already on the bus

struct legacy_loc_t {
    uint8_t width; // data width in bits
    uint8_t flags; // BC_SPAN_* of every span covering the address, ORed
    uint16_t word; // current contents
};

struct cp1600_t;

struct legacy_t {
    periph_t periph;
    legacy_loc_t *loc; // 65536 entries, indexed by console address
    mem_t *pg_rom;     // one paged ROM per page-switched span
    int32_t npg_rom;
    bc_cfgfile_t *bc; // held from legacy_read_bincfg until legacy_register
    // The decode cache's view of the cartridge (legacy_cacheable).
    cp1600_t *cpu;        // the processor that may cache its code, or none
    periph_t page_watch;  // hears the page switches of cached paged ROMs
    uint32_t cached[128]; // one bit per 16-word block declared cacheable
};

// Loads the raw image file `image` into `legacy` with the .cfg beside it
// (`image` with .cfg in place of its .bin, .int or .itv, or added), or the
// default map without one; 0, or -1 when it does not load. `named` says the
// image was given by this name: one that is there but does not open says
// why. A .itv found by searching is announced with its .cfg.
int legacy_bincfg(legacy_t *legacy, const char *image, bool named);
int legacy_read_bincfg(const char *image_name, const char *cfg_name, legacy_t *legacy);
// The same for an image in memory (big-endian words) with its memory map as
// text, or with none the default map. A map that loads other files is refused.
int legacy_read_bincfg_memory(const uint8_t *image, size_t size, const char *cfg_text,
                              legacy_t *legacy);
// Fails with the bus's message when a span or paged ROM cannot be registered.
result_t legacy_register(legacy_t *legacy, periph_bus_t *bus);
// Takes the cartridge off the bus again (its spans and paged ROMs, with their
// state-registry entries) and forgets its memory map, so that another game
// can take its place. Harmless on a device that holds no game.
void legacy_unregister(legacy_t *legacy, periph_bus_t *bus);

// Enters the registered cartridge's RAM in the registry, under
// `legacy_ser_name`; machine assembly calls it once the game is attached.
extern const char legacy_ser_name[];
void legacy_ser_init(legacy_t *legacy, ser_registry_t *registry);

// Declares the cartridge's code to the processor's decode cache: every block
// of 16 words that only the cartridge answers. Blocks with writable words
// are snooped; a page switch, or a reset, drops the cached code of the
// paged ROM's 4K segment. Called once the cartridge is on the bus.
// Fails with the bus's message when a watch cannot be registered.
result_t legacy_cacheable(legacy_t *legacy, cp1600_t *cpu);
// Withdraws those declarations and drops the cached code (legacy_unregister
// calls it), so another game at the same addresses is decoded afresh.
void legacy_uncache(legacy_t *legacy);

uint32_t legacy_read(periph_t *p, periph_t *bus, uint32_t addr, uint32_t data);
void legacy_write(periph_t *p, periph_t *bus, uint32_t addr, uint32_t data);
void legacy_poke(periph_t *p, periph_t *bus, uint32_t addr, uint32_t data);

int bc_do_macros(bc_cfgfile_t *cfg, int force);
int bc_read_data(bc_cfgfile_t *cfg);
int bc_read_helper(const char *file_name, uint16_t *buffer, int width);
