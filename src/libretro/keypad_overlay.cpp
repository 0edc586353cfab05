/*
 * Draws a translucent keypad into a 32-bit picture, in the corner that belongs to the pad. The
 * panel is divided into gap strips and key cells that do not overlap, and all drawing passes
 * through canvas::fill, which clips and blends. The caller supplies a picture it can afford to
 * have changed.
 */
#include "keypad_overlay.h"

#include "pad_input.h"

namespace {

constexpr int cell_w = 24, cell_h = 18, gap = 2, margin = 8, glyph_scale = 2;
// One more gap than there are cells, since gaps also run along both outer edges.
constexpr int panel_w = LR_KEYPAD_COLUMNS * cell_w + (LR_KEYPAD_COLUMNS + 1) * gap;
constexpr int panel_h = LR_KEYPAD_ROWS * cell_h + (LR_KEYPAD_ROWS + 1) * gap;

constexpr uint32_t panel_colour = 0x000000, key_colour = 0x303848, picked_colour = 0xF0C040,
                   label_colour = 0xFFFFFF, picked_label_colour = 0x000000;

// 3x5 glyphs, one row per entry, bit 2 the leftmost column: the digits
// 0-9, then C (Clear) and E (Enter), indexed by vireo_pad key code.
constexpr uint8_t glyphs[12][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7},
    {5, 5, 7, 1, 1}, {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1},
    {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7}, {7, 4, 4, 4, 7}, {7, 4, 6, 4, 7},
};

uint32_t blend(uint32_t over, uint32_t under, unsigned alpha) {
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        unsigned o = (over >> shift) & 0xFF, u = (under >> shift) & 0xFF;
        // Adding 127 rounds to the nearest value: 48 over 200 at alpha 128 gives (6144 + 25400 +
        // 127) / 255 = 124. Alpha 255 yields exactly the upper colour, 0 the lower.
        out |= ((o * alpha + u * (255 - alpha) + 127) / 255) << shift;
    }
    return out;
}

struct canvas {
    uint32_t *pixels;
    int width, height;
    unsigned alpha;

    void fill(int x0, int y0, int w, int h, uint32_t colour) const {
        for (int y = y0; y < y0 + h; y++) {
            // Clipped pixel by pixel, so a picture smaller than the panel is not written outside
            // its bounds.
            if (y < 0 || y >= height) continue;
            for (int x = x0; x < x0 + w; x++) {
                if (x < 0 || x >= width) continue;
                uint32_t &p = pixels[y * width + x];
                p = blend(colour, p, alpha);
            }
        }
    }
};

} // namespace

void lr_overlay_draw(uint32_t *pixels, int width, int height, int pad, int picked, unsigned alpha) {
    const canvas c{pixels, width, height, alpha};
    int x0 = pad == 0 ? margin : width - margin - panel_w;
    int y0 = height - margin - panel_h;
    // The gaps and the keys are drawn apart, so that every pixel is blended
    // with the picture once and the opacity is the same everywhere.
    for (int row = 0; row <= LR_KEYPAD_ROWS; row++) {
        c.fill(x0, y0 + row * (cell_h + gap), panel_w, gap, panel_colour);
    }
    for (int col = 0; col <= LR_KEYPAD_COLUMNS; col++) {
        for (int row = 0; row < LR_KEYPAD_ROWS; row++) {
            // Only as tall as a cell, because the horizontal strips already cover the crossings.
            c.fill(x0 + col * (cell_w + gap), y0 + gap + row * (cell_h + gap), gap, cell_h,
                   panel_colour);
        }
    }
    for (int i = 0; i < LR_KEYPAD_KEYS; i++) {
        int kx = x0 + gap + (i % LR_KEYPAD_COLUMNS) * (cell_w + gap);
        int ky = y0 + gap + (i / LR_KEYPAD_COLUMNS) * (cell_h + gap);
        bool lit = i == picked;
        // The picked key is a grid position, but glyphs are ordered by key code, so lr_keypad_keys
        // translates.
        const uint8_t *glyph = glyphs[lr_keypad_keys[i]];
        // The 6 by 10 glyph starts 9 pixels in and 4 down within the 24 by 18 cell.
        int gx = kx + (cell_w - 3 * glyph_scale) / 2, gy = ky + (cell_h - 5 * glyph_scale) / 2;
        for (int y = 0; y < cell_h; y++) {
            for (int x = 0; x < cell_w; x++) {
                int u = kx + x - gx, v = ky + y - gy;
                // The range test must come first, as it guards the glyph index. For the digit 1, v
                // = 2 selects row value 6, binary 110: u = 0 is ink, u = 4 is not.
                bool ink = u >= 0 && v >= 0 && u < 3 * glyph_scale && v < 5 * glyph_scale &&
                           (glyph[v / glyph_scale] >> (2 - u / glyph_scale) & 1);
                uint32_t colour = ink ? (lit ? picked_label_colour : label_colour)
                                      : (lit ? picked_colour : key_colour);
                c.fill(kx + x, ky + y, 1, 1, colour);
            }
        }
    }
}
