#include "frontend/menus/menu.h"

#include "frontend/files/fmgr.h"
#include "frontend/files/settings.h"
#include "frontend/game/game_load.h"
#include "frontend/game/game_state.h"
#include "frontend/input/kbd.h"
#include "menu_common.h"
#include "frontend/menus/menu_fmgr.h"
#include "frontend/platform/platform.h"
#include "frontend/screen/psp_sdl.h"
#include "snd/snd.h"

#include <string>

namespace menu_ui {

namespace {

struct rgb_t {
    uint8_t r, g, b;
};
// Indexed by colour_t without a range check, so the rows must keep the order of that enum: RED is
// 4 and picks {255, 0, 0}.
constexpr rgb_t colours[] = {
    {255, 255, 255}, {192, 192, 192}, {0, 255, 255}, {255, 255, 0}, {255, 0, 0}, {0, 255, 0},
};

} // namespace

void print(int x, int y, const char *text, colour_t colour) {
    const rgb_t &c = colours[colour];
    psp_sdl_back2_print(x, y, text, psp_sdl_rgb(c.r, c.g, c.b));
}

void message(int x, int y, const char *text, colour_t colour) {
    print(x, y, text, colour);
    psp_sdl_flip();
    plat_delay(MESSAGE_MS);
}

void clear_screens() {
    // The flip after the first clear brings up the other buffer for the second; one pass would
    // leave an old menu picture in it.
    for (int i = 0; i < 2; i++) {
        psp_sdl_clear_screen(0);
        psp_sdl_flip();
    }
}

// A held button would otherwise keep the menu loops spinning flat out.
void idle() {
    plat_delay(1);
}

void wait_no_button() {
    gp2x_ctrl_t c;
    for (;;) {
        gp2xCtrlPeekBufferPositive(&c);
        if (!(c.buttons & BUTTON_MASK)) return;
        idle();
    }
}

// Returns at once when a button is already down, so a caller that needs a fresh press runs
// wait_no_button first.
uint32_t wait_button() {
    gp2x_ctrl_t c;
    for (;;) {
        gp2xCtrlReadBufferPositive(&c, 1);
        if (c.buttons & BUTTON_MASK) return c.buttons & BUTTON_MASK;
    }
}

namespace {
bool desktop = false;
} // namespace

uint32_t pointer_action(uint32_t buttons, bool repeated, int pointed, int &selected) {
    if (!(buttons & GP2X_POINTER)) return buttons;
    if (repeated || pointed < 0) return 0;
    if (pointed == selected) return GP2X_B;
    selected = pointed;
    return 0;
}

bool desktop_ways() {
    return desktop;
}

bool repeat_t::due_desktop(uint32_t buttons, uint32_t time_stamp) {
    if (buttons != last_buttons_) {
        last_buttons_ = buttons;
        last_time_ = time_stamp;
        repeats_ = 0;
        return buttons != 0;
    }
    const uint32_t wait = repeats_ == 0 ? DESKTOP_REPEAT_DELAY_US : DESKTOP_REPEAT_US;
    if (!buttons || uint32_t(time_stamp - last_time_) < wait) return false;
    // From now, not from when it was due: a late poll never makes a burst.
    last_time_ = time_stamp;
    repeats_++;
    return true;
}

bool repeat_t::due(uint32_t buttons, uint32_t time_stamp) {
    if (desktop) return due_desktop(buttons, time_stamp);
    if (buttons == last_buttons_ && uint32_t(time_stamp - last_time_) <= period_us_) return false;
    last_buttons_ = buttons;
    last_time_ = time_stamp;
    return true;
}

uint32_t repeat_t::wait() {
    for (;;) {
        gp2x_ctrl_t c;
        // The desktop's repeat must see the releases as well.
        if (desktop)
            gp2xCtrlPeekBufferPositive(&c);
        else
            gp2xCtrlReadBufferPositive(&c, 1);
        uint32_t b = c.buttons & BUTTON_MASK;
        if ((b || desktop) && due(b, c.time_stamp)) return b;
        idle();
    }
}

uint32_t repeat_t::wait_for(uint32_t ms) {
    gp2x_ctrl_t c;
    gp2xCtrlPeekBufferPositive(&c);
    const uint32_t start = c.time_stamp;
    for (;;) {
        const uint32_t b = c.buttons & BUTTON_MASK;
        if ((b || desktop) && due(b, c.time_stamp)) return b;
        if (uint32_t(c.time_stamp - start) >= ms * 1000) return 0;
        idle();
        gp2xCtrlPeekBufferPositive(&c);
    }
}

bool repeat_t::poll(uint32_t &buttons, uint32_t &time_stamp) {
    gp2x_ctrl_t c;
    gp2xCtrlPeekBufferPositive(&c);
    buttons = c.buttons & BUTTON_MASK;
    time_stamp = c.time_stamp;
    // Unlike wait(), this passes zero on too, so a release is an action, and so is each further
    // period without buttons. The caller has to test the buttons as well as the result.
    return due(buttons, time_stamp);
}

} // namespace menu_ui

