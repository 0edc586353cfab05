// What the platform files share with each other: the button reader is common,
// the translation of host events is not.
#pragma once

#include "frontend/platform/platform.h"

#include <SDL.h>

// Milliseconds since start, from the current time source.
uint32_t plat_ticks_ms();

// Turns one SDL event into an input change; false when the event changes no
// button. May end the program (the desktop's window being closed).
bool plat_translate_event(const SDL_Event &event, plat_input_t *in);
