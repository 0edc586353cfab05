// The pad device: hand controllers or the ECS keyboard on a sound
// generator's two I/O ports.
#include "pads/pads.h"
#include "periph/machine_timing.h"

namespace {

enum : uint32_t {
    PAD_OFS_ENABLE = 8, // the sound generator's enable register holds the port directions
    PAD_OFS_PORT_A = 14,
    PAD_OFS_PORT_B = 15,
    PAD_ALL_ONES = 0xFFFFFFFF,
};

// What an unbound pair's ports follow: no input ever changes.
constexpr uint32_t pad_no_events = 0;

pad_t *pad_of(periph_t *p) {
    return reinterpret_cast<pad_t *>(p);
}

// One controller's port byte. The keypad and action buttons are wired ORs of
// their codes. The disc is a 16-position switch with its own wiring code:
// the compass bits, rotated by four, are slid under a window in steps of two
// points; each step decides one of code bits 0-3 and may set bit 4. Any mix
// of held directions goes through the same steps.
uint8_t pad_controller_port(const uint32_t *w) {
    uint32_t keys = 0;
    for (int i = PAD_KP0; i <= PAD_A_R; i++) keys |= w[i];
    uint32_t d = (w[PAD_DISC] | w[PAD_DIR]) & 0xFF;
    uint32_t x = (d >> 4) | (d << 4);
    for (int k = 0; k < 4; k++) {
        uint32_t y = x >> (2 * k);
        if ((y & 0x14) != 0x10 && (y & 0x0F) > 1) keys |= 1u << k;
        if ((0x64u >> (y & 7)) & 1) keys |= 0x10;
    }
    return static_cast<uint8_t>(~keys);
}

void pad_controllers(pad_t *pad) {
    pad->last_event_count = *pad->event_count;
    // Port A carries the right controller, port B the left.
    if (!pad->port_is_output[0]) pad->port_value[0] = pad_controller_port(pad->right_inputs);
    if (!pad->port_is_output[1]) pad->port_value[1] = pad_controller_port(pad->left_inputs);
}

// The ECS keyboard is an 8x8 matrix: the game drives one port low on the
// lines it selects and reads the other. A held key that sits on a line the
// game does not select shorts its whole crossing line high, so the key hides
// its column (or row) from every selected line. Shifted keys wait until the
// game has seen SHIFT (row 6, column 7) once.
void pad_keyboard(pad_t *pad) {
    // Only a port the game drives (a direction of 1) selects lines; with
    // neither or both driven nothing is selected.
    const bool rows_out = pad->port_is_output[0] == 1;
    const bool cols_out = pad->port_is_output[1] == 1;
    if (rows_out == cols_out) {
        pad->port_value[0] = 0xFF;
        pad->port_value[1] = 0xFF;
        return;
    }

    uint32_t m[PAD_KBD_ROWS];
    bool shifted_held = false;
    for (int i = 0; i < PAD_KBD_ROWS; i++) {
        uint32_t row = pad->kbd_rows[i];
        m[i] = ((pad->kbd_shift_state & 1) ? row | (row >> 8) : row) & 0xFF;
        if (row & 0xFF00) shifted_held = true;
    }
    if (shifted_held)
        pad->kbd_shift_state |= 2;
    else
        pad->kbd_shift_state = 0;

    uint32_t t[8] = {};
    for (int i = 0; i < PAD_KBD_ROWS; i++)
        for (int j = 0; j < 8; j++)
            if (m[i] & (1u << j)) t[j] |= 1u << i;

    if (rows_out) {
        uint32_t s = pad->port_value[0];
        uint32_t r = 0;
        for (int i = 0; i < PAD_KBD_ROWS; i++)
            if (!(s & (1u << i))) r |= m[i];
        if (!(s & (1u << 6)) && (pad->kbd_shift_state & 2)) {
            r |= 0x80;
            pad->kbd_shift_state = 1;
        }
        for (int j = 0; j < 8; j++)
            if (s & t[j]) r &= ~(1u << j);
        pad->port_value[1] = static_cast<uint8_t>(~r);
    } else {
        uint32_t s = pad->port_value[1];
        uint32_t r = 0;
        for (int j = 0; j < 8; j++)
            if (!(s & (1u << j))) r |= t[j];
        if (!(s & (1u << 7)) && (pad->kbd_shift_state & 2)) {
            r |= 0x40;
            pad->kbd_shift_state = 1;
        }
        for (int i = 0; i < PAD_KBD_ROWS; i++)
            if (s & m[i]) r &= ~(1u << i);
        pad->port_value[0] = static_cast<uint8_t>(~r);
    }
}

void pad_recompute(pad_t *pad) {
    if (pad->keyboard_mode)
        pad_keyboard(pad);
    else
        pad_controllers(pad);
}

} // namespace

int pad_init(pad_t *pad, uint32_t address_base, uint32_t keyboard_mode) {
    *pad = pad_t{};
    pad->periph.read = pad_read;
    pad->periph.peek = pad_read;
    pad->periph.write = pad_write;
    pad->periph.poke = pad_write;
    pad->periph.tick = pad_tk_event;
    pad->periph.addr_base = address_base;
    pad->periph.addr_mask = 15;
    pad->periph.min_tick = MACHINE_INPUT_POLL_CYCLES;
    pad->periph.max_tick = 14914;
    pad->keyboard_mode = keyboard_mode;
    pad->port_value[0] = 0xFF;
    pad->port_value[1] = 0xFF;
    pad->event_count = &pad_no_events;
    return 0;
}

uint32_t pad_read(periph_t *p, periph_t *, uint32_t offset, uint32_t) {
    pad_t *pad = pad_of(p);
    // Offsets 0-13 are the sound generator's registers: all ones leaves its
    // answer untouched in the bus's AND.
    if (offset != PAD_OFS_PORT_A && offset != PAD_OFS_PORT_B) return PAD_ALL_ONES;
    if (pad->keyboard_mode) pad_keyboard(pad);
    return pad->port_value[offset & 1];
}

void pad_write(periph_t *p, periph_t *, uint32_t offset, uint32_t data) {
    pad_t *pad = pad_of(p);
    if (offset == PAD_OFS_ENABLE) {
        uint8_t a = (data >> 6) & 1;
        uint8_t b = (data >> 7) & 1;
        // A port turned back into an input shows the inputs at once, not
        // the game's last output value until the next tick.
        bool to_input = (pad->port_is_output[0] && !a) || (pad->port_is_output[1] && !b);
        pad->port_is_output[0] = a;
        pad->port_is_output[1] = b;
        if (to_input) pad_recompute(pad);
    } else if (offset == PAD_OFS_PORT_A || offset == PAD_OFS_PORT_B) {
        if (pad->port_is_output[offset & 1]) pad->port_value[offset & 1] = data & 0xFF;
    }
}

int32_t pad_tk_event(periph_t *p, uint32_t cycles) {
    pad_t *pad = pad_of(p);
    if (pad->keyboard_mode)
        pad_keyboard(pad);
    else if (pad->last_event_count != *pad->event_count)
        pad_controllers(pad);
    return static_cast<int32_t>(cycles);
}
