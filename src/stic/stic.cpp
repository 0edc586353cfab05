// STIC registers, graphics memory, background-table snooping, access windows
// and the frame state machine.
#include "stic/stic.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uint64_t NEVER = ~uint64_t(0);

// MOB collision registers never report a MOB hitting itself.
constexpr stic_reg_mask_t coll_mask(int n) {
    return {0x03FFu & ~(1u << n), 0x3C00};
}

constexpr stic_reg_mask_t none = {0x0000, 0x3FFF};
constexpr stic_reg_mask_t colour = {0x000F, 0x3FF0};
constexpr stic_reg_mask_t mob_x = {0x07FF, 0x3800};
constexpr stic_reg_mask_t mob_y = {0x0FFF, 0x3000};
constexpr stic_reg_mask_t mob_a = {0x3FFF, 0x0000};
constexpr stic_reg_mask_t delay = {0x0007, 0x3FF8};

// Phase durations and the request windows, in processor cycles.
enum {
    PH0_LEN = 2900, // from INTRM to the end of the register window
    PH1_LEN = 896,  // until the first bus request
    ROW_LEN = 912,  // 8 lines of 114 cycles: one card row
    PH15_LEN = 74,
    INTRQ_WINDOW = 2920, // an interrupt not taken by then is lost
    GMEM_WINDOW = 3796,  // graphics memory stays reachable longer than registers
    LINE_LEN = 114,
    FIRST_BUSRQ_LEN = 68,
    ROW_BUSRQ_LEN = 108,
    LAST_BUSRQ_LEN = 38,
    BUSAK_MARGIN = 40, // a row advances only if the bus was granted this early
    ACCESS_DELAY = 4,  // the bus cycle of an instruction falls 4 cycles in
};

} // namespace

// clang-format off
const stic_reg_mask_t stic_reg_mask[STIC_REGS] = {
    // 0x00-0x07 MOB X, 0x08-0x0F MOB Y, 0x10-0x17 MOB attribute
    mob_x, mob_x, mob_x, mob_x, mob_x, mob_x, mob_x, mob_x,
    mob_y, mob_y, mob_y, mob_y, mob_y, mob_y, mob_y, mob_y,
    mob_a, mob_a, mob_a, mob_a, mob_a, mob_a, mob_a, mob_a,
    // 0x18-0x1F MOB collision
    coll_mask(0), coll_mask(1), coll_mask(2), coll_mask(3),
    coll_mask(4), coll_mask(5), coll_mask(6), coll_mask(7),
    // 0x20 display enable, 0x21 mode, 0x22-0x27 unused
    none, none, none, none, none, none, none, none,
    // 0x28-0x2B colour stack, 0x2C border colour, 0x2D-0x2F unused
    colour, colour, colour, colour, colour, none, none, none,
    // 0x30 horizontal delay, 0x31 vertical delay, 0x32 border extension
    delay, delay, {0x0003, 0x3FFC}, none, none, none, none, none,
    none, none, none, none, none, none, none, none,
};
// clang-format on

