// The desktop's save-state keys: F5 saves the current slot, F9 loads it, F6
// and F7 pick the previous and next slot; each shows a short note of what it
// did below the game's picture.
#pragma once

#include <SDL.h>

// true when the key was one of these (its press acted, its release is taken).
bool desktop_state_key(const SDL_KeyboardEvent &key);
