#include "frontend/input/kbd.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "fileio/fileio.h"
#include "frontend/files/folders.h"
#include "frontend/files/key_values.h"
#include "frontend/files/settings.h"
#include "frontend/input/vkb.h"
#include "frontend/platform/platform.h"
#include "pads/pads.h"
#include "periph/machine_timing.h"

static_assert(int(KBD_INTEL_KEYS) == int(PAD_KEY_COUNT));

psp_menu_hooks_t psp_menu_hooks = {nullptr, nullptr};

int psp_kbd_mapping[KBD_ALL_BUTTONS];
int psp_kbd_host_key[KBD_MAX_BUTTONS];
psp_kbd_host_keys_t psp_kbd_host_keys = {nullptr, nullptr};

const int loc_default_mapping[KBD_ALL_BUTTONS] = {
    20, // UP        PD0L_D_N
    16, // RIGHT     PD0L_D_E
    28, // DOWN      PD0L_D_S
    24, // LEFT      PD0L_D_W
    13, // Y         PD0L_A_T
    15, // B         PD0L_A_R
    14, // X         PD0L_A_L
    1,  // A         PD0L_KP1
    -1, // SELECT    fixed: menu
    -1, // START     fixed: keypad overlay
    0,  // LTRIGGER  RESET
    12, // RTRIGGER  PD0L_KPE
    14, // JOY_FIRE  PD0L_A_L
    35, // JOY_UP    PD0L_J_N
    31, // JOY_RIGHT PD0L_J_E
    43, // JOY_DOWN  PD0L_J_S
    39, // JOY_LEFT  PD0L_J_W
};

const char loc_button_name[KBD_ALL_BUTTONS][KBD_BUTTON_NAME_LEN] = {
    "UP",       "RIGHT",  "DOWN",      "LEFT",     "Y",        "B",
    "X",        "A",      "SELECT",    "START",    "LTRIGGER", "RTRIGGER",
    "JOY_FIRE", "JOY_UP", "JOY_RIGHT", "JOY_DOWN", "JOY_LEFT",
};

// Only RESET, the left keypad and the left action buttons carry a character;
// RESET's is the control code 11, which the automatic sequence types.
static constexpr std::array<kbd_layout_t, KBD_INTEL_KEYS> kbd_make_layout() {
    constexpr char chars[] = "\x0b"
                             "123456789C0ETLR";
    std::array<kbd_layout_t, KBD_INTEL_KEYS> layout{};
    for (int i = 0; i < KBD_INTEL_KEYS; i++) {
        layout[i].intel_id = i;
        layout[i].key_ascii = i < int(sizeof chars) - 1 ? chars[i] : -1;
    }
    return layout;
}
const std::array<kbd_layout_t, KBD_INTEL_KEYS> kbd_layout = kbd_make_layout();

