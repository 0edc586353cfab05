// A private X server (Xvfb) for one test, and a program's window on it
// driven as a user would, with key presses from xdotool. The machine may be
// loaded (ctest -j on every core, sanitizer builds), so nothing here trusts
// a fixed delay: each step waits, with a generous deadline, for what the
// program shows (its window, its title, its pixels).
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace x_session {

using namespace std::chrono_literals;
using clock_type = std::chrono::steady_clock;

inline bool on_path(const std::string &prog) {
    return std::system(("command -v " + prog + " >/dev/null 2>&1").c_str()) == 0;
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

// The output of a shell command, without its last newlines.
inline std::string run_text(const std::string &cmd) {
    std::string out;
    if (FILE *p = popen((cmd + " 2>/dev/null").c_str(), "r")) {
        char buf[256];
        while (fgets(buf, sizeof buf, p)) out += buf;
        pclose(p);
    }
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

// A window that has gone (the program ended) is no reason to end the test:
// the pixels of a window that is not there are simply none.
inline int ignore_x_error(Display *, XErrorEvent *) {
    return 0;
}

struct server_t {
    pid_t pid = -1;
    Display *dpy = nullptr;
    std::string display;
    bool had_display = false;
    std::string old_display;

    // Xvfb picks a free display itself and writes its number to the pipe;
    // DISPLAY names it until the server ends. `screen` is Xvfb's
    // "WxHxD", or empty for its default.
    bool start(const std::string &screen = "") {
        int fds[2];
        if (pipe(fds) != 0) return false;
        pid = fork();
        if (pid == 0) {
            close(fds[0]);
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            const std::string fd = std::to_string(fds[1]);
            if (screen.empty())
                execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp",
                       static_cast<char *>(nullptr));
            else
                execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(),
                       "-nolisten", "tcp", static_cast<char *>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        char c;
        while (poll(&p, 1, 30000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (number.empty()) return false;
        display = ":" + number;
        if (const char *d = std::getenv("DISPLAY")) {
            had_display = true;
            old_display = d;
        }
        setenv("DISPLAY", display.c_str(), 1);
        XSetErrorHandler(ignore_x_error);
        dpy = XOpenDisplay(nullptr);
        return dpy != nullptr;
    }
    ~server_t() {
        if (dpy) XCloseDisplay(dpy);
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        if (display.empty()) return;
        if (had_display)
            setenv("DISPLAY", old_display.c_str(), 1);
        else
            unsetenv("DISPLAY");
    }
};

// The visible window of one process on the server.
struct window_t {
    Display *dpy = nullptr;
    std::string id;

    bool find(Display *display, pid_t pid) {
        dpy = display;
        return wait_for(
            [&] {
                id = run_text("xdotool search --onlyvisible --pid " + std::to_string(pid));
                id = id.substr(0, id.find('\n'));
                return !id.empty();
            },
            30s);
    }

    std::string title() const { return run_text("xdotool getwindowname " + id); }

    // The window's pixels as the X server shows them; none once it is gone,
    // nor while any of it lies off the screen.
    std::vector<uint32_t> pixels() const {
        XWindowAttributes a;
        const Window w = std::stoul(id);
        if (!XGetWindowAttributes(dpy, w, &a)) return {};
        XImage *img = XGetImage(dpy, w, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
        if (!img) return {};
        std::vector<uint32_t> px;
        px.reserve(size_t(a.width) * size_t(a.height));
        for (int y = 0; y < a.height; y++)
            for (int x = 0; x < a.width; x++) px.push_back(XGetPixel(img, x, y));
        XDestroyImage(img);
        return px;
    }

    // Without a window manager the keyboard goes where the pointer is, so
    // put it there and give the window the focus too.
    void focus() const {
        run_text("xdotool windowfocus " + id + " mousemove --window " + id + " 160 120");
    }

    // Each key is held 80 ms. The next comes only once the program has
    // answered this one: the picture changed, then held still (a menu drawn)
    // or went on moving (the game runs again), and 150 ms more passed, so
    // the menus, which take the same button again only after 0.15 s, see
    // every press however late the program reads them. A key that changes
    // nothing on screen costs only the wait.
    void press(const std::string &keys) const {
        focus();
        std::istringstream words(keys);
        for (std::string key; words >> key;) {
            const std::vector<uint32_t> before = pixels();
            run_text("xdotool keydown " + key);
            std::this_thread::sleep_for(80ms);
            run_text("xdotool keyup " + key);
            wait_for([&] { return pixels() != before; }, 5s);
            wait_still(2s);
            std::this_thread::sleep_for(150ms);
        }
    }

    // Waits until two looks 100 ms apart see the same picture.
    bool wait_still(clock_type::duration limit) const {
        std::vector<uint32_t> last = pixels();
        return wait_for(
            [&] {
                std::this_thread::sleep_for(100ms);
                std::vector<uint32_t> now = pixels();
                const bool same = now == last;
                last = std::move(now);
                return same;
            },
            limit);
    }

    // What a window manager sends when the user closes the window.
    void close() const {
        const Window w = std::stoul(id);
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = long(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent(dpy, w, False, NoEventMask, &e);
        XFlush(dpy);
    }
};

} // namespace x_session
