#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

#include "core/cfg.h"
#include "core/machine_state.h"
#include "debugger/monitor.h"
#include "frontend/files/settings.h"
#include "frontend/game/game_load.h"
#include "frontend/game/machine.h"
#include "frontend/game/main_loop.h"
#include "frontend/input/kbd.h"
#include "frontend/menus/menu.h"
#include "frontend/platform/platform.h"
#include "frontend/screen/psp_sdl.h"
#include "headless/headless.h"
#include "wav_writer.h"
#include "periph/machine_timing.h"
#include "snd/snd.h"
#include "support/emulated_clock.h"

namespace {

constexpr double frame_seconds = MACHINE_FRAME_CYCLES / MACHINE_CYCLES_PER_SECOND;

struct button_name_t {
    const char *name;
    int button;
};

constexpr button_name_t button_names[] = {
    {"UP", GP2X_BTN_UP},
    {"UPLEFT", GP2X_BTN_UPLEFT},
    {"LEFT", GP2X_BTN_LEFT},
    {"DOWNLEFT", GP2X_BTN_DOWNLEFT},
    {"DOWN", GP2X_BTN_DOWN},
    {"DOWNRIGHT", GP2X_BTN_DOWNRIGHT},
    {"RIGHT", GP2X_BTN_RIGHT},
    {"UPRIGHT", GP2X_BTN_UPRIGHT},
    {"START", GP2X_BTN_START},
    {"SELECT", GP2X_BTN_SELECT},
    {"RTRIGGER", GP2X_BTN_RTRIGGER},
    {"LTRIGGER", GP2X_BTN_LTRIGGER},
    {"A", GP2X_BTN_A},
    {"B", GP2X_BTN_B},
    {"X", GP2X_BTN_X},
    {"Y", GP2X_BTN_Y},
    {"VOLUP", GP2X_BTN_VOLUP},
    {"VOLDOWN", GP2X_BTN_VOLDOWN},
    {"CLICK", GP2X_BTN_CLICK},
};

std::vector<headless_event_t> script;
size_t script_next = 0;
double run_end_seconds = 0;
double real_start = 0;
bool real_time = false;
bool debugging = false; // the monitor runs the machine
long wav_from = 0;

// Seconds on the program's clock since the run started.
double run_seconds() {
    return real_time ? get_time() - real_start : emulated_clock_seconds();
}
long current_frame() {
    return (long)(run_seconds() / frame_seconds);
}

// Hands the reader the script's changes once their frame has come. A menu
// that still waits for a button long after the last frame would wait for
// ever: end the run instead. Under the monitor every run has its own end.
bool script_source(plat_input_t *in) {
    if (script_next < script.size() && script[script_next].frame <= current_frame()) {
        const headless_event_t &e = script[script_next++];
        uint32_t bits = gp2x_button_bits(e.button);
        *in = e.down ? plat_input_t{0, bits} : plat_input_t{bits, 0};
        return true;
    }
    if (!debugging && run_seconds() > run_end_seconds + 60) {
        fprintf(stderr, "vireo-headless: the front end is still waiting for a button after the "
                        "last frame; add the presses to the script\n");
        exit(3);
    }
    return false;
}

// The audio sink: it plays the mixer's output as the mixer makes it, in
// emulated time, and keeps it for --wav. Nothing here waits on the host.
wav_writer_t wav;

void sink_lock() {}
void sink_unlock() {}
void sink_pause(int) {}
void sink_play(snd_t *, const int16_t *buf, int n) {
    if (current_frame() >= wav_from) wav_append(&wav, buf, n);
}
const snd_audio_ops_t headless_sink = {sink_lock, sink_unlock, sink_pause, nullptr, sink_play};

bool sound = true;

// The run's machine: rate control only on the real clock, sound unless
// refused, and the add-ons the command line asked for.
void headless_config(cfg_t *c) {
    if (!real_time) c->rate_ctrl = 0;
    if (!sound) c->no_audio_device = 1;
}

bool write_vid(const std::string &path) {
    FILE *f = fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = fwrite(intv.gfx.vid, 1, 160 * 200, f) == 160 * 200;
    return fclose(f) == 0 && ok;
}

bool write_dump(const std::string &path) {
    FILE *f = fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = true;
    for (uint32_t a = 0; a < 0x10000 && ok; a++) {
        uint32_t w = periph_peek(intv.bus, nullptr, a, 0xFFFF);
        uint8_t be[2] = {(uint8_t)(w >> 8), (uint8_t)w};
        ok = fwrite(be, 1, 2, f) == 2;
    }
    return fclose(f) == 0 && ok;
}

} // namespace

