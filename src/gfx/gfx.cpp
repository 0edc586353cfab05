// The SDL half of the display output: the video-mode check at start-up, and
// the once-a-frame tick that skips frames as the settings ask, copies the
// STIC's picture onto the screen and has the screen present it.
#include <SDL.h>

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frontend/screen/psp_sdl.h"
#include "gfx/gfx.h"

uint16_t gfx_stic_palette_rgb[32];

namespace {

static_assert(sizeof(gfx_color_t) == sizeof(SDL_Color), "gfx_color_t mirrors SDL_Color");

enum {
    FIRST_ROW = 10, // the 200 picture rows sit in screen rows 10-209
};

[[noreturn]] void gfx_sdl_fatal() {
    std::fprintf(stderr, "gfx/SDL Error:%s\n", SDL_GetError());
    std::exit(1);
}

void gfx_sdl_palette(gfx_t *gfx, const gfx_color_t *colours, int count) {
    SDL_Color c[32];
    for (int i = 0; i < count; i++) c[i] = {colours[i].r, colours[i].g, colours[i].b, 0};
    SDL_SetColors(gfx->scr, c, 0, count);
}

// The smallest listed mode that holds width x height; modes come largest
// first. With no restriction on modes, the picture needs no centring.
void gfx_pick_mode(gfx_t *gfx, int width, int height, int fullscreen) {
    Uint32 flags = SDL_HWSURFACE | SDL_HWPALETTE | SDL_DOUBLEBUF;
    if (fullscreen) flags |= SDL_FULLSCREEN;
    SDL_Rect **modes = SDL_ListModes(nullptr, flags);
    if (!modes) gfx_sdl_fatal();
    if (modes == reinterpret_cast<SDL_Rect **>(-1)) return;
    const SDL_Rect *best = nullptr;
    for (int i = 0; modes[i]; i++)
        if (modes[i]->w >= width && modes[i]->h >= height) best = modes[i];
    if (!best) gfx_sdl_fatal();
    gfx->ofs_x = (best->w - width) / 2;
    gfx->ofs_y = (best->h - height) / 2;
}

// vid row r becomes screen row 10 + r, every pixel doubled horizontally.
// Two picture bytes become four screen pixels, one 64-bit store from a table
// indexed by both colours. While the screen is intact only the part of a row
// that differs from what was last put there is redrawn, in groups of eight
// picture pixels.
uint64_t gfx_pixel_quad[256];

enum {
    GROUP = 8, // picture pixels compared and drawn together
    GROUPS = GFX_VID_W / GROUP,
};

void gfx_build_pixel_quads() {
    for (int i = 0; i < 256; i++) {
        const uint16_t l = gfx_stic_palette_rgb[i & 15], r = gfx_stic_palette_rgb[i >> 4];
        const uint16_t px[4] = {l, l, r, r};
        std::memcpy(&gfx_pixel_quad[i], px, sizeof px);
    }
}

// Picture pixels x0..x1 - 1 of one row onto its screen row.
void gfx_copy_pixels(const uint8_t *src, uint8_t *row, int x0, int x1, bool aligned) {
    if (aligned) {
        auto *dst = reinterpret_cast<uint64_t *>(row);
        for (int x = x0; x < x1; x += 2)
            dst[x / 2] = gfx_pixel_quad[(src[x] & 15) | (src[x + 1] & 15) << 4];
    } else {
        auto *dst = reinterpret_cast<uint16_t *>(row);
        for (int x = x0; x < x1; x++)
            dst[2 * x] = dst[2 * x + 1] = gfx_stic_palette_rgb[src[x] & 15];
    }
}

uint64_t gfx_group(const uint8_t *row, int g) {
    uint64_t v;
    std::memcpy(&v, row + g * GROUP, sizeof v);
    return v;
}

// The screen areas a frame redrew: one rectangle per run of rows, as wide
// as the widest change in the run.
struct gfx_drawn_t {
    SDL_Rect areas[GFX_VID_H / 2];
    int count = 0;
    int last_row = -2;
    void add(int screen_row, int x0, int x1) {
        if (count && last_row == screen_row - 1) {
            SDL_Rect *a = &areas[count - 1];
            const int left = std::min<int>(a->x, x0), right = std::max<int>(a->x + a->w, x1);
            *a = {Sint16(left), a->y, Uint16(right - left), Uint16(a->h + 1)};
        } else {
            areas[count++] = {Sint16(x0), Sint16(screen_row), Uint16(x1 - x0), 1};
        }
        last_row = screen_row;
    }
};

void gfx_copy_picture(const gfx_t *gfx, bool intact, gfx_drawn_t *drawn) {
    SDL_Surface *scr = gfx->scr;
    bool must_lock = SDL_MUSTLOCK(scr);
    if (must_lock && SDL_LockSurface(scr) != 0) return;
    const bool aligned =
        (reinterpret_cast<uintptr_t>(scr->pixels) & 7) == 0 && (scr->pitch & 7) == 0;
    for (int r = 0; r < GFX_VID_H; r++) {
        const uint8_t *src = gfx->vid + r * GFX_VID_W;
        uint8_t *seen = gfx->shown + r * GFX_VID_W;
        int first = 0, end = GROUPS;
        if (intact) {
            if (!std::memcmp(src, seen, GFX_VID_W)) continue;
            while (gfx_group(src, first) == gfx_group(seen, first)) first++;
            while (gfx_group(src, end - 1) == gfx_group(seen, end - 1)) end--;
        }
        const int x0 = first * GROUP, x1 = end * GROUP;
        std::memcpy(seen + x0, src + x0, x1 - x0);
        gfx_copy_pixels(src, static_cast<uint8_t *>(scr->pixels) + (FIRST_ROW + r) * scr->pitch, x0,
                        x1, aligned);
        drawn->add(FIRST_ROW + r, 2 * x0, 2 * x1);
    }
    if (must_lock) SDL_UnlockSurface(scr);
}

int gfx_setting(const int *value) {
    return value ? *value : 0;
}

} // namespace

