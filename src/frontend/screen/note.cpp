// A short note at the foot of the screen during play, below the picture:
// what a key just did. It stays for two seconds of the program's clock and
// is drawn with every presented frame, since nothing else draws there.
#include <SDL.h>

#include <string>

#include "frontend/platform/platform.h"
#include "frontend/screen/psp_sdl.h"

namespace {

constexpr int note_y = 222;
constexpr int note_h = 12;
constexpr double note_seconds = 2.0;

std::string note_text;
double note_until = 0;
bool note_shown = false;

void clear_strip() {
    SDL_Rect strip = {0, note_y - 1, 320, note_h};
    SDL_FillRect(back_surface, &strip, 0);
}

} // namespace

void psp_sdl_show_note(const std::string &text) {
    note_text = text;
    note_until = get_time() + note_seconds;
}

bool psp_sdl_draw_note() {
    if (!back_surface) return false;
    const bool due = !note_text.empty() && get_time() < note_until;
    if (!due && !note_shown) return false;
    clear_strip();
    note_shown = due;
    if (due) psp_sdl_back2_print(10, note_y, note_text.c_str(), psp_sdl_rgb(255, 255, 0));
    return true;
}
