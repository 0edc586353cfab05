// The ECS keyboard's matrix as this program lays it out: eight rows of
// eight columns, row 6 column 7 being SHIFT, which the keyboard pair shows
// the game by itself for shifted keys. The positions of the letters, digits
// and signs are this program's own choice; the console's own matrix is not
// known here, so games that read the ECS keyboard may find other keys than
// the host's labels say.
#include "frontend/desktop/ecs_keys.h"

#include <array>

#include "frontend/input/kbd.h"
#include "pads/pads.h"

namespace {

// Row by row; 0 marks a place without a key (SHIFT's among them).
constexpr std::array<std::array<SDLKey, 8>, 8> matrix = {{
    {SDLK_1, SDLK_2, SDLK_3, SDLK_4, SDLK_5, SDLK_6, SDLK_7, SDLK_8},
    {SDLK_9, SDLK_0, SDLK_MINUS, SDLK_EQUALS, SDLK_q, SDLK_w, SDLK_e, SDLK_r},
    {SDLK_t, SDLK_y, SDLK_u, SDLK_i, SDLK_o, SDLK_p, SDLK_a, SDLK_s},
    {SDLK_d, SDLK_f, SDLK_g, SDLK_h, SDLK_j, SDLK_k, SDLK_l, SDLK_SEMICOLON},
    {SDLK_z, SDLK_x, SDLK_c, SDLK_v, SDLK_b, SDLK_n, SDLK_m, SDLK_COMMA},
    {SDLK_PERIOD, SDLK_SLASH, SDLK_SPACE, SDLK_RETURN, SDLK_QUOTE, SDLK_LEFTBRACKET,
     SDLK_RIGHTBRACKET, SDLK_BACKSLASH},
    {SDLK_BACKQUOTE, SDLK_DELETE, SDLK_INSERT, SDLK_HOME, SDLK_END, SDLK_PAGEUP, SDLK_PAGEDOWN,
     SDLK_UNKNOWN},
    {SDLK_UNKNOWN, SDLK_UNKNOWN, SDLK_UNKNOWN, SDLK_UNKNOWN, SDLK_UNKNOWN, SDLK_UNKNOWN,
     SDLK_UNKNOWN, SDLK_UNKNOWN},
}};

// A typed key counts as a change of the console's inputs, as a pressed
// button does.
void ecs_count_change() {
    if (pad_inputs_t *inputs = psp_kbd_inputs()) inputs->event_count++;
}

} // namespace

bool desktop_ecs_key_place(SDLKey key, int *row, int *col) {
    if (key == SDLK_UNKNOWN) return false;
    for (int r = 0; r < 8; r++)
        for (int c = 0; c < 8; c++)
            if (matrix[r][c] == key) {
                *row = r, *col = c;
                return true;
            }
    return false;
}

bool desktop_ecs_key(pad_t *kbd, const SDL_KeyboardEvent &key) {
    int row, col;
    if (!desktop_ecs_key_place(key.keysym.sym, &row, &col)) return false;
    const bool shifted = key.keysym.mod & KMOD_SHIFT;
    // Either form of the key is released with it, whatever Shift did since.
    const uint32_t bits = (1u << col) | (1u << (col + 8));
    if (key.type == SDL_KEYDOWN)
        kbd->kbd_rows[row] |= shifted ? 1u << (col + 8) : 1u << col;
    else
        kbd->kbd_rows[row] &= ~bits;
    ecs_count_change();
    return true;
}

void desktop_ecs_release_all(pad_t *kbd) {
    for (uint32_t &r : kbd->kbd_rows) r = 0;
    ecs_count_change();
}
