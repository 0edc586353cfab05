// Reads text back from the screen surface by matching the current font's
// glyphs, so tests of menus can check what a user would read.
//
// A cell matches a glyph when its pixels of the ink colour are exactly the
// glyph's ink pixels; every other pixel of the cell is background. Codes
// 0x20-0x7E are tried first, then 0x7F-0xFF; codes 0x00-0x1F (blank like the
// space) are never reported.
#pragma once

#include "frontend/screen/psp_sdl.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace screen_text {

// The colour at (x, y) as the front end names colours (psp_sdl_rgb), on a
// 16-bit or a 32-bit screen.
inline uint16_t pixel(int x, int y) {
    const uint8_t *row =
        static_cast<const uint8_t *>(back_surface->pixels) + y * back_surface->pitch;
    if (back_surface->format->BytesPerPixel == 4) {
        uint32_t value;
        std::memcpy(&value, row + 4 * x, 4);
        Uint8 r, g, b;
        SDL_GetRGB(value, back_surface->format, &r, &g, &b);
        return psp_sdl_rgb(r, g, b);
    }
    return reinterpret_cast<const uint16_t *>(row)[x];
}

inline bool cell_is(int x, int y, uint16_t ink, int code) {
    if (x < 0 || y < 0 || x + psp_font_width > back_surface->w ||
        y + psp_font_height > back_surface->h)
        return false;
    const unsigned char *glyph = psp_font + code * psp_font_height;
    for (int row = 0; row < psp_font_height; ++row)
        for (int col = 0; col < psp_font_width; ++col) {
            const bool want = glyph[row] & (1u << (psp_font_width - 1 - col));
            if ((pixel(x + col, y + row) == ink) != want) return false;
        }
    return true;
}

// The character drawn in ink at (x, y), or -1 when no glyph matches.
inline int char_at(int x, int y, uint16_t ink) {
    for (int code = 0x20; code < 0x100; ++code)
        if (cell_is(x, y, ink, code)) return code;
    return -1;
}

// count cells from (x, y) going right; a cell matching no glyph reads as '?'.
inline std::string read(int x, int y, int count, uint16_t ink) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        const int c = char_at(x + i * psp_font_width, y, ink);
        text += c < 0 ? '?' : static_cast<char>(c);
    }
    return text;
}

// The cells from (x, y) to the right edge, up to the first cell that matches
// no glyph, without trailing blanks.
inline std::string line_at(int x, int y, uint16_t ink) {
    std::string text;
    for (int cx = x; cx + psp_font_width <= back_surface->w; cx += psp_font_width) {
        const int c = char_at(cx, y, ink);
        if (c < 0) break;
        text += static_cast<char>(c);
    }
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// Whether text is drawn in ink anywhere on the screen; its position goes to
// *at_x, *at_y when given.
inline bool find(const std::string &text, uint16_t ink, int *at_x = nullptr, int *at_y = nullptr) {
    if (text.empty()) return false;
    const int width = static_cast<int>(text.size()) * psp_font_width;
    for (int y = 0; y + psp_font_height <= back_surface->h; ++y)
        for (int x = 0; x + width <= back_surface->w; ++x) {
            bool match = true;
            for (std::size_t i = 0; match && i < text.size(); ++i)
                match = cell_is(x + static_cast<int>(i) * psp_font_width, y, ink,
                                static_cast<unsigned char>(text[i]));
            if (match) {
                if (at_x) *at_x = x;
                if (at_y) *at_y = y;
                return true;
            }
        }
    return false;
}

} // namespace screen_text
