/*
 * Builds memory devices as periph_t records whose handlers read and write an array of 16-bit
 * words. A mem_make function clears the record, sets the address decode and data mask, and
 * installs the handlers, through which the device is then reached. The handlers cast the periph_t
 * pointer back to mem_t, so periph has to stay the first member. Plain memories index the image
 * directly, while the paged ROM decodes the whole address space and decides itself whether it
 * answers. The read handler also marks the kind of memory when its state is registered and
 * checked.
 */
#include "mem/mem.h"

#include <cstdlib>

#include "registry/ser.h"

const uint16_t ra3_9600a_pat[8] = {0x0204, 0x0255, 0x4104, 0x0020, 0xF460, 0x0080, 0x0120, 0x0404};

namespace {

mem_t *as_mem(periph_t *p) {
    return reinterpret_cast<mem_t *>(p);
}

// Width 10 gives 0x3FF. Shifting a 32-bit value by 32 is undefined, hence the separate case.
uint32_t width_mask(int width) {
    return width < 32 ? (1u << width) - 1 : 0xFFFFFFFFu;
}

void mem_set_width(mem_t *mem, int width, bool writable) {
    periph_rd_t rd;
    periph_wr_t wr;
    switch (width) {
    case 8:
        rd = mem_rd_8, wr = mem_wr_8;
        break;
    case 10:
        rd = mem_rd_10, wr = mem_wr_10;
        break;
    case 16:
        rd = mem_rd_16, wr = mem_wr_16;
        break;
    default:
        rd = mem_rd_gen, wr = mem_wr_gen;
        break;
    }
    mem->periph.read = rd;
    mem->periph.peek = rd;
    // A ROM has no write handler but keeps its poke, so a poke can still change its image.
    mem->periph.write = writable ? wr : nullptr;
    mem->periph.poke = wr;
}

void mem_common(mem_t *mem, uint32_t addr, uint32_t mask) {
    *mem = mem_t{};
    mem->periph.addr_base = addr;
    mem->periph.addr_mask = mask;
    mem->periph.min_tick = 0xFFFFFFFFu;
    mem->periph.max_tick = 0xFFFFFFFFu;
}

} // namespace

int mem_make_rom(mem_t *mem, int width, uint32_t addr, int size_log2, uint16_t *image) {
    mem_common(mem, addr, (1u << size_log2) - 1);
    // Only the pointer is kept, so the image has to outlive the device and hold 1 << size_log2
    // words.
    mem->image = image;
    mem->image_len = 1u << size_log2;
    mem->data_mask = width_mask(width);
    mem_set_width(mem, width, false);
    return 0;
}

int mem_make_ram(mem_t *mem, int width, uint32_t addr, int size_log2) {
    mem_common(mem, addr, (1u << size_log2) - 1);
    mem->image = static_cast<uint16_t *>(calloc(1u << size_log2, sizeof(uint16_t)));
    if (!mem->image) return -1;
    mem->image_len = 1u << size_log2;
    mem->data_mask = width_mask(width);
    mem_set_width(mem, width, true);
    mem->periph.ser_init = mem_ser_init;
    return 0;
}

int mem_make_prom(mem_t *mem, int width, uint32_t addr, uint32_t size, int page, uint16_t *image) {
    // Decoding all 64K words lets the device see page selections for every segment, not just those
    // inside its own range.
    mem_common(mem, 0, 0xFFFF);
    mem->image = image;
    mem->base_addr = addr;
    mem->image_len = size; // bounds the answers of a ROM that ends inside a decode block
    mem->data_mask = width_mask(width);
    // A selection has four bits, so 0xFF matches none and the segments outside the ROM stay
    // silent.
    for (auto &b : mem->banksw) b = {0, 0xFF};
    uint32_t first = addr >> 12;
    // Using size - 1 keeps a ROM that ends on a boundary out of the next segment: at 0x5000,
    // 0x1000 words claim only segment 5, while 0x1800 words claim 5 and 6.
    uint32_t last = first + ((size - 1) >> 12);
    for (uint32_t s = first; s <= last && s < 16; s++) mem->banksw[s].own_page = (uint8_t)page;
    mem->periph.read = mem_rd_p16;
    mem->periph.peek = mem_rd_p16;
    mem->periph.write = mem_wr_p16;
    mem->periph.poke = mem_pk_p16;
    mem->periph.reset = mem_rs_p16;
    mem->periph.ser_init = mem_ser_init;
    return 0;
}

int mem_make_9600a(mem_t *mem, uint32_t addr, int size_log2) {
    mem_common(mem, addr, (1u << size_log2) - 1);
    uint32_t len = 1u << size_log2;
    mem->image = static_cast<uint16_t *>(calloc(len, sizeof(uint16_t)));
    if (!mem->image) return -1;
    for (uint32_t i = 0; i < len; i++) mem->image[i] = ra3_9600a_pat[i & 7];
    mem->image_len = len;
    mem->data_mask = 0xFFFF;
    mem->noise = 0x9600A;
    mem->periph.read = mem_rd_g16;
    mem->periph.peek = mem_rd_g16;
    mem->periph.poke = mem_wr_16;
    mem->periph.ser_init = mem_ser_init;
    return 0;
}

