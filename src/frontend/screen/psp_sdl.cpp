#include "frontend/screen/psp_sdl.h"

#include "fileio/fileio.h"
#include "frontend/files/folders.h"
#include "frontend/files/settings.h"
#include "frontend/input/vkb.h"
#include "frontend/platform/platform.h"
#include "frontend/screen/font.h"

#include <SDL_image.h>
#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

SDL_Surface *back_surface = nullptr;
SDL_Surface *back2_surface = nullptr;

const unsigned char *psp_font = psp_font_6x10.data();
int psp_font_width = 6;
int psp_font_height = 10;
int psp_screenshot_mode = 0;
void (*psp_sdl_screenshot_saver)() = psp_sdl_save_screenshot;
void (*psp_sdl_frame_hook)() = nullptr;

namespace {

constexpr int screen_w = PSP_SDL_SCREEN_WIDTH;
constexpr int screen_h = PSP_SDL_SCREEN_HEIGHT;

constexpr int default_window_scale = 3;
constexpr int max_window_scale = 6;

bool background_tried = false;
int window_scale = default_window_scale;
uint32_t window_flags = 0; // added to the video mode's own

// The desktop shows the 320x240 screen in a window enlarged by a whole factor
// with sharp pixels; the scaling itself is left to the SDL 1.2 compatibility
// layer, which reads these variables when the video mode is set. Settings the
// user made in the environment are kept.
void psp_sdl_prepare_window() {
    int scale = default_window_scale;
    if (const char *text = std::getenv("VIREO_SCALE")) {
        char *end = nullptr;
        const long value = std::strtol(text, &end, 10);
        if (end != text && *end == '\0' && value >= 1 && value <= max_window_scale)
            scale = static_cast<int>(value);
    }
    window_scale = scale;
    setenv("SDL12COMPAT_WINDOW_SCALING", std::to_string(scale).c_str(), 0);
    setenv("SDL12COMPAT_SCALE_METHOD", "nearest", 0);
    // Gamepads in the common button layout (A B X Y, shoulders, back, start).
    setenv("SDL12COMPAT_USE_GAME_CONTROLLERS", "1", 0);
}

// Screen memory: pixel (x, y) in the screen's own format, 16 or 32 bits.
bool wide_pixels() {
    return back_surface->format->BytesPerPixel == 4;
}

void put_pixel(int x, int y, uint32_t value) {
    uint8_t *row = static_cast<uint8_t *>(back_surface->pixels) + y * back_surface->pitch;
    if (wide_pixels())
        reinterpret_cast<uint32_t *>(row)[x] = value;
    else
        reinterpret_cast<uint16_t *>(row)[x] = static_cast<uint16_t>(value);
}

uint32_t get_pixel(int x, int y) {
    const uint8_t *row =
        static_cast<const uint8_t *>(back_surface->pixels) + y * back_surface->pitch;
    return wide_pixels() ? reinterpret_cast<const uint32_t *>(row)[x]
                         : reinterpret_cast<const uint16_t *>(row)[x];
}

bool on_screen(int x, int y) {
    return x >= 0 && x < screen_w && y >= 0 && y < screen_h;
}

// The background's pixel at a screen position in the screen's format, as a
// blit of the picture gives it; black outside the picture or without one.
// The picture is held as 3 bytes per pixel, red, green, blue.
uint32_t background_pixel(int x, int y) {
    if (!back2_surface || x >= back2_surface->w || y >= back2_surface->h) return 0;
    const uint8_t *p =
        static_cast<const uint8_t *>(back2_surface->pixels) + y * back2_surface->pitch + x * 3;
    return SDL_MapRGB(back_surface->format, p[0], p[1], p[2]);
}

// Any picture SDL_image can read, converted to 24-bit pixels in red, green,
// blue byte order whatever its own format was.
SDL_Surface *load_background(const char *path) {
    SDL_Surface *loaded = IMG_Load(path);
    if (!loaded) return nullptr;
    SDL_PixelFormat rgb{};
    rgb.BitsPerPixel = 24;
    rgb.BytesPerPixel = 3;
    if (SDL_BYTEORDER == SDL_LIL_ENDIAN) {
        rgb.Rmask = 0x0000FF, rgb.Gmask = 0x00FF00, rgb.Bmask = 0xFF0000;
        rgb.Rshift = 0, rgb.Gshift = 8, rgb.Bshift = 16;
    } else {
        rgb.Rmask = 0xFF0000, rgb.Gmask = 0x00FF00, rgb.Bmask = 0x0000FF;
        rgb.Rshift = 16, rgb.Gshift = 8, rgb.Bshift = 0;
    }
    rgb.Aloss = 8;
    SDL_Surface *converted = SDL_ConvertSurface(loaded, &rgb, SDL_SWSURFACE);
    SDL_FreeSurface(loaded);
    return converted;
}

// Whether the screen holds the last presented frame and nothing else; any
// other drawing or presenting clears it.
bool frame_intact = false;

template <typename F>
void with_screen_locked(F draw) {
    if (!back_surface) return;
    if (SDL_MUSTLOCK(back_surface) && SDL_LockSurface(back_surface) < 0) return;
    draw();
    if (SDL_MUSTLOCK(back_surface)) SDL_UnlockSurface(back_surface);
}

template <typename F>
void draw_on_screen(F draw) {
    frame_intact = false;
    with_screen_locked(draw);
}

void put_char_unlocked(int x, int y, uint16_t color, unsigned char ch) {
    const uint32_t ink_value = psp_sdl_pixel(color);
    const unsigned char *glyph = psp_font + ch * psp_font_height;
    for (int row = 0; row < psp_font_height; ++row) {
        const int sy = y + row;
        for (int col = 0; col < psp_font_width; ++col) {
            const int sx = x + col;
            if (!on_screen(sx, sy)) continue;
            const bool ink = glyph[row] & (1u << (psp_font_width - 1 - col));
            put_pixel(sx, sy, ink ? ink_value : background_pixel(sx, sy));
        }
    }
}

// libpng reports errors by jumping back here; nothing with a destructor may
// live between the setjmp and the jump.
bool write_png(FILE *file, png_structp png, png_infop info) {
    png_byte row[screen_w * 3];
    if (setjmp(png_jmpbuf(png))) return false;
    png_init_io(png, file);
    png_set_IHDR(png, info, screen_w, screen_h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Colours keep the 16-bit screen's 5-6-5 bits whatever the screen's
    // depth, so a screenshot is the same from either.
    const SDL_PixelFormat *f = back_surface->format;
    for (int y = 0; y < screen_h; ++y) {
        for (int x = 0; x < screen_w; ++x) {
            const uint32_t pixel = get_pixel(x, y);
            if (wide_pixels()) {
                Uint8 r, g, b;
                SDL_GetRGB(pixel, back_surface->format, &r, &g, &b);
                row[x * 3 + 0] = static_cast<png_byte>(r & 0xF8);
                row[x * 3 + 1] = static_cast<png_byte>(g & 0xFC);
                row[x * 3 + 2] = static_cast<png_byte>(b & 0xF8);
                continue;
            }
            row[x * 3 + 0] = static_cast<png_byte>(((pixel & f->Rmask) >> f->Rshift) << 3);
            row[x * 3 + 1] = static_cast<png_byte>(((pixel & f->Gmask) >> f->Gshift) << 2);
            row[x * 3 + 2] = static_cast<png_byte>(((pixel & f->Bmask) >> f->Bshift) << 3);
        }
        png_write_row(png, row);
    }
    png_write_end(png, info);
    return true;
}

} // namespace

void psp_sdl_select_font_6x10() {
    psp_font = psp_font_6x10.data();
    psp_font_width = 6;
    psp_font_height = 10;
}

void psp_sdl_select_font_8x8() {
    psp_font = psp_font_8x8.data();
    psp_font_width = 8;
    psp_font_height = 8;
}

int psp_sdl_init() {
    psp_sdl_prepare_window();
    const char *chosen = std::getenv("SDL_VIDEODRIVER"); // before the library sets its own
    const bool driver_chosen = chosen && *chosen;

    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK) < 0) {
        std::fprintf(stderr, "vireo: cannot open the display: %s\n", SDL_GetError());
        return 0;
    }
    SDL_JoystickEventState(SDL_ENABLE);
    if (SDL_NumJoysticks() > 0) SDL_JoystickOpen(0);
    psp_sdl_select_font_6x10();
    back_surface = SDL_SetVideoMode(screen_w, screen_h, plat_screen_depth(),
                                    SDL_HWSURFACE | SDL_DOUBLEBUF | window_flags);
    if (!back_surface) {
        std::fprintf(stderr, "vireo: cannot open the display: %s\n", SDL_GetError());
        return 0;
    }
    // Where no display exists the library falls back to drawing off screen;
    // a user would see nothing at all, so only a chosen driver may do that.
    char driver[32] = "";
    SDL_VideoDriverName(driver, sizeof driver);
    if (!std::strcmp(driver, "offscreen") && !driver_chosen) {
        std::fprintf(stderr, "vireo: cannot open the display: no display found "
                             "(is DISPLAY or WAYLAND_DISPLAY set?)\n");
        back_surface = nullptr;
        SDL_Quit();
        return 0;
    }
    // Both buffers of the double-buffered screen start black.
    for (int i = 0; i < 2; ++i) {
        SDL_FillRect(back_surface, nullptr, 0);
        SDL_Flip(back_surface);
    }
    SDL_ShowCursor(SDL_DISABLE);
    vkb_load();
    vkb_set_screen(back_surface);
    return 1;
}