bool headless_parse_script(const std::string &text, std::vector<headless_event_t> *events,
                           std::string *error) {
    std::istringstream in(text);
    std::string line;
    for (int n = 1; std::getline(in, line); n++) {
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::string frame, button, state, extra;
        if (!(words >> frame)) continue;
        char *end = nullptr;
        long f = strtol(frame.c_str(), &end, 10);
        const button_name_t *b = nullptr;
        words >> button >> state;
        for (const auto &bn : button_names)
            if (button == bn.name) b = &bn;
        if (*end || f < 0 || !b || (state != "down" && state != "up") || (words >> extra)) {
            *error = "script line " + std::to_string(n) + ": expected \"FRAME BUTTON down|up\"";
            return false;
        }
        events->push_back({f, b->button, state == "down"});
    }
    std::stable_sort(
        events->begin(), events->end(),
        [](const headless_event_t &a, const headless_event_t &b) { return a.frame < b.frame; });
    return true;
}

bool headless_parse_args(int argc, char **argv, headless_options_t *opt, std::string *error) {
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        auto value = [&](std::string *out) {
            if (i + 1 >= argc) return false;
            *out = argv[++i];
            return true;
        };
        std::string v;
        if (a == "--frames" || a == "--wav-from") {
            char *end = nullptr;
            long *out = a == "--frames" ? &opt->frames : &opt->wav_from;
            if (value(&v)) *out = strtol(v.c_str(), &end, 10);
            if (!end || v.empty() || *end || *out < 0) {
                *error = a + " needs a number of frames";
                return false;
            }
        } else if (a == "--real-time") {
            opt->real_time = true;
        } else if (a == "--no-sound") {
            opt->sound = false;
        } else if (a == "--ecs") {
            opt->ecs = true;
        } else if (a == "--voice") {
            opt->voice = true;
        } else if (a == "--buttons" || a == "--png" || a == "--vid" || a == "--dump" ||
                   a == "--wav" || a == "--game" || a == "--load-state" || a == "--save-state" ||
                   a == "--debug" || a == "--sym") {
            std::string *out = a == "--buttons"      ? &opt->buttons
                               : a == "--debug"      ? &opt->debug
                               : a == "--sym"        ? &opt->sym
                               : a == "--game"       ? &opt->game
                               : a == "--png"        ? &opt->png
                               : a == "--vid"        ? &opt->vid
                               : a == "--wav"        ? &opt->wav
                               : a == "--dump"       ? &opt->dump
                               : a == "--load-state" ? &opt->load_state
                                                     : &opt->save_state;
            if (!value(out)) {
                *error = a + " needs a file name";
                return false;
            }
        } else if (!a.empty() && a[0] != '-' && opt->dir.empty()) {
            opt->dir = a;
        } else {
            *error = "unknown argument " + a;
            return false;
        }
    }
    if (opt->dir.empty() || opt->frames < 0) {
        *error = "a directory and --frames are required";
        return false;
    }
    if (!opt->wav.empty() && (opt->real_time || !opt->sound)) {
        *error = "--wav records the sound played in emulated time: not with --real-time or "
                 "--no-sound";
        return false;
    }
    return true;
}

namespace {
std::string start_dir;
main_loop_t loop;

std::string outside(const std::string &p) {
    return p.empty() || p[0] == '/' ? p : start_dir + "/" + p;
}
} // namespace

double headless_frames() {
    return run_seconds() / frame_seconds;
}

