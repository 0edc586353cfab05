// Program entry. The handheld's launcher starts the program in its own
// folder with no arguments: bring the handheld up, build the console, run
// the loop. The desktop program has a command line and the user's folders.
#include <cstdio>
#include <cstdlib>

#include "core/cfg.h"
#include "frontend/game/machine.h"
#include "frontend/game/main_loop.h"
#include "frontend/files/settings.h"
#include "frontend/menus/menu.h"
#include "frontend/platform/platform.h"
#include "frontend/screen/psp_sdl.h"
#ifdef VIREO_DESKTOP
#include "frontend/desktop/desktop_main.h"
#endif

namespace {

void cleanup_output() {
    fclose(stdout);
    fclose(stderr);
}

} // namespace

#ifdef VIREO_DESKTOP

int main(int argc, char **argv) {
    atexit(cleanup_output);
    psp_menu_init();
    main_loop_stop_games_with(psp_main_menu_stopped);
    return desktop_main(argc, argv);
}

#else

int SDL_main(int argc, char **argv) {
    psp_menu_init();
    main_loop_stop_games_with(psp_main_menu_stopped);
    intel_global_init();
    if (!psp_sdl_init()) exit(1); // the screen has said why
    cfg_t *machine = cfg_init(argc, argv);
    return main_loop_run(machine);
}

int main(int argc, char **argv) {
    // The handheld's display is the 320x240 screen itself: no window scaling
    // where its SDL is the compatibility layer, unless the user asks for it.
    setenv("VIREO_SCALE", "1", 0);
    // Its buttons arrive as joystick 0 in the handheld's own numbering, which
    // a game-controller mapping would renumber.
    setenv("SDL12COMPAT_USE_GAME_CONTROLLERS", "0", 0);
    cpulcd_init(argc, argv);
    atexit(cleanup_output);
    SDL_main(argc, argv);
    return 0;
}

#endif
