/*
 * Shows the emulator's settings, changes them in a working copy and puts them into effect
 * together. psp_settings_menu fills `work` from INTEL, then draws, waits for a button and either
 * moves cur_menu_id or lets activate change the item's value. apply_settings writes `work` back to
 * INTEL and sets the clock; Back, SELECT, Save and the right trigger's reset call it, while A
 * closes the menu without it. Item numbers index menu_list, and item_count and item_shown decide
 * which of them the drawing, the pointer and the stepping take into account.
 */
#include "frontend/files/fmgr.h"
#include "frontend/files/settings.h"
#include "frontend/input/kbd.h"
#include "frontend/menus/menu.h"
#include "menu_common.h"
#include "frontend/menus/menu_fmgr.h"
#include "frontend/platform/platform.h"
#include "frontend/screen/psp_sdl.h"

#include <algorithm>

using namespace menu_ui;

namespace {

// Back's number plus one is the item count where the add-on switches aren't offered, so an item
// wanted there must come before it.
enum {
    MENU_SET_ACTIVE_JOYSTICK,
    MENU_SET_JOYSTICK_CURSOR,
    MENU_SET_SOUND,
    MENU_SET_SKIP_FPS,
    MENU_SET_RENDER,
    MENU_SET_CLOCK,
    MENU_SET_LOAD,
    MENU_SET_SAVE,
    MENU_SET_RESET,
    MENU_SET_BACK,
    MENU_SET_ECS,
    MENU_SET_VOICE,
    MENU_SET_UNFOCUSED,
    MAX_MENU_SET_ITEM,
};

struct set_item_t {
    const char *text;
    int y;
};
// The add-on switches come after the handheld's own ten items, which keep
// their numbers and places; they are shown only where the program offers them.
constexpr set_item_t menu_list[MAX_MENU_SET_ITEM] = {
    {"Active Joystick     :", 15},  {"Joystick as cursor  :", 25},  {"Sound enable        :", 35},
    {"Skip frame          :", 45},  {"Render mode         :", 55},  {"Clock frequency     :", 65},
    {"Load settings", 85},          {"Save settings", 95},          {"Reset settings", 105},
    {"Back to Menu", 125},          {"ECS                 :", 145}, {"Voice               :", 155},
    {"Pause without focus :", 175},
};

int item_count() {
    return intel_addon_switches_offered() ? MAX_MENU_SET_ITEM : MENU_SET_BACK + 1;
}

// The desktop has no processor clock to set, and scales the picture by its
// window; those two items are the handheld's alone.
bool item_shown(int id) {
    if (id == MENU_SET_UNFOCUSED) return desktop_ways();
    return !(desktop_ways() && (id == MENU_SET_RENDER || id == MENU_SET_CLOCK));
}

// The next item shown from `id` on, a step of +1 or -1 wrapping around.
int step_item(int id, int step) {
    // Adding the count keeps the sum from going negative: with 10 items, up from 0 gives (0 - 1 +
    // 10) % 10 = 9. On the desktop, down from Skip frame (3) passes 4 and 5 and stops at Load (6).
    // The loop ends because some items are shown everywhere.
    do id = (id + step + item_count()) % item_count();
    while (!item_shown(id));
    return id;
}

enum { SKIP_MAX = 25, CLOCK_MIN = 60, CLOCK_MAX = 260, CLOCK_STEP = 10 };

int cur_menu_id = MENU_SET_LOAD;

// The item shown whose text row is under the pointer, or -1.
int pointed_item() {
    const int y = plat_pointer_y();
    for (int i = 0; i < item_count(); i++)
        if (item_shown(i) && y >= menu_list[i].y && y < menu_list[i].y + 10) return i;
    return -1;
}

// The values being edited; INTEL changes only when they are applied.
struct working_t {
    int psp_active_joystick;
    int psp_joystick_cursor;
    int intel_snd_enable;
    // Holds INTEL.psp_skip_max_frame, despite the different name.
    int intel_skip_fps;
    int intel_render_mode;
    int psp_cpu_clock;
    // Not shown in the menu; it only travels from INTEL and back.
    int intel_slow_down_max;
    int intel_ecs_enable;
    int intel_voice_enable;
    int intel_pause_unfocused;
} work;

void load_working_copies() {
    // Filled by position, so the order must be that of the fields in working_t; they are all ints,
    // and a swapped pair would go unnoticed.
    work = {INTEL.psp_active_joystick,  INTEL.psp_joystick_cursor, INTEL.intel_snd_enable,
            INTEL.psp_skip_max_frame,   INTEL.intel_render_mode,   INTEL.psp_cpu_clock,
            INTEL.intel_slow_down_max,  INTEL.intel_ecs_enable,    INTEL.intel_voice_enable,
            INTEL.intel_pause_unfocused};
}

// The add-ons are built into the machine at its reset; on the desktop a note
// says so when leaving the settings has changed them.
void note_addon_changes(bool ecs_before, bool voice_before) {
    // With both changed the note reads, for example, "ECS on, voice off at the next reset".
    std::string note;
    if (intel_ecs_wanted() != ecs_before) note = intel_ecs_wanted() ? "ECS on" : "ECS off";
    if (intel_voice_wanted() != voice_before) {
        if (!note.empty()) note += ", ";
        note += intel_voice_wanted() ? "voice on" : "voice off";
    }
    if (!note.empty()) psp_sdl_show_note(note + " at the next reset");
}

void apply_settings() {
    // Read before INTEL changes, since note_addon_changes compares them with what is wanted
    // afterwards.
    const bool ecs_before = intel_ecs_wanted(), voice_before = intel_voice_wanted();
    INTEL.intel_snd_enable = work.intel_snd_enable;
    INTEL.intel_render_mode = work.intel_render_mode;
    INTEL.psp_cpu_clock = work.psp_cpu_clock;
    INTEL.psp_joystick_cursor = work.psp_joystick_cursor;
    INTEL.intel_ecs_enable = work.intel_ecs_enable;
    INTEL.intel_voice_enable = work.intel_voice_enable;
    INTEL.intel_pause_unfocused = work.intel_pause_unfocused;
    // Compared before the assignment, so that intel_kbd_reset runs only when the player really
    // changes.
    if (work.psp_active_joystick != INTEL.psp_active_joystick) {
        // Inputs pressed on one controller must not stay pressed there.
        INTEL.psp_active_joystick = work.psp_active_joystick;
        intel_kbd_reset();
    }
    INTEL.psp_skip_max_frame = work.intel_skip_fps;
    INTEL.intel_slow_down_max = work.intel_slow_down_max;
    // Counting starts afresh, as the old count belongs to the former limit.
    INTEL.psp_skip_cur_frame = 0;
    gp2xPowerSetClockFrequency(INTEL.psp_cpu_clock);
    if (desktop_ways()) note_addon_changes(ecs_before, voice_before);
}

std::string value_text(int id) {
    switch (id) {
    case MENU_SET_ACTIVE_JOYSTICK:
        return string_fill_with_space(work.psp_active_joystick ? "player 2" : "player 1 ", 10);
    case MENU_SET_JOYSTICK_CURSOR:
        return string_fill_with_space(work.psp_joystick_cursor ? "yes" : "no ", 4);
    case MENU_SET_SOUND:
        return string_fill_with_space(work.intel_snd_enable ? "yes" : "no ", 4);
    case MENU_SET_SKIP_FPS:
        return std::to_string(work.intel_skip_fps);
    case MENU_SET_RENDER:
        // Only mode 0 is offered; another value can come from a settings file.
        return work.intel_render_mode == 0 ? "normal"
                                           : "mode " + std::to_string(work.intel_render_mode);
    case MENU_SET_CLOCK:
        return std::to_string(work.psp_cpu_clock);
    case MENU_SET_ECS:
        return string_fill_with_space(work.intel_ecs_enable ? "yes" : "no ", 4);
    case MENU_SET_UNFOCUSED:
        return string_fill_with_space(work.intel_pause_unfocused ? "yes" : "no ", 4);
    case MENU_SET_VOICE:
        // The speech module plays through the sound output only.
        if (work.intel_voice_enable && !work.intel_snd_enable) return "yes (sound is off)";
        return string_fill_with_space(work.intel_voice_enable ? "yes" : "no ", 4);
    // Items that are commands have no value; the drawing leaves out an empty text.
    default:
        return "";
    }
}

void psp_display_screen_settings_menu() {
    psp_sdl_blit_background();
    for (int i = 0; i < item_count(); i++) {
        if (!item_shown(i)) continue;
        colour_t colour = i == cur_menu_id ? CYAN : GREY;
        print(10, menu_list[i].y, menu_list[i].text, colour);
        std::string v = value_text(i);
        if (!v.empty()) print(140, menu_list[i].y, v.c_str(), colour);
    }
    psp_menu_display_save_name();
}

void redraw_with_message(const char *text, colour_t colour) {
    psp_display_screen_settings_menu();
    message(170, 110, text, colour);
}

// Runs B (up) or X (down) on the current item; true when the menu closes.
bool activate(bool up) {
    // B and X do the same on a switch; `up` matters for the frame skip and the clock only.
    switch (cur_menu_id) {
    case MENU_SET_ACTIVE_JOYSTICK:
        work.psp_active_joystick = !work.psp_active_joystick;
        break;
    case MENU_SET_JOYSTICK_CURSOR:
        work.psp_joystick_cursor = !work.psp_joystick_cursor;
        break;
    case MENU_SET_SOUND:
        work.intel_snd_enable = !work.intel_snd_enable;
        break;
    case MENU_SET_ECS:
        work.intel_ecs_enable = !work.intel_ecs_enable;
        break;
    case MENU_SET_VOICE:
        work.intel_voice_enable = !work.intel_voice_enable;
        break;
    case MENU_SET_UNFOCUSED:
        work.intel_pause_unfocused = !work.intel_pause_unfocused;
        break;
    case MENU_SET_SKIP_FPS:
        work.intel_skip_fps = up ? std::min(work.intel_skip_fps + 1, int(SKIP_MAX))
                                 : std::max(work.intel_skip_fps - 1, 0);
        break;
    case MENU_SET_RENDER:
        // Either button brings a mode read from a settings file back to 0.
        work.intel_render_mode = 0;
        break;
    case MENU_SET_CLOCK:
        // Moves by 10 and stops at 60 and 260: 255 goes up to 260, not 265.
        work.psp_cpu_clock = up ? std::min(work.psp_cpu_clock + CLOCK_STEP, int(CLOCK_MAX))
                                : std::max(work.psp_cpu_clock - CLOCK_STEP, int(CLOCK_MIN));
        break;
    case MENU_SET_LOAD: {
        // 0 means that nothing was chosen, and the edits stay. After a load they are replaced by
        // the values now in INTEL; after a failure they are kept.
        int r = psp_fmgr_menu(FMGR_FORMAT_SET);
        if (r == 1) {
            redraw_with_message("File loaded !", YELLOW);
            load_working_copies();
        } else if (r == -1) {
            redraw_with_message("Can't load file !", RED);
        }
        break;
    }
    case MENU_SET_SAVE:
        // Saving is given no values and so needs them in INTEL first; leaving with A afterwards
        // doesn't take them back.
        apply_settings();
        if (intel_save_settings() == 0)
            redraw_with_message("File saved !", YELLOW);
        else
            redraw_with_message("Can't save file !", RED);
        break;
    case MENU_SET_RESET:
        psp_settings_menu_reset();
        break;
    default:
        apply_settings();
        return true;
    }
    return false;
}

} // namespace

