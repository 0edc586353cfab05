// The RetroKeyboard as the ECS keyboard: each host key at one place of the
// keyboard's 8x8 matrix; either Shift is the matrix's SHIFT key.
#pragma once

#include <libretro.h>

#include "vireo/vireo.h"

struct lr_ecs_keyboard {
    bool down[64] = {}; // matrix keys held, as last told to the console
    bool resend = true; // the next poll tells every key, held or not
};

// Reads every mapped key from the frontend and tells the console the ones
// that changed since the last call.
void lr_ecs_keyboard_poll(lr_ecs_keyboard *keyboard, vireo *m, retro_input_state_t input);
