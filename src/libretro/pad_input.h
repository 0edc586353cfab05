// One RetroPad as a hand controller: the d-pad and the left stick on the
// disc, three action buttons, Clear and Enter on two buttons, and the other
// keypad keys through the on-screen keypad that Select holds up.
#pragma once

#include <cstdint>

#include "options.h"
#include "vireo/vireo.h"

// The RetroPad as read this frame.
struct lr_buttons {
    uint32_t pressed; // bit RETRO_DEVICE_ID_JOYPAD_* set while held
    int16_t x, y;     // left analog stick, y positive down
};

// What one pad remembers between frames: the overlay key that is picked and
// the d-pad of the last frame, so that one press moves the pick one key.
struct lr_pad_input {
    int picked = 4; // index into the overlay's keys, the middle one first
    uint32_t last_pressed = 0;
};

enum { LR_KEYPAD_COLUMNS = 3, LR_KEYPAD_ROWS = 4, LR_KEYPAD_KEYS = 12 };
// The overlay's keys row by row, as the console's keypad has them: 1 2 3,
// 4 5 6, 7 8 9, Clear 0 Enter (vireo_pad key codes).
extern const int lr_keypad_keys[LR_KEYPAD_KEYS];

// The controller state for this frame's buttons; moves the overlay's pick.
vireo_pad lr_pad_map(lr_pad_input *input, const lr_buttons &buttons, const lr_options &options);

// The disc direction (0-15, 0 east, counter-clockwise; -1 none) of the stick
// at (x, y), y positive down.
int lr_stick_direction(int x, int y);

inline bool lr_overlay_shown(const lr_buttons &buttons) {
    return buttons.pressed & (1u << RETRO_DEVICE_ID_JOYPAD_SELECT);
}