namespace {

enum : uint32_t {
    KBD_STARTUP_MENU_US = 799999, // start-up menu once this much has passed
    KBD_COMMAND_HOLD_US = 100000, // RESET held, then the pause after it
    KBD_VKB_HOLD_US = 300000,     // keypad key held
    KBD_VKB_POLL_US = 150000,     // keypad read at most this often
    KBD_COMMAND_MAX = 128,
};

// One console input pressed by an automatic mode, held for a while, then
// released.
struct kbd_injector_t {
    int pending = 0; // `key` is held
    int key = 0;
};

// Everything the button handler keeps between polls; event_init resets it.
struct kbd_state_t {
    // Normal mode: the buttons at the last poll and the edges not yet acted on.
    gp2x_ctrl_t button_data = {};
    int button_press[KBD_MAX_BUTTONS] = {};
    int button_release[KBD_MAX_BUTTONS] = {};
    int release_pending = 0;
    // The start-up menu is still to come, from the first poll's time.
    int first_time = 1;
    int64_t first_time_stamp = -1;
    // The main menu is open (it runs inside the handler, between slices).
    int in_menu = 0;
    // Automatic key sequence.
    int command_mode = 0;
    char command_keys[KBD_COMMAND_MAX] = {};
    int command_size = 0;
    int command_index = 0;
    kbd_injector_t command;
    // Keypad mode.
    int vkb_mode = 0;
    kbd_injector_t vkb;
    // Last injected press or release of either automatic mode.
    uint32_t last_event_time = 0;
    // The input table of the console the buttons play.
    pad_inputs_t *inputs = nullptr;
};

kbd_state_t kbd;

// Player 2 plays every left-controller input on the right controller.
int kbd_route(int key) {
    if (INTEL.psp_active_joystick && key >= PAD_KEY_LEFT_FIRST && key < PAD_KEY_RIGHT_FIRST)
        return key + PAD_KEY_SIDE_ROWS;
    return key;
}

void kbd_press(int key) {
    pad_input_press(kbd.inputs, kbd_route(key));
}
void kbd_release(int key) {
    pad_input_release(kbd.inputs, kbd_route(key));
}

// The direction pad uses the JOY_ entries unless it plays as a cursor.
int kbd_mapping_index(int bit) {
    if (INTEL.psp_joystick_cursor == 0 && bit <= KBD_LEFT) return bit + KBD_JOY_UP;
    return bit;
}

bool kbd_elapsed(uint32_t now, uint32_t since, uint32_t us) {
    return uint32_t(now - since) > us;
}

uint32_t kbd_read_time() {
    gp2x_ctrl_t c;
    gp2xCtrlPeekBufferPositive(&c);
    return c.time_stamp;
}

// While the injector holds its key: releases it once hold_us has passed since
// the last injected event. True when it was holding (the step is then over).
bool kbd_hold(kbd_injector_t &in, uint32_t now, uint32_t hold_us) {
    if (!in.pending) return false;
    if (kbd_elapsed(now, kbd.last_event_time, hold_us)) {
        kbd.last_event_time = now;
        in.pending = 0;
        kbd_release(in.key);
    }
    return true;
}

// Presses and holds the console input `key`; a character without one (-1)
// presses nothing. 1, the handler's answer for a typed character.
int kbd_inject(kbd_injector_t &in, int key) {
    if (key < 0) return 1;
    in.pending = 1;
    in.key = key;
    kbd_press(key);
    return 1;
}

// Runs the main menu (when there is one) and hands the console back with
// every input released.
void kbd_run_main_menu() {
    kbd.in_menu = 1;
    if (psp_menu_hooks.main_menu) psp_menu_hooks.main_menu();
    kbd.in_menu = 0;
    intel_kbd_reset();
}

void kbd_clear_flags() {
    std::memset(kbd.button_press, 0, sizeof kbd.button_press);
    std::memset(kbd.button_release, 0, sizeof kbd.button_release);
}

int kbd_startup_step() {
    psp_kbd_reset_mapping();
    gp2x_ctrl_t c;
    gp2xCtrlPeekBufferPositive(&c);
    if (kbd.first_time_stamp == -1) kbd.first_time_stamp = c.time_stamp;
    if (!c.buttons &&
        !kbd_elapsed(c.time_stamp, uint32_t(kbd.first_time_stamp), KBD_STARTUP_MENU_US))
        return 0;
    kbd_clear_flags();
    kbd.first_time = 0;
    kbd.release_pending = 0;
    gp2xCtrlPeekBufferPositive(&kbd.button_data);
    kbd_run_main_menu();
    return 0;
}

void kbd_end_command() {
    kbd.command_mode = 0;
    kbd.command_size = 0;
    kbd.command_index = 0;
    kbd.command = {};
}

int kbd_command_step() {
    uint32_t t = kbd_read_time();
    if (kbd_hold(kbd.command, t, KBD_COMMAND_HOLD_US)) return 0;
    if (!kbd_elapsed(t, kbd.last_event_time, KBD_COMMAND_HOLD_US)) return 0;
    kbd.last_event_time = t;
    if (kbd.command_index >= kbd.command_size) {
        kbd_end_command();
        return 0;
    }
    return kbd_inject(kbd.command, intel_get_key_from_ascii(kbd.command_keys[kbd.command_index++]));
}

int kbd_normal_step() {
    if (kbd.release_pending) {
        kbd.release_pending = 0;
        for (int i = 0; i < KBD_MAX_BUTTONS; i++) {
            if (!kbd.button_release[i]) continue;
            kbd.button_release[i] = 0;
            kbd.button_press[i] = 0;
            int index = kbd_mapping_index(i);
            if (index != KBD_SELECT && index != KBD_START) kbd_release(psp_kbd_mapping[index]);
        }
    }

    gp2x_ctrl_t c;
    gp2xCtrlPeekBufferPositive(&c);
    for (int i = 0; i < KBD_MAX_BUTTONS; i++) {
        uint32_t bit = 1u << i;
        bool now = c.buttons & bit, before = kbd.button_data.buttons & bit;
        if (now && !before) kbd.button_press[i] = 1;
        if (!now && before) kbd.button_release[i] = 1;
    }
    kbd.button_data = c;

    for (int i = 0; i < KBD_MAX_BUTTONS; i++) {
        if (!kbd.button_press[i]) continue;
        kbd.release_pending = 0;
        kbd.button_press[i] = 0;
        int index = kbd_mapping_index(i);
        if (index == KBD_START)
            psp_kbd_enter_vkb();
        else if (index == KBD_SELECT)
            kbd_run_main_menu();
        else
            kbd_press(psp_kbd_mapping[index]);
    }

    for (int i = 0; i < KBD_MAX_BUTTONS; i++)
        if (kbd.button_release[i]) kbd.release_pending = 1;
    return 0;
}

void kbd_leave_vkb() {
    kbd.vkb_mode = 0;
    kbd.vkb = {};
    vkb_show(0);
}

} // namespace

int event_init(pad_inputs_t *inputs) {
    kbd = {};
    kbd.inputs = inputs;
    vkb_show(0);
    return 0;
}

pad_inputs_t *psp_kbd_inputs() {
    return kbd.inputs;
}