using namespace menu_ui;

std::string string_fill_with_space(const std::string &text, size_t n) {
    std::string s = text.substr(0, n);
    s.resize(n, ' ');
    return s;
}

void psp_menu_display_save_name() {
    // At most 19 characters, right-aligned against x = 300 in 8-pixel steps.
    std::string text = ("Game: " + std::string(INTEL.save_name)).substr(0, 19);
    // "Game: " takes 6 of the 19 characters and leaves 13 for the save name; a full line starts at
    // 300 - 152 = 148.
    print(300 - 8 * int(text.size()), 15, text.c_str(), WHITE);
}

const char *(*psp_keyboard_menu_note)() = nullptr;

namespace {
bool states_offered = false;
} // namespace

void psp_menu_offer_states(bool offered) {
    states_offered = offered;
}

void psp_menu_desktop_ways(bool on) {
    menu_ui::desktop = on;
    fmgr_set_natural_order(on);
}

void psp_menu_init() {
    psp_menu_hooks.main_menu = psp_main_menu;
    psp_menu_hooks.load_zip = intel_load_zip;
}

namespace {

// The values index menu_list and give the order on screen. MENU_EXIT has to stay directly before
// the state items, because item_count() cuts the list after it: 9 items without them, 11 with
// them.
enum {
    MENU_SCREENSHOT,
    MENU_VOLUME,
    MENU_HELP,
    MENU_LOAD_ROM,
    MENU_KEYBOARD,
    MENU_SETTINGS,
    MENU_RESET,
    MENU_BACK,
    MENU_EXIT,
    MENU_SAVE_STATE,
    MENU_LOAD_STATE,
    MAX_MENU_ITEM,
};

struct main_item_t {
    const char *text;
    int y;
};
// Gaps after "Volume", "Help", "Settings" and "Back" group the items. The
// state items come after "Exit", and only where the program offers them, so
// the handheld's own nine items keep their numbers, places and wrap.
constexpr main_item_t menu_list[MAX_MENU_ITEM] = {
    {"Save Screenshot :", 15},
    {"Volume          :", 25},
    {"Help", 45},
    {"Load Rom", 65},
    {"Keyboard", 75},
    {"Settings", 85},
    {"Reset", 105},
    {"Back", 115},
    {"Exit", 135},
    {"Save State      :", 155},
    {"Load State      :", 165},
};

bool is_state_item(int id) {
    return id == MENU_SAVE_STATE || id == MENU_LOAD_STATE;
}

// Without the state items the menu is the handheld's own nine, "Exit" the
// last before the wrap.
int item_count() {
    return states_offered ? MAX_MENU_ITEM : MENU_EXIT + 1;
}

// The item whose text row is under the pointer, or -1.
int pointed_item() {
    const int y = plat_pointer_y();
    for (int i = 0; i < item_count(); i++)
        if (y >= menu_list[i].y && y < menu_list[i].y + 10) return i;
    return -1;
}

int cur_menu_id = MENU_LOAD_ROM;

// Why the game stopped, while the menu opened for it is up.
std::string stop_notice;

// The notice in red under the items, in lines cut at blanks to fit the
// screen's 8-pixel columns.
void display_red_lines(const std::string &text) {
    constexpr size_t width = 37;
    std::string rest = text;
    for (int y = 185; !rest.empty() && y <= 215; y += 10) {
        size_t cut = rest.size();
        if (cut > width) {
            cut = rest.rfind(' ', width);
            if (cut == std::string::npos || cut == 0) cut = width;
        }
        print(10, y, rest.substr(0, cut).c_str(), RED);
        const size_t next = rest.find_first_not_of(' ', cut);
        rest = next == std::string::npos ? "" : rest.substr(next);
    }
}

void display_stop_notice() {
    display_red_lines(stop_notice);
}

void psp_display_screen_menu() {
    psp_sdl_blit_background();
    for (int i = 0; i < item_count(); i++) {
        colour_t colour = GREY;
        if (i == cur_menu_id)
            colour = CYAN;
        else if (i == MENU_HELP)
            colour = GREEN;
        else if (i == MENU_EXIT)
            colour = RED;
        print(10, menu_list[i].y, menu_list[i].text, colour);
        // -1 marks an item that shows no number.
        int value = i == MENU_SCREENSHOT ? INTEL.screenshot_id
                    : i == MENU_VOLUME   ? gp2xGetSoundVolume()
                                         : -1;
        if (value >= 0) {
            print(120, menu_list[i].y, string_fill_with_space(std::to_string(value), 4).c_str(),
                  colour);
        }
        if (is_state_item(i)) {
            const int slot = intel_state_slot();
            const std::string text = std::to_string(slot) + " " + intel_state_stamp(slot);
            print(120, menu_list[i].y, text.c_str(), colour);
        }
    }
    psp_menu_display_save_name();
    display_stop_notice();
}

void pause_audio() {
    if (INTEL.intel_snd_enable) audio_pause();
}

void resume_audio() {
    if (INTEL.intel_snd_enable) audio_resume();
}

// A slot's report under the items; a refusal names the file as well.
void state_message(const intel_state_result_t &r) {
    // Drawn anew after the save or load, so the item shows the slot's stamp as it is now.
    psp_display_screen_menu();
    print(10, 180, r.text.c_str(), r.ok ? YELLOW : RED);
    if (!r.ok) print(10, 190, intel_state_path(intel_state_slot()).c_str(), RED);
    psp_sdl_flip();
    plat_delay(MESSAGE_MS);
}

// On the desktop a game that loaded starts at once; one that did not says
// why, in the menu and in a note under the picture.
bool desktop_load_result(int r) {
    if (r == 1) return true;
    const std::string &why = psp_fmgr_load_problem();
    psp_display_screen_menu();
    print(180, 70, "Can't load file !", RED);
    display_red_lines(why);
    psp_sdl_show_note(why.empty() ? "game not loaded" : "game not loaded: " + why);
    psp_sdl_flip();
    plat_delay(MESSAGE_MS);
    return false;
}

// Runs the action of B or X on the current item; true when the menu closes.
bool main_menu_activate(uint32_t buttons) {
    switch (cur_menu_id) {
    case MENU_SCREENSHOT:
        psp_screenshot_mode = 10;
        return true;
    case MENU_VOLUME:
        if (buttons & GP2X_B)
            gp2xIncreaseVolume();
        else
            gp2xDecreaseVolume();
        return false;
    case MENU_HELP:
        psp_help_menu();
        return false;
    case MENU_LOAD_ROM: {
        int r = psp_fmgr_menu(FMGR_FORMAT_ROM);
        if (desktop_ways() && r != 0) return desktop_load_result(r);
        if (r != 0) {
            psp_display_screen_menu();
            if (r == 1)
                message(180, 70, "File loaded !", YELLOW);
            else
                message(180, 70, "Can't load file !", RED);
        }
        return false;
    }
    case MENU_SAVE_STATE:
        state_message(intel_state_save(intel_state_slot()));
        return false;
    case MENU_LOAD_STATE: {
        // A loaded state goes straight back to the game at its moment.
        const intel_state_result_t r = intel_state_load(intel_state_slot());
        state_message(r);
        if (!r.ok && desktop_ways()) psp_sdl_show_note(r.text);
        return r.ok;
    }
    case MENU_KEYBOARD:
        psp_keyboard_menu();
        return false;
    case MENU_SETTINGS:
        psp_settings_menu();
        return false;
    case MENU_RESET:
        psp_main_menu_reset();
        return true;
    case MENU_BACK:
        return true;
    default:
        psp_main_menu_exit();
        return false;
    }
}

} // namespace

