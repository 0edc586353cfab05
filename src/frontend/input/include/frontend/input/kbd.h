// Button mapping and key injection: the input-event device that polls the
// handheld's buttons twice per frame, the user's mapping of buttons to console
// inputs, the automatic RESET sequence, keypad mode and the .kbd files.
#pragma once

#include <string>

#include <array>
#include <cstdint>

#include "pads/pads.h"
#include "periph/periph.h"

// Mapping entries: one per button bit 0-12, then the direction pad read as a
// joystick.
enum {
    KBD_UP,
    KBD_RIGHT,
    KBD_DOWN,
    KBD_LEFT,
    KBD_Y,
    KBD_B,
    KBD_X,
    KBD_A,
    KBD_SELECT,
    KBD_START,
    KBD_LTRIGGER,
    KBD_RTRIGGER,
    KBD_JOY_FIRE,
    KBD_JOY_UP,
    KBD_JOY_RIGHT,
    KBD_JOY_DOWN,
    KBD_JOY_LEFT,
    KBD_ALL_BUTTONS,
    KBD_MAX_BUTTONS = KBD_JOY_UP, // button bits that the handler watches
};

enum { KBD_UNASSIGNED = -1, KBD_INTEL_KEYS = 93, KBD_BUTTON_NAME_LEN = 20 };

// Puts the button handler back into its start-up state (start-up menu
// pending, no sequence, no keypad), its buttons pressing the console inputs
// of `inputs` (null: none); returns 0.
int event_init(pad_inputs_t *inputs);
// The input table event_init was given.
pad_inputs_t *psp_kbd_inputs();

// The button handler, run between slices at each of the console input's
// moments (cfg_input_t); 0, or 1 when an automatic sequence or keypad step
// pressed a key or found no console input for its character.
int psp_update_keys();

extern int psp_kbd_mapping[KBD_ALL_BUTTONS];
extern const int loc_default_mapping[KBD_ALL_BUTTONS];
extern const char loc_button_name[KBD_ALL_BUTTONS][KBD_BUTTON_NAME_LEN];

// One row per console input: the character that types it (-1: none).
struct kbd_layout_t {
    int intel_id;
    int key_ascii;
};
extern const std::array<kbd_layout_t, KBD_INTEL_KEYS> kbd_layout;

// Desktop only: the host key the user chose for each handheld button of
// the mapping (0: its usual key), kept with the mapping in the .kbd files
// as host_NAME=KEY once the program offers it (the handheld's files keep
// their seventeen lines). The hooks, null by default, wait for a key press
// (0 when cancelled) and name the key that acts as an entry's button with
// `host_key` chosen for it.
extern int psp_kbd_host_key[KBD_MAX_BUTTONS];
struct psp_kbd_host_keys_t {
    int (*capture)();
    std::string (*name)(int entry, int host_key);
};
extern psp_kbd_host_keys_t psp_kbd_host_keys;

void psp_kbd_reset_mapping();
int psp_kbd_load_mapping(const char *path);
int psp_kbd_save_mapping(const char *path);

// kbd/GAME.kbd, through the mapping file functions.
int intel_kbd_save();
int intel_kbd_load(const char *path);

// Releases every console input except RESET.
void intel_kbd_reset();
int intel_get_key_from_ascii(int ch);
void psp_kbd_run_command_reset();
// Drops a pending automatic sequence (a load's reset) before it presses
// anything: a saved state loaded right after a game takes its place.
void psp_kbd_cancel_command();
// The game was chosen before start (on the command line): no start-up menu.
void psp_kbd_skip_startup_menu();
// The game has the buttons: no menu, no on-screen keypad, no start-up menu
// still to come.
bool psp_kbd_in_game();
// Whether the handler acts on the buttons: not while an automatic sequence
// (a reset's) runs, when presses and releases go by unseen.
bool psp_kbd_takes_buttons();
int psp_kbd_is_vkb_mode();
int psp_kbd_enter_vkb();
void psp_kbd_wait_no_button();

// Entry points of the menus and the zip loader. Those modules sit above this
// one and fill these in at start-up; a null entry means the function is not
// there (no menu opens, a zip load fails).
struct psp_menu_hooks_t {
    int (*main_menu)();
    int (*load_zip)(const char *path);
};
extern psp_menu_hooks_t psp_menu_hooks;
