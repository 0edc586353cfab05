// The core's options as RetroArch shows them (version 2, with categories)
// and the values the core runs with.
#pragma once

#include <libretro.h>

struct lr_options {
    bool ecs;               // the ECS computer module (applies at the next reset)
    bool voice;             // the speech module (applies at the next reset)
    bool swap;              // RetroPad 1 plays the right controller, RetroPad 2 the left
    unsigned overlay_alpha; // the keypad overlay's opacity, 0-255
    unsigned clear_button;  // RETRO_DEVICE_ID_JOYPAD_* that presses keypad Clear
    unsigned enter_button;  // RETRO_DEVICE_ID_JOYPAD_* that presses keypad Enter
};

// Declares the options: version 2 where the frontend has it, otherwise the
// plain key/value list every frontend reads.
void lr_options_declare(retro_environment_t env);

// The current values; an option the frontend does not know keeps its
// default.
lr_options lr_options_read(retro_environment_t env);
