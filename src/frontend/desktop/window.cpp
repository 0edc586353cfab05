// Window keys and full screen for the desktop program. The SDL 1.2 layer
// runs on SDL2; in full screen it letterboxes the picture but scales by any
// factor, so the full-screen switch also asks SDL2's renderer for whole
// factors only, which keeps every console pixel the same size. Where the
// library is a real SDL 1.2, that request is simply not made.
#include "frontend/desktop/window.h"

#include <dlfcn.h>

#include <string>

#include "core/cfg.h"
#include "frontend/desktop/desktop_keys.h"
#include "desktop_monitor.h"
#include "frontend/desktop/ecs_keys.h"
#include "latch.h"
#include "frontend/desktop/rewind.h"
#include "screenshots.h"
#include "frontend/desktop/state_keys.h"
#include "frontend/desktop/window_events.h"
#include "frontend/desktop/window_size.h"
#include "frontend/game/machine.h"
#include "frontend/input/kbd.h"
#include "frontend/platform/platform.h"
#include "frontend/screen/psp_sdl.h"
#include "snd/snd.h"

namespace {

std::string game_title = "vireo";
bool fullscreen = false;
bool paused = false;
bool fast_held = false;    // Backspace is down
bool fast_latched = false; // Shift+Backspace switched it on
int fast_cap = 4;

bool fast() {
    return fast_held || fast_latched;
}

std::string fast_name() {
    return fast_cap > 0 ? "fast " + std::to_string(fast_cap) + "x" : "fast, no cap";
}

// The title says what the window is doing besides playing.
std::string current_title() {
    std::string title = game_title;
    if (paused)
        title += " (paused)";
    else if (fast())
        title += " (" + fast_name() + ")";
    if (desktop_ecs_typing()) title += " (ECS typing)";
    return title;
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

// Applies a change of the held or latched fast forward.
void update_fast(bool was_fast) {
    if (fast() == was_fast) return;
    speed_set_free_run(&intv_speed, fast());
    show_title();
    const std::string pace =
        fast_cap > 0 ? "fast forward " + std::to_string(fast_cap) + "x" : "fast forward, no cap";
    psp_sdl_show_note(fast() ? pace : "normal speed");
    if (fast())
        audio_pause();
    else
        audio_resume();
}

// Waits, with the last picture on screen, "paused" under it and the sound
// stopped, until P is pressed again. The window's other keys still work;
// closing the window still ends the program.
void pause_until_p() {
    paused = true;
    show_title();
    audio_pause();
    psp_sdl_show_note("paused");
    if (psp_sdl_draw_note()) psp_sdl_flip();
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
    psp_sdl_show_note("");
    show_title();
    audio_resume();
}

bool is_fullscreen_key(const SDL_KeyboardEvent &key) {
    const SDLKey sym = key.keysym.sym;
    return sym == SDLK_F11 ||
           ((sym == SDLK_RETURN || sym == SDLK_KP_ENTER) && (key.keysym.mod & KMOD_ALT));
}

void toggle_ecs_typing() {
    if (intv.ecs_enable <= 0) {
        psp_sdl_show_note("ECS typing needs the ECS (Settings)");
        return;
    }
    desktop_set_ecs_typing(!desktop_ecs_typing());
    if (!desktop_ecs_typing()) desktop_ecs_release_all(&intv.pad1);
    show_title();
    psp_sdl_show_note(desktop_ecs_typing() ? "ECS typing on" : "ECS typing off");
}

bool is_volume_key(SDLKey sym, int *step) {
    switch (sym) {
    case SDLK_PLUS:
    case SDLK_EQUALS:
    case SDLK_KP_PLUS:
        *step = 1;
        return true;
    case SDLK_MINUS:
    case SDLK_KP_MINUS:
        *step = -1;
        return true;
    default:
        return false;
    }
}

void change_volume(int step) {
    if (step > 0)
        gp2xIncreaseVolume();
    else
        gp2xDecreaseVolume();
    psp_sdl_show_note("volume " + std::to_string(gp2xGetSoundVolume()));
}

// The keys of the window itself, whatever the game or the menus do.
bool window_only_key(const SDL_KeyboardEvent &key) {
    const bool down = key.type == SDL_KEYDOWN;
    if (is_fullscreen_key(key)) {
        if (down) desktop_window_toggle_fullscreen();
        return true;
    }
    const bool was_fast = fast();
    switch (key.keysym.sym) {
    case SDLK_p:
        if (down && !paused) pause_until_p();
        return true;
    case SDLK_BACKSPACE:
        if (down && (key.keysym.mod & KMOD_SHIFT))
            fast_latched = !fast_latched;
        else
            fast_held = down;
        update_fast(was_fast);
        return true;
    case SDLK_F2:
        if (down) desktop_monitor_request();
        return true;
    case SDLK_F8:
        // Only the game rewinds; letting go always ends it.
        desktop_rewind_hold(down && psp_kbd_in_game());
        return true;
    case SDLK_F10:
        if (down) toggle_ecs_typing();
        return true;
    case SDLK_F12:
        // Taken with the next frame shown, as the main menu's item does.
        if (down) psp_screenshot_mode = 1;
        return true;
    default:
        return false;
    }
}

} // namespace

void desktop_window_prepare(int scale) {
    if (scale > 0) setenv("VIREO_SCALE", std::to_string(scale).c_str(), 1);
    psp_sdl_set_window_flags(SDL_RESIZABLE);
}

void desktop_window_start(bool want_fullscreen, int cap) {
    fast_cap = cap;
    intv_speed.fast_factor = cap;
    show_title();
    plat_set_key_hook(desktop_window_key);
    plat_set_event_hook(desktop_window_event);
    desktop_rewind_start();
    desktop_latch_start();
    psp_sdl_frame_hook = [] {
        desktop_latch_frame();
        desktop_rewind_frame();
    };
    plat_set_key_buttons(desktop_key_button);
    desktop_keys_offer_choice();
    psp_sdl_screenshot_saver = desktop_save_screenshot;
    const std::string cut = desktop_window_size_start(psp_sdl_window_scale());
    if (!cut.empty()) psp_sdl_show_note(cut);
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
    if (desktop_latch_key(key)) return true;
    if (desktop_state_key(key) || window_only_key(key)) return true;
    // While typing on the ECS, every key it has types there during play
    // (and is let go of there wherever the user is by then).
    const bool typing = desktop_ecs_typing() && intv.ecs_enable > 0 && intv.pad1.periph.bus;
    if (typing && (key.type != SDL_KEYDOWN || psp_kbd_in_game()) &&
        desktop_ecs_key(&intv.pad1, key))
        return true;
    int step;
    if (is_volume_key(key.keysym.sym, &step)) {
        if (key.type == SDL_KEYDOWN) change_volume(step);
        return true;
    }
    return desktop_keypad_key(key);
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
    return fast();
}
