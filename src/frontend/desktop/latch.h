// Short taps during play. A game reads its controllers once a frame, so a
// key let go before a frame has passed would be a press the game never
// sees: the release of a key is held back until two frames have been shown
// since its press, and while the button handler runs a reset's sequence
// (which does not look at the buttons), then put back into the event
// queue. Outside play (menus, keypad) nothing is held back and what was is
// let go at once.
#pragma once

#include <SDL.h>

// Lets go of what is held back whenever the main menu opens (which the
// button handler can do from inside a poll, with no key event to come).
void desktop_latch_start();
// true when the key event is held back for now.
bool desktop_latch_key(const SDL_KeyboardEvent &key);
// After every frame shown.
void desktop_latch_frame();
