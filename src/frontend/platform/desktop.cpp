// The desktop stands in for the handheld: the keyboard and an SDL gamepad
// produce the handheld's joystick button numbers, there are no clock registers
// to program, and /dev/mem is never touched.
#include "plat_internal.h"

#include <array>
#include <cstdlib>
#include <utility>

namespace {

// '+' shares its key with '=' on common layouts, so both raise the volume.
constexpr std::array<std::pair<SDLKey, int>, 20> key_buttons = {{
    {SDLK_UP, GP2X_BTN_UP},
    {SDLK_DOWN, GP2X_BTN_DOWN},
    {SDLK_LEFT, GP2X_BTN_LEFT},
    {SDLK_RIGHT, GP2X_BTN_RIGHT},
    {SDLK_a, GP2X_BTN_A},
    {SDLK_b, GP2X_BTN_B},
    {SDLK_x, GP2X_BTN_X},
    {SDLK_y, GP2X_BTN_Y},
    {SDLK_q, GP2X_BTN_LTRIGGER},
    {SDLK_w, GP2X_BTN_RTRIGGER},
    {SDLK_RETURN, GP2X_BTN_START},
    {SDLK_KP_ENTER, GP2X_BTN_START},
    {SDLK_ESCAPE, GP2X_BTN_SELECT},
    {SDLK_TAB, GP2X_BTN_SELECT},
    {SDLK_PLUS, GP2X_BTN_VOLUP},
    {SDLK_KP_PLUS, GP2X_BTN_VOLUP},
    {SDLK_EQUALS, GP2X_BTN_VOLUP},
    {SDLK_MINUS, GP2X_BTN_VOLDOWN},
    {SDLK_KP_MINUS, GP2X_BTN_VOLDOWN},
    {SDLK_SPACE, GP2X_BTN_CLICK},
}};

// Gamepads come through SDL's game-controller database (the screen asks the
// SDL 1.2 layer for that), so every known pad numbers its buttons the same
// way: south, east, west, north, back, guide, start, the two stick presses,
// the two shoulders, then the d-pad up, down, left, right. The face buttons
// land on the handheld's by position: its X is at the bottom, B on the
// right, A on the left, Y at the top. -1: no button of the handheld.
constexpr std::array<int, 15> pad_buttons = {
    GP2X_BTN_X,        GP2X_BTN_B,        GP2X_BTN_A,
    GP2X_BTN_Y,        GP2X_BTN_SELECT,   -1,
    GP2X_BTN_START,    GP2X_BTN_CLICK,    -1,
    GP2X_BTN_LTRIGGER, GP2X_BTN_RTRIGGER, GP2X_BTN_UP,
    GP2X_BTN_DOWN,     GP2X_BTN_LEFT,     GP2X_BTN_RIGHT,
};

constexpr uint32_t directions = GP2X_UP | GP2X_RIGHT | GP2X_DOWN | GP2X_LEFT;
static_assert(SDL_HAT_UP == GP2X_UP && SDL_HAT_RIGHT == GP2X_RIGHT && SDL_HAT_DOWN == GP2X_DOWN &&
              SDL_HAT_LEFT == GP2X_LEFT);

// An analogue stick counts as pushed beyond about half of its travel.
constexpr int axis_threshold = 16000;

plat_input_t button_change(int button, bool pressed) {
    const uint32_t bits = gp2x_button_bits(button);
    return pressed ? plat_input_t{0, bits} : plat_input_t{bits, 0};
}

plat_input_t axis_change(int axis, int value) {
    const uint32_t minus = axis == 0 ? GP2X_LEFT : GP2X_UP;
    const uint32_t plus = axis == 0 ? GP2X_RIGHT : GP2X_DOWN;
    uint32_t set = 0;
    if (value < -axis_threshold) set = minus;
    if (value > axis_threshold) set = plus;
    return {minus | plus, set};
}

plat_key_hook_t key_hook = nullptr;
plat_event_hook_t event_hook = nullptr;
plat_key_buttons_t key_buttons_of = plat_key_button;

} // namespace

int plat_key_button(const SDL_KeyboardEvent &key) {
    for (const auto &[k, button] : key_buttons)
        if (k == key.keysym.sym) return button;
    return -1;
}

void plat_set_key_buttons(plat_key_buttons_t buttons) {
    key_buttons_of = buttons ? buttons : plat_key_button;
}

void plat_set_key_hook(plat_key_hook_t hook) {
    key_hook = hook;
}

void plat_set_event_hook(plat_event_hook_t hook) {
    event_hook = hook;
}

void plat_quit() {
    SDL_CloseAudio();
    SDL_Quit();
    std::exit(0);
}

bool plat_translate_event(const SDL_Event &event, plat_input_t *in) {
    switch (event.type) {
    case SDL_QUIT:
        plat_quit();
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        if (key_hook && key_hook(event.key)) return false;
        const int button = key_buttons_of(event.key);
        if (button < 0) return false;
        *in = button_change(button, event.type == SDL_KEYDOWN);
        return true;
    }
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
        if (event.jbutton.button >= pad_buttons.size() || pad_buttons[event.jbutton.button] < 0)
            return false;
        *in = button_change(pad_buttons[event.jbutton.button], event.type == SDL_JOYBUTTONDOWN);
        return true;
    case SDL_JOYHATMOTION:
        *in = {directions, event.jhat.value & directions};
        return true;
    case SDL_JOYAXISMOTION:
        if (event.jaxis.axis > 1) return false;
        *in = axis_change(event.jaxis.axis, event.jaxis.value);
        return true;
    default:
        return event_hook && event_hook(event, in);
    }
}

// Button waits would otherwise spin a whole core.
int plat_screen_depth() {
    return 32;
}

void plat_poll_pause() {
    plat_delay(1);
}

void set_speed_clock(int) {}
void cpulcd_init(int, char **) {}
int cpulcd_deinit() {
    return 0;
}
