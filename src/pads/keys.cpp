// The console input table: one row per console input, the rule that
// pressing or releasing it applies to its input word.
#include <cstddef>
#include <initializer_list>
#include <iterator>

#include "pads/pads.h"

namespace {

struct pad_key_code_t {
    const char *suffix;
    int word;
    uint32_t code;
};

// Rows 1-15 of each side: keypad in the order 1-9, C, 0, E, then the
// action buttons. The codes are the wires a key closes on the controller.
constexpr pad_key_code_t pad_side_keys[] = {
    {"KP1", 1, 0x81},       {"KP2", 2, 0x41},       {"KP3", 3, 0x21},       {"KP4", 4, 0x82},
    {"KP5", 5, 0x42},       {"KP6", 6, 0x22},       {"KP7", 7, 0x84},       {"KP8", 8, 0x44},
    {"KP9", 9, 0x24},       {"KPC", PAD_KPC, 0x88}, {"KP0", PAD_KP0, 0x48}, {"KPE", PAD_KPE, 0x28},
    {"A_T", PAD_A_T, 0xA0}, {"A_L", PAD_A_L, 0x60}, {"A_R", PAD_A_R, 0xC0},
};
constexpr int PAD_SIDE_KEYS = std::size(pad_side_keys);

struct pad_compass_t {
    const char *suffix;
    uint32_t bits;
};

// The 16 disc directions counter-clockwise from E; an in-between direction
// is its two neighbouring compass bits.
constexpr pad_compass_t pad_compass[] = {
    {"E", 0x01},  {"ENE", 0x03}, {"NE", 0x02}, {"NNE", 0x06}, {"N", 0x04},  {"NNW", 0x0C},
    {"NW", 0x08}, {"WNW", 0x18}, {"W", 0x10},  {"WSW", 0x30}, {"SW", 0x20}, {"SSW", 0x60},
    {"S", 0x40},  {"SSE", 0xC0}, {"SE", 0x80}, {"ESE", 0x81},
};
// Held directions (D rows) stop before ESE: holding E and SE reaches it.
constexpr int PAD_D_ROWS = 15;
constexpr int PAD_J_ROWS = 16;
static_assert(PAD_SIDE_KEYS + PAD_D_ROWS + PAD_J_ROWS == PAD_KEY_SIDE_ROWS);

// Names are NUL-padded to the full 16 characters.
constexpr void pad_set_name(psp_intel_key_t &row, const char *prefix, const char *kind,
                            const char *suffix) {
    size_t n = 0;
    for (const char *part : {prefix, kind, suffix})
        for (const char *p = part; *p; p++) row.name[n++] = *p;
    while (n < sizeof row.name) row.name[n++] = '\0';
}

// Row n (0-45) of one controller, without its target word.
constexpr psp_intel_key_t pad_side_row(int n, const char *prefix) {
    psp_intel_key_t row{};
    if (n < PAD_SIDE_KEYS) {
        pad_set_name(row, prefix, "", pad_side_keys[n].suffix);
        row.and_press = 0xFFFFFFFF;
        row.or_press = pad_side_keys[n].code;
    } else if (n < PAD_SIDE_KEYS + PAD_D_ROWS) {
        // D rows accumulate: release clears only this direction's bits.
        const pad_compass_t &c = pad_compass[n - PAD_SIDE_KEYS];
        pad_set_name(row, prefix, "D_", c.suffix);
        row.and_release = ~c.bits;
        row.and_press = 0xFFFFFFFF;
        row.or_press = c.bits;
    } else {
        // J rows replace the whole word: the last direction pressed wins and
        // any release centres the disc.
        const pad_compass_t &c = pad_compass[n - PAD_SIDE_KEYS - PAD_D_ROWS];
        pad_set_name(row, prefix, "J_", c.suffix);
        row.or_press = c.bits;
    }
    return row;
}

constexpr int pad_side_row_word(int n) {
    if (n < PAD_SIDE_KEYS) return pad_side_keys[n].word;
    return n < PAD_SIDE_KEYS + PAD_D_ROWS ? PAD_DISC : PAD_DIR;
}

constexpr std::array<psp_intel_key_t, PAD_KEY_COUNT> pad_build_table() {
    std::array<psp_intel_key_t, PAD_KEY_COUNT> t{};
    pad_set_name(t[PAD_KEY_RESET], "RESET", "", "");
    t[PAD_KEY_RESET].and_press = 0xFFFFFFFF;
    t[PAD_KEY_RESET].or_press = 0xFFFFFFFF;
    for (int n = 0; n < PAD_KEY_SIDE_ROWS; n++) {
        t[PAD_KEY_LEFT_FIRST + n] = pad_side_row(n, "PD0L_");
        t[PAD_KEY_RIGHT_FIRST + n] = pad_side_row(n, "PD0R_");
    }
    return t;
}

void pad_apply(pad_inputs_t *inputs, int row, bool press) {
    if (!inputs || row < 0 || row >= PAD_KEY_COUNT) return;
    uint32_t *word = inputs->word[row];
    if (!word) return;
    const psp_intel_key_t &k = psp_intel_key_to_name[row];
    if (press)
        *word = (*word & k.and_press) | k.or_press;
    else
        *word = (*word & k.and_release) | k.or_release;
    inputs->event_count++;
}

} // namespace

constinit const std::array<psp_intel_key_t, PAD_KEY_COUNT> psp_intel_key_to_name =
    pad_build_table();

void pad_bind_inputs(pad_inputs_t *inputs, pad_t *pad, int *reset_request) {
    // The reset request is an int of the machine record; its unsigned view
    // is an allowed alias, and the rule only ever stores 0 or all ones.
    inputs->word[PAD_KEY_RESET] = reinterpret_cast<uint32_t *>(reset_request);
    for (int n = 0; n < PAD_KEY_SIDE_ROWS; n++) {
        int w = pad_side_row_word(n);
        inputs->word[PAD_KEY_LEFT_FIRST + n] = pad ? &pad->left_inputs[w] : nullptr;
        inputs->word[PAD_KEY_RIGHT_FIRST + n] = pad ? &pad->right_inputs[w] : nullptr;
    }
    if (pad) pad->event_count = &inputs->event_count;
}

void pad_input_press(pad_inputs_t *inputs, int row) {
    pad_apply(inputs, row, true);
}
void pad_input_release(pad_inputs_t *inputs, int row) {
    pad_apply(inputs, row, false);
}
