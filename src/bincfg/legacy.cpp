// The BIN+CFG cartridge: finds a raw image and its .cfg, applies the load
// macros, reads the words into the spans and maps them through a per-address
// table; page-switched spans become paged ROMs of their own.
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <vector>

#include "bc_internal.h"
#include "bincfg/bincfg.h"
#include "fileio/fileio.h"
#include "notes/notes.h"
#include "registry/ser.h"

namespace {

constexpr uint32_t LOC_COUNT = 0x10000;
constexpr uint32_t NO_ANSWER = 0xFFFFFFFFu; // the bus ANDs this away

// Data mask per table width; a width of 32 or more masks nothing. Looked up
// rather than computed: every cartridge access applies one.
constexpr std::array<uint32_t, 256> loc_masks = [] {
    std::array<uint32_t, 256> m{};
    for (uint32_t w = 0; w < 256; w++) m[w] = w >= 32 ? 0xFFFFFFFFu : (1u << w) - 1;
    return m;
}();

constexpr uint32_t loc_mask(uint8_t width) {
    return loc_masks[width];
}

uint8_t loc_width(int32_t width) {
    return (uint8_t)(width < 0 ? 0 : width > 32 ? 32 : width);
}

bool is_paged(const bc_memspan_t *s) {
    return (s->flags & BC_SPAN_E) || s->epage != -1;
}

legacy_t *as_legacy(periph_t *p) {
    return reinterpret_cast<legacy_t *>(p);
}

// Out of memory: the call that loads the game fails as a whole.
[[noreturn]] void fatal(const char *msg) {
    note(NOTE_ERROR, "%s", msg);
    throw std::bad_alloc();
}

// The bus decodes in blocks of 16 and enters a range block by block from its
// start, so a span that starts inside a block is registered from the block's
// start: otherwise its last block may be missed. The per-address flags (and
// the paged ROM's own length) keep the extra addresses unanswered.
uint32_t block_start(uint32_t addr) {
    return addr & ~0xFu;
}

bool paged_ok(const bc_memspan_t *s) {
    return s->data != nullptr;
}

// Words of a paged span that lie at or above its start: a span whose end
// wrapped past 0xFFFF keeps only its part up to 0xFFFF.
uint32_t paged_size(const bc_memspan_t *s) {
    if (!paged_ok(s)) return 0;
    uint32_t words = s->e_fofs - s->s_fofs + 1;
    uint32_t room = LOC_COUNT - s->s_addr;
    return words < room ? words : room;
}

// The last address a paged span answers: its end, or 0xFFFF for a span
// whose end wrapped, so the words paged_size kept do answer.
uint32_t paged_end(const bc_memspan_t *s) {
    return s->e_addr < s->s_addr ? 0xFFFFu : s->e_addr;
}

void apply_span(legacy_loc_t *loc, const bc_memspan_t *s) {
    if (s->e_addr < s->s_addr) return;
    for (uint32_t a = s->s_addr; a <= s->e_addr; a++) {
        legacy_loc_t &e = loc[a];
        e.flags |= (uint8_t)(s->flags & 0x7F);
        if (s->data) e.word = s->data[a - s->s_addr];
        if (!(s->flags & BC_SPAN_K)) e.width = loc_width(s->width);
    }
}

periph_bus_t *registered_bus(const legacy_t *l) {
    if (l->periph.bus) return l->periph.bus;
    for (int32_t i = 0; i < l->npg_rom; i++)
        if (l->pg_rom[i].periph.bus) return l->pg_rom[i].periph.bus;
    return nullptr;
}

void free_paged(mem_t *pg, int32_t n) {
    for (int32_t i = 0; i < n; i++) free(pg[i].image);
    free(pg);
}

void set_header(legacy_t *l) {
    periph_t &p = l->periph;
    p.read = legacy_read;
    p.peek = legacy_read;
    p.write = legacy_write;
    p.poke = legacy_poke;
    p.tick = nullptr;
    p.reset = nullptr;
    p.ser_init = nullptr;
    p.addr_base = 0;
    p.addr_mask = 0xFFFF;
    p.min_tick = 0xFFFFFFFFu;
    p.max_tick = 0xFFFFFFFFu;
}

bool file_has_ext(const std::string &name, size_t dot, const char *ext) {
    return dot != std::string::npos && !strcasecmp(name.c_str() + dot, ext);
}

// Whether the image a name points at opens as an image file. Nothing of
// that name is a plain miss; anything else there that does not open (a
// dangling or looping link, a directory, a FIFO, no permission) says why.
bool image_opens(const char *name) {
    std::string reason;
    FILE *f = fileio_open_input(name, FILEIO_ANY_SIZE, &reason);
    struct stat st;
    if (!f && errno == ENOENT && lstat(name, &st) != 0) return false;
    if (!f) {
        note(NOTE_ERROR, "fopen(): %s\nCould not open binary file '%s' for reading.\n",
             reason.c_str(), name);
        return false;
    }
    fclose(f);
    return true;
}

// The .cfg beside a raw image: its name with .cfg in place of a .bin, .int
// or .itv, or with .cfg added.
std::string cfg_beside(const std::string &image) {
    size_t dot = fileio_extension_dot(image);
    if (file_has_ext(image, dot, ".bin") || file_has_ext(image, dot, ".int") ||
        file_has_ext(image, dot, ".itv"))
        return image.substr(0, dot) + ".cfg";
    return image + ".cfg";
}

int load_file(legacy_t *l, const char *image, bool named) {
    const std::string cfg = cfg_beside(image);
    if (named) {
        if (!image_opens(image)) return -1;
    } else if (file_has_ext(image, fileio_extension_dot(image), ".itv")) {
        note(NOTE_ERROR, "Trying %s, %s\n", image, cfg.c_str());
    }
    return legacy_read_bincfg(image, cfg.c_str(), l);
}

bc_memspan_t *new_span_or_die(uint32_t addr, uint32_t e_fofs, uint32_t flags, int32_t width) {
    bc_memspan_t *s = bc_new_span(addr, addr, 0, e_fofs, flags, width, -1);
    if (!s) fatal("like, out of memory or something\n");
    return s;
}

bool macro_allowed(const bc_macro_t *m) {
    switch (m->cmd) {
    case BC_MAC_NONE:
    case BC_MAC_LOAD:
    case BC_MAC_POKE:
    case BC_MAC_AHEAD:
    case BC_MAC_INSPECT:
    case BC_MAC_VIEW:
    case BC_MAC_WATCH:
        return true;
    case BC_MAC_RUN:
        return m->next == nullptr; // only as the very last macro
    default:
        return false;
    }
}

} // namespace