int psp_sdl_window_scale() {
    return window_scale;
}

void psp_sdl_set_window_flags(uint32_t flags) {
    window_flags = flags;
}

uint16_t psp_sdl_rgb(uint8_t r, uint8_t g, uint8_t b) {
    if (back_surface && !wide_pixels())
        return static_cast<uint16_t>(SDL_MapRGB(back_surface->format, r, g, b));
    return static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}

uint32_t psp_sdl_pixel(uint16_t color) {
    if (!back_surface || !wide_pixels()) return color;
    const uint8_t r = color >> 11, g = color >> 5 & 63, b = color & 31;
    return SDL_MapRGB(back_surface->format, uint8_t(r << 3 | r >> 2), uint8_t(g << 2 | g >> 4),
                      uint8_t(b << 3 | b >> 2));
}

void psp_sdl_clear_screen(uint16_t color) {
    draw_on_screen([color] {
        const uint32_t value = psp_sdl_pixel(color);
        for (int y = 0; y < screen_h; ++y)
            for (int x = 0; x < screen_w; ++x) put_pixel(x, y, value);
    });
}

void psp_sdl_blit_background() {
    if (!background_tried) {
        background_tried = true;
        back2_surface =
            load_background(intel_folder_file(INTEL_FOLDER_ASSETS, "background.jpg").c_str());
    }
    frame_intact = false;
    if (!back_surface) return;
    // Black first: a picture smaller than the screen leaves the rest black.
    SDL_FillRect(back_surface, nullptr, 0);
    if (back2_surface) SDL_BlitSurface(back2_surface, nullptr, back_surface, nullptr);
}

