// Parses the desktop command line. Options take their value as the next
// argument or after "=" (--scale=2); "--" ends the options, so a game whose
// name begins with "-" can still be given.
#include "frontend/desktop/cli.h"

#include <cstdlib>
#include <cstring>

#ifndef VIREO_VERSION
// Used when the build sets no version. A build that does set one must define it as a quoted
// string, since desktop_version_text appends it to a std::string.
#define VIREO_VERSION "0"
#endif

namespace {

// The ranges and defaults quoted here are plain text, not built from DESKTOP_SCALE_MIN,
// DESKTOP_FAST_MAX and the like, so a change to those needs the same change here.
constexpr const char *help_text =
    "Usage: vireo [OPTIONS] [GAME]\n"
    "Plays Intellivision games. GAME is an Intellicart image (.rom), a raw image\n"
    "(.bin, .int, .itv, with the .cfg of the same name beside it, if any) or a .zip\n"
    "holding one; it starts at once. Without GAME the start-up menu opens.\n"
    "\n"
    "Options:\n"
    "  --help          show this help and exit\n"
    "  --version       show the version and exit\n"
    "  --ecs           switch the ECS computer module on for this run\n"
    "  --voice         switch the speech module on for this run (needs sound on)\n"
    "  --scale N       window N times the 320x240 screen, 1-6 (default 3), cut to fit\n"
    "  --fullscreen    start in full screen (F11 or Alt+Enter switches)\n"
    "  --fast N        fast forward at most N times the speed, 0 for no cap (default 4)\n"
    "  --exec FILE     the EXEC system ROM to use\n"
    "  --grom FILE     the GROM system ROM to use\n"
    "  --portable DIR  keep everything in DIR, laid out as on the handheld\n"
    "  --sym FILE      the symbols the monitor (F2) names addresses with\n"
    "\n"
    "Files:\n"
    "  $XDG_CONFIG_HOME/vireo (~/.config/vireo)      set/ settings, kbd/ button mappings\n"
    "  $XDG_DATA_HOME/vireo (~/.local/share/vireo)   roms/ games (the free demos are\n"
    "      copied there on first start), scr/ screenshots, sav/ saves, and your own\n"
    "      exec.bin and grom.bin, used in place of the free system ROMs\n"
    "\n"
    "Keys in the game:\n"
    "  arrows, Space   the disc, the stick press     A B X Y  the handheld's buttons\n"
    "  Q, W            L and R trigger (RESET, keypad Enter by default)\n"
    "  0-9, numpad     the keypad (Shift: controller 2); Delete or numpad . Clear,\n"
    "                  numpad Enter Enter\n"
    "  Escape or Tab   main menu                     Enter    on-screen keypad\n"
    "  P               pause                         + -      volume\n"
    "  Backspace       fast forward while held; Shift+Backspace keeps it on\n"
    "  F8              rewind while held (the last 30 seconds at least)\n"
    "  F5, F9          save, load the state of the slot; F6, F7 pick the slot\n"
    "  F10             the keys type on the ECS keyboard, or not (with the ECS on)\n"
    "  F11, Alt+Enter  full screen                   F12      screenshot\n"
    "  F2              the monitor, in the terminal\n"
    "In the menus arrows move, Enter or Space confirm, Escape goes back; a click\n"
    "selects, a click on the selected item opens it, the wheel moves. In the\n"
    "Keyboard screen Y gives the row's button another host key.\n"
    "\n"
    "Environment:\n"
    "  VIREO_SCALE     the window's scale when --scale is not given (1-6)\n"
    "  SDL_GAMECONTROLLERCONFIG  SDL's mapping of a gamepad SDL does not know\n"
    "\n"
    "Exit status: 0 done, 1 a file could not be read, 2 wrong usage.\n";

// Ties an option's name to the string member it fills, so that one loop in desktop_parse_args
// serves every row.
struct value_option_t {
    const char *name;
    std::string desktop_options_t::*field;
};

// A further option that takes a file needs only a row here and its line in help_text; the error
// wording calls the value a file for every name but --portable.
constexpr value_option_t file_options[] = {
    {"--exec", &desktop_options_t::exec},
    {"--grom", &desktop_options_t::grom},
    {"--portable", &desktop_options_t::portable},
    {"--sym", &desktop_options_t::sym},
};

// The same pairing for options that take no value; giving one sets its bool to true, and no option
// sets it back.
struct flag_option_t {
    const char *name;
    bool desktop_options_t::*field;
};

constexpr flag_option_t flag_options[] = {
    {"--help", &desktop_options_t::help},
    {"--version", &desktop_options_t::version},
    {"--ecs", &desktop_options_t::ecs},
    {"--voice", &desktop_options_t::voice},
    {"--fullscreen", &desktop_options_t::fullscreen},
};

// Accepts TEXT only if the whole of it is a decimal number from LOW to HIGH; otherwise *OUT keeps
// its value, so a default stored there survives.
bool parse_number(const std::string &text, int low, int high, int *out) {
    char *end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    // The empty test matters where LOW is 0: strtol gives 0 for "" and leaves end at the
    // terminator, so "--fast=" would pass as 0. A number too big for long comes back as LONG_MAX
    // or LONG_MIN and fails the range test; "3x" fails because end stops at the x.
    if (text.empty() || *end || v < low || v > high) return false;
    *out = int(v);
    return true;
}

} // namespace

