// The display's entries in the state registry: the picture the STIC last
// drew (it stays on screen while the display is off), whether it still
// waits to be shown, the border colour and the palette in force. Dropped
// frames are rate control's business and follow the host's clock.
//
// The STIC draws colour indexes 0-15 only, so the picture is kept two
// pixels to a byte: half the size of a state.
#include "gfx/gfx.h"
#include "registry/ser.h"

namespace {

constexpr int gfx_packed_size = GFX_VID_W * GFX_VID_H / 2;

struct gfx_state_t {
    gfx_t *gfx;
    uint8_t vid[gfx_packed_size]; // pixel 2n in the low nibble of byte n
};

void gfx_before_save(void *opaque) {
    auto *st = static_cast<gfx_state_t *>(opaque);
    const uint8_t *vid = st->gfx->vid;
    for (int i = 0; i < gfx_packed_size; i++)
        st->vid[i] = uint8_t((vid[2 * i] & 15) | (vid[2 * i + 1] & 15) << 4);
}

const char *gfx_check(const void *opaque) {
    const gfx_t *gfx = static_cast<const gfx_state_t *>(opaque)->gfx;
    if (gfx->dirty > 1) return "dirty";
    if (gfx->b_color > 15) return "b_color";
    if (gfx->pal_enabled > 1) return "pal_enabled";
    return nullptr;
}

void gfx_after_load(void *opaque) {
    auto *st = static_cast<gfx_state_t *>(opaque);
    gfx_t *gfx = st->gfx;
    for (int i = 0; i < gfx_packed_size; i++) {
        gfx->vid[2 * i] = st->vid[i] & 15;
        gfx->vid[2 * i + 1] = st->vid[i] >> 4;
    }
    // The border decides the display-off palette; the surface is told the
    // palette in force again.
    for (int i = 0; i < 16; i++) gfx->pal_off[i] = gfx->pal_on[gfx->b_color];
    if (gfx->set_palette) gfx->set_palette(gfx, gfx->pal_enabled ? gfx->pal_on : gfx->pal_off, 16);
}

} // namespace

void gfx_ser_init(periph_t *p) {
    auto *gfx = reinterpret_cast<gfx_t *>(p);
    auto *st = new gfx_state_t{gfx, {}};
    ser_hier_t *h = ser_new_hierarchy(p->bus->registry, p->name);
    periph_ser_register(p, ser_new_hierarchy(h, "periph"));
    ser_register(h, "vid", st->vid, ser_u8, gfx_packed_size, 0);
    ser_register(h, "dirty", &gfx->dirty, ser_u32, 1, 0);
    ser_register(h, "b_color", &gfx->b_color, ser_u32, 1, 0);
    ser_register(h, "pal_enabled", &gfx->pal_enabled, ser_u32, 1, 0);
    ser_set_hooks(h, {gfx_before_save, gfx_check, gfx_after_load, st,
                     [](void *o) { delete static_cast<gfx_state_t *>(o); }});
}
