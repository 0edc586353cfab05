// The window's events besides keys: the mouse in the menus (a click on a
// row selects it, on the selected row opens it; the wheel moves as the
// arrows do) and the window being hidden, or losing the focus where the
// settings say so, which holds the console until it is back.
#pragma once

#include <SDL.h>

#include "frontend/platform/platform.h"

// The platform's event hook of the desktop program.
bool desktop_window_event(const SDL_Event &event, plat_input_t *in);
