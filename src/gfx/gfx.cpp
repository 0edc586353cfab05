// The SDL half of the display output: the video-mode check at start-up, and
// the once-a-frame present that skips frames as the settings ask, copies the
// STIC's picture onto the screen and has the screen show it.
#include <SDL.h>

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
// On a 16-bit screen two picture bytes become four screen pixels, one 64-bit store from a table
// indexed by both colours. While the screen is intact only the groups of
// eight picture pixels that differ from what was last put there are redrawn.
uint64_t gfx_pixel_quad[256];

enum {
    GROUP = 8, // picture pixels compared and drawn together
    GROUPS = GFX_AREA_GROUPS,
    ALL_GROUPS = (1 << GROUPS) - 1,
};

// On a 32-bit screen one picture byte becomes two screen pixels, one 64-bit
// store of the colour twice, and two bytes four, one 16-byte copy from a
// table indexed by both colours.
uint64_t gfx_pixel_pair[16];
struct gfx_wide_quad_t {
    uint64_t left, right;
};
gfx_wide_quad_t gfx_wide_quad[256];

void gfx_build_pixel_quads() {
    for (int i = 0; i < 256; i++) {
        const uint16_t l = gfx_stic_palette_rgb[i & 15], r = gfx_stic_palette_rgb[i >> 4];
        const uint16_t px[4] = {l, l, r, r};
        std::memcpy(&gfx_pixel_quad[i], px, sizeof px);
    }
    for (int i = 0; i < 16; i++)
        gfx_pixel_pair[i] = uint64_t(psp_sdl_pixel(gfx_stic_palette_rgb[i])) * 0x100000001ull;
    for (int i = 0; i < 256; i++)
        gfx_wide_quad[i] = {gfx_pixel_pair[i & 15], gfx_pixel_pair[i >> 4]};
}

// Eight picture bytes; rows of vid start on 8-byte boundaries, so these are
// one or two word loads and stores, not library calls, on any processor.
uint64_t gfx_group(const uint8_t *row, int g) {
    uint64_t v;
    std::memcpy(&v, __builtin_assume_aligned(row + g * GROUP, 8), sizeof v);
    return v;
}

void gfx_set_group(uint8_t *row, int g, uint64_t v) {
    std::memcpy(__builtin_assume_aligned(row + g * GROUP, 8), &v, sizeof v);
}

// The same onto a 32-bit screen row.
[[gnu::always_inline]] inline void gfx_copy_group_wide(const uint8_t *src, uint64_t v, uint8_t *row,
                                                       int g, bool aligned) {
    if (aligned) {
        auto *dst = static_cast<uint64_t *>(__builtin_assume_aligned(row, 8)) + 8 * g;
        if constexpr (std::endian::native == std::endian::little) {
            // Byte 2k of t indexes the pair of pixels 2k and 2k + 1; the
            // table's entries are 16 bytes, so t shifted four places less
            // gives each entry's offset.
            const uint64_t m = v & 0x0F0F0F0F0F0F0F0Full;
            const uint64_t t = m | m >> 4;
            const auto *quads = reinterpret_cast<const uint8_t *>(gfx_wide_quad);
            std::memcpy(dst + 0, quads + (t << 4 & 0xFF0), 16);
            std::memcpy(dst + 2, quads + (t >> 12 & 0xFF0), 16);
            std::memcpy(dst + 4, quads + (t >> 28 & 0xFF0), 16);
            std::memcpy(dst + 6, quads + (t >> 44 & 0xFF0), 16);
        } else {
            for (int k = 0; k < 8; k++) dst[k] = gfx_pixel_pair[src[g * GROUP + k] & 15];
        }
    } else {
        auto *dst = reinterpret_cast<uint32_t *>(row);
        for (int x = g * GROUP; x < (g + 1) * GROUP; x++)
            dst[2 * x] = dst[2 * x + 1] = uint32_t(gfx_pixel_pair[src[x] & 15]);
    }
}

