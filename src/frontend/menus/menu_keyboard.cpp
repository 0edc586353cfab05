/*
 * Edits which emulated key each button types, along with the keypad skin and, on the desktop, the
 * host keys. psp_keyboard_menu copies the live mapping into loc_kbd_mapping and loc_host_key, and
 * edits go to these copies until Back or SELECT installs them; A leaves without doing so. Loading,
 * saving and resetting act on the live mapping at once, and a new skin also takes effect directly.
 * While vkb_shown is set, readings go to the on-screen keypad instead of the menu, and the key
 * typed there goes to the current item.
 */
#include "frontend/files/fmgr.h"
#include "frontend/files/settings.h"
#include "frontend/input/kbd.h"
#include "frontend/input/vkb.h"
#include "frontend/menus/menu.h"
#include "menu_common.h"
#include "frontend/menus/menu_fmgr.h"
#include "frontend/platform/platform.h"
#include "frontend/screen/psp_sdl.h"
#include "pads/pads.h"

#include <algorithm>
#include <cstring>
#include <string>

using namespace menu_ui;

namespace {

// The values index menu_list and give each row its place in item_y, so table and numbers must keep
// the same order.
enum {
    MENU_KBD_SKIN = 0,
    MENU_KBD_FIRST_ENTRY = 1,
    MENU_KBD_LAST_ENTRY = 15,
    MENU_KBD_LOAD = 16,
    MENU_KBD_SAVE,
    MENU_KBD_RESET,
    MENU_KBD_BACK,
    MAX_MENU_KBD_ITEM,
};

struct kbd_item_t {
    const char *text;
    int entry; // mapping entry edited, -1 for the other items
};
// SELECT and START have no item: they always open the menu and the keypad.
constexpr kbd_item_t menu_list[MAX_MENU_KBD_ITEM] = {
    {"Skin     :", -1},           {"Up       :", KBD_UP},
    {"Down     :", KBD_DOWN},     {"Left     :", KBD_LEFT},
    {"Right    :", KBD_RIGHT},    {"X        :", KBD_X},
    {"A        :", KBD_A},        {"Y        :", KBD_Y},
    {"B        :", KBD_B},        {"LTrigger :", KBD_LTRIGGER},
    {"RTrigger :", KBD_RTRIGGER}, {"JoyFire  :", KBD_JOY_FIRE},
    {"JoyUp    :", KBD_JOY_UP},   {"JoyDown  :", KBD_JOY_DOWN},
    {"JoyLeft  :", KBD_JOY_LEFT}, {"JoyRight :", KBD_JOY_RIGHT},
    {"Load Keyboard", -1},        {"Save Keyboard", -1},
    {"Reset Keyboard", -1},       {"Back to Menu", -1},
};

int cur_menu_id = MENU_KBD_LOAD;
int loc_kbd_mapping[KBD_ALL_BUTTONS];
int loc_host_key[KBD_MAX_BUTTONS];
bool vkb_shown = false;

bool is_entry_item(int id) {
    return id >= MENU_KBD_FIRST_ENTRY && id <= MENU_KBD_LAST_ENTRY;
}

// Leaves a blank row before Load and before Back: item 15 lies at 155, Load at 175, Reset at 195
// and Back at 215.
int item_y(int id) {
    int y = 5 + 10 * id;
    if (id > MENU_KBD_LAST_ENTRY) y += 10;
    if (id > MENU_KBD_RESET) y += 10;
    return y;
}

// The item whose text row is under the pointer, or -1.
int pointed_item() {
    const int y = plat_pointer_y();
    for (int i = 0; i < MAX_MENU_KBD_ITEM; i++)
        if (y >= item_y(i) && y < item_y(i) + 10) return i;
    return -1;
}

std::string mapping_text(int value) {
    if (value == KBD_UNASSIGNED) return "UNASSIGNED";
    if (value >= 0 && value < PAD_KEY_COUNT) return psp_intel_key_to_name[value].name;
    return "KEY " + std::to_string(value);
}

std::string skin_text() {
    if (psp_kbd_skin < 0 || psp_kbd_skin > psp_kbd_last_skin || !psp_kbd_skin_dir[psp_kbd_skin])
        return "";
    // Shows the directory up to its first slash, 29 characters at most; without a slash find gives
    // npos and the limit alone applies.
    std::string name = psp_kbd_skin_dir[psp_kbd_skin];
    return name.substr(0, std::min(name.find('/'), size_t(29)));
}

void load_working_copy() {
    std::memcpy(loc_kbd_mapping, psp_kbd_mapping, sizeof loc_kbd_mapping);
    std::memcpy(loc_host_key, psp_kbd_host_key, sizeof loc_host_key);
}
void install_working_copy() {
    std::memcpy(psp_kbd_mapping, loc_kbd_mapping, sizeof loc_kbd_mapping);
    std::memcpy(psp_kbd_host_key, loc_host_key, sizeof loc_host_key);
}

// On the desktop each button's row also names its host key, which Y lets
// the user choose.
bool host_keys_shown() {
    return desktop_ways() && psp_kbd_host_keys.capture && psp_kbd_host_keys.name;
}

// Guards loc_host_key, which has KBD_MAX_BUTTONS slots while the mapping has KBD_ALL_BUTTONS; an
// entry from KBD_MAX_BUTTONS on has no host key.
bool has_host_key(int id) {
    return is_entry_item(id) && menu_list[id].entry < KBD_MAX_BUTTONS;
}

void choose_host_key() {
    if (!host_keys_shown() || !has_host_key(cur_menu_id)) return;
    const int entry = menu_list[cur_menu_id].entry;
    print(170, item_y(cur_menu_id), "press a key     ", YELLOW);
    psp_sdl_flip();
    const int key = psp_kbd_host_keys.capture();
    if (key) loc_host_key[entry] = key;
}

void psp_display_screen_kbd_menu() {
    psp_sdl_blit_background();
    for (int i = 0; i < MAX_MENU_KBD_ITEM; i++) {
        colour_t colour = i == cur_menu_id ? CYAN : GREY;
        int y = item_y(i);
        print(10, y, menu_list[i].text, colour);
        if (i == MENU_KBD_SKIN) {
            print(80, y, skin_text().c_str(), colour);
        } else if (is_entry_item(i)) {
            std::string v = mapping_text(loc_kbd_mapping[menu_list[i].entry]);
            print(80, y, string_fill_with_space(v, 12).c_str(), colour);
            if (host_keys_shown() && has_host_key(i)) {
                const int entry = menu_list[i].entry;
                const std::string key = psp_kbd_host_keys.name(entry, loc_host_key[entry]);
                print(170, y, string_fill_with_space("[" + key + "]", 16).c_str(), colour);
            }
        }
    }
    psp_menu_display_save_name();
    if (const char *note = psp_keyboard_menu_note ? psp_keyboard_menu_note() : nullptr)
        print(10, 228, note, YELLOW);
    if (vkb_shown) {
        vkb_moveTo(-50, -50);
        vkb_render();
    }
}

// The file browser may have left its own picture on the screen, so the menu is drawn again under
// the message.
void redraw_with_message(const char *text, colour_t colour) {
    psp_display_screen_kbd_menu();
    message(180, 80, text, colour);
}

// Steps a mapping value; -1 (unassigned) is reached only going down from 0.
int step_mapping(int value, int step) {
    // Going up, the last key is followed by 0; going down, 0 is followed by -1 and that by the
    // last key.
    value += step;
    if (value > PAD_KEY_COUNT - 1) return 0;
    if (value < KBD_UNASSIGNED) return PAD_KEY_COUNT - 1;
    return value;
}

// Wraps round at both ends: with a last skin of 2, up from 2 gives 0 and down from 0 gives 2. A
// negative last skin means there is none to choose. Leaving with A keeps the new skin, as it is
// not part of the working copy.
void change_skin(int step) {
    if (psp_kbd_last_skin < 0) return;
    int skin = psp_kbd_skin + step;
    if (skin > psp_kbd_last_skin) skin = 0;
    if (skin < 0) skin = psp_kbd_last_skin;
    psp_kbd_skin = skin;
    vkb_change_skin();
}

void activate(uint32_t buttons) {
    int step = (buttons & GP2X_B) ? 1 : -1;
    if (cur_menu_id == MENU_KBD_SKIN) {
        change_skin(step);
    } else if (is_entry_item(cur_menu_id)) {
        int &v = loc_kbd_mapping[menu_list[cur_menu_id].entry];
        v = step_mapping(v, step);
    } else if (cur_menu_id == MENU_KBD_LOAD) {
        int r = psp_fmgr_menu(FMGR_FORMAT_KBD);
        if (r == 0) return;
        redraw_with_message(r == 1 ? "File loaded !" : "Can't load file !", r == 1 ? YELLOW : RED);
        // The file went into the live mapping; without a fresh copy, leaving the menu would put
        // the old values back over it.
        load_working_copy();
    } else if (cur_menu_id == MENU_KBD_SAVE) {
        // intel_kbd_save is given no mapping, so the edits must be live before it runs; leaving
        // with A no longer undoes them.
        install_working_copy();
        if (intel_kbd_save() == 0)
            redraw_with_message("File saved !", YELLOW);
        else
            redraw_with_message("Can't save file !", RED);
    } else if (cur_menu_id == MENU_KBD_RESET) {
        redraw_with_message("Reset Keyboard !", RED);
        psp_kbd_reset_mapping();
        load_working_copy();
    }
}

void show_keypad() {
    // The typed key goes to the current item's entry, so an item that has one must be selected:
    // the others have -1, which is no index. The selection can't move while the keypad is up.
    if (!is_entry_item(cur_menu_id)) cur_menu_id = MENU_KBD_FIRST_ENTRY;
    vkb_shown = true;
    // START is still held: let it go, and clear what the keypad remembers
    // of the buttons of its last use, so the first key press types.
    wait_no_button();
    vkb_readInput(0, 0);
}

// One reading while the keypad is up; the keypad decides what it means.
void keypad_input(uint32_t buttons, uint32_t time_stamp) {
    // 1 and 2 close the keypad; from 3 on the answer is a character, looked up as a key. A
    // character without a key leaves the mapping as it is.
    int answer = vkb_readInput(buttons, time_stamp);
    if (answer == 1 || answer == 2) {
        wait_no_button();
        vkb_shown = false;
    } else if (answer >= 3) {
        int row = intel_get_key_from_ascii(answer);
        if (row != -1) loc_kbd_mapping[menu_list[cur_menu_id].entry] = row;
    }
}

} // namespace

