// Runs the menus for real (dummy SDL video, the real screen surface and font)
// against a timed button script and a manual clock, each test in a child
// process of its own so the menus' remembered state (current items, help
// text) starts fresh every time.
#pragma once

#include "../support/screen_text.h"
#include "frontend/files/settings.h"
#include "frontend/game/game_load.h"
#include "frontend/input/kbd.h"
#include "frontend/menus/menu.h"
#include "frontend/platform/platform.h"
#include "frontend/screen/psp_sdl.h"
#include "support/manual_clock.h"
#include "support/run_dir.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace menu_test {

// One step of the script: after `delay_ms` of polls since the previous step,
// press or release a handheld button, or run a check on what is shown.
struct step_t {
    uint32_t delay_ms;
    int button; // joystick button number; -1 for a check
    bool press;
    std::function<void()> check;
    uint32_t bits = 0; // in place of the button's bits (the mouse)
};

inline std::deque<step_t> script;
inline uint64_t last_step_us = 0;

// The button reader's input source: hands out due steps; every poll without
// one lets a millisecond pass, so waiting loops see time go by.
inline bool script_source(plat_input_t *in) {
    uint64_t now = plat_manual_now_us();
    while (!script.empty() && now >= last_step_us + uint64_t(script.front().delay_ms) * 1000) {
        step_t s = script.front();
        script.pop_front();
        last_step_us = now;
        if (s.button < 0) {
            s.check();
            continue;
        }
        const uint32_t bits = s.bits ? s.bits : gp2x_button_bits(s.button);
        *in = s.press ? plat_input_t{0, bits} : plat_input_t{bits, 0};
        return true;
    }
    if (script.empty() && now > last_step_us + 60'000'000) {
        std::fprintf(stderr, "button script ran out while a menu was still waiting\n");
        std::fflush(stdout);
        std::_Exit(3);
    }
    plat_manual_advance_us(1000);
    return false;
}

// A press held for hold_ms, coming gap_ms after the previous step: longer
// than the repeat period, so taps of the same button each count.
inline void tap(int button, uint32_t hold_ms = 30, uint32_t gap_ms = 200) {
    script.push_back({gap_ms, button, true, {}});
    script.push_back({hold_ms, button, false, {}});
}
// A mouse click on screen row y: the desktop's pointer button.
inline void click(int y, uint32_t gap_ms = 200) {
    script.push_back({gap_ms, -1, false, [y] { plat_set_pointer_y(y); }});
    script.push_back({0, 0, true, {}, GP2X_POINTER});
    script.push_back({30, 0, false, {}, GP2X_POINTER});
}
inline void taps(int button, int n) {
    for (int i = 0; i < n; i++) tap(button);
}
inline void press(int button, uint32_t after_ms = 200) {
    script.push_back({after_ms, button, true, {}});
}
inline void release(int button, uint32_t after_ms) {
    script.push_back({after_ms, button, false, {}});
}
// Runs f at this point of the script, once the menu has drawn its answer to
// the previous step.
inline void check(std::function<void()> f, uint32_t after_ms = 20) {
    script.push_back({after_ms, -1, false, std::move(f)});
}

// Screens shown while the menus held a message (a pause of a second or more).
inline std::vector<std::vector<uint8_t>> held_screens;

inline double test_wall_seconds() {
    return double(plat_manual_now_us()) * 1e-6;
}
inline uint32_t test_ticks_ms() {
    return uint32_t(plat_manual_now_us() / 1000);
}
inline void test_delay_ms(uint32_t ms) {
    if (ms >= 1000 && back_surface) {
        const uint8_t *p = static_cast<const uint8_t *>(back_surface->pixels);
        held_screens.emplace_back(p, p + back_surface->pitch * back_surface->h);
    }
    plat_manual_advance_us(uint64_t(ms) * 1000);
}
inline const plat_clock_t test_clock = {test_wall_seconds, test_ticks_ms, test_delay_ms};

// Lets ms pass before the next step.
inline void pause(uint32_t ms) {
    check([] {}, ms);
}

inline uint16_t rgb(uint8_t r, uint8_t g, uint8_t b) {
    return psp_sdl_rgb(r, g, b);
}
inline uint16_t cyan() {
    return rgb(0, 255, 255);
}
inline uint16_t grey() {
    return rgb(192, 192, 192);
}
inline uint16_t yellow() {
    return rgb(255, 255, 0);
}
inline uint16_t red() {
    return rgb(255, 0, 0);
}
inline uint16_t green() {
    return rgb(0, 255, 0);
}
inline uint16_t white() {
    return rgb(255, 255, 255);
}

// Whether `text` is drawn at (x, y) in colour.
inline bool shows(int x, int y, const std::string &text, uint16_t colour) {
    return screen_text::read(x, y, int(text.size()), colour) == text;
}

// Whether held screen i showed `text` at (x, y) in colour. Puts that screen
// on the surface.
inline bool held_shows(size_t i, int x, int y, const std::string &text, uint16_t colour) {
    if (i >= held_screens.size()) return false;
    std::copy(held_screens[i].begin(), held_screens[i].end(),
              static_cast<uint8_t *>(back_surface->pixels));
    return shows(x, y, text, colour);
}

inline std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void write_file(const std::string &path, const std::string &text) {
    std::ofstream(path, std::ios::binary) << text;
}

inline bool exists(const std::string &path) {
    return access(path.c_str(), F_OK) == 0;
}

// A keypad skin of plain-colour images (the loader reads any image format).
inline void make_skin(const std::string &dir) {
    mkdir(dir.c_str(), 0755);
    const char *names[] = {"nums", "nums_t", "nums_s", "nums_c", "nums_c_t", "nums_c_s"};
    for (const char *n : names) {
        std::string name = n;
        int size = name.substr(name.size() - 2) == "_s" ? 192 : 150; // highlight cells
        SDL_Surface *s =
            SDL_CreateRGBSurface(SDL_SWSURFACE, size, size, 16, 0xF800, 0x07E0, 0x001F, 0);
        SDL_FillRect(s, nullptr, 0x1234);
        SDL_SaveBMP(s, (dir + "/" + n + ".png").c_str());
        SDL_FreeSurface(s);
    }
}

class MenuTest : public ::testing::Test {
  protected:
    // Prepares the program directory (skins, sub-directories) in the child,
    // before the front end starts. Tests add their own files here.
    virtual void prepare() {}

    // Runs body in a child process with the front end started in the test's
    // directory; the test fails unless the child ends with `expect_status`.
    void run(const std::function<void()> &body, int expect_status = 0) {
        std::fflush(stdout);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            alarm(60);
            if (chdir(dir_.c_str()) != 0) std::_Exit(4);
            mkdir("graphics", 0755);
            make_skin("graphics/default");
            make_skin("graphics/blue");
            prepare();
            intel_global_init();
            psp_kbd_reset_mapping(); // as the button handler does at start-up
            if (!psp_sdl_init()) std::_Exit(5);
            plat_use_manual_clock(1'000'000);
            plat_set_clock(&test_clock);
            last_step_us = plat_manual_now_us();
            plat_reset_buttons();
            plat_set_input_source(script_source);
            psp_menu_init();
            // A menu may end the program itself (Exit): failures seen
            // until then must still fail the test.
            std::atexit([] {
                if (::testing::Test::HasFailure()) std::_Exit(1);
            });
            body();
            std::fflush(stdout);
            std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status)) << "child ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), expect_status);
    }

    test_run_dir run_dir_;
    std::string dir_ = run_dir_.path;
};

} // namespace menu_test
