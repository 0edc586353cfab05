// A pad pair's entries in the state registry: the input words the front end
// pressed, the ports as the game reads them and their directions, and the
// ECS keyboard's rows and shift handshake.
#include "pads/pads.h"
#include "registry/ser.h"

namespace {

// Directions are one bit each; the shift handshake holds its two flags.
const char *pad_check(const void *opaque) {
    const auto *pad = static_cast<const pad_t *>(opaque);
    for (uint8_t out : pad->port_is_output)
        if (out > 1) return "port_is_output";
    if (pad->kbd_shift_state > 3) return "kbd_shift_state";
    return nullptr;
}

} // namespace

void pad_ser_init(periph_t *p) {
    auto *pad = reinterpret_cast<pad_t *>(p);
    ser_hier_t *h = ser_new_hierarchy(p->bus->registry, p->name);
    periph_ser_register(p, ser_new_hierarchy(h, "periph"));
    ser_register(h, "last_event_count", &pad->last_event_count, ser_u32, 1, 0);
    ser_register(h, "keyboard_mode", &pad->keyboard_mode, ser_u32, 1, ser_fixed);
    ser_register(h, "port_value", pad->port_value, ser_u8, 2, 0);
    ser_register(h, "port_is_output", pad->port_is_output, ser_u8, 2, 0);
    ser_register(h, "left_inputs", pad->left_inputs, ser_u32, PAD_WORDS, 0);
    ser_register(h, "right_inputs", pad->right_inputs, ser_u32, PAD_WORDS, 0);
    ser_register(h, "kbd_rows", pad->kbd_rows, ser_u32, PAD_KBD_ROWS, 0);
    ser_register(h, "kbd_shift_state", &pad->kbd_shift_state, ser_u32, 1, 0);
    ser_set_hooks(h, {nullptr, pad_check, nullptr, pad});
}
