// The window on a real X server: whole-number scaling in the window and in
// full screen, a window too large for the screen cut to the largest scale
// that fits, a resized window keeping whole-number scaling, and the console
// held while the window is hidden.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include <string>

#include "frontend/desktop/window.h"
#include "frontend/desktop/window_size.h"
#include "frontend/files/settings.h"
#include "frontend/platform/platform.h"
#include "frontend/screen/psp_sdl.h"
#include "support/run_dir.h"
#include "support/x_session.h"

namespace {

using ::testing::ExitedWithCode;

using x_session::on_path;
using namespace std::chrono_literals;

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

TEST(DesktopWindowDeathTest, WindowAndFullScreenScaleByWholeNumbers) {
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
        CHILD_CHECK(integer_scale() == 1);
        desktop_window_toggle_fullscreen();
        CHILD_CHECK(desktop_window_fullscreen());
        CHILD_CHECK(integer_scale() == 1);
        desktop_window_toggle_fullscreen();
        CHILD_CHECK(!desktop_window_fullscreen());
        CHILD_CHECK(integer_scale() == 1);
        CHILD_CHECK(desktop_window_title() == "vireo");
        desktop_window_set_game("balls");
        CHILD_CHECK(desktop_window_title() == "vireo - balls");
        exit(0);
    };
    EXPECT_EXIT(child(), ExitedWithCode(0), "");
}

// The largest whole scale that fits, never above the one asked for nor
// below 1.
TEST(DesktopWindowSize, FitScaleIsTheLargestWholeNumberThatFits) {
    const struct {
        int wanted, width, height, scale;
    } cases[] = {
        {3, 1920, 1080, 3}, {6, 1920, 1080, 4}, {5, 1280, 1024, 4}, {6, 1366, 768, 3},
        {2, 640, 479, 1},   {4, 300, 200, 1},   {1, 3840, 2160, 1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(desktop_fit_scale(c.wanted, c.width, c.height), c.scale)
            << c.wanted << " on " << c.width << "x" << c.height;
}

// The columns and rows of the window's picture in red, across its middle.
struct extent_t {
    int x0 = -1, x1 = -1, y0 = -1, y1 = -1;
};
extent_t red_extent(const x_session::window_t &w, int width, int height) {
    const std::vector<uint32_t> px = w.pixels();
    extent_t e;
    if (px.size() != size_t(width) * size_t(height)) return e;
    for (int x = 0; x < width; x++)
        if (px[size_t(height / 2) * size_t(width) + size_t(x)] & 0xff0000) {
            if (e.x0 < 0) e.x0 = x;
            e.x1 = x;
        }
    for (int y = 0; y < height; y++)
        if (px[size_t(y) * size_t(width) + size_t(width / 2)] & 0xff0000) {
            if (e.y0 < 0) e.y0 = y;
            e.y1 = y;
        }
    return e;
}

std::string window_size(const x_session::window_t &w) {
    return x_session::run_text("xdotool getwindowgeometry " + w.id +
                               " | sed -n 's/.*Geometry: //p'");
}

TEST(DesktopWindowSize, TooLargeIsCutResizedKeepsWholeScaleHiddenHolds) {
    if (!on_path("Xvfb") || !on_path("xdotool")) GTEST_SKIP() << "needs Xvfb and xdotool";
    x_session::server_t x;
    ASSERT_TRUE(x.start("1280x1024x24")) << "Xvfb did not start";
    test_run_dir dir;
    dir.copy_skin();

    // The child shows a red screen and counts its polls in shared memory.
    auto *polls = static_cast<volatile long *>(
        mmap(nullptr, sizeof(long), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(polls, MAP_FAILED);
    *polls = 0;
    const std::string note_file = dir.path + "/note.txt";
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        unsetenv("SDL_VIDEODRIVER");
        alarm(120);
        CHILD_CHECK(chdir(dir.path.c_str()) == 0);
        desktop_window_prepare(6);
        CHILD_CHECK(psp_sdl_init());
        INTEL.intel_pause_unfocused = 1;
        desktop_window_start(false, 4);
        for (;;) {
            SDL_FillRect(back_surface, nullptr, SDL_MapRGB(back_surface->format, 255, 0, 0));
            SDL_Flip(back_surface);
            gp2x_ctrl_t c;
            gp2xCtrlPeekBufferPositive(&c);
            *polls = *polls + 1;
            SDL_Delay(10);
        }
    }
    struct reaper_t {
        pid_t pid;
        ~reaper_t() {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    } reaper{pid};

    x_session::window_t w;
    ASSERT_TRUE(w.find(x.dpy, pid));
    // 6 x 320 is wider than the screen: 4 is the largest scale that fits.
    // Setting the cut size may give the program a new window, so the
    // window is looked up again until it has that size.
    EXPECT_TRUE(x_session::wait_for(
        [&] { return w.find(x.dpy, pid) && window_size(w) == "1280x960"; }, 20s))
        << window_size(w);
    x_session::run_text("xdotool windowmove " + w.id + " 0 0 windowsize " + w.id + " 1000 700");
    // Twice 320x240 fits 1000x700, three times does not: 640x480 in the middle.
    extent_t e;
    EXPECT_TRUE(x_session::wait_for(
        [&] {
            e = red_extent(w, 1000, 700);
            return e.x0 == 180 && e.x1 == 819 && e.y0 == 110 && e.y1 == 589;
        },
        20s))
        << e.x0 << ".." << e.x1 << " x " << e.y0 << ".." << e.y1;

    // Hidden, the program stops polling until the window is back.
    auto still = [&] {
        const long before = *polls;
        std::this_thread::sleep_for(500ms);
        return *polls == before;
    };
    x_session::run_text("xdotool windowunmap " + w.id);
    EXPECT_TRUE(x_session::wait_for(still, 20s)) << "the program went on while hidden";
    x_session::run_text("xdotool windowmap " + w.id);
    w.focus(); // the setting below holds it without the focus as well
    const long held_at = *polls;
    EXPECT_TRUE(x_session::wait_for([&] { return *polls > held_at + 5; }, 20s));

    // With the setting on, the focus going to another window holds it too.
    const Window other =
        XCreateSimpleWindow(x.dpy, DefaultRootWindow(x.dpy), 0, 0, 50, 50, 0, 0, 0);
    XMapWindow(x.dpy, other);
    XSync(x.dpy, False);
    EXPECT_TRUE(x_session::wait_for(
        [&] {
            XSetInputFocus(x.dpy, other, RevertToNone, CurrentTime);
            XSync(x.dpy, False);
            return still();
        },
        20s))
        << "the program went on without the focus";
    XSetInputFocus(x.dpy, std::stoul(w.id), RevertToNone, CurrentTime);
    XSync(x.dpy, False);
    const long unfocused_at = *polls;
    EXPECT_TRUE(x_session::wait_for([&] { return *polls > unfocused_at + 5; }, 20s));
    munmap(const_cast<long *>(polls), sizeof(long));
}

} // namespace
