// The Intellicart on the bus: one device per attribute combination, so that
// no access has to test attributes, and the bank-switch registers that point
// each 2K range at any 256-word window of the image.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cp1600/cp1600.h"
#include "icart/icart.h"
#include "registry/ser.h"
#include "notes/notes.h"

// Attribute R + 2W + 4N + 8B -> page device; pages that can be neither read
// nor written are not on the bus.
const int ic_attr_map[16] = {-1, 0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11};

namespace {

constexpr uint32_t ATTR_R = 1, ATTR_W = 2, ATTR_N = 4, ATTR_B = 8;

constexpr long ICART_TRAILER = 50; // attribute and fine-address tables and their CRC

icart_t *owner(periph_t *p) {
    return static_cast<icart_t *>(p->parent);
}

bool page_bit(const uint32_t *bits, uint32_t page) {
    return (bits[page >> 5] >> (page & 31)) & 1;
}

uint32_t page_attr(const icartrom_t &rom, uint32_t page) {
    return (page_bit(rom.readable, page) ? ATTR_R : 0) |
           (page_bit(rom.writable, page) ? ATTR_W : 0) | (page_bit(rom.narrow, page) ? ATTR_N : 0) |
           (page_bit(rom.bankswitched, page) ? ATTR_B : 0);
}

uint16_t &banked(icart_t *ic, uint32_t addr) {
    return ic->rom.image[(addr + ic->bank_ofs[(addr >> 11) & 31]) & 0xFFFF];
}

void set_common(periph_t *p, icart_t *ic) {
    p->addr_base = 0;
    p->addr_mask = 0xFFFF;
    p->min_tick = 0xFFFFFFFFu;
    p->max_tick = 0xFFFFFFFFu;
    p->parent = ic;
}

// Gives each page device the callbacks of its attribute combination.
void ic_init(icart_t *ic) {
    static const periph_rd_t rd[4] = {icart_rd_f, icart_rd_fn, icart_rd_b, icart_rd_bn};
    static const periph_wr_t wr[4] = {icart_wr_f, icart_wr_fn, icart_wr_b, icart_wr_bn};
    for (uint32_t a = 0; a < 16; a++) {
        if (ic_attr_map[a] < 0) continue;
        periph_t *p = &ic->page_dev[ic_attr_map[a]];
        set_common(p, ic);
        uint32_t kind = (a & ATTR_N ? 1 : 0) | (a & ATTR_B ? 2 : 0);
        if (a & ATTR_R) p->read = p->peek = rd[kind];
        if (a & ATTR_W) p->write = p->poke = wr[kind];
    }
}

// Calls fn(first, last, attr) for each maximal run of pages with one
// attribute value that has a page device.
template <class F>
void for_each_run(const icartrom_t &rom, F fn) {
    for (uint32_t p = 0; p < 256;) {
        uint32_t a = page_attr(rom, p), q = p;
        while (q + 1 < 256 && page_attr(rom, q + 1) == a) q++;
        if (ic_attr_map[a] >= 0) fn(p * 256, q * 256 + 255, a);
        p = q + 1;
    }
}

bool cacheable(uint32_t cache_flags, uint32_t attr) {
    return (cache_flags >> attr) & 1;
}

// Drops the decoded instructions of a cartridge range and takes it out of
// the processor's cacheable map, so the next game there is decoded afresh.
void uncache(cp1600_t *cpu, uint32_t lo, uint32_t hi) {
    cp1600_invalidate(cpu, lo, hi);
    for (uint32_t b = lo >> 4; b <= hi >> 4; b++) cpu->cacheable[b >> 5] &= ~(1u << (b & 31));
}

bool short_file() {
    note(NOTE_ERROR, "%s", "icart:  Short file?\n");
    return false;
}

bool read_at(FILE *f, long pos, uint8_t *buf, size_t n) {
    return fseek(f, pos, SEEK_SET) == 0 && fread(buf, 1, n, f) == n;
}

// Walks the segment headers to find how long the image claims to be,
// refusing anything that could not be a whole image of this file's size.
bool prescan(FILE *f, long size, long *image_len) {
    uint8_t hdr[3];
    if (!read_at(f, 0, hdr, 3) || hdr[0] != 0xA8 || hdr[1] < 1 || hdr[1] > 32 ||
        hdr[2] != (hdr[1] ^ 0xFF))
        return short_file();
    long pos = 3;
    for (int seg = 0; seg < hdr[1]; seg++) {
        uint8_t fl[2];
        if (!read_at(f, pos, fl, 2) || fl[0] > fl[1]) return short_file();
        pos += 2 + 512L * (fl[1] - fl[0] + 1) + 2;
        if (pos > size - ICART_TRAILER) return short_file();
    }
    pos += ICART_TRAILER;
    *image_len = size < pos ? size : pos;
    if (*image_len <= 52) return short_file();
    return true;
}

} // namespace

