// The BIN+CFG cartridge's code in the processor's decode cache. A block of
// 16 words whose only readers are the cartridge's own table and paged ROMs
// reads the same until one of three things happens: a processor write to a
// writable word (caught by the processor's snoop, registered on such blocks),
// a page switch (caught here, by a device that hears the paged ROMs'
// selection writes) or a machine reset (which puts every paged ROM back on
// page 0). Blocks shared with any other device are left undecoded.
#include "bincfg/bincfg.h"
#include "cp1600/cp1600.h"

namespace {

constexpr uint32_t BLOCK_WORDS = 16;
constexpr uint32_t BLOCKS = 0x10000 / BLOCK_WORDS;
constexpr uint32_t SEGMENT_WORDS = 0x1000; // a paged ROM switches 4K at a time

legacy_t *watch_owner(periph_t *p) {
    return static_cast<legacy_t *>(p->parent);
}

bool is_cached(const legacy_t *l, uint32_t b) {
    return (l->cached[b >> 5] >> (b & 31)) & 1;
}

bool own_paged_rom(const legacy_t *l, const periph_t *d) {
    for (int32_t i = 0; i < l->npg_rom; i++)
        if (d == &l->pg_rom[i].periph) return true;
    return false;
}

// Drops the cached code of one 4K segment.
void drop_segment(legacy_t *l, uint32_t segment) {
    const uint32_t lo = segment * SEGMENT_WORDS;
    cp1600_invalidate(l->cpu, lo, lo + SEGMENT_WORDS - 1);
}

// The paged ROMs select a page with a write of 0xnA5p to 0xnFFF.
void page_watch_write(periph_t *p, periph_t *, uint32_t addr, uint32_t data) {
    if ((addr & 0xFFF) != 0xFFF || (data & 0xFFF0) != (addr & 0xFA50)) return;
    drop_segment(watch_owner(p), (addr >> 12) & 15);
}

// A reset returns every paged ROM to page 0 without a write.
void page_watch_reset(periph_t *p) {
    legacy_t *l = watch_owner(p);
    for (uint32_t s = 0; s < 16; s++) drop_segment(l, s);
}

} // namespace

result_t legacy_cacheable(legacy_t *legacy, cp1600_t *cpu) {
    periph_bus_t *bus = legacy->periph.bus;
    if (!bus || !legacy->loc) return {};
    legacy->cpu = cpu;
    uint32_t paged_segments = 0;
    for (uint32_t b = 0; b < BLOCKS; b++) {
        bool answered = false, only_ours = true, paged = false;
        for (int k = 0; k < PERIPH_MAX_SLOTS && bus->rd_tbl[k][b]; k++) {
            const periph_t *d = bus->rd_tbl[k][b];
            answered = true;
            if (d == &legacy->periph) continue;
            if (own_paged_rom(legacy, d))
                paged = true;
            else
                only_ours = false;
        }
        if (!answered || !only_ours) continue;
        const uint32_t lo = b * BLOCK_WORDS;
        bool writable = false;
        for (uint32_t a = lo; a < lo + BLOCK_WORDS; a++)
            writable |= (legacy->loc[a].flags & (LEGACY_REGISTERED | BC_SPAN_W)) ==
                        (LEGACY_REGISTERED | BC_SPAN_W);
        result_t r = cp1600_cacheable(cpu, lo, lo + BLOCK_WORDS - 1, writable);
        if (!r) return r;
        legacy->cached[b >> 5] |= 1u << (b & 31);
        if (paged) paged_segments |= 1u << (lo / SEGMENT_WORDS);
    }
    if (!paged_segments) return {};
    periph_t &w = legacy->page_watch;
    w = periph_t{};
    w.write = page_watch_write;
    w.reset = page_watch_reset;
    w.addr_mask = 0xFFFF;
    w.min_tick = w.max_tick = 0xFFFFFFFFu;
    w.parent = legacy;
    for (uint32_t s = 0; s < 16; s++)
        if ((paged_segments >> s) & 1) {
            const uint32_t last = s * SEGMENT_WORDS + SEGMENT_WORDS - 1;
            result_t r = periph_register(bus, &w, last & ~(BLOCK_WORDS - 1), last, "[Page watch]");
            if (!r) return r;
        }
    return {};
}

void legacy_uncache(legacy_t *legacy) {
    cp1600_t *cpu = legacy->cpu;
    if (!cpu) return;
    for (uint32_t b = 0; b < BLOCKS; b++) {
        if (!is_cached(legacy, b)) continue;
        cpu->cacheable[b >> 5] &= ~(1u << (b & 31));
        cp1600_invalidate(cpu, b * BLOCK_WORDS, b * BLOCK_WORDS + BLOCK_WORDS - 1);
    }
    if (legacy->page_watch.bus) periph_unregister(legacy->page_watch.bus, &legacy->page_watch);
    legacy->page_watch = periph_t{};
    for (uint32_t &w : legacy->cached) w = 0;
    legacy->cpu = nullptr;
}
