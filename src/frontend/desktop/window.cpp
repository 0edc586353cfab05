// Window keys and full screen for the desktop program. The SDL 1.2 layer
// runs on SDL2; in full screen it letterboxes the picture but scales by any
// factor, so the full-screen switch also asks SDL2's renderer for whole
// factors only, which keeps every console pixel the same size. Where the
// library is a real SDL 1.2, that request is simply not made.
#include "frontend/desktop/window.h"

#include <dlfcn.h>

#include <string>

#include "core/cfg.h"
#include "frontend/game/machine.h"
#include "frontend/desktop/ecs_keys.h"
#include "frontend/desktop/state_keys.h"
#include "frontend/input/kbd.h"
#include "frontend/platform/platform.h"
#include "frontend/screen/psp_sdl.h"
#include "snd/snd.h"

namespace {

std::string game_title = "vireo";
bool fullscreen = false;
bool paused = false;
bool fast = false;

// The title says what the window is doing besides playing.
std::string current_title() {
    if (paused) return game_title + " (paused)";
    if (fast) return game_title + " (fast)";
    return game_title;
}

void show_title() {
    SDL_WM_SetCaption(current_title().c_str(), nullptr);
}

// SDL2's renderer of the compatibility layer's window, found at run time.
void request_integer_scaling() {
    using get_window_t = void *(*)();
    using get_renderer_t = void *(*)(void *);
    using set_integer_t = int (*)(void *, int);
    auto get_window = reinterpret_cast<get_window_t>(dlsym(RTLD_DEFAULT, "SDL12COMPAT_GetWindow"));
    void *sdl2 = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_NOLOAD);
    if (!get_window || !sdl2) return;
    auto get_renderer = reinterpret_cast<get_renderer_t>(dlsym(sdl2, "SDL_GetRenderer"));
    auto set_integer = reinterpret_cast<set_integer_t>(dlsym(sdl2, "SDL_RenderSetIntegerScale"));
    void *window = get_window();
    void *renderer = window && get_renderer ? get_renderer(window) : nullptr;
    if (renderer && set_integer) set_integer(renderer, 1);
    dlclose(sdl2);
}

void set_fast(bool on) {
    if (on == fast) return;
    fast = on;
    speed_set_free_run(&intv_speed, on);
    show_title();
    if (on)
        audio_pause();
    else
        audio_resume();
}

// Waits, with the last picture on screen and the sound stopped, until P is
// pressed again. The window's other keys still work; closing the window
// still ends the program.
void pause_until_p() {
    paused = true;
    show_title();
    audio_pause();
    while (paused) {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            if (e.type == SDL_QUIT) plat_quit();
            if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_p)
                paused = false;
            else if (e.type == SDL_KEYDOWN || e.type == SDL_KEYUP)
                desktop_window_key(e.key);
        }
        plat_delay(10);
    }
    show_title();
    audio_resume();
}

bool is_fullscreen_key(const SDL_KeyboardEvent &key) {
    const SDLKey sym = key.keysym.sym;
    return sym == SDLK_F11 ||
           ((sym == SDLK_RETURN || sym == SDLK_KP_ENTER) && (key.keysym.mod & KMOD_ALT));
}

} // namespace

void desktop_window_prepare(int scale) {
    if (scale > 0) setenv("VIREO_SCALE", std::to_string(scale).c_str(), 1);
}

void desktop_window_start(bool want_fullscreen) {
    show_title();
    plat_set_key_hook(desktop_window_key);
    if (want_fullscreen) desktop_window_toggle_fullscreen();
}

void desktop_window_set_game(const std::string &name) {
    game_title = "vireo - " + name;
    show_title();
}

std::string desktop_window_title() {
    return current_title();
}

bool desktop_window_key(const SDL_KeyboardEvent &key) {
    if (desktop_state_key(key)) return true;
    const bool down = key.type == SDL_KEYDOWN;
    if (is_fullscreen_key(key)) {
        if (down) desktop_window_toggle_fullscreen();
        return true;
    }
    switch (key.keysym.sym) {
    case SDLK_p:
        if (down && !paused) pause_until_p();
        return true;
    case SDLK_BACKSPACE:
        set_fast(down);
        return true;
    default:
        // With the ECS, the keys it has type on its keyboard during play.
        if (intv.ecs_enable > 0 && intv.pad1.periph.bus && psp_kbd_in_game())
            return desktop_ecs_key(&intv.pad1, key);
        return false;
    }
}

void desktop_window_toggle_fullscreen() {
    if (!back_surface || !SDL_WM_ToggleFullScreen(back_surface)) return;
    fullscreen = !fullscreen;
    if (fullscreen) request_integer_scaling();
}

bool desktop_window_fullscreen() {
    return fullscreen;
}
bool desktop_window_paused() {
    return paused;
}
bool desktop_window_fast() {
    return fast;
}
