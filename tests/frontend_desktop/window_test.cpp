// Full screen on a real X server: the switch asks the renderer under the
// SDL 1.2 layer for whole-number scaling, and switches back. (Without a
// window manager the X server keeps the window's size, so the picture
// itself is not looked at here.)
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <string>

#include "frontend/desktop/window.h"
#include "frontend/screen/psp_sdl.h"
#include "support/run_dir.h"
#include "support/x_session.h"

namespace {

using ::testing::ExitedWithCode;

using x_session::on_path;

// Whether SDL2's renderer of the window scales by whole numbers only.
int integer_scale() {
    auto get_window = reinterpret_cast<void *(*)()>(dlsym(RTLD_DEFAULT, "SDL12COMPAT_GetWindow"));
    void *sdl2 = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_NOLOAD);
    if (!get_window || !sdl2) return -1;
    auto get_renderer = reinterpret_cast<void *(*)(void *)>(dlsym(sdl2, "SDL_GetRenderer"));
    auto get_integer = reinterpret_cast<int (*)(void *)>(dlsym(sdl2, "SDL_RenderGetIntegerScale"));
    void *renderer = get_renderer(get_window());
    const int on = renderer ? get_integer(renderer) : -1;
    dlclose(sdl2);
    return on;
}

TEST(DesktopWindowDeathTest, FullScreenAsksForWholeNumberScaling) {
    if (!on_path("Xvfb")) GTEST_SKIP() << "needs Xvfb (scripts/install-deps)";
    x_session::server_t x;
    ASSERT_TRUE(x.start()) << "Xvfb did not start";

    test_run_dir dir;
    dir.copy_skin();
    auto child = [&] {
        unsetenv("SDL_VIDEODRIVER");
        CHILD_CHECK(chdir(dir.path.c_str()) == 0);
        CHILD_CHECK(psp_sdl_init());
        desktop_window_start(false, 4);
        CHILD_CHECK(!desktop_window_fullscreen());
        CHILD_CHECK(integer_scale() == 0);
        desktop_window_toggle_fullscreen();
        CHILD_CHECK(desktop_window_fullscreen());
        CHILD_CHECK(integer_scale() == 1);
        desktop_window_toggle_fullscreen();
        CHILD_CHECK(!desktop_window_fullscreen());
        CHILD_CHECK(desktop_window_title() == "vireo");
        desktop_window_set_game("balls");
        CHILD_CHECK(desktop_window_title() == "vireo - balls");
        exit(0);
    };
    EXPECT_EXIT(child(), ExitedWithCode(0), "");
}

} // namespace
