// The front end's settings record INTEL, the .set files that keep it and the
// per-game file names derived from the loaded game.
#pragma once

#include <string>

enum { INTEL_MAX_PATH = 256 };

struct intel_t {
    char save_name[INTEL_MAX_PATH]; // base name of the loaded game, "default" without one
    char home_dir[INTEL_MAX_PATH];  // program directory
    int screenshot_id;              // number of the next screenshot file, 0-9
    int psp_cpu_clock;              // handheld processor clock in MHz
    int psp_joystick_cursor;        // 0: pad uses the JOY_ entries, else UP/RIGHT/DOWN/LEFT
    int psp_active_joystick;        // 0: left controller (player 1), 1: right (player 2)
    int intel_snd_enable;
    int intel_render_mode;
    int psp_skip_max_frame;
    int psp_skip_cur_frame;
    int intel_slow_down_max;
    int intel_ecs_enable;      // 1: the machine has the ECS computer module
    int intel_voice_enable;    // 1: the machine has the speech module (needs sound)
    int intel_pause_unfocused; // desktop: 1 holds the console while the window has no focus
};

extern intel_t INTEL;

// Start-up: clears INTEL, applies the defaults, creates the set/, kbd/, scr/, sav/
// and roms/ directories, reads set/default.set and sets the handheld's clock.
void intel_global_init();
// The program directory intel_global_init puts into INTEL.home_dir: "." on
// the handheld, the user's data folder on the desktop.
void intel_set_program_dir(const char *path);
void intel_default_settings();

// The add-on switches ("ECS", "Voice") and the pause without focus belong
// to the desktop program: only once it offers them do the .set files and
// the settings menu carry them.
// The handheld's files and menu keep their seven settings.
void intel_offer_addon_switches(bool offered);
bool intel_addon_switches_offered();
// The add-ons the machine is built with: the settings' switches, or on for
// the whole run when forced (the desktop's --ecs and --voice).
void intel_force_addons(bool ecs, bool voice);
bool intel_ecs_wanted();
bool intel_voice_wanted();

// Writes set/GAME.set; 0 on success, 1 when the file cannot be created.
int intel_save_settings();
// Reads a .set file; always 0. A missing file changes nothing.
int intel_load_file_settings(const char *path);

void intel_update_save_name(const char *name);

// The per-game file "<dir>/<save name><ext>", e.g. kbd/GAME.kbd: set/ and
// kbd/ are the settings and mapping folders (intel_folder), any other dir is
// under home_dir.
std::string intel_home_file(const char *dir, const char *ext);
