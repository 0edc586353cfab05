// The SDL-free half of the display output: palette tables and the border and
// display-enable bookkeeping that the STIC reports every frame.
#include "gfx/gfx.h"

const uint8_t gfx_stic_palette[32][3] = {
    {0, 0, 0},       {0, 45, 255},    {255, 61, 16},   {201, 207, 171}, {56, 107, 63},
    {0, 167, 86},    {250, 234, 80},  {255, 252, 255}, {189, 172, 200}, {36, 184, 255},
    {255, 180, 31},  {84, 110, 0},    {255, 78, 87},   {164, 150, 255}, {117, 204, 128},
    {181, 26, 88},   {255, 128, 128}, {17, 17, 17},    {34, 34, 34},    {51, 51, 51},
    {68, 68, 68},    {85, 85, 85},    {102, 102, 102}, {119, 119, 119}, {136, 136, 136},
    {153, 153, 153}, {170, 170, 170}, {187, 187, 187}, {204, 204, 204}, {221, 221, 221},
    {238, 238, 238}, {255, 255, 255},
};

void gfx_palette_init(gfx_t *gfx) {
    for (int i = 0; i < 32; i++) {
        gfx_color_t c = {gfx_stic_palette[i][0], gfx_stic_palette[i][1], gfx_stic_palette[i][2], 0};
        gfx->pal_on[i] = c;
        gfx->pal_off[i] = {uint8_t(c.r >> 1), uint8_t(c.g >> 1), uint8_t(c.b >> 1), 0};
    }
}

void gfx_set_bord(gfx_t *gfx, int colour) {
    if (uint32_t(colour) != gfx->b_color) {
        gfx->b_color = colour;
        gfx->dirty = 1;
    }
    // With the display off the whole screen shows the border colour.
    for (int i = 0; i < 16; i++) gfx->pal_off[i] = gfx->pal_on[colour & 31];
}

void gfx_vid_enable(gfx_t *gfx, int enabled) {
    uint32_t on = enabled != 0;
    if (on != gfx->pal_enabled && gfx->set_palette)
        gfx->set_palette(gfx, on ? gfx->pal_on : gfx->pal_off, 16);
    gfx->pal_enabled = on;
}
