#include "frontend/desktop/desktop_keys.h"

#include <array>
#include <map>
#include <string>
#include <utility>

#include "frontend/input/kbd.h"
#include "frontend/platform/platform.h"
#include "pads/pads.h"

namespace {

// Console input rows of the left controller's keypad: 1-9, then Clear, 0
// and Enter; the right controller's are PAD_KEY_SIDE_ROWS further on.
enum { ROW_KP1 = 1, ROW_KPC = 10, ROW_KP0 = 11, ROW_KPE = 12 };

constexpr std::array<std::pair<SDLKey, int>, 23> keypad_keys = {{
    {SDLK_1, ROW_KP1},         {SDLK_2, ROW_KP1 + 1},    {SDLK_3, ROW_KP1 + 2},
    {SDLK_4, ROW_KP1 + 3},     {SDLK_5, ROW_KP1 + 4},    {SDLK_6, ROW_KP1 + 5},
    {SDLK_7, ROW_KP1 + 6},     {SDLK_8, ROW_KP1 + 7},    {SDLK_9, ROW_KP1 + 8},
    {SDLK_0, ROW_KP0},         {SDLK_KP1, ROW_KP1},      {SDLK_KP2, ROW_KP1 + 1},
    {SDLK_KP3, ROW_KP1 + 2},   {SDLK_KP4, ROW_KP1 + 3},  {SDLK_KP5, ROW_KP1 + 4},
    {SDLK_KP6, ROW_KP1 + 5},   {SDLK_KP7, ROW_KP1 + 6},  {SDLK_KP8, ROW_KP1 + 7},
    {SDLK_KP9, ROW_KP1 + 8},   {SDLK_KP0, ROW_KP0},      {SDLK_DELETE, ROW_KPC},
    {SDLK_KP_PERIOD, ROW_KPC}, {SDLK_KP_ENTER, ROW_KPE},
}};

// The handheld button of each mapping entry that has a row in the Keyboard
// screen, and the key that usually presses it.
struct entry_key_t {
    int button;
    SDLKey usual;
};
constexpr std::array<entry_key_t, KBD_MAX_BUTTONS> entry_keys = {{
    {GP2X_BTN_UP, SDLK_UP},
    {GP2X_BTN_RIGHT, SDLK_RIGHT},
    {GP2X_BTN_DOWN, SDLK_DOWN},
    {GP2X_BTN_LEFT, SDLK_LEFT},
    {GP2X_BTN_Y, SDLK_y},
    {GP2X_BTN_B, SDLK_b},
    {GP2X_BTN_X, SDLK_x},
    {GP2X_BTN_A, SDLK_a},
    {GP2X_BTN_SELECT, SDLK_ESCAPE},
    {GP2X_BTN_START, SDLK_RETURN},
    {GP2X_BTN_LTRIGGER, SDLK_q},
    {GP2X_BTN_RTRIGGER, SDLK_w},
    {GP2X_BTN_CLICK, SDLK_SPACE},
}};

// During play: the button of a key the user chose, or of a usual key whose
// button has not been given another.
int game_button(const SDL_KeyboardEvent &key) {
    for (int e = 0; e < KBD_MAX_BUTTONS; e++)
        if (psp_kbd_host_key[e] == key.keysym.sym) return entry_keys[size_t(e)].button;
    const int button = plat_key_button(key);
    for (int e = 0; e < KBD_MAX_BUTTONS; e++)
        if (psp_kbd_host_key[e] && entry_keys[size_t(e)].button == button) return -1;
    return button;
}

// The Keyboard screen's wait for the key to give a button; Escape cancels.
int capture_key() {
    for (;;) {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            if (e.type == SDL_QUIT) plat_quit();
            if (e.type != SDL_KEYDOWN) continue;
            return e.key.keysym.sym == SDLK_ESCAPE ? 0 : int(e.key.keysym.sym);
        }
        plat_delay(10);
    }
}

std::string key_name(int entry, int host_key) {
    if (entry < 0 || entry >= KBD_MAX_BUTTONS) return "";
    if (!host_key) return SDL_GetKeyName(entry_keys[size_t(entry)].usual);
    // A number from a file that names no key the library knows.
    if (host_key < 0 || host_key >= SDLK_LAST) return "key " + std::to_string(host_key);
    return SDL_GetKeyName(SDLKey(host_key));
}

// What each key held down pressed: a handheld button, or a console row.
std::map<SDLKey, int> held_buttons;
std::map<SDLKey, int> held_rows;
bool ecs_typing = false;

int keypad_row(SDLKey sym) {
    for (const auto &[k, row] : keypad_keys)
        if (k == sym) return row;
    return -1;
}

// Outside play the keyboard drives menus: Enter, the numpad's Enter and
// Space confirm (the handheld's B), Escape goes back, which on the
// on-screen keypad is START, its own way out.
int menu_button(const SDL_KeyboardEvent &key) {
    switch (key.keysym.sym) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
    case SDLK_SPACE:
        return GP2X_BTN_B;
    case SDLK_ESCAPE:
        return psp_kbd_is_vkb_mode() ? GP2X_BTN_START : GP2X_BTN_SELECT;
    default:
        return plat_key_button(key);
    }
}

// Takes out of `held` what the key pressed, if anything; -1 otherwise.
int take_held(std::map<SDLKey, int> &held, SDLKey sym) {
    const auto it = held.find(sym);
    if (it == held.end()) return -1;
    const int value = it->second;
    held.erase(it);
    return value;
}

} // namespace

int desktop_key_button(const SDL_KeyboardEvent &key) {
    const SDLKey sym = key.keysym.sym;
    if (key.type != SDL_KEYDOWN) {
        const int button = take_held(held_buttons, sym);
        return button >= 0 ? button : plat_key_button(key);
    }
    const int button = psp_kbd_in_game() ? game_button(key) : menu_button(key);
    if (button >= 0) held_buttons[sym] = button;
    return button;
}

bool desktop_keypad_key(const SDL_KeyboardEvent &key) {
    const SDLKey sym = key.keysym.sym;
    if (key.type != SDL_KEYDOWN) {
        const int row = take_held(held_rows, sym);
        if (row >= 0) pad_input_release(psp_kbd_inputs(), row);
        return row >= 0;
    }
    int row = keypad_row(sym);
    if (row < 0 || !psp_kbd_in_game()) return false;
    if (key.keysym.mod & KMOD_SHIFT) row += PAD_KEY_SIDE_ROWS;
    held_rows[sym] = row;
    pad_input_press(psp_kbd_inputs(), row);
    return true;
}

void desktop_keys_offer_choice() {
    psp_kbd_host_keys = {capture_key, key_name};
}

bool desktop_ecs_typing() {
    return ecs_typing;
}

void desktop_set_ecs_typing(bool on) {
    ecs_typing = on;
}
