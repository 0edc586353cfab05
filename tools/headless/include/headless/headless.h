// The headless runner behind vireo-headless: options, the scripted buttons
// and the run itself.
#pragma once

#include <string>
#include <vector>

struct headless_event_t {
    long frame;
    int button; // the handheld's joystick button number
    bool down;
};

struct headless_options_t {
    std::string dir;
    long frames = -1;
    std::string buttons, png, vid, dump, wav;
    // The frame from which --wav keeps the sound: the last minutes of a run
    // of hours, say.
    long wav_from = 0;
    std::string game; // loaded at once, as a game given to vireo (no start-up menu)
    // A state loaded before the first frame, and one saved after the last.
    std::string load_state, save_state;
    // Off by default: rate control off, a clock that follows emulated time
    // and an audio sink that plays in emulated time. On: rate control on,
    // the real clock and SDL's audio device (for measuring pacing).
    bool real_time = false;
    // Off: the machine is built without its sound output, as when no audio
    // device opens.
    bool sound = true;
    // The ECS and the speech device, off by default as in vireo.
    bool ecs = false, voice = false;
    // The monitor's commands ("-": standard input), and the symbols it names
    // addresses with. With a monitor the machine runs only as its commands
    // say, --frames bounding `c`, and a stopped processor waits for them.
    std::string debug, sym;
};

bool headless_parse_args(int argc, char **argv, headless_options_t *opt, std::string *error);
// Parses a button script; false with a message naming the line on error.
bool headless_parse_script(const std::string &text, std::vector<headless_event_t> *events,
                           std::string *error);
// Builds the machine in opt.dir and runs it; returns the exit status.
int headless_run(const headless_options_t &opt);

// The same in steps, for programs that measure the machine: start builds
// the machine (0 on success) with the script already parsed into `events`,
// advance runs until the program's clock reaches `frames` frames (the
// start-up menu and the script's presses included), finish writes the
// requested outputs.
int headless_start(const headless_options_t &opt, const std::vector<headless_event_t> &events);
void headless_advance(long frames);
int headless_finish(const headless_options_t &opt);
// The program's clock in frames of 14934 cycles since the start.
double headless_frames();