int headless_start(const headless_options_t &opt, const std::vector<headless_event_t> &events) {
    // Output names are taken relative to where the program was started.
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) return 1;
    start_dir = cwd;
    script = events;
    script_next = 0;
    if (chdir(opt.dir.c_str()) != 0) {
        fprintf(stderr, "vireo-headless: cannot enter %s\n", opt.dir.c_str());
        return 2;
    }
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);

    real_time = opt.real_time;
    wav_from = opt.wav_from;
    sound = opt.sound;
    if (!real_time) {
        emulated_clock_use();
        snd_set_device(&headless_sink);
    }
    cfg_set_override(headless_config);
    plat_set_input_source(script_source);
    real_start = get_time();

    psp_menu_init();
    // The runner stands in for the desktop program, add-on switches included;
    // --ecs and --voice hold for every game loaded, as the desktop's do.
    intel_offer_addon_switches(true);
    intel_force_addons(opt.ecs, opt.voice);
    intel_global_init();
    // SDL would turn Ctrl+C and a kill into a quit event that nothing here
    // reads: the run would go on, or end later as a success with a cut
    // recording. Such a signal ends the run as killed.
    setenv("SDL_NO_SIGNAL_HANDLERS", "1", 1);
    if (!psp_sdl_init()) return 1;
    cfg_t *machine = cfg_init(0, nullptr);
    if (!opt.wav.empty() && !wav_open(&wav, outside(opt.wav), (uint32_t)machine->audio_rate)) {
        fprintf(stderr, "vireo-headless: cannot write %s\n", opt.wav.c_str());
        return 2;
    }
    if (!opt.game.empty()) {
        // As the desktop program starts a game given to it: no start-up menu.
        psp_kbd_skip_startup_menu();
        if (intel_load_rom(outside(opt.game).c_str(), 0) != 0) {
            fprintf(stderr, "vireo-headless: cannot load %s\n", opt.game.c_str());
            return 1;
        }
    }
    if (!opt.load_state.empty()) {
        const std::string path = outside(opt.load_state);
        std::string error;
        if (!cfg_load_state(machine, path.c_str(), &error)) {
            fprintf(stderr, "vireo-headless: cannot load state %s: %s\n", path.c_str(),
                    error.c_str());
            return 1;
        }
        // The console is past its start: the run's frames count from the
        // saved moment (before the front end reads the clock: a state saved
        // hours in is not hours late), no start-up menu, no reset of a game
        // just loaded.
        emulated_clock_start_here();
        psp_kbd_skip_startup_menu();
        psp_kbd_cancel_command();
    }
    if (real_time) {
        main_loop_start(&loop, machine);
    } else {
        // No wait for a wall-clock edge: this clock moves only with the machine.
        loop = main_loop_t{machine, 0};
    }
    return 0;
}

// On the emulated clock the run stops at its end to the cycle: the last
// slice is cut there. So a run of N + M frames and one of M frames resumed
// from a state saved after N stop on the same cycle.
void headless_advance(long frames) {
    run_end_seconds = (double)frames * frame_seconds;
    while (run_seconds() < run_end_seconds) {
        if (!real_time && !intv.do_reset && !loop.reset_held) {
            const double left = (run_end_seconds - run_seconds()) * MACHINE_CYCLES_PER_SECOND;
            // The clock is read off a time of day, good to about 1e-4 cycles.
            // Runs of hours leave more than 32 bits of cycles to go.
            const auto cycles = (uint64_t)std::ceil(left - 0.01);
            if (cycles < main_loop_slice(&intv)) {
                if (cycles) main_loop_run_slice(&loop, (uint32_t)cycles);
                return;
            }
        }
        if (!main_loop_step(&loop)) return;
    }
}