uint32_t legacy_read(periph_t *p, periph_t *, uint32_t addr, uint32_t) {
    const legacy_loc_t &e = as_legacy(p)->loc[addr & 0xFFFF];
    if (!(e.flags & BC_SPAN_R)) return NO_ANSWER;
    return e.word & loc_mask(e.width);
}

void legacy_write(periph_t *p, periph_t *, uint32_t addr, uint32_t data) {
    legacy_loc_t &e = as_legacy(p)->loc[addr & 0xFFFF];
    if (e.flags & BC_SPAN_W) e.word = (uint16_t)(data & loc_mask(e.width));
}

void legacy_poke(periph_t *p, periph_t *, uint32_t addr, uint32_t data) {
    legacy_loc_t &e = as_legacy(p)->loc[addr & 0xFFFF];
    e.word = (uint16_t)(data & loc_mask(e.width));
}

int bc_do_macros(bc_cfgfile_t *cfg, int force) {
    if (!cfg->macro) return 0;
    if (!force)
        for (const bc_macro_t *m = cfg->macro; m; m = m->next)
            if (!macro_allowed(m)) return -1;
    for (const bc_macro_t *m = cfg->macro; m; m = m->next) {
        if (m->cmd == BC_MAC_LOAD) {
            uint32_t flags = BC_SPAN_R | BC_SPAN_L | (m->arg.load.width <= 8 ? BC_SPAN_N : 0);
            bc_memspan_t *s = new_span_or_die(m->arg.load.addr, 0xFFFF, flags, m->arg.load.width);
            s->f_name = strdup(m->arg.load.name);
            if (!s->f_name) fatal("like, out of memory or something\n");
            ll_concat(&cfg->span, s);
        } else if (m->cmd == BC_MAC_POKE) {
            bc_memspan_t *s =
                new_span_or_die(m->arg.poke.addr, 0, BC_SPAN_R | BC_SPAN_L | BC_SPAN_K, 16);
            s->data = static_cast<uint16_t *>(malloc(sizeof(uint16_t)));
            if (!s->data) fatal("out of memory\n");
            s->data[0] = m->arg.poke.value;
            ll_concat(&cfg->span, s);
        }
    }
    return 0;
}

