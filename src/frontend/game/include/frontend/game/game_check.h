// Why a game image would not load, found without the machine: the desktop
// says it on the command line before its window opens, and the file browser
// shows it in place of a bare failure.
#pragma once

#include <string>

// Reads `path` as a game load would (an Intellicart image, a raw image with
// the .cfg beside it, or a zip archive holding one) and answers "" when it
// would load, or one line saying why not, e.g. "not a game image vireo
// reads" or "a cut-short Intellicart image". Nothing of the running game
// changes; a zip member is extracted into the program directory and removed.
std::string intel_game_problem(const std::string &path);
