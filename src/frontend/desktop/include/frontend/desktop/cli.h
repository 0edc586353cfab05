// The desktop program's command line, `vireo [OPTIONS] [GAME]`: what the
// user asked for, parsed before anything opens, and the help text that the
// man page repeats.
#pragma once

#include <string>

struct desktop_options_t {
    bool help = false;
    bool version = false;
    bool ecs = false;   // the ECS on for this run, whatever the settings say
    bool voice = false; // the speech module on for this run
    bool fullscreen = false;
    int scale = 0; // window scale 1-6; 0: not given
    int fast = 4;  // fast forward at most this many times the speed; 0: no cap
    std::string exec, grom;
    std::string portable; // one folder for everything, as on the handheld
    std::string game;     // started at once, skipping the start-up menu
    std::string sym;      // the monitor's symbol file
};

enum { DESKTOP_SCALE_MIN = 1, DESKTOP_SCALE_MAX = 6, DESKTOP_FAST_MAX = 100 };

// Exit statuses, as command-line programs use them.
enum { DESKTOP_EXIT_OK = 0, DESKTOP_EXIT_FILE = 1, DESKTOP_EXIT_USAGE = 2 };

// Fills *opt from the arguments. false with a one-line message in *error
// (without the program name) for an unknown option, a missing or bad value
// or a second GAME.
bool desktop_parse_args(int argc, const char *const *argv, desktop_options_t *opt,
                        std::string *error);

// What --help prints.
const char *desktop_help_text();
// What --version prints, e.g. "vireo 1.0.0".
std::string desktop_version_text();