void psp_keyboard_menu() {
    wait_no_button();
    load_working_copy();
    vkb_shown = false;
    repeat_t input(REPEAT_KEYBOARD_US);
    bool dirty = true;
    uint32_t last_seen = 0;
    for (;;) {
        if (dirty) {
            psp_display_screen_kbd_menu();
            psp_sdl_flip();
            dirty = false;
        }
        uint32_t b, t;
        bool action = input.poll(b, t);
        // Kept before pointer_action can alter b, so the next pass compares raw readings.
        const uint32_t seen = b;
        if (vkb_shown) {
            // The keypad follows every change of the buttons (its cursor
            // moves while a direction is held) and types once per press.
            if (b != last_seen || action) {
                keypad_input(b, t);
                dirty = true;
            }
        } else if (action && b) {
            // A release counts as an action on the desktop, but with no bits set it doesn't get
            // here.
            dirty = true;
            b = pointer_action(b, input.repeated(), pointed_item(), cur_menu_id);
            if (b & (GP2X_B | GP2X_X)) {
                if (cur_menu_id == MENU_KBD_BACK) break;
                activate(b);
            } else if (b & GP2X_UP) {
                cur_menu_id = cur_menu_id > 0 ? cur_menu_id - 1 : MAX_MENU_KBD_ITEM - 1;
            } else if (b & GP2X_DOWN) {
                cur_menu_id = cur_menu_id < MAX_MENU_KBD_ITEM - 1 ? cur_menu_id + 1 : 0;
            } else if (b & GP2X_SELECT) {
                break;
            } else if (b & GP2X_A) {
                // Leave without installing the changes.
                wait_no_button();
                clear_screens();
                return;
            } else if (b & GP2X_START) {
                show_keypad();
            } else if (b & GP2X_Y) {
                choose_host_key();
            }
        }
        last_seen = seen;
        if (!action) idle();
    }
    // Reached by Back and SELECT. The wait keeps the closing button from acting in the menu
    // behind.
    install_working_copy();
    wait_no_button();
    clear_screens();
}
