// The STIC's entries in the state registry: registers, GRAM, the snooped
// and fetched background cards, the MOB patterns, the frame phase with its
// windows and the display-enable handshake. The other drawing buffers are
// rebuilt from these at the next drawn frame, which a load makes a whole
// redraw, and GROM comes from its image.
#include "registry/ser.h"
#include "stic/stic.h"

namespace {

// Phases 3-14 fetch rows 0-11; every row after the first may advance the
// fetch index by a row, and the last row read must stay in the table.
uint32_t stic_advances_left(uint32_t phase) {
    if (phase < 3 || phase > 14) return 0;
    const uint32_t row = phase - 3;
    return 12 - (row > 1 ? row : 1);
}

bool stic_after_load(void *opaque) {
    auto *s = static_cast<stic_t *>(opaque);
    s->draw_bg = s->fgbg ? stic_draw_fgbg : stic_draw_cstk;
    stic_redraw_all(s); // vid and the planes are not the loaded state's
    if (s->phase > 15 || s->fgbg > 1) return false;
    return s->fetch_idx + 20 * stic_advances_left(s->phase) <= STIC_CARDS - 20;
}

} // namespace

void stic_ser_init(periph_t *p) {
    auto *s = static_cast<stic_t *>(p->parent);
    ser_hier_t *h = ser_new_hierarchy(p->bus->registry, p->name);
    periph_ser_register(p, ser_new_hierarchy(h, "periph"));
    ser_register(h, "reg", s->reg, ser_u32, STIC_REGS, 0);
    ser_register(h, "gram", s->gmem + STIC_GROM_SIZE, ser_u8, STIC_GMEM_SIZE - STIC_GROM_SIZE, 0);
    ser_register(h, "fetch_idx", &s->fetch_idx, ser_u32, 1, 0);
    ser_register(h, "btab", s->btab, ser_u16, STIC_CARDS, 0);
    ser_register(h, "bt", s->bt, ser_u16, STIC_CARDS, 0);
    ser_register(h, "mob_bmp", s->mob_bmp, ser_u16, 8 * 16, 0);
    ser_register(h, "phase", &s->phase, ser_u32, 1, 0);
    ser_register(h, "de_pending", &s->de_pending, ser_u32, 1, 0);
    ser_register(h, "vid_enable", &s->vid_enable, ser_u32, 1, 0);
    ser_register(h, "fgbg", &s->fgbg, ser_u32, 1, 0);
    ser_register(h, "gmem_until", &s->gmem_until, ser_u64, 1, 0);
    ser_register(h, "ctrl_until", &s->ctrl_until, ser_u64, 1, 0);
    ser_register(h, "next_phase", &s->next_phase, ser_u64, 1, 0);
    ser_set_hooks(h, {nullptr, stic_after_load, s});
}