int psp_update_keys() {
    if (kbd.first_time) return kbd_startup_step();
    if (kbd.command_mode) return kbd_command_step();
    if (kbd.vkb_mode) return psp_kbd_enter_vkb();
    return kbd_normal_step();
}

void psp_kbd_reset_mapping() {
    std::memcpy(psp_kbd_mapping, loc_default_mapping, sizeof psp_kbd_mapping);
    std::memset(psp_kbd_host_key, 0, sizeof psp_kbd_host_key);
}

void intel_kbd_reset() {
    // Straight through the table, without the player 2 routing: switching
    // players must not leave the other controller's inputs held.
    for (int key = 1; key < PAD_KEY_COUNT; key++) pad_input_release(kbd.inputs, key);
}

int intel_get_key_from_ascii(int ch) {
    for (const kbd_layout_t &row : kbd_layout)
        if (row.key_ascii == ch) return row.intel_id;
    return -1;
}

void psp_kbd_cancel_command() {
    kbd_end_command();
}

void psp_kbd_run_command_reset() {
    kbd.command_keys[0] = 11;
    kbd.command_keys[1] = 0;
    kbd.command_size = 1;
    kbd.command_index = 0;
    kbd.command = {};
    kbd.command_mode = 1;
}

bool psp_kbd_takes_buttons() {
    return !kbd.command_mode;
}

bool psp_kbd_in_game() {
    return !kbd.in_menu && !kbd.vkb_mode && !kbd.first_time;
}

void psp_kbd_skip_startup_menu() {
    psp_kbd_reset_mapping();
    kbd.first_time = 0;
    gp2xCtrlPeekBufferPositive(&kbd.button_data);
}

int psp_kbd_is_vkb_mode() {
    return kbd.vkb_mode;
}

int psp_kbd_enter_vkb() {
    if (!kbd.vkb_mode) {
        intel_kbd_reset();
        kbd.vkb_mode = 1;
        vkb_show(1);
        // The START press that opened the keypad is still held; it must not
        // count as a keypad button, or it would close the keypad at once.
        vkb_hold_buttons(kbd.button_data.buttons);
    }
    uint32_t t = kbd_read_time();
    if (kbd_hold(kbd.vkb, t, KBD_VKB_HOLD_US)) return 0;
    if (!kbd_elapsed(t, kbd.last_event_time, KBD_VKB_POLL_US)) return 0;
    kbd.last_event_time = t;

    gp2x_ctrl_t c;
    gp2xCtrlPeekBufferPositive(&c);
    int answer = vkb_readInput(c.buttons, c.time_stamp);
    if (answer >= 3) return kbd_inject(kbd.vkb, intel_get_key_from_ascii(answer));
    if (answer == 2) {
        kbd_leave_vkb();
        psp_kbd_wait_no_button();
    } else if (answer == 1) {
        kbd_leave_vkb();
        kbd_run_main_menu();
        psp_kbd_wait_no_button();
    }
    return 0;
}

void psp_kbd_wait_no_button() {
    gp2x_ctrl_t c;
    while (gp2xCtrlPeekBufferPositive(&c), c.buttons) plat_poll_pause();
}

int psp_kbd_load_mapping(const char *path) {
    int mapping[KBD_ALL_BUTTONS];
    int host[KBD_MAX_BUTTONS] = {};
    std::memcpy(mapping, loc_default_mapping, sizeof mapping);
    bool opened = intel_read_key_values(path, [&](const char *key, int value) {
        for (int i = 0; i < KBD_ALL_BUTTONS; i++)
            if (strcasecmp(key, loc_button_name[i]) == 0) mapping[i] = value;
        if (!psp_kbd_host_keys.capture || strncasecmp(key, "host_", 5) != 0 || value < 0) return;
        for (int i = 0; i < KBD_MAX_BUTTONS; i++)
            if (strcasecmp(key + 5, loc_button_name[i]) == 0) host[i] = value;
    });
    std::memcpy(psp_kbd_mapping, mapping, sizeof psp_kbd_mapping);
    std::memcpy(psp_kbd_host_key, host, sizeof psp_kbd_host_key);
    return opened ? 0 : 1;
}

int psp_kbd_save_mapping(const char *path) {
    auto print = [](std::FILE *f) {
        for (int i = 0; i < KBD_ALL_BUTTONS; i++)
            if (std::fprintf(f, "%s=%d\n", loc_button_name[i], psp_kbd_mapping[i]) < 0)
                return false;
        for (int i = 0; psp_kbd_host_keys.capture && i < KBD_MAX_BUTTONS; i++)
            if (psp_kbd_host_key[i] &&
                std::fprintf(f, "host_%s=%d\n", loc_button_name[i], psp_kbd_host_key[i]) < 0)
                return false;
        return true;
    };
    return fileio_save_stream(path, print) == 0 ? 0 : 1;
}

int intel_kbd_save() {
    const std::string path = intel_home_file("kbd", ".kbd");
    intel_folder_make_for(path);
    return psp_kbd_save_mapping(path.c_str());
}

int intel_kbd_load(const char *path) {
    return psp_kbd_load_mapping(path);
}
