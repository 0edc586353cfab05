// The installed program as a new user meets it: installed into a temporary
// prefix, run from another folder with HOME in a temporary folder. It makes
// the user's folders on first start, copies the free demos, starts a demo
// given on the command line, keeps the command-line conventions, and the
// installed desktop entry and AppStream metadata pass their validators. On
// a real X server (Xvfb, keys from xdotool) its window is titled after the
// game, pauses and runs fast on its keys, saves a setting and a screenshot
// into the user's folders, and closing it ends the program with status 0.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/run_dir.h"
#include "support/tool_runner.h"
#include "support/x_session.h"

#include <X11/Xatom.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using x_session::on_path;
using x_session::run_text;
using x_session::wait_for;

std::string slurp(const std::string &path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct InstallE2E : ::testing::Test {
    static inline test_run_dir *dir = nullptr;
    static std::string prefix() { return dir->file("prefix"); }

    static void SetUpTestSuite() {
        dir = new test_run_dir;
        const std::string cmd = "cmake --install " VIREO_BINARY_DIR " --prefix '" + prefix() +
                                "' >" + dir->file("install.log") + " 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << slurp(dir->file("install.log"));
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }

    struct run_t {
        pid_t pid = -1;
        int status = -1;
        std::string out, err;
    };

    // Starts the installed vireo in "/" with a home folder of its own and no
    // display (the dummy video driver) unless `on_x` says to use DISPLAY;
    // sound goes to the dummy audio driver.
    run_t start(const std::string &home, const std::vector<std::string> &args, bool on_x = false) {
        run_t r;
        r.out = dir->file("out.txt");
        r.err = dir->file("err.txt");
        r.pid = fork();
        if (r.pid == 0) {
            if (chdir("/") != 0) _exit(127);
            freopen(r.out.c_str(), "w", stdout);
            freopen(r.err.c_str(), "w", stderr);
            setenv("HOME", home.c_str(), 1);
            unsetenv("XDG_CONFIG_HOME");
            unsetenv("XDG_DATA_HOME");
            if (on_x)
                unsetenv("SDL_VIDEODRIVER");
            else
                setenv("SDL_VIDEODRIVER", "dummy", 1);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            std::vector<std::string> words = tool_argv(prefix() + "/bin/vireo");
            words.insert(words.end(), args.begin(), args.end());
            std::vector<char *> argv;
            for (std::string &w : words) argv.push_back(w.data());
            argv.push_back(nullptr);
            execvp(argv[0], argv.data());
            _exit(127);
        }
        return r;
    }
    int finish(run_t &r) {
        waitpid(r.pid, &r.status, 0);
        return WIFEXITED(r.status) ? WEXITSTATUS(r.status) : -1;
    }
    // Runs for a while and reports whether it was still running.
    bool keeps_running(run_t &r, std::chrono::milliseconds how_long) {
        std::this_thread::sleep_for(how_long);
        const bool running = waitpid(r.pid, &r.status, WNOHANG) == 0;
        if (running) {
            kill(r.pid, SIGKILL);
            waitpid(r.pid, &r.status, 0);
        }
        return running;
    }
};

TEST_F(InstallE2E, InstalledFilesAreWhereADesktopLooks) {
    const std::string share = prefix() + "/share";
    for (const char *f : {"/bin/vireo", "/bin/vireo-headless", "/bin/vireo-asm"})
        EXPECT_EQ(access((prefix() + f).c_str(), X_OK), 0) << f;
    for (const char *f :
         {"/vireo/exec.bin", "/vireo/grom.bin", "/vireo/ecs.bin", "/vireo/help.txt",
          "/vireo/roms/colours.bin", "/vireo/roms/colours.cfg", "/vireo/roms/balls.rom",
          "/vireo/graphics/default/nums.png", "/applications/vireo.desktop",
          "/mime/packages/vireo.xml", "/metainfo/io.github.vireo_emu.vireo.metainfo.xml",
          "/man/man6/vireo.6", "/man/man6/vireo-headless.6", "/man/man6/vireo-asm.6",
          "/doc/vireo/README.md", "/doc/vireo/LICENSE", "/icons/hicolor/64x64/apps/vireo.png",
          "/icons/hicolor/256x256/apps/vireo.png"})
        EXPECT_TRUE(fs::is_regular_file(share + f)) << f;
    // Nothing a user makes is installed.
    for (const char *f : {"/vireo/set", "/vireo/kbd", "/vireo/scr", "/vireo/.free-assets"})
        EXPECT_FALSE(fs::exists(share + f)) << f;

    if (!on_path("desktop-file-validate") || !on_path("appstreamcli"))
        GTEST_SKIP() << "the validators come with scripts/install-deps";
    EXPECT_EQ(
        std::system(("desktop-file-validate " + share + "/applications/vireo.desktop").c_str()), 0);
    EXPECT_EQ(std::system(("appstreamcli validate --no-net " + share +
                           "/metainfo/io.github.vireo_emu.vireo.metainfo.xml >/dev/null")
                              .c_str()),
              0);
}

TEST_F(InstallE2E, CommandLineConventions) {
    const std::string home = dir->file("home-cli");
    fs::create_directories(home);
    run_t help = start(home, {"--help"});
    EXPECT_EQ(finish(help), 0);
    EXPECT_EQ(slurp(help.out).rfind("Usage: vireo [OPTIONS] [GAME]\n", 0), 0u) << slurp(help.out);

    // The other two programs answer --help with their usage on standard output.
    for (const char *tool : {"vireo-headless", "vireo-asm"}) {
        std::string cmd;
        for (const std::string &w : tool_argv(prefix() + "/bin/" + tool)) cmd += w + " ";
        const std::string out = dir->file(std::string(tool) + "-help.txt");
        const int status = std::system((cmd + "--help >" + out + " 2>&1").c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << tool;
        EXPECT_EQ(slurp(out).rfind("usage: " + std::string(tool) + " ", 0), 0u) << slurp(out);
    }

    run_t bogus = start(home, {"--bogus"});
    EXPECT_EQ(finish(bogus), 2);
    EXPECT_EQ(slurp(bogus.err), "vireo: unknown option '--bogus' (see vireo --help)\n");

    run_t missing = start(home, {"/no/such/game.rom"});
    EXPECT_EQ(finish(missing), 1);
    EXPECT_EQ(slurp(missing.err),
              "vireo: cannot read the game '/no/such/game.rom': No such file or directory\n");

    // A file that is not a game is refused with its reason before any
    // window opens: with no display at all, opening one would fail first.
    const std::string junk = dir->file("junk.rom");
    dir->write_text("junk.rom", "not a cartridge");
    const std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    run_t bad = start(home, {junk}, true);
    EXPECT_EQ(finish(bad), 1);
    if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
    EXPECT_EQ(slurp(bad.err),
              "vireo: cannot load the game '" + junk + "': not a game image vireo reads\n");
}

TEST_F(InstallE2E, FirstStartMakesTheUserFoldersAndPlaysTheDemo) {
    const std::string home = dir->file("home-new");
    fs::create_directories(home);
    run_t r = start(home, {prefix() + "/share/vireo/roms/colours.bin"});
    ASSERT_TRUE(keeps_running(r, 1500ms)) << slurp(r.err);
    EXPECT_EQ(slurp(r.err), "");
    for (const char *d : {"/.config/vireo/set", "/.config/vireo/kbd", "/.local/share/vireo/roms",
                          "/.local/share/vireo/scr", "/.local/share/vireo/sav"})
        EXPECT_TRUE(fs::is_directory(home + d)) << d;
    for (const char *f : {"colours.bin", "colours.cfg", "balls.rom"})
        EXPECT_EQ(slurp(home + "/.local/share/vireo/roms/" + f),
                  slurp(prefix() + "/share/vireo/roms/" + f))
            << f;
}

TEST_F(InstallE2E, AnUnwritableFolderIsSaidOnceAndTheProgramRuns) {
    const std::string home = dir->file("home-blocked");
    dir->write_text("home-blocked/.config", "a file where the folder should be");
    run_t r = start(home, {});
    ASSERT_TRUE(keeps_running(r, 1500ms)) << slurp(r.err);
    const std::string err = slurp(r.err);
    EXPECT_NE(err.find("vireo: cannot make the folder " + home + "/.config/vireo/set"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("nothing can be saved"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

struct InstalledWindow : InstallE2E {
    x_session::server_t x;
    x_session::window_t window;
    run_t vireo;

    void TearDown() override {
        if (vireo.pid > 0 && waitpid(vireo.pid, &vireo.status, WNOHANG) == 0) {
            kill(vireo.pid, SIGKILL);
            waitpid(vireo.pid, &vireo.status, 0);
        }
    }
};

TEST_F(InstalledWindow, KeysSettingsScreenshotAndClosing) {
    if (!on_path("Xvfb") || !on_path("xdotool"))
        GTEST_SKIP() << "the window test needs Xvfb and xdotool (scripts/install-deps)";
    ASSERT_TRUE(x.start("1280x1024x24")) << "Xvfb did not start";
    const std::string home = dir->file("home-x");
    fs::create_directories(home);
    fs::create_directories(home + "/.local/share/vireo/scr");
    for (const char *name : {"screenshot_2.png", "screenshot_7.png", "screenshot_x.png"}) {
        std::ofstream(home + "/.local/share/vireo/scr/" + name) << "an earlier run's";
    }
    vireo = start(home, {"--scale", "2", prefix() + "/share/vireo/roms/colours.bin"}, true);
    ASSERT_TRUE(window.find(x.dpy, vireo.pid)) << slurp(vireo.err);
    // The game given starts at once: its name is in the title. The window
    // the program first shows may give way to another as it sets its size,
    // so it is looked up again while waiting.
    ASSERT_TRUE(wait_for(
        [&] { return window.find(x.dpy, vireo.pid) && window.title() == "vireo - colours"; }, 30s))
        << window.title();
    // --scale 2: twice the 320x240 screen.
    XWindowAttributes size;
    ASSERT_TRUE(XGetWindowAttributes(x.dpy, std::stoul(window.id), &size));
    EXPECT_EQ(size.width, 640);
    EXPECT_EQ(size.height, 480);
    // The installed icon (64 x 64) is the window's.
    Atom type;
    int format;
    unsigned long count = 0, after;
    unsigned char *icon = nullptr;
    ASSERT_EQ(XGetWindowProperty(x.dpy, std::stoul(window.id),
                                 XInternAtom(x.dpy, "_NET_WM_ICON", False), 0, 2, False,
                                 XA_CARDINAL, &type, &format, &count, &after, &icon),
              Success);
    ASSERT_EQ(count, 2u) << "the window has no icon";
    EXPECT_EQ(reinterpret_cast<unsigned long *>(icon)[0], 64u);
    EXPECT_EQ(reinterpret_cast<unsigned long *>(icon)[1], 64u);
    XFree(icon);

    // P holds the picture (the balls stop) until P again.
    window.press("p");
    EXPECT_TRUE(wait_for([&] { return window.title() == "vireo - colours (paused)"; }, 30s))
        << window.title();
    const std::vector<uint32_t> held = window.pixels();
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(window.pixels(), held) << "the picture changed while paused";
    window.press("p");
    EXPECT_TRUE(wait_for([&] { return window.title() == "vireo - colours"; }, 30s))
        << window.title();
    EXPECT_TRUE(wait_for([&] { return window.pixels() != held; }, 30s))
        << "the balls did not move after the pause";

    // Backspace held runs fast at the default cap, released back to real
    // time; Shift+Backspace keeps it fast until pressed again.
    run_text("xdotool keydown BackSpace");
    EXPECT_TRUE(wait_for([&] { return window.title() == "vireo - colours (fast 4x)"; }, 30s))
        << window.title();
    run_text("xdotool keyup BackSpace");
    EXPECT_TRUE(wait_for([&] { return window.title() == "vireo - colours"; }, 30s))
        << window.title();
    run_text("xdotool key shift+BackSpace");
    EXPECT_TRUE(wait_for([&] { return window.title() == "vireo - colours (fast 4x)"; }, 30s))
        << window.title();
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(window.title(), "vireo - colours (fast 4x)");
    run_text("xdotool key shift+BackSpace");
    EXPECT_TRUE(wait_for([&] { return window.title() == "vireo - colours"; }, 30s))
        << window.title();

    // Escape opens the menu on "Load Rom"; two down is "Settings", which
    // opens on "Load settings": four down is "ECS", three up from there
    // "Save settings", which shows "File saved !" for a second before the
    // menu is drawn again. Escape applies and goes back to the main menu, five up is
    // "Save Screenshot".
    window.press("Escape Down Down b Down Down Down Down b Up Up Up b");
    const std::vector<uint32_t> saved_note = window.pixels();
    wait_for([&] { return window.pixels() != saved_note; }, 30s);
    // Screenshots number on from the highest an earlier run left, by the
    // menu's item and by F12.
    window.press("Escape Up Up Up Up Up b");
    const std::string scr = home + "/.local/share/vireo/scr/";
    EXPECT_TRUE(wait_for([&] { return fs::exists(scr + "screenshot_8.png"); }, 30s))
        << "no screenshot_8.png in " << scr;
    window.press("F12");
    EXPECT_TRUE(wait_for([&] { return fs::exists(scr + "screenshot_9.png"); }, 30s))
        << "no screenshot_9.png in " << scr;
    EXPECT_EQ(slurp(scr + "screenshot_7.png"), "an earlier run's")
        << "an earlier one was overwritten";
    const std::string saved = slurp(home + "/.config/vireo/set/colours.set");
    EXPECT_NE(saved.find("intel_ecs_enable=1\n"), std::string::npos) << saved;

    window.close();
    ASSERT_TRUE(
        wait_for([&] { return waitpid(vireo.pid, &vireo.status, WNOHANG) == vireo.pid; }, 30s))
        << "vireo still runs after its window was closed";
    vireo.pid = -1;
    ASSERT_TRUE(WIFEXITED(vireo.status));
    EXPECT_EQ(WEXITSTATUS(vireo.status), 0);
}

} // namespace