// Group g of a picture row, whose eight bytes are v, onto its screen row.
[[gnu::always_inline]] inline void gfx_copy_group(const uint8_t *src, uint64_t v, uint8_t *row,
                                                  int g, bool aligned) {
    if (aligned) {
        auto *dst = static_cast<uint64_t *>(__builtin_assume_aligned(row, 8)) + 4 * g;
        if constexpr (std::endian::native == std::endian::little && sizeof(void *) == 8) {
            // Byte 2k of t indexes the pair of pixels 2k and 2k + 1.
            const uint64_t m = v & 0x0F0F0F0F0F0F0F0Full;
            const uint64_t t = m | m >> 4;
            dst[0] = gfx_pixel_quad[t & 0xFF];
            dst[1] = gfx_pixel_quad[t >> 16 & 0xFF];
            dst[2] = gfx_pixel_quad[t >> 32 & 0xFF];
            dst[3] = gfx_pixel_quad[t >> 48 & 0xFF];
        } else if constexpr (std::endian::native == std::endian::little) {
            // The same in 32-bit halves, where 64-bit shifts take several
            // instructions.
            const uint32_t lo = uint32_t(v) & 0x0F0F0F0Fu, hi = uint32_t(v >> 32) & 0x0F0F0F0Fu;
            const uint32_t tl = lo | lo >> 4, th = hi | hi >> 4;
            dst[0] = gfx_pixel_quad[tl & 0xFF];
            dst[1] = gfx_pixel_quad[tl >> 16 & 0xFF];
            dst[2] = gfx_pixel_quad[th & 0xFF];
            dst[3] = gfx_pixel_quad[th >> 16 & 0xFF];
        } else {
            const uint8_t *s = src + g * GROUP;
            for (int k = 0; k < 4; k++)
                dst[k] = gfx_pixel_quad[(s[2 * k] & 15) | (s[2 * k + 1] & 15) << 4];
        }
    } else {
        auto *dst = reinterpret_cast<uint16_t *>(row);
        for (int x = g * GROUP; x < (g + 1) * GROUP; x++)
            dst[2 * x] = dst[2 * x + 1] = gfx_stic_palette_rgb[src[x] & 15];
    }
}

// The groups of a row whose eight pixels differ from what the screen shows.
// Most rows of most frames are the same throughout, which the C library's
// vectorised compare tells first; on 32-bit ARM the group compares alone
// cost less than the call.
uint32_t gfx_changed_groups(const uint8_t *src, const uint8_t *seen) {
#if !defined(__arm__)
    if (!std::memcmp(src, seen, GFX_VID_W)) return 0;
#endif
#if defined(__SSE2__)
    // Sixteen bytes at a time, as four 32-bit compares: bits 2g and 2g + 1
    // of `same` tell whether the halves of group g are unchanged.
    static_assert(GFX_VID_W % 16 == 0 && GROUPS <= 32);
    uint64_t same = 0;
#pragma GCC unroll 10
    for (int k = 0; k < GFX_VID_W / 16; k++) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + 16 * k));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(seen + 16 * k));
        same |= uint64_t(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(a, b)))) << (4 * k);
    }
    // Bit 2g becomes bit g.
    uint64_t x = ~(same & same >> 1) & 0x5555555555555555ull;
    x = (x | x >> 1) & 0x3333333333333333ull;
    x = (x | x >> 2) & 0x0F0F0F0F0F0F0F0Full;
    x = (x | x >> 4) & 0x00FF00FF00FF00FFull;
    x = (x | x >> 8) & 0x0000FFFF0000FFFFull;
    x = (x | x >> 16) & 0x00000000FFFFFFFFull;
    return uint32_t(x) & ALL_GROUPS;
#else
    uint32_t changed = 0;
#pragma GCC unroll 20
    for (int g = 0; g < GROUPS; g++)
        if (gfx_group(src, g) != gfx_group(seen, g)) changed |= 1u << g;
    return changed;
#endif
}

// The groups of one row onto the screen, 32-bit (Wide) or 16-bit, and into
// what the screen shows.
// A whole row, as the busiest pictures change, goes in a plain count.
template <bool Wide, bool Aligned>
void gfx_copy_groups(const uint8_t *src, uint8_t *seen, uint8_t *row, uint32_t groups) {
    auto copy = [&](int g) {
        const uint64_t v = gfx_group(src, g);
        gfx_set_group(seen, g, v);
        if constexpr (Wide)
            gfx_copy_group_wide(src, v, row, g, Aligned);
        else
            gfx_copy_group(src, v, row, g, Aligned);
    };
    if (groups == ALL_GROUPS)
        for (int g = 0; g < GROUPS; g++) copy(g);
    else
        for (uint32_t m = groups; m; m &= m - 1) copy(std::countr_zero(m));
}

