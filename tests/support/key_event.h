// A desktop key as SDL delivers it, for tests that push keys into the real
// SDL event queue.
#pragma once

#include <SDL.h>

// A press or release of `sym`.
inline SDL_Event key_event(SDLKey sym, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = sym;
    return e;
}