// In this and the other plain handlers the address is already an index into image, so it has to be
// below image_len.
uint32_t mem_rd_8(periph_t *p, periph_t *, uint32_t a, uint32_t) {
    return as_mem(p)->image[a] & 0xFF;
}
uint32_t mem_rd_10(periph_t *p, periph_t *, uint32_t a, uint32_t) {
    return as_mem(p)->image[a] & 0x3FF;
}
uint32_t mem_rd_16(periph_t *p, periph_t *, uint32_t a, uint32_t) {
    return as_mem(p)->image[a];
}
uint32_t mem_rd_gen(periph_t *p, periph_t *, uint32_t a, uint32_t) {
    mem_t *m = as_mem(p);
    return m->image[a] & m->data_mask;
}

void mem_wr_8(periph_t *p, periph_t *, uint32_t a, uint32_t d) {
    as_mem(p)->image[a] = d & 0xFF;
}
void mem_wr_10(periph_t *p, periph_t *, uint32_t a, uint32_t d) {
    as_mem(p)->image[a] = d & 0x3FF;
}
void mem_wr_16(periph_t *p, periph_t *, uint32_t a, uint32_t d) {
    as_mem(p)->image[a] = (uint16_t)d;
}
void mem_wr_gen(periph_t *p, periph_t *, uint32_t a, uint32_t d) {
    mem_t *m = as_mem(p);
    m->image[a] = (uint16_t)(d & m->data_mask);
}

uint32_t mem_rd_p16(periph_t *p, periph_t *, uint32_t a, uint32_t) {
    mem_t *m = as_mem(p);
    const mem_banksw_t &s = m->banksw[(a >> 12) & 15];
    // An address below base_addr wraps to a huge unsigned value, so the one comparison with
    // image_len rejects both ends.
    uint32_t i = a - m->base_addr;
    if (s.sel_page != s.own_page || i >= m->image_len) return 0xFFFFFFFFu;
    return m->image[i] & m->data_mask;
}

void mem_wr_p16(periph_t *p, periph_t *, uint32_t a, uint32_t d) {
    mem_t *m = as_mem(p);
    // Page selection: a write to 0xnFFF of 0xnA5p picks page p for segment n.
    if ((a & 0xFFF) != 0xFFF || (d & 0xFFF0) != (a & 0xFA50)) return;
    // For example, with 0x7A53 written to 0x7FFF the address masks to 0x7A50, which equals the
    // data without its last digit, so segment 7 gets page 3.
    m->banksw[(d >> 12) & 15].sel_page = d & 0xF;
}

// Unlike a write, a poke changes the image and never the page selection, and only while this ROM's
// page is switched in.
void mem_pk_p16(periph_t *p, periph_t *, uint32_t a, uint32_t d) {
    mem_t *m = as_mem(p);
    const mem_banksw_t &s = m->banksw[(a >> 12) & 15];
    uint32_t i = a - m->base_addr;
    if (s.sel_page == s.own_page && i < m->image_len) m->image[i] = (uint16_t)(d & m->data_mask);
}

void mem_rs_p16(periph_t *p) {
    for (auto &s : as_mem(p)->banksw) s.sel_page = 0;
}

uint32_t mem_rd_g16(periph_t *p, periph_t *, uint32_t a, uint32_t) {
    // The RA-3-9600A shows a fixed pattern above its real cells; one read in
    // 2^17 comes back with a single bit flipped. The generator lives in the
    // record, so a saved state carries it.
    mem_t *m = as_mem(p);
    // The product needs 64 bits: the state can reach 2147483646, and 48271 times that does not fit
    // in 32.
    auto next = [m] { return m->noise = uint32_t(uint64_t(m->noise) * 48271 % 2147483647); };
    uint32_t v = m->image[a];
    // The second draw, which picks the bit, happens only after a hit, so a read moves the
    // generator by one step or two.
    if ((next() & 0x1FFFF) == 3) v ^= 1u << (next() & 15);
    return v;
}

namespace {

// The generator's seed stays inside 1 .. 2^31-2 (0 would stay 0); a page
// selection is four bits; a cell holds only the bits its width keeps.
const char *mem_check(const void *opaque) {
    const mem_t *m = static_cast<const mem_t *>(opaque);
    if (m->periph.read == mem_rd_g16 && (m->noise == 0 || m->noise >= 2147483647u)) return "noise";
    if (m->periph.read == mem_rd_p16) {
        for (const mem_banksw_t &s : m->banksw)
            if (s.sel_page > 15) return "sel_page";
        // A paged ROM registers no image for saving, so its cells are not checked.
        return nullptr;
    }
    for (uint32_t i = 0; i < m->image_len; i++)
        if (m->image[i] & ~m->data_mask) return "image";
    return nullptr;
}

} // namespace

void mem_ser_init(periph_t *p) {
    mem_t *m = as_mem(p);
    // Uses the bus's registry and the device's name, so both have to be set before this runs.
    ser_hier_t *h = ser_new_hierarchy(p->bus->registry, p->name);
    periph_ser_register(p, ser_new_hierarchy(h, "periph"));
    ser_register(h, "data_mask", &m->data_mask, ser_u32, 1, 20 | ser_fixed);
    if (p->read == mem_rd_p16) {
        // Which page answers where is wiring; only the selections change.
        ser_register(h, "banksw", m->banksw, ser_u8, 32, 20 | ser_fixed);
        // The stride steps over own_page, so just the 16 selections are taken from the table.
        ser_register_strided(h, "sel_page", &m->banksw[0].sel_page, ser_u8, 16,
                             sizeof(mem_banksw_t), 20);
    } else {
        ser_register(h, "image", m->image, ser_u16, (int)m->image_len, 20);
    }
    if (p->read == mem_rd_g16) ser_register(h, "noise", &m->noise, ser_u32, 1, 20);
    ser_set_hooks(h, {nullptr, mem_check, nullptr, m});
}
