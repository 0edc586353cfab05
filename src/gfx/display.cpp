// The display record's set-up and its place on the bus, the frame mark:
// once a frame it marks the picture as handed over and asks the bus to stop
// there, so that whoever runs the machine takes the frame between slices.
#include <cstdlib>
#include <cstring>

#include "gfx/gfx.h"

int gfx_setup(gfx_t *gfx) {
    std::memset(gfx, 0, sizeof(*gfx));
    gfx->vid = static_cast<uint8_t *>(std::calloc(2 * GFX_VID_W * GFX_VID_H, 1));
    if (!gfx->vid) return -1;
    // No colour index: the first frame is drawn whole.
    gfx->shown = gfx->vid + GFX_VID_W * GFX_VID_H;
    std::memset(gfx->shown, 0xFF, GFX_VID_W * GFX_VID_H);
    gfx_palette_init(gfx);
    periph_t *p = &gfx->periph;
    p->tick = gfx_frame_tick;
    p->addr_base = 0;
    p->addr_mask = 0;
    p->min_tick = p->max_tick = GFX_FRAME_CYCLES;
    return 0;
}

int32_t gfx_frame_tick(periph_t *p, uint32_t len) {
    gfx_t *gfx = reinterpret_cast<gfx_t *>(p);
    gfx->frames++;
    // A screen's loop takes the slice up again after it presents; without
    // one the frame ends at this very cycle.
    if (gfx->presents) {
        periph_request_stop_after_step(p);
    } else {
        gfx->dirty = 0;
        periph_request_stop(p);
    }
    return int32_t(len);
}
