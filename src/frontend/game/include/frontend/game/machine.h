// The program's one machine, as the SDL programs and the headless runner
// build it: the console of core/ with the host's parts added (the screen,
// the audio device, the button handler, rate control, joysticks), which the
// main loop runs between slices.
#pragma once

#include <string>

#include "core/cfg.h"
#include "frontend/game/speed.h"
#include "frontend/input/kbd.h"

extern cfg_t intv;
// The program's rate control, and its audio device (played between slices).
extern speed_t intv_speed;
extern snd_t intv_audio;

// Runs after the record is cleared and given its defaults and file names,
// before anything is built: tests use it to enable the add-ons, the desktop
// program to name the system ROMs it found.
using cfg_override_t = void (*)(cfg_t *cfg);
void cfg_set_override(cfg_override_t fn);

// Builds the program's machine in `intv`; on failure prints the message and
// ends the program with status 1.
cfg_t *cfg_init(int argc, char **argv);
// Attaches another game to the program's machine: 0, or 1 with the running
// game kept.
int cfg_load_bin(const char *path);
// cfg_apply_addons_to on the program's machine, the message on standard error.
int cfg_apply_addons(bool ecs, bool voice);
cfg_game_t cfg_attached_game();
