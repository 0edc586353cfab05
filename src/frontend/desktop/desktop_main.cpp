// Start-up of the desktop program. Everything the command line can get
// wrong is found before the window opens, so a mistyped option or a missing
// game ends with one line on standard error and the conventional status.
#include "frontend/desktop/desktop_main.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

#include "core/cfg.h"
#include "frontend/desktop/cli.h"
#include "desktop_monitor.h"
#include "frontend/desktop/folders.h"
#include "frontend/desktop/rewind.h"
#include "frontend/desktop/window.h"
#include "frontend/desktop/window_size.h"
#include "frontend/files/folders.h"
#include "frontend/files/recent.h"
#include "frontend/files/settings.h"
#include "frontend/game/game_check.h"
#include "frontend/game/game_load.h"
#include "frontend/game/machine.h"
#include "frontend/game/main_loop.h"
#include "frontend/input/kbd.h"
#include "frontend/menus/menu.h"
#include "frontend/screen/psp_sdl.h"

namespace {

// Both are filled early in desktop_main, options by desktop_parse_args and folders by
// desktop_folders_locate, and the helpers below only read them. They sit at file scope because
// name_machine_files runs as a callback that is handed nothing but the cfg_t.
desktop_folders_t folders;
desktop_options_t options;

void say(const std::string &line) {
    std::fprintf(stderr, "vireo: %s\n", line.c_str());
}

// A file the user named: it must be a regular file we may read.
bool readable_file(const std::string &path, std::string *why) {
    struct stat st;
    // stat follows symbolic links, so a link to a regular file passes.
    if (stat(path.c_str(), &st) != 0) {
        *why = std::strerror(errno);
        return false;
    }
    // Tested before fopen, because opening a FIFO for reading would block until something writes
    // to it, and opening a directory for reading can succeed.
    if (!S_ISREG(st.st_mode)) {
        *why = "not a file";
        return false;
    }
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) {
        *why = std::strerror(errno);
        return false;
    }
    std::fclose(f);
    return true;
}

// An empty path means the option was not given and is skipped. The first bad file ends the check,
// so the user gets a single line.
bool check_named_files() {
    const std::pair<const char *, const std::string *> named[] = {
        {"game", &options.game}, {"EXEC ROM", &options.exec}, {"GROM", &options.grom}};
    for (const auto &[what, path] : named) {
        std::string why;
        if (!path->empty() && !readable_file(*path, &why)) {
            say("cannot read the " + std::string(what) + " '" + *path + "': " + why);
            return false;
        }
    }
    return true;
}

// The strict comparison keeps the subtraction from wrapping and refuses a bare ".zip". For "A.ZIP"
// the size is 5 and n is 4, so the comparison starts at index 1 and matches whatever the case.
bool has_extension(const std::string &name, const char *ext) {
    const size_t n = std::strlen(ext);
    return name.size() > n && strcasecmp(name.c_str() + name.size() - n, ext) == 0;
}

// The system ROMs and the first game, as the machine assembly reads them.
void name_machine_files(cfg_t *c) {
    // A ROM named on the command line goes before the choice desktop_system_file makes between the
    // data and share folders. ecs.bin has no such option, and game.bin is taken from the share
    // folder alone.
    const std::string exec =
        options.exec.empty() ? desktop_system_file(folders, "exec.bin") : options.exec;
    const std::string grom =
        options.grom.empty() ? desktop_system_file(folders, "grom.bin") : options.grom;
    const std::string names[][2] = {{exec, "exec.bin"},
                                    {grom, "grom.bin"},
                                    {desktop_system_file(folders, "ecs.bin"), "ecs.bin"},
                                    {folders.share + "/game.bin", "game.bin"}};
    // Entry i here receives the path in names[i], so both lists must keep the same order and the
    // loop's 4 must match their length.
    char(*fields[])[CFG_NAME_LEN] = {&c->fn_exec, &c->fn_grom, &c->fn_ecs, &c->fn_game};
    for (int i = 0; i < 4; i++) {
        if (!cfg_set_file(*fields[i], names[i][0])) {
            say("the path of " + names[i][1] + " is too long: " + names[i][0]);
            // The callback returns nothing, so a path that does not fit cannot be reported to
            // desktop_main and the program ends here.
            std::exit(DESKTOP_EXIT_FILE);
        }
    }
}

