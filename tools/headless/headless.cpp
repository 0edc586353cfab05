// vireo-headless: runs the same machine as vireo without a window or sound
// device, for tests, benchmarks and people checking their own cartridges.
//
//   vireo-headless DIR --frames N [--buttons SCRIPT] [--png OUT.png] [--vid OUT.raw]
//                  [--dump OUT.bin] [--wav OUT.wav [--wav-from FRAME]] [--no-sound] [--real-time]
//                  [--game FILE] [--load-state FILE] [--save-state FILE] [--ecs] [--voice]
//                  [--debug SCRIPT|-] [--sym FILE]
//
// DIR holds exec.bin, grom.bin and game.bin (and the skins) as for vireo.
// Rate control is off; the program's clock follows emulated time, so the
// front end's timings (the start-up menu after 0.8 s, the reset hold) happen
// at the same emulated moment on every run, and time spent in the menus
// advances only by their own waits.
//
// Sound is on, played by a sink that takes the mixer's output in emulated
// time, so two runs of the same directory and script give the same bytes.
// --wav writes that output (16-bit mono PCM at the mixer's rate, from the
// first tick, or from frame FRAME on with --wav-from); --no-sound builds the
// machine without its sound output.
//
// --game loads an image (.rom, .bin with its .cfg) at once instead of the
// start-up menu, as vireo does with a game on its command line. The ECS and
// the speech module follow DIR/set/default.set, as in vireo.
//
// --dump writes the console's 64K words as the processor would peek them,
// big-endian. --real-time keeps rate control, the real clock and SDL's
// audio device.
//
// --ecs and --voice build the machine with the ECS (ecs.bin in DIR) and the
// speech device.
//
// --debug runs the monitor's commands from SCRIPT, or from standard input
// with "-" (a prompt when that is a terminal), answering on standard output;
// the machine then runs only as the commands say, `c` up to frame N at
// most, and a program that stops the processor opens no menu but waits for
// the next command. The script's end, or `q`, ends the run as --frames
// would. --sym reads a symbol file ("ADDR NAME" lines, as vireo-asm -s
// writes) for the monitor's addresses.
//
// --load-state starts the run from a saved state, before the first frame:
// the start-up menu is not shown, a game given with --game is not reset, and
// --frames and the script's frames count from the saved moment. --save-state saves the state after
// the last frame.
//
// SCRIPT lines: "FRAME BUTTON down|up", e.g. "60 A down"; "#" starts a
// comment. BUTTON is one of UP DOWN LEFT RIGHT UPLEFT UPRIGHT DOWNLEFT
// DOWNRIGHT A B X Y START SELECT LTRIGGER RTRIGGER CLICK VOLUP VOLDOWN.
#include "headless/headless.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr const char *usage =
    "usage: vireo-headless DIR --frames N [--buttons SCRIPT] [--png OUT.png] "
    "[--vid OUT.raw] [--dump OUT.bin] [--wav OUT.wav [--wav-from FRAME]] [--no-sound] "
    "[--game FILE] "
    "[--load-state FILE] [--save-state FILE] [--ecs] [--voice] [--real-time] "
    "[--debug SCRIPT|-] [--sym FILE]\n";

} // namespace

int main(int argc, char **argv) {
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        fputs(usage, stdout);
        return 0;
    }
    headless_options_t opt;
    std::string error;
    if (!headless_parse_args(argc, argv, &opt, &error)) {
        fprintf(stderr, "vireo-headless: %s\n", error.c_str());
        fputs(usage, stderr);
        return 2;
    }
    return headless_run(opt);
}