int bc_read_helper(const char *file_name, uint16_t *buffer, int width) {
    std::string reason;
    FILE *f = fileio_open_input(file_name, FILEIO_ANY_SIZE, &reason);
    if (!f) {
        note(NOTE_ERROR, "fopen(): %s\nCould not open binary file '%s' for reading.\n",
             reason.c_str(), file_name);
        return -1;
    }
    int n = width > 8 ? file_read_rom16(f, 65536, buffer) : file_read_rom8(f, 65536, buffer);
    fclose(f);
    return n;
}

namespace {

// The spans' words: the image's from `primary` (n words), a LOAD macro's from
// its own file.
int bc_fill_spans(bc_cfgfile_t *cfg, const uint16_t *primary, int n_primary) {
    auto *second = static_cast<uint16_t *>(malloc(LOC_COUNT * sizeof(uint16_t)));
    if (!second) fatal("out of memory\n");
    int result = 0;
    for (bc_memspan_t **pp = &cfg->span; *pp && result == 0;) {
        bc_memspan_t *s = *pp;
        if (s->data || !(s->flags & BC_SPAN_L)) {
            pp = &s->next;
            continue;
        }
        const uint16_t *src = primary;
        int n = n_primary;
        if (s->f_name) {
            n = bc_read_helper(s->f_name, second, 16);
            if (n < 0) {
                result = -1;
                break;
            }
            src = second;
        }
        // A span that starts beyond its source, or whose file words run
        // backwards, has no words at all.
        if (s->s_fofs >= (uint32_t)n || s->e_fofs < s->s_fofs) {
            *pp = s->next;
            s->next = nullptr;
            bc_free_spans(s);
            continue;
        }
        if (s->e_fofs >= (uint32_t)n) s->e_fofs = (uint32_t)n - 1;
        s->e_addr = (uint16_t)(s->s_addr + (s->e_fofs - s->s_fofs));
        uint32_t count = s->e_fofs - s->s_fofs + 1;
        s->data = static_cast<uint16_t *>(malloc(count * sizeof(uint16_t)));
        if (!s->data) fatal("out of memory\n");
        memcpy(s->data, src + s->s_fofs, count * sizeof(uint16_t));
        pp = &s->next;
    }
    free(second);
    return result;
}

} // namespace

int bc_read_data(bc_cfgfile_t *cfg) {
    auto *primary = static_cast<uint16_t *>(malloc(LOC_COUNT * sizeof(uint16_t)));
    if (!primary) fatal("out of memory\n");
    int result = 0;
    int n_primary = 0;
    if (cfg->bin_fname && file_exists(cfg->bin_fname)) {
        n_primary = bc_read_helper(cfg->bin_fname, primary, 16);
        // A game without one word of code would only run off into empty memory.
        if (n_primary == 0)
            note(NOTE_ERROR, "Binary file '%s' is empty or shorter than one word.\n",
                 cfg->bin_fname);
        if (n_primary <= 0) result = -1;
    }
    if (result == 0) result = bc_fill_spans(cfg, primary, n_primary);
    free(primary);
    return result;
}

namespace {

// Builds the device's new memory map from a parsed description whose spans
// hold their words, beside the old one: a failure leaves the game that is
// attached untouched.
int legacy_take_bincfg(bc_cfgfile_t *bc, legacy_t *legacy) {
    auto *loc = static_cast<legacy_loc_t *>(calloc(LOC_COUNT, sizeof(legacy_loc_t)));
    int32_t npg = 0;
    for (const bc_memspan_t *s = bc->span; s; s = s->next) {
        if (is_paged(s))
            npg++;
        else if (loc)
            apply_span(loc, s);
    }
    mem_t *pg = npg ? static_cast<mem_t *>(calloc((size_t)npg, sizeof(mem_t))) : nullptr;
    if (!loc || (npg && !pg)) {
        free(loc);
        free(pg);
        note(NOTE_ERROR, "%s", "Error applying CFG file\n");
        bc_free_cfg(bc);
        return -1;
    }
    int32_t i = 0;
    for (bc_memspan_t *s = bc->span; s; s = s->next) {
        if (!is_paged(s)) continue;
        mem_make_prom(&pg[i++], s->width, s->s_addr, paged_size(s), s->epage, s->data);
        s->data = nullptr; // the paged ROM owns the words now
    }

    legacy_unregister(legacy, registered_bus(legacy));
    set_header(legacy);
    legacy->loc = loc;
    legacy->pg_rom = pg;
    legacy->npg_rom = npg;
    legacy->bc = bc;
    return 0;
}

} // namespace