void psp_main_menu_reset() {
    // The desktop goes straight back to the game, so that keys pressed
    // right after are the game's; a note says what happened.
    if (desktop_ways()) {
        emulator_reset();
        psp_sdl_show_note("reset");
        return;
    }
    psp_display_screen_menu();
    print(180, 70, "Reset !", RED);
    psp_sdl_flip();
    emulator_reset();
    plat_delay(MESSAGE_MS);
}

void psp_main_menu_exit() {
    psp_display_screen_menu();
    print(180, 70, "press X to confirm !", RED);
    psp_sdl_flip();
    // The button that chose "Exit" may be X and still be down; without this wait it would confirm
    // itself.
    wait_no_button();
    if (wait_button() & GP2X_X) psp_sdl_exit(0);
    // Otherwise back to the menu; the answer must not count as a new press.
    wait_no_button();
}

int psp_main_menu_stopped(const char *message) {
    // Kept as a copy while the menu runs and cleared afterwards, so a later opening by SELECT
    // shows no old reason. The message must not be null.
    stop_notice = message;
    const int r = psp_main_menu();
    stop_notice.clear();
    return r;
}

int psp_main_menu() {
    pause_audio();
    wait_no_button();
    repeat_t input(REPEAT_US);
    bool end_menu = false;
    while (!end_menu) {
        psp_display_screen_menu();
        psp_sdl_flip();
        const uint32_t pressed = input.wait();
        const uint32_t b = pointer_action(pressed, input.repeated(), pointed_item(), cur_menu_id);
        if (b & GP2X_RTRIGGER) {
            psp_main_menu_reset();
            end_menu = true;
        } else if (b & (GP2X_B | GP2X_X)) {
            end_menu = main_menu_activate(b);
        } else if (b & GP2X_UP) {
            cur_menu_id = cur_menu_id > 0 ? cur_menu_id - 1 : item_count() - 1;
        } else if (b & GP2X_DOWN) {
            cur_menu_id = cur_menu_id < item_count() - 1 ? cur_menu_id + 1 : 0;
        } else if (b & (GP2X_LEFT | GP2X_RIGHT) && is_state_item(cur_menu_id)) {
            intel_state_step_slot(b & GP2X_LEFT ? -1 : 1);
        } else if (b & (GP2X_A | GP2X_SELECT)) {
            end_menu = true;
        }
    }
    wait_no_button();
    clear_screens();
    resume_audio();
    return 1;
}
