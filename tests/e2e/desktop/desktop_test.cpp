// The real vireo program on a real X server (Xvfb), driven by real key
// presses (xdotool) as a desktop user would: the start-up menu comes up by
// itself, "Save Screenshot" writes the picture of the running game, "Load
// Rom" browses roms/ and starts the chosen demo, and "Exit" ends the program
// with status 0. What the program shows is checked through its own PNG
// screenshots in scr/.
#include <gtest/gtest.h>
#include <png.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/run_dir.h"

namespace {

namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;
using namespace std::chrono_literals;

bool on_path(const std::string &prog) {
    const char *path = std::getenv("PATH");
    std::string dirs = path ? path : "";
    for (size_t start = 0; start <= dirs.size();) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        if (access((dirs.substr(start, end - start) + "/" + prog).c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

// Polls `ready` every 20 ms until it holds or `limit` has passed.
template <typename F>
bool wait_for(F ready, clock_type::duration limit) {
    const auto end = clock_type::now() + limit;
    while (!ready()) {
        if (clock_type::now() > end) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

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
    child_t xvfb, vireo;
    std::string display, window;

    // Xvfb picks a free display itself and writes its number to the pipe.
    bool start_xvfb() {
        int fds[2];
        if (pipe(fds) != 0) return false;
        xvfb.pid = fork();
        if (xvfb.pid == 0) {
            close(fds[0]);
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "640x480x24",
                   "-nolisten", "tcp", static_cast<char *>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        char c;
        while (poll(&p, 1, 10000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (number.empty()) return false;
        display = ":" + number;
        setenv("DISPLAY", display.c_str(), 1);
        return true;
    }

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

    static std::string run(const std::string &cmd) {
        std::string out;
        if (FILE *p = popen((cmd + " 2>/dev/null").c_str(), "r")) {
            char buf[256];
            while (fgets(buf, sizeof buf, p)) out += buf;
            pclose(p);
        }
        return out;
    }

    bool find_window() {
        return wait_for(
            [&] {
                std::string ids =
                    run("xdotool search --onlyvisible --pid " + std::to_string(vireo.pid));
                window = ids.substr(0, ids.find('\n'));
                return !window.empty();
            },
            10s);
    }

    // Without a window manager the keyboard goes where the pointer is, so
    // put it there and give the window the focus too. A key is held for 80 ms
    // and followed by 120 ms without keys: the program sees every press, and
    // a repeated key is more than the menus' 0.15 s repeat time apart.
    void press(const std::string &keys) {
        run("xdotool windowfocus " + window + " mousemove --window " + window + " 160 120");
        for (size_t start = 0; start < keys.size();) {
            size_t end = keys.find(' ', start);
            if (end == std::string::npos) end = keys.size();
            const std::string key = keys.substr(start, end - start);
            run("xdotool keydown " + key);
            std::this_thread::sleep_for(80ms);
            run("xdotool keyup " + key);
            std::this_thread::sleep_for(120ms);
            start = end + 1;
        }
    }

    // The screenshot the display output writes once the menu has closed.
    std::vector<uint8_t> screenshot(int n) {
        const std::string file = dir.file("scr/screenshot_" + std::to_string(n) + ".png");
        std::vector<uint8_t> px;
        wait_for([&] { return !(px = read_png(file)).empty(); }, 10s);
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
    ASSERT_TRUE(start_xvfb()) << "Xvfb did not start";
    start_vireo();
    ASSERT_TRUE(find_window()) << "no vireo window on " << display << "\n" << log();
    // The start-up menu opens by itself 0.8 s after the program starts, or
    // at once on a first button. LEFT does nothing in the main menu, so
    // after it the menu is up whichever came first.
    std::this_thread::sleep_for(1000ms);
    press("Left");

    // The menu starts on "Load Rom": three up is "Save Screenshot".
    press("Up Up Up b");
    const std::vector<uint8_t> first_game = screenshot(0);
    ASSERT_FALSE(first_game.empty()) << "no screenshot from the start-up menu\n" << log();

    // Escape is SELECT. "Load Rom" lists ".." and then roms/ sorted: the
    // Intellicart demo balls.rom comes before colours.bin. A leaves the menu
    // once "File loaded !" has been shown.
    press("Escape Down Down Down b Down b");
    std::this_thread::sleep_for(1200ms);
    press("a");
    std::this_thread::sleep_for(500ms);
    press("Escape Up Up Up b");
    const std::vector<uint8_t> demo = screenshot(1);
    ASSERT_FALSE(demo.empty()) << "no screenshot after loading balls.rom\n" << log();
    press("Escape b");
    const std::vector<uint8_t> demo_later = screenshot(2);
    ASSERT_FALSE(demo_later.empty()) << log();
    EXPECT_NE(demo, first_game) << "the loaded demo shows the start-up game's picture";
    EXPECT_NE(demo, demo_later) << "the demo's balls did not move";

    // "Exit" is three up from "Save Screenshot", past the wrap and the two
    // state items; X confirms.
    press("Escape Up Up Up b x");
    ASSERT_TRUE(wait_for([&] { return vireo.exited(); }, 10s)) << "vireo still runs after Exit\n"
                                                               << log();
    ASSERT_TRUE(WIFEXITED(vireo.status)) << log();
    EXPECT_EQ(WEXITSTATUS(vireo.status), 0) << log();
}

} // namespace