// Puts the defaults into INTEL and then into `work`, so that a later apply_settings doesn't write
// the old values over them. The message is presented first and the delay comes last, which keeps
// it on the screen while the settings change.
void psp_settings_menu_reset() {
    psp_display_screen_settings_menu();
    print(170, 110, "Reset Settings !", RED);
    psp_sdl_flip();
    intel_default_settings();
    load_working_copies();
    plat_delay(MESSAGE_MS);
}

void psp_settings_menu() {
    wait_no_button();
    load_working_copies();
    repeat_t input(REPEAT_US);
    bool end_menu = false;
    while (!end_menu) {
        psp_display_screen_settings_menu();
        psp_sdl_flip();
        const uint32_t pressed = input.wait();
        // May move cur_menu_id to the clicked item; a click on the selected one comes back as B.
        const uint32_t b = pointer_action(pressed, input.repeated(), pointed_item(), cur_menu_id);
        if (b & GP2X_RTRIGGER) {
            psp_settings_menu_reset();
            apply_settings();
            end_menu = true;
        } else if (b & (GP2X_B | GP2X_X)) {
            end_menu = activate(b & GP2X_B);
        } else if (b & GP2X_UP) {
            cur_menu_id = step_item(cur_menu_id, -1);
        } else if (b & GP2X_DOWN) {
            cur_menu_id = step_item(cur_menu_id, 1);
        } else if (b & GP2X_SELECT) {
            apply_settings();
            end_menu = true;
        } else if (b & GP2X_A) {
            // Drops the edits in `work`; what Load, Save or Reset has already put into INTEL
            // stays.
            end_menu = true;
        }
    }
    // The button that closed the menu must be up before the caller reads the buttons.
    wait_no_button();
    clear_screens();
}