void gfx_copy_picture(const gfx_t *gfx, bool intact, gfx_areas_t *drawn) {
    SDL_Surface *scr = gfx->scr;
    bool must_lock = SDL_MUSTLOCK(scr);
    if (must_lock && SDL_LockSurface(scr) != 0) return;
    const bool aligned =
        (reinterpret_cast<uintptr_t>(scr->pixels) & 7) == 0 && (scr->pitch & 7) == 0;
    const bool wide = scr->format->BytesPerPixel == 4;
    assert((reinterpret_cast<uintptr_t>(gfx->vid) & 7) == 0);
    const auto copy_groups =
        wide      ? aligned ? gfx_copy_groups<true, true> : gfx_copy_groups<true, false>
             : aligned ? gfx_copy_groups<false, true>
                  : gfx_copy_groups<false, false>;
    for (int r = 0; r < GFX_VID_H; r++) {
        const uint8_t *src = gfx->vid + r * GFX_VID_W;
        uint8_t *seen = gfx->shown + r * GFX_VID_W;
        const uint32_t groups = intact ? gfx_changed_groups(src, seen) : uint32_t(ALL_GROUPS);
        if (!groups) continue;
        uint8_t *row = static_cast<uint8_t *>(scr->pixels) + (FIRST_ROW + r) * scr->pitch;
        copy_groups(src, seen, row, groups);
        drawn->add(FIRST_ROW + r, groups);
    }
    drawn->finish();
    if (must_lock) SDL_UnlockSurface(scr);
}

int gfx_setting(const int *value) {
    return value ? *value : 0;
}

} // namespace

void gfx_areas_t::add(int screen_row, uint32_t groups) {
    groups &= (1u << GFX_AREA_GROUPS) - 1;
    if (!groups) return;
    const uint32_t groups_in = groups;
    if (spill_from >= 0) {
        spill_to = screen_row;
        return;
    }
    if (groups == above_groups && above_row == screen_row - 1) {
        // The same runs as the row above: each of its rectangles grows.
        for (int i = 0; i < n_above; i++) areas[above[i].area].h++;
        above_row = screen_row;
        return;
    }
    run_t runs[RUNS];
    int n = 0;
    while (groups) {
        const int g0 = std::countr_zero(groups);
        int g1 = g0 + std::countr_one(groups >> g0); // bit g1 is clear
        while (g1 + 1 < GFX_AREA_GROUPS && (groups >> (g1 + 1) & 1))
            g1 += 1 + std::countr_one(groups >> (g1 + 1));
        runs[n++] = {g0, g1, -1};
        groups = g1 >= GFX_AREA_GROUPS ? 0 : groups & (~0u << g1);
    }
    if (count + n > ROOM) {
        spill_from = spill_to = screen_row;
        return;
    }
    const bool next = above_row == screen_row - 1;
    int j = 0;
    for (int i = 0; i < n; i++) {
        run_t &r = runs[i];
        while (next && j < n_above && above[j].g1 <= r.g0) j++;
        if (next && j < n_above && above[j].g0 == r.g0 && above[j].g1 == r.g1) {
            r.area = above[j].area;
            areas[r.area].h++;
        } else {
            r.area = count++;
            areas[r.area] = {int16_t(GFX_AREA_GROUP_W * r.g0), int16_t(screen_row),
                             uint16_t(GFX_AREA_GROUP_W * (r.g1 - r.g0)), 1};
        }
    }
    std::copy(runs, runs + n, above);
    n_above = n;
    above_groups = groups_in;
    above_row = screen_row;
}

void gfx_areas_t::finish() {
    if (spill_from < 0) return;
    areas[count++] = {0, int16_t(spill_from), uint16_t(GFX_AREA_GROUPS * GFX_AREA_GROUP_W),
                      uint16_t(spill_to - spill_from + 1)};
    spill_from = -1;
}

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
    gfx->presents = 1;
    return 0;
}

void gfx_present(gfx_t *gfx) {
    // A dropped frame keeps dirty, so the next shown one still has it.
    if (gfx->drop_frame > 0) {
        gfx->drop_frame--;
        return;
    }
    if (!gfx->dirty) return;
    const gfx_frame_settings_t &s = gfx->settings;
    if (gfx_setting(s.skip_cur) > 0) {
        if (gfx_setting(s.skip_max)) --*s.skip_cur;
        gfx->dirty = 0;
        return;
    }
    gfx_areas_t drawn;
    if (gfx_setting(s.render_mode) == 0) gfx_copy_picture(gfx, psp_sdl_frame_intact(), &drawn);
    SDL_Rect rects[gfx_areas_t::ROOM + 1];
    for (int i = 0; i < drawn.count; i++) {
        const gfx_area_t &a = drawn.areas[i];
        rects[i] = {a.x, a.y, a.w, a.h};
    }
    psp_sdl_present_frame(rects, drawn.count);
    // The skip setting counts the frames left out between two shown ones.
    if (s.skip_cur) *s.skip_cur = gfx_setting(s.skip_max);
    gfx->dirty = 0;
}

void gfx_set_frame_settings(gfx_t *gfx, const gfx_frame_settings_t &settings) {
    gfx->settings = settings;
}

void gfx_set_title(const char *title) {
    SDL_WM_SetCaption(title, nullptr);
}
