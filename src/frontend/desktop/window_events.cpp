#include "frontend/desktop/window_events.h"

#include <vector>

#include "core/cfg.h"
#include "frontend/files/settings.h"
#include "frontend/game/machine.h"
#include "frontend/input/kbd.h"
#include "snd/snd.h"

namespace {

bool minimised = false;
bool unfocused = false;

bool held() {
    return minimised || (INTEL.intel_pause_unfocused && unfocused);
}

void note_active(const SDL_ActiveEvent &a) {
    if (a.state & SDL_APPACTIVE) minimised = !a.gain;
    if (a.state & SDL_APPINPUTFOCUS) unfocused = !a.gain;
}

// Waits with the sound stopped until the window is shown (and focused) again.
// The other events of the wait are put back in order: the releases of keys
// held when the focus went must still reach the buttons. Sound that was
// already stopped (a menu, the pause key) stays stopped.
void wait_while_held() {
    const bool playing = SDL_GetAudioStatus() == SDL_AUDIO_PLAYING;
    audio_pause();
    std::vector<SDL_Event> kept;
    while (held()) {
        SDL_Event e;
        while (held() && SDL_PollEvent(&e)) {
            if (e.type == SDL_QUIT) plat_quit();
            if (e.type == SDL_ACTIVEEVENT)
                note_active(e.active);
            else
                kept.push_back(e);
        }
        if (held()) plat_delay(10);
    }
    for (SDL_Event &e : kept) SDL_PushEvent(&e);
    speed_resync(&intv_speed);
    if (playing) audio_resume();
}

// Mouse buttons act in the menus only; a release always gets through, so
// nothing stays held when a menu closes under the pointer.
bool mouse_button(const SDL_MouseButtonEvent &b, plat_input_t *in) {
    const bool down = b.type == SDL_MOUSEBUTTONDOWN;
    if (down && psp_kbd_in_game()) return false;
    uint32_t bits;
    switch (b.button) {
    case SDL_BUTTON_LEFT:
        bits = GP2X_POINTER;
        if (down) plat_set_pointer_y(b.y);
        break;
    case SDL_BUTTON_WHEELUP:
        bits = GP2X_UP;
        break;
    case SDL_BUTTON_WHEELDOWN:
        bits = GP2X_DOWN;
        break;
    default:
        return false;
    }
    *in = down ? plat_input_t{0, bits} : plat_input_t{bits, 0};
    return true;
}

} // namespace

bool desktop_window_event(const SDL_Event &event, plat_input_t *in) {
    switch (event.type) {
    case SDL_MOUSEMOTION:
        // The pointer shows over the menus, not over the game.
        SDL_ShowCursor(psp_kbd_in_game() ? SDL_DISABLE : SDL_ENABLE);
        return false;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        return mouse_button(event.button, in);
    case SDL_ACTIVEEVENT:
        note_active(event.active);
        if (held()) wait_while_held();
        return false;
    default:
        return false;
    }
}
