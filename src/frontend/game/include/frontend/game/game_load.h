// Game loading: attaching a new image to the running machine, the zip branch
// through the menus' loader, and the console reset that follows. It sits above
// the settings, the button handler and the zip reader, which it drives.
#pragma once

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

// Resets the console; the ECS and Voice settings take effect with it.
void emulator_reset();
// Gives the machine the add-ons the settings ask for (game loads and resets).
void intel_apply_addons();

// Called after every successful game load with the new save name (the
// desktop window puts it in its title); null by default.
extern void (*intel_game_loaded_hook)(const char *save_name);
