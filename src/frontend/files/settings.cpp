/*
 * Holds the settings record and moves it to and from .set files through one table that pairs each
 * key with a pointer and a range. Reading and writing both walk that table, and both skip the
 * desktop rows until the program offers them. The save name picks the .set file that is written,
 * so it has to be current before a save. The program directory and the offered switches must be
 * given before intel_global_init, which uses both.
 */
#include "frontend/files/settings.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

#include "fileio/fileio.h"
#include "frontend/files/folders.h"
#include "frontend/files/key_values.h"
#include "frontend/files/skin_choice.h"
#include "frontend/platform/platform.h"

intel_t INTEL;

namespace {

// A setting kept in the .set files, with the range the settings menu allows.
// Values outside it are dropped on reading: the current value stays.
struct intel_setting_t {
    const char *key;
    // Points at the live variable and also identifies the row: the checks below compare this
    // address, not the key.
    int *value;
    int lo, hi;
};

constexpr int INTEL_ANY_LO = INT_MIN, INTEL_ANY_HI = INT_MAX;

// In writing order.
const intel_setting_t intel_settings[] = {
    {"psp_cpu_clock", &INTEL.psp_cpu_clock, 60, 260},
    {"psp_joystick_cursor", &INTEL.psp_joystick_cursor, 0, 1},
    {"psp_skip_max_frame", &INTEL.psp_skip_max_frame, 0, 25},
    {"intel_snd_enable", &INTEL.intel_snd_enable, 0, 1},
    {"intel_render_mode", &INTEL.intel_render_mode, 0, 0},
    // Nothing reads it; the menu carries whatever the file holds.
    {"intel_slow_down_max", &INTEL.intel_slow_down_max, INTEL_ANY_LO, INTEL_ANY_HI},
    // Any number before the skins are listed (the keypad then falls back to
    // its default skin); afterwards only a listed skin.
    {"psp_kbd_skin", &psp_kbd_skin, INTEL_ANY_LO, INTEL_ANY_HI},
    // The add-on switches, in the files only where the program offers them.
    {"intel_ecs_enable", &INTEL.intel_ecs_enable, 0, 1},
    {"intel_voice_enable", &INTEL.intel_voice_enable, 0, 1},
    {"intel_pause_unfocused", &INTEL.intel_pause_unfocused, 0, 1},
};

// Kept outside INTEL so that neither the clearing at start-up nor a .set file can undo them, and
// so that a save does not write them.
bool ecs_forced = false, voice_forced = false;
bool addon_switches = false;

bool intel_setting_kept(const intel_setting_t &s) {
    return addon_switches ||
           (s.value != &INTEL.intel_ecs_enable && s.value != &INTEL.intel_voice_enable &&
            s.value != &INTEL.intel_pause_unfocused);
}
std::string program_dir = ".";

// With the skins listed and 4 the last one, 5 and -1 are refused; before that both pass, as the
// row's own range is the full int range.
bool intel_setting_accepts(const intel_setting_t &s, int value) {
    if (s.value == &psp_kbd_skin && !psp_kbd_skin_first)
        return value >= 0 && value <= psp_kbd_last_skin;
    return value >= s.lo && value <= s.hi;
}

// Cuts a longer text to 255 characters; the result is always terminated.
void intel_copy(char *dst, const std::string &src) {
    std::snprintf(dst, INTEL_MAX_PATH, "%s", src.c_str());
}

// What saves killed half-way left in the folders the program saves into.
void intel_sweep_saves() {
    // The assets folder is left out because nothing is saved there.
    for (intel_folder_t f : {INTEL_FOLDER_SET, INTEL_FOLDER_KBD, INTEL_FOLDER_CONFIG})
        fileio_sweep_saves(intel_folder(f).c_str());
    for (const char *dir : {"scr", "sav"})
        fileio_sweep_saves((std::string(INTEL.home_dir) + "/" + dir).c_str());
}

// Overlays the file on the current values: keys match without regard to case, unknown ones are
// ignored, a repeated key takes its last accepted value, and settings the file lacks stay as they
// are.
void intel_read_settings(const char *path) {
    bool opened = intel_read_key_values(path, [](const char *key, int value) {
        for (const intel_setting_t &s : intel_settings)
            if (intel_setting_kept(s) && strcasecmp(key, s.key) == 0 &&
                intel_setting_accepts(s, value))
                *s.value = value;
    });
    if (opened) gp2xPowerSetClockFrequency(INTEL.psp_cpu_clock);
}

} // namespace