int legacy_read_bincfg(const char *image_name, const char *cfg_name, legacy_t *legacy) {
    bc_cfgfile_t *bc;
    std::string reason;
    if (FILE *f = fileio_open_input(cfg_name, FILEIO_ANY_SIZE, &reason)) {
        bc = bc_parse_cfg(f, image_name, cfg_name);
        fclose(f);
    } else {
        // No .cfg is the ordinary case of a plain image; one that is there
        // but cannot be read is worth a word.
        if (errno != ENOENT && errno != ENOTDIR)
            note(NOTE_ERROR, "cannot read %s: %s; using the default map\n", cfg_name,
                 reason.c_str());
        bc = bc_parse_cfg(nullptr, image_name, nullptr);
    }
    if (!bc) return -1;
    bc_do_macros(bc, 0);
    if (bc_read_data(bc) != 0) {
        note(NOTE_ERROR, "%s", "Error reading data for CFG file.\n");
        bc_free_cfg(bc);
        return -1;
    }
    return legacy_take_bincfg(bc, legacy);
}

int legacy_read_bincfg_memory(const uint8_t *image, size_t size, const char *cfg_text,
                              legacy_t *legacy) {
    const size_t words = size / 2 < LOC_COUNT ? size / 2 : LOC_COUNT;
    if (words == 0) return -1;
    std::vector<uint16_t> primary(LOC_COUNT);
    for (size_t i = 0; i < words; i++)
        primary[i] = (uint16_t)(image[2 * i] << 8 | image[2 * i + 1]);
    FILE *f = cfg_text ? fmemopen((void *)cfg_text, strlen(cfg_text), "r") : nullptr;
    if (cfg_text && !f) return -1;
    bc_cfgfile_t *bc = bc_parse_cfg(f, nullptr, nullptr);
    if (f) fclose(f);
    if (!bc) return -1;
    // Only the image itself is at hand: a macro that loads another file is refused.
    bc_do_macros(bc, 0);
    for (const bc_memspan_t *s = bc->span; s; s = s->next)
        if (s->f_name && !s->data) {
            bc_free_cfg(bc);
            return -1;
        }
    if (bc_fill_spans(bc, primary.data(), (int)words) != 0) {
        bc_free_cfg(bc);
        return -1;
    }
    return legacy_take_bincfg(bc, legacy);
}

int legacy_bincfg(legacy_t *legacy, const char *image, bool named) {
    try {
        return load_file(legacy, image, named);
    } catch (const std::bad_alloc &) {
        fatal("legacy_bincfg: Out of memory\n");
    }
}

result_t legacy_register(legacy_t *legacy, periph_bus_t *bus) {
    if (!legacy->bc) return {};
    int32_t page = 0;
    for (const bc_memspan_t *s = legacy->bc->span; s; s = s->next) {
        if (is_paged(s)) {
            char name[32];
            snprintf(name, sizeof name, "Paged ROM %d", (int)page);
            result_t r = periph_register(bus, &legacy->pg_rom[page++].periph,
                                         block_start(s->s_addr), paged_end(s), name);
            if (!r) return r;
            continue;
        }
        bool fresh = false;
        for (uint32_t a = s->s_addr; s->e_addr >= s->s_addr && a <= s->e_addr; a++) {
            fresh |= !(legacy->loc[a].flags & LEGACY_REGISTERED);
            legacy->loc[a].flags |= LEGACY_REGISTERED;
        }
        if (!fresh) continue;
        result_t r = periph_register(bus, &legacy->periph, block_start(s->s_addr), s->e_addr,
                                     s->flags & BC_SPAN_K ? "[macro poke]" : "Legacy BIN+CFG");
        if (!r) return r;
    }
    bc_free_cfg(legacy->bc);
    legacy->bc = nullptr;
    return {};
}

void legacy_unregister(legacy_t *legacy, periph_bus_t *bus) {
    legacy_uncache(legacy);
    if (bus) {
        periph_unregister(bus, &legacy->periph);
        ser_delete_hierarchy(bus->registry, legacy_ser_name);
    }
    for (int32_t i = 0; i < legacy->npg_rom; i++) {
        periph_t &p = legacy->pg_rom[i].periph;
        if (!bus || p.bus != bus) continue;
        periph_unregister(bus, &p);
        ser_delete_hierarchy(bus->registry, p.name);
    }
    free_paged(legacy->pg_rom, legacy->npg_rom);
    legacy->pg_rom = nullptr;
    legacy->npg_rom = 0;
    free(legacy->loc);
    legacy->loc = nullptr;
    bc_free_cfg(legacy->bc);
    legacy->bc = nullptr;
}
