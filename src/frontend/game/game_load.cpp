/*
 * Attaches a game image, then brings the front end in line with it: save name, add-ons, a queued
 * RESET press, button mapping and last the loaded hook. Archives go through the menus' zip hook,
 * and fail with 1 when it is null.
 */
#include "frontend/game/game_load.h"

#include <string>
#include <unistd.h>

#include "core/cfg.h"
#include "fileio/fileio.h"
#include "frontend/files/settings.h"
#include "frontend/game/machine.h"
#include "frontend/input/kbd.h"

void (*intel_game_loaded_hook)(const char *save_name) = nullptr;

namespace {

// The name without its extension; a dot in a directory name is not one.
std::string intel_cut_extension(const char *name) {
    std::string s(name);
    const size_t dot = fileio_extension_dot(s);
    if (dot != std::string::npos) s.erase(dot);
    return s;
}

} // namespace

int intel_load_image(const char *image, const char *name) {
    int r = cfg_load_bin(image);
    if (r != 0) return r;
    intel_update_save_name(intel_cut_extension(name).c_str());
    intel_apply_addons();
    psp_kbd_run_command_reset();
    std::string kbd = intel_home_file("kbd", ".kbd");
    // The check matters because psp_kbd_load_mapping puts the defaults in place even when it
    // cannot open the file; without one, the current mapping stays.
    if (access(kbd.c_str(), F_OK) == 0) psp_kbd_load_mapping(kbd.c_str());
    if (intel_game_loaded_hook) intel_game_loaded_hook(INTEL.save_name);
    return 0;
}

int intel_load_rom(const char *path, int is_zip) {
    if (is_zip) return psp_menu_hooks.load_zip ? psp_menu_hooks.load_zip(path) : 1;
    return intel_load_image(path, path);
}

void intel_apply_addons() {
    cfg_apply_addons(intel_ecs_wanted(), intel_voice_wanted());
}

void emulator_reset() {
    intel_apply_addons();
    psp_kbd_run_command_reset();
}