uint32_t icart_rd_f(periph_t *p, periph_t *, uint32_t addr, uint32_t) {
    return owner(p)->rom.image[addr & 0xFFFF];
}
void icart_wr_f(periph_t *p, periph_t *, uint32_t addr, uint32_t data) {
    owner(p)->rom.image[addr & 0xFFFF] = (uint16_t)data;
}
uint32_t icart_rd_fn(periph_t *p, periph_t *, uint32_t addr, uint32_t) {
    return owner(p)->rom.image[addr & 0xFFFF] & 0xFF;
}
void icart_wr_fn(periph_t *p, periph_t *, uint32_t addr, uint32_t data) {
    owner(p)->rom.image[addr & 0xFFFF] = (uint16_t)(data & 0xFF);
}
uint32_t icart_rd_b(periph_t *p, periph_t *, uint32_t addr, uint32_t) {
    return banked(owner(p), addr);
}
void icart_wr_b(periph_t *p, periph_t *, uint32_t addr, uint32_t data) {
    banked(owner(p), addr) = (uint16_t)data;
}
uint32_t icart_rd_bn(periph_t *p, periph_t *, uint32_t addr, uint32_t) {
    return banked(owner(p), addr) & 0xFF;
}
void icart_wr_bn(periph_t *p, periph_t *, uint32_t addr, uint32_t data) {
    banked(owner(p), addr) = (uint16_t)(data & 0xFF);
}

uint32_t icart_rd_bs(periph_t *, periph_t *, uint32_t, uint32_t) {
    return 0xFFFFFFFFu;
}

void icart_wr_bs(periph_t *p, periph_t *, uint32_t n, uint32_t data) {
    icart_t *ic = owner(p);
    n &= 31;
    // 0x40-0x4F pick the lower halves of the 4K segments, 0x50-0x5F the upper.
    uint32_t t = ((n & 0xF) << 12) | ((n & 0x10) << 7);
    if (!page_bit(ic->rom.bankswitched, t >> 8)) return;
    ic->bank_ofs[t >> 11] = ((data << 8) - t) & 0xFFFF;
    if (ic->cache_bs && ic->cpu && page_bit(ic->rom.readable, t >> 8))
        cp1600_invalidate(ic->cpu, t, t + 0x7FF);
}

int icart_init(icart_t *icart, FILE *file, int *size_out) {
    if (!icart || !file) return -1;
    long size = -1;
    if (fseek(file, 0, SEEK_END) == 0) size = ftell(file);
    rewind(file);
    long len = 0;
    if (size < 0 || !prescan(file, size, &len)) return -1;

    auto *buf = static_cast<uint8_t *>(malloc((size_t)len));
    auto *rom = static_cast<icartrom_t *>(calloc(1, sizeof(icartrom_t)));
    int result = 0;
    if (!buf || !rom) {
        note(NOTE_ERROR, "%s", "icart:  Out of memory.\n");
        result = -1;
    } else if (rewind(file), fread(buf, 1, (size_t)len, file) != (size_t)len) {
        note(NOTE_ERROR, "%s", "icart:  Short read while reading ROM.\n");
        result = -1;
    } else if (int c = icartrom_decode(rom, buf, len, 0); c < 0) {
        note(NOTE_ERROR, "icart:  Error %d while decoding ROM.\n", -c);
        result = -1;
    } else {
        // Only a good image replaces whatever the device held before.
        for (periph_t &d : icart->page_dev)
            if (d.bus) icart_unregister(icart, d.bus);
        if (icart->bs_dev.bus) icart_unregister(icart, icart->bs_dev.bus);
        memset(static_cast<void *>(icart), 0, sizeof *icart);
        ic_init(icart);
        icart->rom = *rom;
        if (size_out) *size_out = (int)len;
    }
    free(buf);
    free(rom);
    return result;
}

int icart_register(icart_t *icart, periph_bus_t *bus, cp1600_t *cpu, uint32_t cache_flags,
                   std::string *error) {
    if (!icart || !bus) return -1;
    result_t pages; // the first page device refused
    icart->cpu = cpu;
    icart->cache_flags = cache_flags;
    bool any = false;
    for_each_run(icart->rom, [&](uint32_t lo, uint32_t hi, uint32_t a) {
        char name[16];
        snprintf(name, sizeof name, "ICart   [%c%c%c%c]", a & ATTR_R ? 'R' : ' ',
                 a & ATTR_W ? 'W' : ' ', a & ATTR_N ? 'N' : ' ', a & ATTR_B ? 'B' : ' ');
        any = true;
        result_t r = periph_register(bus, &icart->page_dev[ic_attr_map[a]], lo, hi, name);
        if (r && cpu && cacheable(cache_flags, a))
            r = cp1600_cacheable(cpu, lo, hi, (int)((cache_flags >> (a + 16)) & 1));
        if (pages && !r) pages = r;
    });
    if (!pages) {
        if (error) *error = pages.error;
        return -1;
    }
    if (!any) return 0;
    icart->cache_bs = (cache_flags & 0xAA00) != 0;
    periph_t *bs = &icart->bs_dev;
    set_common(bs, icart);
    bs->read = bs->peek = icart_rd_bs;
    bs->write = bs->poke = icart_wr_bs;
    bs->addr_base = 0x40;
    bs->addr_mask = 0x1F;
    const result_t r = periph_register(bus, bs, 0x40, 0x5F, "ICart BankSw");
    if (r) return 0;
    if (error) *error = r.error;
    return -1;
}

void icart_unregister(icart_t *icart, periph_bus_t *bus) {
    if (!icart || !bus) return;
    ser_delete_hierarchy(bus->registry, icart_ser_name);
    for (periph_t &d : icart->page_dev) periph_unregister(bus, &d);
    periph_unregister(bus, &icart->bs_dev);
    if (icart->cpu)
        for_each_run(icart->rom, [&](uint32_t lo, uint32_t hi, uint32_t a) {
            if (cacheable(icart->cache_flags, a)) uncache(icart->cpu, lo, hi);
        });
    memset(static_cast<void *>(icart), 0, sizeof *icart);
    ic_init(icart);
}
