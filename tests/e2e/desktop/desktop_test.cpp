// The real vireo program on a real X server (Xvfb), driven by real key
// presses (xdotool) as a desktop user would: the start-up menu comes up by
// itself, "Save Screenshot" writes the picture of the running game, "Load
// Rom" browses roms/ and starts the chosen demo, and "Exit" ends the program
// with status 0. What the program shows is checked through its own PNG
// screenshots in scr/.
#include <gtest/gtest.h>
#include <png.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/run_dir.h"
#include "support/x_session.h"

namespace {

namespace fs = std::filesystem;
using namespace x_session;

// A child process, ended and reaped with its owner.
struct child_t {
    pid_t pid = -1;
    int status = -1;
    bool exited() {
        if (pid > 0 && waitpid(pid, &status, WNOHANG) == pid) pid = -1;
        return pid < 0;
    }
    ~child_t() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
    }
};

// The RGB rows of a screenshot, 320 x 240.
std::vector<uint8_t> read_png(const std::string &path) {
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, path.c_str())) return {};
    img.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> px(PNG_IMAGE_SIZE(img));
    if (img.width != 320 || img.height != 240 ||
        !png_image_finish_read(&img, nullptr, px.data(), 0, nullptr)) {
        png_image_free(&img);
        return {};
    }
    return px;
}

struct DesktopE2E : ::testing::Test {
    test_run_dir dir;
    child_t vireo;
    server_t x;
    window_t window;

    void start_vireo() {
        vireo.pid = fork();
        if (vireo.pid == 0) {
            if (chdir(dir.path.c_str()) != 0) _exit(127);
            int log = open("log.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(log, 1);
            dup2(log, 2);
            unsetenv("SDL_VIDEODRIVER");
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            // The handheld's layout: everything in the run directory. A
            // cross build's program starts through its emulator.
            if (VIREO_TOOL_RUNNER[0])
                execl("/bin/sh", "sh", "-c",
                      ("exec " VIREO_TOOL_RUNNER " " VIREO_BINARY_DIR
                       "/src/core/vireo --portable " +
                       dir.path)
                          .c_str(),
                      static_cast<char *>(nullptr));
            else
                execl(VIREO_BINARY_DIR "/src/core/vireo", "vireo", "--portable", dir.path.c_str(),
                      static_cast<char *>(nullptr));
            _exit(127);
        }
    }

    // The screenshot the display output writes once the menu has closed.
    std::vector<uint8_t> screenshot(int n) {
        const std::string file = dir.file("scr/screenshot_" + std::to_string(n) + ".png");
        std::vector<uint8_t> px;
        wait_for([&] { return !(px = read_png(file)).empty(); }, 30s);
        return px;
    }

    std::string log() const {
        std::string text;
        if (FILE *f = fopen(dir.file("log.txt").c_str(), "r")) {
            char buf[256];
            while (fgets(buf, sizeof buf, f)) text += buf;
            fclose(f);
        }
        return text;
    }
};

TEST_F(DesktopE2E, MenuScreenshotLoadRomAndExit) {
    if (!on_path("Xvfb") || !on_path("xdotool"))
        GTEST_SKIP() << "the desktop end-to-end test needs Xvfb and xdotool (scripts/install-deps)";
    fs::copy(VIREO_BINARY_DIR "/run", dir.path,
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    ASSERT_TRUE(x.start("1280x1024x24")) << "Xvfb did not start";
    start_vireo();
    ASSERT_TRUE(window.find(x.dpy, vireo.pid)) << "no vireo window on " << x.display << "\n"
                                               << log();
    // The start-up menu opens by itself 0.8 s after the program starts, or
    // at once on a first button. LEFT does nothing in the main menu, so
    // after it the menu is up whichever came first.
    window.press("Left");

    // The menu starts on "Load Rom": three up is "Save Screenshot".
    window.press("Up Up Up b");
    const std::vector<uint8_t> first_game = screenshot(0);
    ASSERT_FALSE(first_game.empty()) << "no screenshot from the start-up menu\n" << log();

    // Escape is SELECT. "Load Rom" lists ".." and then roms/ sorted: the
    // Intellicart demo balls.rom comes before colours.bin. A leaves the menu
    // once "File loaded !" has been shown and the menu is back.
    window.press("Escape Down Down Down b Down b");
    const std::vector<uint32_t> loaded = window.pixels();
    wait_for([&] { return window.pixels() != loaded; }, 30s);
    window.press("a");
    window.press("Escape Up Up Up b");
    const std::vector<uint8_t> demo = screenshot(1);
    ASSERT_FALSE(demo.empty()) << "no screenshot after loading balls.rom\n" << log();
    window.press("Escape b");
    const std::vector<uint8_t> demo_later = screenshot(2);
    ASSERT_FALSE(demo_later.empty()) << log();
    EXPECT_NE(demo, first_game) << "the loaded demo shows the start-up game's picture";
    EXPECT_NE(demo, demo_later) << "the demo's balls did not move";

    // "Exit" is three up from "Save Screenshot", past the wrap and the two
    // state items; X confirms.
    window.press("Escape Up Up Up b x");
    ASSERT_TRUE(wait_for([&] { return vireo.exited(); }, 30s)) << "vireo still runs after Exit\n"
                                                               << log();
    ASSERT_TRUE(WIFEXITED(vireo.status)) << log();
    EXPECT_EQ(WEXITSTATUS(vireo.status), 0) << log();
}

} // namespace
