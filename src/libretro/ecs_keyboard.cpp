/*
 * Turns the host keyboard into the ECS key matrix. Each poll compares the frontend's keys with
 * what the console was last told and reports the differences, or all mapped keys when resend is
 * set, as it is for a new console or a loaded state.
 */
#include "ecs_keyboard.h"

namespace {

// Row by row, eight columns each; RETROK_UNKNOWN marks a place without a
// key. Row 6 column 7 is SHIFT.
constexpr retro_key matrix[8][8] = {
    {RETROK_1, RETROK_2, RETROK_3, RETROK_4, RETROK_5, RETROK_6, RETROK_7, RETROK_8},
    {RETROK_9, RETROK_0, RETROK_MINUS, RETROK_EQUALS, RETROK_q, RETROK_w, RETROK_e, RETROK_r},
    {RETROK_t, RETROK_y, RETROK_u, RETROK_i, RETROK_o, RETROK_p, RETROK_a, RETROK_s},
    {RETROK_d, RETROK_f, RETROK_g, RETROK_h, RETROK_j, RETROK_k, RETROK_l, RETROK_SEMICOLON},
    {RETROK_z, RETROK_x, RETROK_c, RETROK_v, RETROK_b, RETROK_n, RETROK_m, RETROK_COMMA},
    {RETROK_PERIOD, RETROK_SLASH, RETROK_SPACE, RETROK_RETURN, RETROK_QUOTE, RETROK_LEFTBRACKET,
     RETROK_RIGHTBRACKET, RETROK_BACKSLASH},
    {RETROK_BACKQUOTE, RETROK_DELETE, RETROK_INSERT, RETROK_HOME, RETROK_END, RETROK_PAGEUP,
     RETROK_PAGEDOWN, RETROK_LSHIFT},
    {RETROK_UNKNOWN, RETROK_UNKNOWN, RETROK_UNKNOWN, RETROK_UNKNOWN, RETROK_UNKNOWN, RETROK_UNKNOWN,
     RETROK_UNKNOWN, RETROK_UNKNOWN},
};

constexpr int shift_place = 6 * 8 + 7;

bool held(retro_input_state_t input, retro_key key) {
    return input(0, RETRO_DEVICE_KEYBOARD, 0, key) != 0;
}

} // namespace

void lr_ecs_keyboard_poll(lr_ecs_keyboard *keyboard, vireo *m, retro_input_state_t input) {
    for (int place = 0; place < 64; place++) {
        // A place is row times eight plus column: Q, in row 1 and column 4, is place 12.
        retro_key key = matrix[place / 8][place % 8];
        if (key == RETROK_UNKNOWN) continue;
        // The two Shift keys share place 55, so releasing one while the other is held reports no
        // change.
        bool down = held(input, key) || (place == shift_place && held(input, RETROK_RSHIFT));
        if (down != keyboard->down[place] || keyboard->resend) {
            vireo_ecs_key(m, place, down);
            keyboard->down[place] = down;
        }
    }
    // Cleared after the whole pass, so that no key is skipped.
    keyboard->resend = false;
}
