// The button reader and the volume number, common to every platform: host
// events arrive one per call and are turned into the handheld's button bits.
#include "plat_internal.h"

#include <array>

namespace {

// Bits of each joystick button number of the handheld. The stick's diagonals
// are buttons of their own that set two direction bits.
constexpr std::array<uint32_t, GP2X_BTN_COUNT> button_bits = {
    GP2X_UP,       GP2X_UP | GP2X_LEFT,
    GP2X_LEFT,     GP2X_DOWN | GP2X_LEFT,
    GP2X_DOWN,     GP2X_DOWN | GP2X_RIGHT,
    GP2X_RIGHT,    GP2X_UP | GP2X_RIGHT,
    GP2X_START,    GP2X_SELECT,
    GP2X_RTRIGGER, GP2X_LTRIGGER,
    GP2X_A,        GP2X_B,
    GP2X_X,        GP2X_Y,
    GP2X_VOLUP,    GP2X_VOLDOWN,
    GP2X_JOY_FIRE,
};

// Volume buttons repeat at most once per 10 ms of event time stamps.
constexpr uint32_t volume_repeat_us = 10000;

uint32_t loc_CurrEvent = 0;
uint32_t loc_LastTimeStamp = 0;
int loc_Volume = 50;

bool sdl_source(plat_input_t *in) {
    SDL_Event event;
    if (!SDL_PollEvent(&event)) return false;
    if (!plat_translate_event(event, in)) *in = {0, 0};
    return true;
}

plat_input_source_t input_source = sdl_source;
int pointer_y = -1;

} // namespace

uint32_t gp2x_button_bits(int button) {
    if (button < 0 || button >= GP2X_BTN_COUNT) return 0;
    return button_bits[static_cast<std::size_t>(button)];
}

int gp2xCtrlPeekBufferPositive(gp2x_ctrl_t *buf) {
    const uint32_t stamp = plat_ticks_ms() * 1000u;
    plat_input_t in;
    if (input_source(&in)) {
        // A release clears every bit of its button, so letting go of a
        // diagonal centres both of its directions even if another button
        // still holds one of them.
        loc_CurrEvent = (loc_CurrEvent & ~in.clear) | in.set;
        if (stamp - loc_LastTimeStamp > volume_repeat_us) {
            if (loc_CurrEvent & GP2X_VOLDOWN) gp2xDecreaseVolume();
            if (loc_CurrEvent & GP2X_VOLUP) gp2xIncreaseVolume();
        }
        loc_LastTimeStamp = stamp;
    }
    buf->buttons = loc_CurrEvent;
    buf->time_stamp = stamp;
    return loc_CurrEvent != 0;
}

int gp2xCtrlReadBufferPositive(gp2x_ctrl_t *buf, int) {
    while (!gp2xCtrlPeekBufferPositive(buf)) plat_poll_pause();
    return 1;
}

void gp2xIncreaseVolume() {
    if (loc_Volume < 100) loc_Volume += 10;
}

void gp2xDecreaseVolume() {
    if (loc_Volume > 0) loc_Volume -= 10;
}

int gp2xGetSoundVolume() {
    return loc_Volume;
}

void plat_reset_buttons() {
    loc_CurrEvent = 0;
    loc_LastTimeStamp = 0;
    loc_Volume = 50;
}

void plat_set_input_source(plat_input_source_t source) {
    input_source = source ? source : sdl_source;
}

int plat_pointer_y() {
    return pointer_y;
}

void plat_set_pointer_y(int y) {
    pointer_y = y;
}