// Fills OPT from left to right and touches only the fields whose options appear, so the caller's
// defaults stay for the rest. OPT's game must be empty on entry, as a non-empty one counts as
// already given. On false, ERROR holds the message and OPT keeps whatever was set before the bad
// argument.
bool desktop_parse_args(int argc, const char *const *argv, desktop_options_t *opt,
                        std::string *error) {
    bool options_done = false;
    for (int i = 1; i < argc; i++) {
        const std::string arg = argv[i];
        // A lone "-" is taken as a GAME, not as an option.
        if (options_done || arg.empty() || arg[0] != '-' || arg == "-") {
            if (!opt->game.empty()) {
                *error = "only one GAME may be given ('" + opt->game + "' and '" + arg + "')";
                return false;
            }
            opt->game = arg;
            continue;
        }
        if (arg == "--") {
            options_done = true;
            continue;
        }
        const size_t eq = arg.find('=');
        // Only the first "=" splits: "--exec=a=b" gives the name "--exec" and the value "a=b".
        // Without one, eq is npos and substr returns the whole argument.
        const std::string name = arg.substr(0, eq);
        const bool inline_value = eq != std::string::npos;
        // The option's value: after "=", or the next argument.
        auto value = [&](std::string *out) {
            if (inline_value) {
                *out = arg.substr(eq + 1);
                return true;
            }
            // Moving i on keeps the loop from reading the value again as an argument. The next
            // argument is taken whatever it looks like, so "--exec --voice" names a file called
            // "--voice".
            if (i + 1 >= argc) return false;
            *out = argv[++i];
            return true;
        };

        bool known = false;
        for (const flag_option_t &f : flag_options) {
            if (name != f.name) continue;
            // "--ecs=0" is refused here, as it would otherwise switch the module on.
            if (inline_value) {
                *error = "option " + name + " takes no value";
                return false;
            }
            opt->*f.field = true;
            known = true;
        }
        for (const value_option_t &f : file_options) {
            if (name != f.name) continue;
            std::string v;
            if (!value(&v) || v.empty()) {
                *error =
                    "option " + name + " needs a " + (name == "--portable" ? "folder" : "file");
                return false;
            }
            // A repeated option replaces the earlier value, unlike a second GAME, which is an
            // error.
            opt->*f.field = v;
            known = true;
        }
        if (name == "--scale") {
            std::string v;
            if (!value(&v) || !parse_number(v, DESKTOP_SCALE_MIN, DESKTOP_SCALE_MAX, &opt->scale)) {
                *error = "option --scale needs a number from 1 to 6";
                return false;
            }
            known = true;
        }
        if (name == "--fast") {
            std::string v;
            if (!value(&v) || !parse_number(v, 0, DESKTOP_FAST_MAX, &opt->fast)) {
                *error = "option --fast needs a number from 0 (no cap) to " +
                         std::to_string(DESKTOP_FAST_MAX);
                return false;
            }
            known = true;
        }
        // None of the tables or tests above matched the name; short forms such as "-h" end here
        // too.
        if (!known) {
            *error = "unknown option '" + arg + "' (see vireo --help)";
            return false;
        }
    }
    return true;
}

// The text is a constant with static lifetime, so the caller must not free it.
const char *desktop_help_text() {
    return help_text;
}

std::string desktop_version_text() {
    return std::string("vireo ") + VIREO_VERSION;
}
