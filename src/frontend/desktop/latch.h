// Short taps during play. A game reads its controllers once a frame, so a
// key let go before a frame has passed would be a press the game never
// sees: the release of a key is held back until two frames have been shown
// since its press, then put back into the event queue. Outside play (menus,
// keypad) nothing is held back and what was is let go at once.
#pragma once

#include <SDL.h>

// true when the key event is held back for now.
bool desktop_latch_key(const SDL_KeyboardEvent &key);
// After every frame shown.
void desktop_latch_frame();
