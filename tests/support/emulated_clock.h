// A clock that follows emulated time, for runs without rate control (the
// headless runner, end-to-end tests): the machine's cycle count at the
// console's rate, plus every wait the front end made outside emulation
// (menus, the reset hold). Installed through plat_set_clock.
#pragma once

// Installs the clock, its waits counted from zero. Before the machine is
// built only the waits count.
void emulated_clock_use();
// Counts the machine's time from its present cycle on: for a run that begins
// from a loaded state, whose clock reads zero there.
void emulated_clock_start_here();
// Seconds on the clock since the start.
double emulated_clock_seconds();
