// The front end's settings record INTEL, the .set files that keep it, the
// per-game file names derived from the loaded game, and the game loader that
// attaches a new image to the running machine.
#pragma once

#include <functional>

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
    int intel_ecs_enable;   // 1: the machine has the ECS computer module
    int intel_voice_enable; // 1: the machine has the speech module (needs sound)
};

extern intel_t INTEL;

// Start-up: clears INTEL, applies the defaults, creates the set/, kbd/, scr/
// and roms/ directories, reads set/default.set and sets the handheld's clock.
void intel_global_init();
// The program directory intel_global_init puts into INTEL.home_dir: "." on
// the handheld, the user's data folder on the desktop.
void intel_set_program_dir(const char *path);
void intel_default_settings();

// The add-ons the machine is built with: the settings' switches, or on for
// the whole run when forced (the desktop's --ecs and --voice).
void intel_force_addons(bool ecs, bool voice);
bool intel_ecs_wanted();
bool intel_voice_wanted();

// Writes set/GAME.set; 0 on success, 1 when the file cannot be created.
int intel_save_settings();
// Reads a .set file; always 0. A missing file changes nothing.
int intel_load_file_settings(const char *path);

// Reads a file of "key=value" lines, the format of the settings and mapping
// files: lines of at most 511 characters, cut at the first line feed and
// carriage return; lines beginning with "#" or without "=" are skipped; the
// key is everything before the first "=", unchanged, and the value its decimal
// conversion (0 without digits). Returns false when the file cannot be opened.
bool intel_read_key_values(const char *path,
                           const std::function<void(const char *key, int value)> &apply);

void intel_update_save_name(const char *name);

// kbd/GAME.kbd, through the mapping file functions of the button handler.
int intel_kbd_save();
int intel_kbd_load(const char *path);

// Loads a game image into the running machine and starts the console reset.
// is_zip selects the archive branch, provided by the zip loader through
// psp_menu_hooks.load_zip. 0 on success, non-zero on failure.
int intel_load_rom(const char *path, int is_zip);

// Attaches the image file `image` and, on success only, takes the save name
// from `name` (its extension cut), starts the console reset and loads the
// game's .kbd file when one exists. On failure the save name, the mapping and
// the running game stay as they were. The zip loader calls it with the
// extracted copy and the member's name. 0 on success, non-zero on failure.
int intel_load_image(const char *image, const char *name);

void emulator_reset();

// Called after every successful game load with the new save name (the
// desktop window puts it in its title); null by default.
extern void (*intel_game_loaded_hook)(const char *save_name);