// With a portable folder P, config and data are both P, so P/set and P/kbd lie beside P/roms.
void point_front_end_at_folders() {
    intel_set_program_dir(folders.data.c_str());
    intel_set_folder(INTEL_FOLDER_SET, folders.config + "/set");
    intel_set_folder(INTEL_FOLDER_KBD, folders.config + "/kbd");
    intel_set_folder(INTEL_FOLDER_ASSETS, folders.share);
    intel_set_folder(INTEL_FOLDER_CONFIG, folders.config);
}

void start_game() {
    psp_kbd_skip_startup_menu();
    const bool zip = has_extension(options.game, ".zip");
    if (intel_load_rom(options.game.c_str(), zip) != 0) {
        say("cannot load the game '" + options.game + "': not a game image this program reads");
        std::exit(DESKTOP_EXIT_FILE);
    }
    // Reached only after a successful load, so a game that fails never enters the recent list.
    intel_recent_add(intel_recent_file(), options.game);
}

} // namespace

int desktop_main(int argc, char **argv) {
    std::string error;
    if (!desktop_parse_args(argc, argv, &options, &error)) {
        say(error);
        return DESKTOP_EXIT_USAGE;
    }
    // Answered before any named file is checked or any folder made; help wins when both flags are
    // set.
    if (options.help) {
        std::fputs(desktop_help_text(), stdout);
        return DESKTOP_EXIT_OK;
    }
    if (options.version) {
        std::printf("%s\n", desktop_version_text().c_str());
        return DESKTOP_EXIT_OK;
    }
    if (!check_named_files()) return DESKTOP_EXIT_FILE;
    // The lambda is needed because std::getenv returns char *, and its function pointer does not
    // convert to desktop_getenv_t, which returns const char *.
    if (!desktop_folders_locate([](const char *name) -> const char * { return std::getenv(name); },
                                options.portable, &folders, &error)) {
        say(error);
        return DESKTOP_EXIT_FILE;
    }
    const std::string problem = desktop_folders_prepare(folders);
    if (!problem.empty()) say(problem + "; vireo runs, but nothing can be saved");

    intel_offer_addon_switches(true);
    psp_menu_offer_states(true);
    psp_menu_desktop_ways(true);
    intel_force_addons(options.ecs, options.voice);
    point_front_end_at_folders();
    intel_global_init();
    // A game that would not load ends the program before a window flashes up.
    if (!options.game.empty()) {
        const std::string problem = intel_game_problem(options.game);
        if (!problem.empty()) {
            say("cannot load the game '" + options.game + "': " + problem);
            return DESKTOP_EXIT_FILE;
        }
    }
    desktop_window_prepare(options.scale);
    if (!psp_sdl_init()) return DESKTOP_EXIT_FILE; // the screen has said why
    desktop_window_set_icon(folders.share);
    // Registered ahead of cfg_init so that the file names are in place when the machine is
    // assembled.
    cfg_set_override(name_machine_files);
    cfg_t *machine = cfg_init(argc, argv);
    intel_game_loaded_hook = [](const char *name) {
        desktop_window_set_game(name);
        desktop_rewind_start(); // the frames of the game before are no use now
    };
    // ecs_enable is read whenever the note is asked for, not once here, so the text follows the
    // machine's present state.
    psp_keyboard_menu_note = [] {
        return intv.ecs_enable > 0 ? "Y: the row's host key. F10 in the game: ECS typing"
                                   : "Y: the row's host key";
    };
    desktop_window_start(options.fullscreen, options.fast);
    // Comes after cfg_init because the debugger attaches to the processor and bus in intv, and
    // before the main loop so that its between-slices hook is there from the first slice.
    if (!desktop_monitor_start(options.sym, &error)) {
        say(error);
        return DESKTOP_EXIT_FILE;
    }
    if (!options.game.empty()) start_game();
    return main_loop_run(machine);
}