int headless_finish(const headless_options_t &opt) {
    const std::string png = outside(opt.png), vid = outside(opt.vid), dump = outside(opt.dump);
    int status = 0;
    if (!png.empty()) psp_sdl_save_png(png.c_str());
    if (!vid.empty() && !write_vid(vid)) status = 1;
    if (!dump.empty() && !write_dump(dump)) status = 1;
    if (!opt.wav.empty() && !wav_close(&wav)) status = 1;
    if (status) fprintf(stderr, "vireo-headless: cannot write the output files\n");
    if (!opt.save_state.empty()) {
        const std::string path = outside(opt.save_state);
        std::string error;
        if (!cfg_save_state(&intv, path.c_str(), &error)) {
            fprintf(stderr, "vireo-headless: cannot save state %s: %s\n", path.c_str(),
                    error.c_str());
            status = 1;
        }
    }
    return status;
}

namespace {

// The monitor's run: the machine goes a slice at a time, as the main loop
// runs it; a stopped processor is told to the monitor, not to the menus.
struct headless_debug_t {
    dbg_t dbg;
    monitor_t mon;
    std::string stop_message;
};

// A stop ends the bus's slice where the processor stopped; the main loop
// takes up the time from there with its next slice.
bool debug_slice(void *) {
    const long before = current_frame();
    main_loop_step(&loop);
    periph_take_stop(intv.bus);
    return current_frame() != before;
}

void debug_stopped(void *) {
    periph_request_stop(&intv.cp1600.periph);
}

uint64_t debug_frame(void *) {
    return static_cast<uint64_t>(current_frame());
}

const char *debug_stop_message(void *user) {
    return static_cast<headless_debug_t *>(user)->stop_message.c_str();
}

void debug_processor_stopped(cp1600_t *, void *user, const cp1600_stop_t &stop) {
    static_cast<headless_debug_t *>(user)->stop_message = stop.message;
}

int headless_debug(const headless_options_t &opt) {
    FILE *in = opt.debug == "-" ? stdin : fopen(outside(opt.debug).c_str(), "r");
    if (!in) {
        fprintf(stderr, "vireo-headless: cannot read %s\n", opt.debug.c_str());
        return 2;
    }
    debugging = true;
    auto d = std::make_unique<headless_debug_t>();
    cp1600_set_stop_handler(&intv.cp1600, debug_processor_stopped, d.get());
    dbg_attach(&d->dbg, &intv.cp1600, intv.bus, {debug_slice, nullptr, debug_stopped});
    monitor_init(&d->mon, &d->dbg, {debug_frame, debug_stop_message, d.get()}, stdout);
    // The run works in DIR; the names the commands give start where the
    // program was started, as the other outputs' do.
    d->mon.file_base = start_dir + "/";
    int status = 0;
    std::string error;
    if (!opt.sym.empty() && !monitor_load_symbols(&d->mon, outside(opt.sym), &error)) {
        fprintf(stderr, "vireo-headless: %s\n", error.c_str());
        status = 2;
    }
    const bool interactive = in == stdin && isatty(fileno(stdin));
    char line[4096];
    while (!status) {
        const long left = opt.frames - current_frame();
        d->mon.continue_frames = left > 0 ? static_cast<uint64_t>(left) : 0;
        if (interactive) {
            fputs("> ", stdout);
            fflush(stdout);
        }
        if (!fgets(line, sizeof line, in)) break;
        if (monitor_command(&d->mon, line) == MON_QUIT) break;
        fflush(stdout);
    }
    if (in != stdin) fclose(in);
    monitor_free(&d->mon);
    dbg_detach(&d->dbg);
    return status;
}

} // namespace

int headless_run(const headless_options_t &opt) {
    std::vector<headless_event_t> events;
    if (!opt.buttons.empty()) {
        std::ifstream in(opt.buttons);
        if (!in) {
            fprintf(stderr, "vireo-headless: cannot read %s\n", opt.buttons.c_str());
            return 2;
        }
        std::stringstream text;
        text << in.rdbuf();
        std::string error;
        if (!headless_parse_script(text.str(), &events, &error)) {
            fprintf(stderr, "vireo-headless: %s\n", error.c_str());
            return 2;
        }
    }
    if (int status = headless_start(opt, events)) return status;
    if (!opt.debug.empty()) {
        if (int status = headless_debug(opt)) return status;
    } else {
        headless_advance(opt.frames);
    }
    return headless_finish(opt);
}
