// The display's entries in the state registry: the picture the STIC last
// drew (it stays on screen while the display is off), whether it still
// waits to be shown, the border colour and the palette in force. Dropped
// frames are rate control's business and follow the host's clock.
#include "gfx/gfx.h"
#include "registry/ser.h"

namespace {

bool gfx_after_load(void *opaque) {
    auto *gfx = static_cast<gfx_t *>(opaque);
    if (gfx->b_color > 31 || gfx->pal_enabled > 1) return false;
    // The border decides the display-off palette; the surface is told the
    // palette in force again.
    for (int i = 0; i < 16; i++) gfx->pal_off[i] = gfx->pal_on[gfx->b_color];
    if (gfx->set_palette) gfx->set_palette(gfx, gfx->pal_enabled ? gfx->pal_on : gfx->pal_off, 16);
    return true;
}

} // namespace

void gfx_ser_init(periph_t *p) {
    auto *gfx = reinterpret_cast<gfx_t *>(p);
    ser_hier_t *h = ser_new_hierarchy(nullptr, p->name);
    periph_ser_register(p, ser_new_hierarchy(h, "periph"));
    ser_register(h, "vid", gfx->vid, ser_u8, GFX_VID_W * GFX_VID_H, 0);
    ser_register(h, "dirty", &gfx->dirty, ser_u32, 1, 0);
    ser_register(h, "b_color", &gfx->b_color, ser_u32, 1, 0);
    ser_register(h, "pal_enabled", &gfx->pal_enabled, ser_u32, 1, 0);
    ser_set_hooks(h, {nullptr, gfx_after_load, gfx});
}