namespace {

stic_t *stic_of(periph_t *p) {
    return static_cast<stic_t *>(p->parent);
}

// The time of the access on the bus: the requester's time plus the offset
// of the bus cycle within the instruction. Without a requester (a reset) it
// is 0.
uint64_t access_time(periph_t *bus) {
    periph_t *req = bus ? bus->requester : nullptr;
    return req ? req->now + ACCESS_DELAY : 0;
}

bool ctrl_open(const stic_t *s, uint64_t t) {
    return s->cpu_req->intak <= t && t <= s->ctrl_until;
}

bool gmem_open(const stic_t *s, uint64_t t) {
    return s->cpu_req->intak <= t && t <= s->gmem_until;
}

uint32_t reg_value(const stic_t *s, uint32_t off) {
    return (s->reg[off] & stic_reg_mask[off].and_mask) | stic_reg_mask[off].or_mask;
}

void set_mode(stic_t *s, uint32_t fgbg) {
    s->fgbg = fgbg;
    s->draw_bg = fgbg ? stic_draw_fgbg : stic_draw_cstk;
}

void ctrl_store(stic_t *s, uint32_t off, uint32_t data, uint64_t t) {
    if (off >= STIC_REGS || !ctrl_open(s, t)) return;
    if (off == STIC_REG_DISPLAY_ENABLE) s->de_pending = 1;
    if (off == STIC_REG_MODE) set_mode(s, 1);
    uint32_t v = (data & stic_reg_mask[off].and_mask) | stic_reg_mask[off].or_mask;
    bool changed = v != s->reg[off];
    s->reg[off] = v;
    if (changed && off == STIC_REG_BORDER) gfx_set_bord(s->gfx, v & 15);
}

uint32_t gmem_byte(const stic_t *s, uint32_t off) {
    // GROM fills the lower 2K; GRAM's 512 bytes repeat through the upper 2K.
    return off < STIC_GROM_SIZE ? s->gmem[off] : s->gmem[STIC_GROM_SIZE + (off & 0x1FF)];
}

void gmem_store(stic_t *s, uint32_t off, uint32_t data) {
    if (off >= STIC_GROM_SIZE) s->gmem[STIC_GROM_SIZE + (off & 0x1FF)] = data & 0xFF;
}

void assert_busrq(stic_t *s, uint64_t t, uint64_t len, uint64_t next) {
    req_bus_t *r = s->cpu_req;
    r->pending = CP1600_BUSRQ;
    r->busrq_until = t + len;
    r->busak = 0;
    r->next_busrq = next;
}

// Copies one card row of the background table. A bus request granted late
// (or missed) leaves fetch_idx where it was, so the previous row repeats.
void fetch_row(stic_t *s, int row, bool advance) {
    const req_bus_t *r = s->cpu_req;
    if (advance && r->busak <= r->busrq_until - BUSAK_MARGIN) s->fetch_idx += 20;
    std::memcpy(&s->bt[row * 20], &s->btab[s->fetch_idx], 20 * sizeof(s->bt[0]));
}

// Runs the phase due at time t and returns the length of the next one.
uint64_t run_phase(stic_t *s, uint64_t t) {
    req_bus_t *r = s->cpu_req;
    uint64_t h = s->reg[STIC_REG_HDELAY] & 7, v = s->reg[STIC_REG_VDELAY] & 7;
    // The phase is a four-bit count. Only a damaged record holds more (a
    // state load refuses one); it runs as its low bits rather than fetching
    // card rows past the table.
    s->phase &= 15;
    if (s->phase == 0) {
        if (s->vid_enable) stic_draw_frame(s);
        s->gfx->dirty = 1;
        gfx_vid_enable(s->gfx, s->vid_enable);
        r->pending = CP1600_INTRM;
        r->intrq_until = t + INTRQ_WINDOW;
        r->next_intrq = t + GFX_FRAME_CYCLES - 1;
        // While the display runs, registers open only once the interrupt is taken.
        if (s->vid_enable) r->intak = NEVER;
        s->ctrl_until = t + PH0_LEN;
        s->gmem_until = t + GMEM_WINDOW;
        s->vid_enable = 0;
        s->de_pending = 0;
        if (s->demo) s->demo(s);
        return PH0_LEN;
    }
    if (s->phase == 1) {
        // Only a write to 0x20 since this frame's interrupt enables it.
        s->vid_enable = s->de_pending & 1;
        s->de_pending = (s->de_pending & 1) ? 2 : 0;
        if (!s->vid_enable)
            s->ctrl_until = s->gmem_until = NEVER;
        else
            r->next_busrq = t + PH1_LEN;
        return PH1_LEN;
    }
    if (s->phase == 2) {
        uint64_t d = 120 + h + LINE_LEN * v;
        if (s->vid_enable) assert_busrq(s, t, FIRST_BUSRQ_LEN, t + d);
        s->fetch_idx = 0;
        return d;
    }
    if (s->phase == 15) {
        if (s->vid_enable && v == 0) assert_busrq(s, t, LAST_BUSRQ_LEN, NEVER);
        return PH15_LEN;
    }
    // Phases 3-14 fetch card rows 0-11, 912 cycles apart; the vertical delay
    // takes its lines from the last row's time.
    int row = int(s->phase) - 3;
    uint64_t d = row == 11 ? ROW_LEN - LINE_LEN * v - h : uint64_t(ROW_LEN);
    fetch_row(s, row, row != 0);
    if (s->vid_enable) assert_busrq(s, t, ROW_BUSRQ_LEN, t + d);
    return d;
}

} // namespace

