#include "latch.h"

#include <cstdint>
#include <map>
#include <set>

#include "frontend/input/kbd.h"

namespace {

constexpr uint64_t latch_frames = 2;

uint64_t frames = 0;
uint64_t taking = 0; // frames in a row in which the handler took the buttons
std::map<SDLKey, uint64_t> pressed_at; // frame of each held key's press
std::map<SDLKey, SDL_Event> held_back; // releases waiting
std::set<SDLKey> passing;              // releases put back, to let through

void put_back(SDLKey sym) {
    const auto it = held_back.find(sym);
    if (it == held_back.end()) return;
    passing.insert(sym);
    SDL_Event e = it->second;
    held_back.erase(it);
    pressed_at.erase(sym);
    SDL_PushEvent(&e);
}

void put_back_all() {
    while (!held_back.empty()) put_back(held_back.begin()->first);
}

int (*main_menu)() = nullptr;

int open_main_menu() {
    put_back_all();
    return main_menu ? main_menu() : 0;
}

} // namespace

void desktop_latch_start() {
    if (psp_menu_hooks.main_menu == open_main_menu) return;
    main_menu = psp_menu_hooks.main_menu;
    psp_menu_hooks.main_menu = open_main_menu;
}

bool desktop_latch_key(const SDL_KeyboardEvent &key) {
    const SDLKey sym = key.keysym.sym;
    if (key.type == SDL_KEYUP && passing.erase(sym)) return false;
    if (!psp_kbd_in_game()) {
        put_back_all();
        return false;
    }
    if (key.type == SDL_KEYDOWN) {
        // Pressed again before its release went through: one press still.
        if (held_back.erase(sym)) return true;
        pressed_at[sym] = frames;
        return false;
    }
    const auto it = pressed_at.find(sym);
    if (psp_kbd_takes_buttons() && taking >= latch_frames &&
        (it == pressed_at.end() || frames - it->second >= latch_frames)) {
        if (it != pressed_at.end()) pressed_at.erase(it);
        return false;
    }
    SDL_Event e{};
    e.key = key;
    held_back[sym] = e;
    return true;
}

void desktop_latch_frame() {
    frames++;
    // After a reset's sequence the handler must have seen the buttons as
    // they are (the press) before the release follows.
    taking = psp_kbd_takes_buttons() ? taking + 1 : 0;
    if (taking < latch_frames) return;
    for (auto it = held_back.begin(); it != held_back.end();) {
        const SDLKey sym = (it++)->first;
        if (frames - pressed_at[sym] >= latch_frames) put_back(sym);
    }
}
