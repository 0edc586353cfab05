// The installed program as a new user meets it: installed into a temporary
// prefix, run from another folder with HOME in a temporary folder. It makes
// the user's folders on first start, copies the free demos, starts a demo
// given on the command line, keeps the command-line conventions, and the
// installed desktop entry and AppStream metadata pass their validators. On
// a real X server (Xvfb, keys from xdotool) its window is titled after the
// game, pauses and runs fast on its keys, saves a setting and a screenshot
// into the user's folders, and closing it ends the program with status 0.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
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

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

bool on_path(const std::string &prog) {
    return std::system(("command -v " + prog + " >/dev/null 2>&1").c_str()) == 0;
}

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
          "/man/man6/vireo.6", "/icons/hicolor/64x64/apps/vireo.png",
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

    run_t bogus = start(home, {"--bogus"});
    EXPECT_EQ(finish(bogus), 2);
    EXPECT_EQ(slurp(bogus.err), "vireo: unknown option '--bogus' (see vireo --help)\n");

    run_t missing = start(home, {"/no/such/game.rom"});
    EXPECT_EQ(finish(missing), 1);
    EXPECT_EQ(slurp(missing.err),
              "vireo: cannot read the game '/no/such/game.rom': No such file or directory\n");

    // A file that is not a game loads as nothing this program reads.
    const std::string junk = dir->file("junk.rom");
    dir->write_text("junk.rom", "not a cartridge");
    run_t bad = start(home, {junk});
    EXPECT_EQ(finish(bad), 1);
    EXPECT_NE(slurp(bad.err).find("cannot load the game '" + junk + "'"), std::string::npos)
        << slurp(bad.err);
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

// A private X server for one test, ended with it.
struct xvfb_t {
    pid_t pid = -1;
    Display *dpy = nullptr;
    bool start() {
        int fds[2];
        if (pipe(fds) != 0) return false;
        pid = fork();
        if (pid == 0) {
            close(fds[0]);
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24",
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
        setenv("DISPLAY", (":" + number).c_str(), 1);
        dpy = XOpenDisplay(nullptr);
        return dpy != nullptr;
    }
    ~xvfb_t() {
        if (dpy) XCloseDisplay(dpy);
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
};

template <typename F>
bool wait_for(F ready, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!ready()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

std::string run_text(const std::string &cmd) {
    std::string out;
    if (FILE *p = popen((cmd + " 2>/dev/null").c_str(), "r")) {
        char buf[256];
        while (fgets(buf, sizeof buf, p)) out += buf;
        pclose(p);
    }
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

struct InstalledWindow : InstallE2E {
    xvfb_t x;
    run_t vireo;
    std::string window;

    std::string title() { return run_text("xdotool getwindowname " + window); }
    // Held 80 ms, then 120 ms without keys: the menus see every press.
    void press(const std::string &keys) {
        run_text("xdotool windowfocus " + window + " mousemove --window " + window + " 160 120");
        std::istringstream words(keys);
        for (std::string key; words >> key;) {
            run_text("xdotool keydown " + key);
            std::this_thread::sleep_for(80ms);
            run_text("xdotool keyup " + key);
            std::this_thread::sleep_for(120ms);
        }
    }
    // The window's pixels, as the X server shows them.
    std::vector<uint32_t> pixels() {
        XWindowAttributes a;
        const Window w = std::stoul(window);
        if (!XGetWindowAttributes(x.dpy, w, &a)) return {};
        XImage *img = XGetImage(x.dpy, w, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
        if (!img) return {};
        std::vector<uint32_t> px;
        for (int yy = 0; yy < a.height; yy++)
            for (int xx = 0; xx < a.width; xx++) px.push_back(XGetPixel(img, xx, yy));
        XDestroyImage(img);
        return px;
    }
    // What a window manager sends when the user closes the window.
    void close_window() {
        const Window w = std::stoul(window);
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = XInternAtom(x.dpy, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = long(XInternAtom(x.dpy, "WM_DELETE_WINDOW", False));
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent(x.dpy, w, False, NoEventMask, &e);
        XFlush(x.dpy);
    }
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
    ASSERT_TRUE(x.start()) << "Xvfb did not start";
    const std::string home = dir->file("home-x");
    fs::create_directories(home);
    vireo = start(home, {"--scale", "2", prefix() + "/share/vireo/roms/colours.bin"}, true);
    ASSERT_TRUE(wait_for(
        [&] {
            window = run_text("xdotool search --onlyvisible --pid " + std::to_string(vireo.pid));
            window = window.substr(0, window.find('\n'));
            return !window.empty();
        },
        10s))
        << slurp(vireo.err);
    // The game given starts at once: its name is in the title.
    ASSERT_TRUE(wait_for([&] { return title() == "vireo - colours"; }, 5s)) << title();
    // --scale 2: twice the 320x240 screen.
    XWindowAttributes size;
    ASSERT_TRUE(XGetWindowAttributes(x.dpy, std::stoul(window), &size));
    EXPECT_EQ(size.width, 640);
    EXPECT_EQ(size.height, 480);

    // P holds the picture (the balls stop) until P again.
    press("p");
    EXPECT_EQ(title(), "vireo - colours (paused)");
    const std::vector<uint32_t> held = pixels();
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(pixels(), held) << "the picture changed while paused";
    press("p");
    EXPECT_EQ(title(), "vireo - colours");
    std::this_thread::sleep_for(300ms);
    EXPECT_NE(pixels(), held) << "the balls did not move after the pause";

    // Backspace held runs fast, released back to real time.
    run_text("xdotool keydown BackSpace");
    EXPECT_TRUE(wait_for([&] { return title() == "vireo - colours (fast)"; }, 2s)) << title();
    run_text("xdotool keyup BackSpace");
    EXPECT_TRUE(wait_for([&] { return title() == "vireo - colours"; }, 2s)) << title();

    // Escape opens the menu on "Load Rom"; two down is "Settings", which
    // opens on "Load settings": four down is "ECS", three up from there
    // "Save settings". Escape applies and goes back to the main menu, five
    // up is "Save Screenshot".
    press("Escape Down Down b Down Down Down Down b Up Up Up b");
    std::this_thread::sleep_for(1200ms);
    press("Escape Up Up Up Up Up b");
    const std::string shot = home + "/.local/share/vireo/scr/screenshot_0.png";
    EXPECT_TRUE(wait_for([&] { return fs::exists(shot); }, 10s)) << "no screenshot in " << shot;
    const std::string saved = slurp(home + "/.config/vireo/set/colours.set");
    EXPECT_NE(saved.find("intel_ecs_enable=1\n"), std::string::npos) << saved;

    close_window();
    ASSERT_TRUE(
        wait_for([&] { return waitpid(vireo.pid, &vireo.status, WNOHANG) == vireo.pid; }, 10s))
        << "vireo still runs after its window was closed";
    vireo.pid = -1;
    ASSERT_TRUE(WIFEXITED(vireo.status));
    EXPECT_EQ(WEXITSTATUS(vireo.status), 0);
}

} // namespace