// With the folders unchanged and the save name "astro", "kbd" and ".kbd" give "./kbd/astro.kbd".
std::string intel_home_file(const char *dir, const char *ext) {
    const std::string name = std::string(INTEL.save_name) + ext;
    if (std::strcmp(dir, "set") == 0) return intel_folder_file(INTEL_FOLDER_SET, name);
    if (std::strcmp(dir, "kbd") == 0) return intel_folder_file(INTEL_FOLDER_KBD, name);
    return std::string(INTEL.home_dir) + "/" + dir + "/" + name;
}

// Leaves the names, the frame skip, the slow-down value and the skin alone, so a call outside
// start-up keeps them.
void intel_default_settings() {
    INTEL.screenshot_id = 0;
    INTEL.intel_snd_enable = 1;
    INTEL.psp_cpu_clock = 200;
    INTEL.intel_render_mode = 0;
    INTEL.psp_joystick_cursor = 0;
    INTEL.psp_active_joystick = 0;
    INTEL.intel_ecs_enable = 0;
    INTEL.intel_voice_enable = 0;
    INTEL.intel_pause_unfocused = 0;
}

void intel_set_program_dir(const char *path) {
    program_dir = path;
}

void intel_offer_addon_switches(bool offered) {
    addon_switches = offered;
}
bool intel_addon_switches_offered() {
    return addon_switches;
}

void intel_force_addons(bool ecs, bool voice) {
    ecs_forced = ecs;
    voice_forced = voice;
}
bool intel_ecs_wanted() {
    return ecs_forced || INTEL.intel_ecs_enable > 0;
}
bool intel_voice_wanted() {
    return voice_forced || INTEL.intel_voice_enable > 0;
}

void intel_global_init() {
    // Clearing by bytes is valid only while intel_t holds plain numbers and character arrays.
    std::memset(&INTEL, 0, sizeof INTEL);
    intel_copy(INTEL.home_dir, program_dir);
    intel_default_settings();
    // The empty name becomes "default", which makes the read below use default.set. home_dir must
    // be filled before the sweep, which builds paths from it.
    intel_update_save_name("");
    intel_sweep_saves();
    intel_read_settings(intel_home_file("set", ".set").c_str());
    // Needed even after the read, which sets the clock only when a file was found.
    gp2xPowerSetClockFrequency(INTEL.psp_cpu_clock);
}

int intel_save_settings() {
    auto print = [](std::FILE *f) {
        for (const intel_setting_t &s : intel_settings)
            if (intel_setting_kept(s) && std::fprintf(f, "%s=%d\n", s.key, *s.value) < 0)
                return false;
        return true;
    };
    const std::string path = intel_home_file("set", ".set");
    intel_folder_make_for(path);
    return fileio_save_stream(path.c_str(), print) == 0 ? 0 : 1;
}

int intel_load_file_settings(const char *path) {
    intel_read_settings(path);
    return 0;
}

// Drops the directory part but leaves any extension in place. For "sav_astro_3" the last
// underscore is at 9, so five characters from 4 give "astro"; "sav_3" has its only underscore at 3
// and stays whole.
void intel_update_save_name(const char *name) {
    const char *slash = std::strrchr(name, '/');
    std::string rest(slash ? slash + 1 : name);
    // Names of the form sav_NAME_N (N a slot digit 0-5) are saves of NAME.
    if (rest.size() > 4 && strncasecmp(rest.c_str(), "sav_", 4) == 0) {
        size_t last = rest.rfind('_');
        if (last >= 4 && last + 1 < rest.size() && rest[last + 1] >= '0' && rest[last + 1] <= '5')
            rest = rest.substr(4, last - 4);
    }
    // The name can end up empty here, from a path ending in "/" or from "sav__3".
    intel_copy(INTEL.save_name, rest.empty() ? std::string("default") : rest);
}
