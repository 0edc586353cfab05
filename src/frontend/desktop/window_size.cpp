/*
 * Sizes and centres the open window through SDL2 functions looked up by name in the running
 * process, and sets its icon through SDL 1.2 itself. desktop_window_size_start fills an sdl2_t,
 * measures the display the window is on, lets desktop_fit_scale cut the scale, then applies it.
 * When the lookup fails it changes nothing and answers "", the same as when the wanted scale fits.
 */
#include "frontend/desktop/window_size.h"

#include <SDL.h>
#include <SDL_image.h>
#include <dlfcn.h>

#include <algorithm>

#include "frontend/screen/psp_sdl.h"

namespace {

// Laid out as SDL2's own rectangle of four ints; the SDL_Rect of the SDL 1.2 header has 16-bit
// fields and could not receive its results.
struct sdl2_rect_t {
    int x, y, w, h;
};

// SDL2's functions behind the SDL 1.2 layer, those the window needs.
struct sdl2_t {
    void *window = nullptr;
    void *(*get_renderer)(void *) = nullptr;
    int (*set_integer_scale)(void *, int) = nullptr;
    int (*window_display)(void *) = nullptr;
    int (*usable_bounds)(int, sdl2_rect_t *) = nullptr;
    void (*set_size)(void *, int, int) = nullptr;
    void (*set_position)(void *, int, int) = nullptr;

    bool find() {
        auto get_window =
            reinterpret_cast<void *(*)()>(dlsym(RTLD_DEFAULT, "SDL12COMPAT_GetWindow"));
        // RTLD_NOLOAD yields a handle only when SDL2 is already in the process, so asking does not
        // pull it in beside a real SDL 1.2.
        void *lib = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_NOLOAD);
        if (!get_window || !lib) return false;
        window = get_window();
        look_up(lib, "SDL_GetRenderer", get_renderer);
        look_up(lib, "SDL_RenderSetIntegerScale", set_integer_scale);
        look_up(lib, "SDL_GetWindowDisplayIndex", window_display);
        look_up(lib, "SDL_GetDisplayUsableBounds", usable_bounds);
        look_up(lib, "SDL_SetWindowSize", set_size);
        look_up(lib, "SDL_SetWindowPosition", set_position);
        // The library stays loaded: the compatibility layer holds it.
        dlclose(lib);
        // One missing function is enough to fail, so after true the pointers can be called without
        // further checks.
        return window && get_renderer && set_integer_scale && window_display && usable_bounds &&
               set_size && set_position;
    }

    template <typename F>
    static void look_up(void *lib, const char *name, F &f) {
        f = reinterpret_cast<F>(dlsym(lib, name));
    }
};

// SDL2's "centred on its display" position.
constexpr int centred = 0x2FFF0000;

} // namespace

int desktop_fit_scale(int wanted, int width, int height) {
    // Whole division: 1920x1040 gives min(6, 4) = 4, so a wanted 6 becomes 4 while a wanted 2
    // stays 2. A screen smaller than the picture still gets 1.
    const int fits = std::min(width / PSP_SDL_SCREEN_WIDTH, height / PSP_SDL_SCREEN_HEIGHT);
    return std::max(1, std::min(wanted, fits));
}

std::string desktop_window_size_start(int wanted) {
    sdl2_t sdl2;
    if (!sdl2.find()) return "";
    int scale = wanted;
    sdl2_rect_t area{};
    const int display = sdl2.window_display(sdl2.window);
    // If the display cannot be measured, the wanted scale stands uncut.
    if (display >= 0 && sdl2.usable_bounds(display, &area) == 0 && area.w > 0 && area.h > 0)
        scale = desktop_fit_scale(wanted, area.w, area.h);
    sdl2.set_size(sdl2.window, PSP_SDL_SCREEN_WIDTH * scale, PSP_SDL_SCREEN_HEIGHT * scale);
    // Follows the resize, so that the centring works with the new size.
    sdl2.set_position(sdl2.window, centred, centred);
    if (void *renderer = sdl2.get_renderer(sdl2.window)) sdl2.set_integer_scale(renderer, 1);
    if (scale == wanted) return "";
    return "scale " + std::to_string(wanted) + " does not fit the screen: " + std::to_string(scale);
}

bool desktop_window_set_icon(const std::string &share) {
    // Installed beside the share folder in the icon theme; in the build tree
    // the icons are drawn beside the run folder.
    for (const char *where : {"/../icons/hicolor/64x64/apps/vireo.png", "/../icons/vireo-64.png"}) {
        // An icon that is absent or does not load just moves the search on to the next place.
        if (SDL_Surface *icon = IMG_Load((share + where).c_str())) {
            SDL_WM_SetIcon(icon, nullptr);
            SDL_FreeSurface(icon);
            return true;
        }
    }
    return false;
}
