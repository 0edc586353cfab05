// Save states of the running game, in ten slots per game: the files
// sav/GAME.N.vst, named from the save name as the game's other files are,
// and what the main menu's "Save State" and "Load State" items and the
// desktop's keys do with them.
#pragma once

#include <string>

enum { STATE_SLOTS = 10 };

// The slot the menu items and the keys act on, 0-9; a step wraps around.
int intel_state_slot();
void intel_state_step_slot(int step);

std::string intel_state_path(int slot);
// When the slot was last saved, "YYYY-MM-DD HH:MM", or "empty".
std::string intel_state_stamp(int slot);

// Saves or loads a slot. `text` is the short report for the screen ("state 3
// saved", "state 3 loaded", "state 3: no such state", "state 3: REASON"); a
// failure is also told on standard error with the file's name. A refused
// load leaves the running game as it was.
struct intel_state_result_t {
    bool ok;
    std::string text;
};
intel_state_result_t intel_state_save(int slot);
intel_state_result_t intel_state_load(int slot);
