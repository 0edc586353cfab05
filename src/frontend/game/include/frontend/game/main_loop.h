// The program's one loop: advance the console slice by slice, each slice
// ending at the STIC's next phase change, and hold the console while its
// reset button is held. The front end's work (presenting, the buttons and
// their menus, pacing) runs between the bus's runs, at the stops its marks
// on the bus make within a slice.
#pragma once

#include <cstdint>

#include "frontend/game/machine.h"

struct cfg_t;
struct cp1600_t;
struct cp1600_stop_t;

double elapsed(int restart);

struct main_loop_t {
    cfg_t *cfg;
    uint32_t reset_held; // frames for which reset has been held
};

// Re-synchronises with the wall clock and rate control before running.
void main_loop_start(main_loop_t *loop, cfg_t *cfg);
// One pass of the loop; returns 0 once the machine asks to exit.
int main_loop_step(main_loop_t *loop);
// The length of the next slice: up to the STIC's next phase change.
uint32_t main_loop_slice(const cfg_t *cfg);
// Runs `len` cycles of the machine as one slice, serving the front end at
// each stop in it and going on to the slice's end; a state loaded at a stop
// or the processor stopping for the debugger ends the slice there.
void main_loop_run_slice(main_loop_t *loop, uint32_t len);
// Runs until the exit request, then restores the display state; returns 0.
int main_loop_run(cfg_t *cfg);

// Called after every slice, outside the bus's run (null: nothing): where a
// debugger opens its monitor, which may run the loop itself from there.
void main_loop_between_slices(void (*fn)(main_loop_t *loop));

// Makes a game that stops the processor (HLT, off in the weeds) end the
// game instead of the program: the console stays halted, and after the slice
// in which it stopped `menu` runs once with the processor's message. A reset
// (also the one after loading another game) starts the console again. With
// no menu (null, the default) such a stop ends the program with status 1.
void main_loop_stop_games_with(int (*menu)(const char *message));
// The machine's processor stop handler: prints the processor's report, then
// ends the program or leaves the stop for the menu as above.
void main_loop_processor_stopped(cp1600_t *cpu, void *user, const cp1600_stop_t &stop);