int stic_init(stic_t *stic, const uint16_t *grom_image, req_bus_t *cpu_req, gfx_t *gfx,
              stic_demo_fn_t demo) {
    std::memset(stic, 0, sizeof(*stic));
    for (int i = 0; i < STIC_GROM_SIZE; i++) stic->gmem[i] = grom_image[i] & 0xFF;
    stic->vid = gfx->vid;
    stic->gfx = gfx;
    stic->cpu_req = cpu_req;
    stic->demo = demo;
    set_mode(stic, 0);
    stic->phase = 0;
    stic->next_phase = 57;

    periph_t *c = &stic->ctrl_periph;
    c->read = stic_ctrl_rd;
    c->write = stic_ctrl_wr;
    c->poke = stic_ctrl_wr;
    c->peek = stic_ctrl_peek;
    c->tick = stic_tick;
    c->reset = stic_reset;
    c->addr_base = 0x0000;
    c->addr_mask = 0x7F;
    c->min_tick = 57;
    c->max_tick = 57;

    periph_t *b = &stic->btab_periph;
    b->write = stic_btab_wr;
    b->poke = stic_btab_wr;
    b->addr_base = 0x0200;
    b->addr_mask = 0xFF;
    b->min_tick = b->max_tick = ~0u;

    periph_t *g = &stic->gmem_periph;
    g->read = stic_gmem_rd;
    g->write = stic_gmem_wr;
    g->peek = stic_gmem_peek;
    g->poke = stic_gmem_poke;
    g->addr_base = 0x3000;
    g->addr_mask = 0xFFFF;
    g->min_tick = g->max_tick = ~0u;

    c->parent = b->parent = g->parent = stic;
    return 0;
}

void stic_reset(periph_t *p) {
    stic_t *s = stic_of(p);
    std::memset(s->reg, 0, sizeof(s->reg));
    // These writes pass the window only before the processor has ever taken
    // an interrupt (power-up); later resets leave the registers at 0.
    for (uint32_t off = 0; off < STIC_REGS; off++)
        if (off != STIC_REG_DISPLAY_ENABLE) ctrl_store(s, off, 0, 0);
    s->ctrl_until = 0;
    s->gmem_until = 0;
    s->fetch_idx = 0;
    s->cpu_req->next_intrq = NEVER;
    s->cpu_req->intak = NEVER;
    s->cpu_req->next_busrq = NEVER;
}

uint32_t stic_ctrl_rd(periph_t *p, periph_t *bus, uint32_t addr, uint32_t) {
    stic_t *s = stic_of(p);
    if (!ctrl_open(s, access_time(bus))) return addr & 0x000E;
    if (addr == STIC_REG_MODE) set_mode(s, 0);
    return stic_ctrl_peek(p, bus, addr, 0);
}

uint32_t stic_ctrl_peek(periph_t *p, periph_t *, uint32_t addr, uint32_t) {
    const stic_t *s = stic_of(p);
    // The upper half of the register window shows GRAM bytes 0x40-0x7F.
    if (addr >= STIC_REGS) return s->gmem[STIC_GROM_SIZE + addr];
    return reg_value(s, addr);
}

void stic_ctrl_wr(periph_t *p, periph_t *bus, uint32_t addr, uint32_t data) {
    ctrl_store(stic_of(p), addr, data, access_time(bus));
}

void stic_btab_wr(periph_t *p, periph_t *, uint32_t addr, uint32_t data) {
    if (addr < STIC_CARDS) stic_of(p)->btab[addr] = data & 0x3FFF;
}

uint32_t stic_gmem_rd(periph_t *p, periph_t *bus, uint32_t addr, uint32_t) {
    const stic_t *s = stic_of(p);
    if (!gmem_open(s, access_time(bus))) return addr & 0x3FFF;
    return gmem_byte(s, addr);
}

uint32_t stic_gmem_peek(periph_t *p, periph_t *, uint32_t addr, uint32_t) {
    return gmem_byte(stic_of(p), addr);
}

void stic_gmem_wr(periph_t *p, periph_t *bus, uint32_t addr, uint32_t data) {
    stic_t *s = stic_of(p);
    if (gmem_open(s, access_time(bus))) gmem_store(s, addr, data);
}

void stic_gmem_poke(periph_t *p, periph_t *, uint32_t addr, uint32_t data) {
    gmem_store(stic_of(p), addr, data);
}

int32_t stic_tick(periph_t *p, uint32_t len) {
    stic_t *s = stic_of(p);
    uint64_t now = p->now, until = now + len;
    if (s->next_phase > until) {
        p->max_tick = uint32_t(s->next_phase - now);
        return int32_t(len);
    }
    uint64_t t = s->next_phase;
    int32_t used = until > t ? int32_t(t - now) : int32_t(len);
    uint64_t d = run_phase(s, t);
    s->next_phase += d;
    s->phase = (s->phase + 1) & 15;
    p->min_tick = 1;
    p->max_tick = uint32_t(d);
    return used;
}
