// The STIC's entries in the state registry: registers, GRAM, the snooped
// and fetched background cards, the MOB patterns, the frame phase with its
// windows and the display-enable handshake. The other drawing buffers are
// rebuilt from these at the next drawn frame, which a load makes a whole
// redraw, and GROM comes from its image.
#include "registry/ser.h"
#include "stic/stic.h"

namespace {

// The fetch index after the row fetches that have run when `phase` is next:
// phase 2 restarts it at 0, phases 4-14 may each advance it by a row.
uint32_t stic_fetch_idx_max(uint32_t phase) {
    if (phase < 3) return STIC_CARDS - 20;
    return phase < 5 ? 0 : 20 * (phase - 4);
}

bool stic_cards_ok(const uint16_t *cards) {
    for (int i = 0; i < STIC_CARDS; i++)
        if (cards[i] > 0x3FFF) return false;
    return true;
}

// A phase runs at next_phase and lasts at most phase 0's 2900 cycles, so the
// next one is never due at or before the STIC's own time, nor further ahead.
constexpr uint64_t stic_longest_phase = 2900;

const char *stic_check(const void *opaque) {
    const auto *s = static_cast<const stic_t *>(opaque);
    for (uint32_t r : s->reg)
        if (r > 0x3FFF) return "reg";
    if (s->phase > 15) return "phase";
    if (s->fetch_idx % 20 || s->fetch_idx > stic_fetch_idx_max(s->phase)) return "fetch_idx";
    if (!stic_cards_ok(s->btab)) return "btab";
    if (!stic_cards_ok(s->bt)) return "bt";
    if (s->de_pending > 2) return "de_pending";
    if (s->vid_enable > 1) return "vid_enable";
    if (s->fgbg > 1) return "fgbg";
    const uint64_t now = s->ctrl_periph.now;
    if (s->next_phase <= now || s->next_phase - now > stic_longest_phase)
        return "next_phase and periph/now";
    return nullptr;
}

void stic_after_load(void *opaque) {
    auto *s = static_cast<stic_t *>(opaque);
    s->draw_bg = s->fgbg ? stic_draw_fgbg : stic_draw_cstk;
    stic_redraw_all(s); // vid and the planes are not the loaded state's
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
    ser_set_hooks(h, {nullptr, stic_check, stic_after_load, s});
}
