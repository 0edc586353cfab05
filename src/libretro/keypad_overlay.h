// The on-screen keypad drawn over the picture while a RetroPad holds Select.
#pragma once

#include <cstdint>

// Draws the keypad with key `picked` (an index into lr_keypad_keys) lit
// into the XRGB8888 picture `pixels` (width x height, row by row), blended
// with opacity `alpha` (0-255). Pad 0's keypad sits at the lower left,
// pad 1's at the lower right.
void lr_overlay_draw(uint32_t *pixels, int width, int height, int pad, int picked, unsigned alpha);
