// Save-state keys during play. They run from the button poll like the
// window's other keys; a load puts the machine at the saved moment at once.
#include "frontend/desktop/state_keys.h"

#include "frontend/game/game_state.h"
#include "frontend/screen/psp_sdl.h"

namespace {

void show_slot() {
    const int slot = intel_state_slot();
    psp_sdl_show_note("state " + std::to_string(slot) + ": " + intel_state_stamp(slot));
}

} // namespace

bool desktop_state_key(const SDL_KeyboardEvent &key) {
    const SDLKey sym = key.keysym.sym;
    if (sym != SDLK_F5 && sym != SDLK_F6 && sym != SDLK_F7 && sym != SDLK_F9) return false;
    if (key.type != SDL_KEYDOWN) return true;
    if (sym == SDLK_F5) psp_sdl_show_note(intel_state_save(intel_state_slot()).text);
    if (sym == SDLK_F9) psp_sdl_show_note(intel_state_load(intel_state_slot()).text);
    if (sym == SDLK_F6 || sym == SDLK_F7) {
        intel_state_step_slot(sym == SDLK_F6 ? -1 : 1);
        show_slot();
    }
    return true;
}