void psp_sdl_back2_rectangle(int x, int y, int w, int h) {
    draw_on_screen([=] {
        for (int sy = y; sy <= y + h; ++sy)
            for (int sx = x; sx <= x + w; ++sx)
                if (on_screen(sx, sy)) put_pixel(sx, sy, background_pixel(sx, sy));
    });
}

void psp_sdl_back2_put_char(int x, int y, uint16_t color, unsigned char ch) {
    draw_on_screen([=] { put_char_unlocked(x, y, color, ch); });
}

void psp_sdl_back2_print(int x, int y, const char *text, uint16_t color) {
    draw_on_screen([=] {
        const int x0 = x;
        int cx = x, cy = y;
        for (const char *p = text; *p && cy < screen_h - psp_font_width; ++p) {
            put_char_unlocked(cx, cy, color, static_cast<unsigned char>(*p));
            cx += psp_font_width;
            if (cx >= screen_w - psp_font_width) {
                cx = x0;
                cy += psp_font_height;
            }
        }
    });
}

void psp_sdl_flip() {
    frame_intact = false;
    if (back_surface) SDL_Flip(back_surface);
}

bool psp_sdl_frame_intact() {
    return frame_intact;
}

// A single-buffered screen takes just the changed areas: converting the
// whole screen for the video layer on every frame costs more than the rest
// of the machine.
void psp_sdl_present_frame(const SDL_Rect *changed, int count) {
    const bool whole = !frame_intact;
    const bool keypad = vkb_display_overlay();
    const bool note = psp_sdl_draw_note();
    if (back_surface) {
        const bool two_buffers = (back_surface->flags & SDL_DOUBLEBUF) != 0;
        if (whole || keypad || note || two_buffers)
            SDL_Flip(back_surface);
        else if (count > 0)
            SDL_UpdateRects(back_surface, count, const_cast<SDL_Rect *>(changed));
        frame_intact = !keypad && !two_buffers;
    }
    if (psp_screenshot_mode && --psp_screenshot_mode <= 0) {
        psp_sdl_screenshot_saver();
        psp_screenshot_mode = 0;
    }
    if (psp_sdl_frame_hook) psp_sdl_frame_hook();
}

int psp_sdl_save_png(const char *path) {
    if (!back_surface) return 1;
    auto encode = [](std::FILE *file) {
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png ? png_create_info_struct(png) : nullptr;
        bool written = false;
        if (png && info) with_screen_locked([&] { written = write_png(file, png, info); });
        png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
        return written;
    };
    return fileio_save_stream(path, encode) == 0 ? 0 : 1;
}

// A screenshot that could not be saved is said, as a failed save of a state
// is, and keeps its number for the next try.
void psp_sdl_save_screenshot() {
    const std::string name = "screenshot_" + std::to_string(INTEL.screenshot_id) + ".png";
    const std::string path = std::string(INTEL.home_dir) + "/scr/" + name;
    intel_folder_make_for(path);
    errno = 0;
    if (psp_sdl_save_png(path.c_str()) != 0) {
        const std::string why = errno ? std::strerror(errno) : "cannot write the picture";
        std::fprintf(stderr, "vireo: cannot save screenshot %s: %s\n", path.c_str(), why.c_str());
        psp_sdl_show_note(name + " not saved: " + why);
        return;
    }
    if (++INTEL.screenshot_id > 9) INTEL.screenshot_id = 0;
}

void psp_sdl_exit(int) {
    SDL_CloseAudio();
    SDL_Quit();
    back_surface = nullptr;
    set_speed_clock(200);
    cpulcd_deinit();
    sync();
    if (chdir(GP2X_LAUNCHER_DIR) == 0)
        execl(GP2X_LAUNCHER, GP2X_LAUNCHER, static_cast<char *>(nullptr));
    // No launcher: this is not the handheld, so simply end the program.
    std::exit(0);
}
