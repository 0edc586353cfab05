// The monitor on the terminal the desktop program was started from: F2
// pauses the game and opens it there, and `c` goes back to the game. A
// breakpoint or watchpoint the game reaches opens it as well.
#pragma once

#include <string>

// Installs the monitor between the main loop's slices; `sym` (may be
// empty) names a symbol file. False with the reason when it cannot be read.
bool desktop_monitor_start(const std::string &sym, std::string *error);
// Opens the monitor after the slice under way (F2).
void desktop_monitor_request();