int gfx_init(gfx_t *gfx, int, int, int, int fullscreen) {
    assert(gfx);
    if (gfx_setup(gfx)) {
        std::fprintf(stderr, "gfx panic:  Could not allocate memory.\n");
        return -1;
    }
    return gfx_open_screen(gfx, fullscreen);
}

int gfx_open_screen(gfx_t *gfx, int fullscreen) {
    gfx_pick_mode(gfx, 320, 200, fullscreen);
    gfx->scr = back_surface;
    if (!gfx->scr) gfx_sdl_fatal();

    for (int i = 0; i < 32; i++)
        gfx_stic_palette_rgb[i] =
            psp_sdl_rgb(gfx_stic_palette[i][0], gfx_stic_palette[i][1], gfx_stic_palette[i][2]);
    gfx_build_pixel_quads();
    gfx->pal_enabled = 0;
    gfx->set_palette = gfx_sdl_palette;
    SDL_ShowCursor(SDL_DISABLE);
    gfx->periph.tick = gfx_tick_320x200x16;
    return 0;
}

int32_t gfx_tick_320x200x16(periph_t *p, uint32_t len) {
    gfx_t *gfx = reinterpret_cast<gfx_t *>(p);
    // A dropped frame keeps dirty, so the next shown tick still has it.
    if (gfx->drop_frame > 0) {
        gfx->drop_frame--;
        return int32_t(len);
    }
    if (!gfx->dirty) return int32_t(len);
    const gfx_frame_settings_t &s = gfx->settings;
    if (gfx_setting(s.skip_cur) > 0) {
        if (gfx_setting(s.skip_max)) --*s.skip_cur;
        gfx->dirty = 0;
        return int32_t(len);
    }
    gfx_drawn_t drawn;
    if (gfx_setting(s.render_mode) == 0) gfx_copy_picture(gfx, psp_sdl_frame_intact(), &drawn);
    psp_sdl_present_frame(drawn.areas, drawn.count);
    // The skip setting counts the frames left out between two shown ones.
    if (s.skip_cur) *s.skip_cur = gfx_setting(s.skip_max);
    gfx->dirty = 0;
    return int32_t(len);
}

void gfx_set_frame_settings(gfx_t *gfx, const gfx_frame_settings_t &settings) {
    gfx->settings = settings;
}

void gfx_set_title(const char *title) {
    SDL_WM_SetCaption(title, nullptr);
}
