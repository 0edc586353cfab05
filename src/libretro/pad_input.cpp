#include "pad_input.h"

#include <cmath>

const int lr_keypad_keys[LR_KEYPAD_KEYS] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0, 11};

namespace {

constexpr uint32_t bit(unsigned id) {
    return 1u << id;
}

constexpr uint32_t up = bit(RETRO_DEVICE_ID_JOYPAD_UP), down = bit(RETRO_DEVICE_ID_JOYPAD_DOWN),
                   left = bit(RETRO_DEVICE_ID_JOYPAD_LEFT),
                   right = bit(RETRO_DEVICE_ID_JOYPAD_RIGHT);

// A quarter of the stick's travel: below it the disc is untouched.
constexpr int stick_dead_zone = 8192;

// The d-pad's eight directions on the disc's sixteen.
int dpad_direction(uint32_t pressed) {
    int dx = ((pressed & right) != 0) - ((pressed & left) != 0);
    int dy = ((pressed & up) != 0) - ((pressed & down) != 0);
    if (dx == 0 && dy == 0) return -1;
    static constexpr int by_dy_dx[3][3] = {{10, 12, 14}, {8, -1, 0}, {6, 4, 2}};
    return by_dy_dx[dy + 1][dx + 1];
}

// One key per press of the d-pad, wrapping at the keypad's edges.
void move_pick(lr_pad_input *input, uint32_t pressed) {
    uint32_t fresh = pressed & ~input->last_pressed;
    int column = input->picked % LR_KEYPAD_COLUMNS, row = input->picked / LR_KEYPAD_COLUMNS;
    if (fresh & left) column = (column + LR_KEYPAD_COLUMNS - 1) % LR_KEYPAD_COLUMNS;
    if (fresh & right) column = (column + 1) % LR_KEYPAD_COLUMNS;
    if (fresh & up) row = (row + LR_KEYPAD_ROWS - 1) % LR_KEYPAD_ROWS;
    if (fresh & down) row = (row + 1) % LR_KEYPAD_ROWS;
    input->picked = row * LR_KEYPAD_COLUMNS + column;
}

} // namespace

int lr_stick_direction(int x, int y) {
    if (x * x + y * y < stick_dead_zone * stick_dead_zone) return -1;
    double sixteenths = std::atan2(-static_cast<double>(y), x) * 8 / M_PI;
    return (static_cast<int>(std::lround(sixteenths)) + 16) % 16;
}

vireo_pad lr_pad_map(lr_pad_input *input, const lr_buttons &buttons, const lr_options &options) {
    uint32_t pressed = buttons.pressed;
    bool overlay = lr_overlay_shown(buttons);
    vireo_pad pad = {-1, -1, 0};

    // While the overlay is up the d-pad and A belong to it; the stick and
    // the other buttons keep playing.
    if (overlay) {
        move_pick(input, pressed);
        if (pressed & bit(RETRO_DEVICE_ID_JOYPAD_A)) pad.key = lr_keypad_keys[input->picked];
    } else {
        pad.disc = dpad_direction(pressed);
        if (pressed & bit(RETRO_DEVICE_ID_JOYPAD_A)) pad.action |= 4;
    }
    input->last_pressed = pressed;
    if (pad.disc < 0) pad.disc = lr_stick_direction(buttons.x, buttons.y);

    if (pressed & bit(RETRO_DEVICE_ID_JOYPAD_Y)) pad.action |= 1;
    if (pressed & bit(RETRO_DEVICE_ID_JOYPAD_B)) pad.action |= 2;
    if (pad.key < 0 && (pressed & bit(options.enter_button))) pad.key = 11;
    if (pad.key < 0 && (pressed & bit(options.clear_button))) pad.key = 10;
    return pad;
}
