// The handheld's platform operations: its buttons, the volume number, the
// processor clock and the mapping of its system-on-chip registers, plus the
// program's one time source. The handheld build (gp2x.cpp) programs the real
// registers; the desktop build (desktop.cpp) leaves the clock alone and feeds
// the same button bits from the keyboard and a gamepad.
#pragma once

#include <cstdint>

// Button bits delivered by gp2xCtrlPeekBufferPositive. Bits 0-12 are mapped
// to console inputs by the button handler; the volume bits are consumed by the
// reader itself.
enum : uint32_t {
    GP2X_UP = 0x0001,
    GP2X_RIGHT = 0x0002,
    GP2X_DOWN = 0x0004,
    GP2X_LEFT = 0x0008,
    GP2X_Y = 0x0010,
    GP2X_B = 0x0020,
    GP2X_X = 0x0040,
    GP2X_A = 0x0080,
    GP2X_SELECT = 0x0100,
    GP2X_START = 0x0200,
    GP2X_LTRIGGER = 0x0400,
    GP2X_RTRIGGER = 0x0800,
    GP2X_JOY_FIRE = 0x1000,
    GP2X_VOLUP = 0x2000,
    GP2X_VOLDOWN = 0x4000,
    // Desktop only: the mouse's left button in the menus, pressed on the
    // screen's row plat_pointer_y().
    GP2X_POINTER = 0x8000,
};

// The handheld's buttons as numbered on its SDL joystick 0. The stick reports
// its eight positions as separate buttons, diagonals included.
enum : int {
    GP2X_BTN_UP = 0,
    GP2X_BTN_UPLEFT = 1,
    GP2X_BTN_LEFT = 2,
    GP2X_BTN_DOWNLEFT = 3,
    GP2X_BTN_DOWN = 4,
    GP2X_BTN_DOWNRIGHT = 5,
    GP2X_BTN_RIGHT = 6,
    GP2X_BTN_UPRIGHT = 7,
    GP2X_BTN_START = 8,
    GP2X_BTN_SELECT = 9,
    GP2X_BTN_RTRIGGER = 10,
    GP2X_BTN_LTRIGGER = 11,
    GP2X_BTN_A = 12,
    GP2X_BTN_B = 13,
    GP2X_BTN_X = 14,
    GP2X_BTN_Y = 15,
    GP2X_BTN_VOLUP = 16,
    GP2X_BTN_VOLDOWN = 17,
    GP2X_BTN_CLICK = 18,
    GP2X_BTN_COUNT = 19,
};

// One reading of the buttons: the bits held and a time stamp in microseconds
// (milliseconds since start x 1000, wrapping in 32 bits: compare differences).
struct gp2x_ctrl_t {
    uint32_t buttons;
    uint32_t time_stamp;
};

// The bits of one joystick button number (0 for numbers outside the table).
uint32_t gp2x_button_bits(int button);

// Takes at most one pending input event, updates the held bits and fills buf
// without waiting. Returns 1 when any bit is held.
int gp2xCtrlPeekBufferPositive(gp2x_ctrl_t *buf);
// Polls until some bit is held (sleeping about 1 ms between polls off the
// handheld); returns 1. The count is not used.
int gp2xCtrlReadBufferPositive(gp2x_ctrl_t *buf, int count);

// For every loop that waits on the buttons, between two polls: sleeps about
// 1 ms on the desktop so a wait does not spin a core; nothing on the handheld,
// whose waits poll flat out.
void plat_poll_pause();

// The depth of screen pixels the platform's display takes as they are: 16
// on the handheld, whose screen is 16-bit; 32 on the desktop, whose video
// layer converts any other depth on every update.
int plat_screen_depth();

// The volume number, 0-100 in steps of 10, initially 50.
void gp2xIncreaseVolume();
void gp2xDecreaseVolume();
int gp2xGetSoundVolume();

// Sets the processor clock through set_speed_clock for 33-266 MHz; other
// values are ignored.
void gp2xPowerSetClockFrequency(int mhz);
// Programs the clock registers (nothing off the handheld or when the
// registers could not be mapped).
void set_speed_clock(int mhz);
// The handheld's launcher, started in place of the program on exit.
inline constexpr const char *GP2X_LAUNCHER_DIR = "/usr/gp2x";
inline constexpr const char *GP2X_LAUNCHER = "/usr/gp2x/gp2xmenu";

// Maps the system-on-chip registers; called first thing by the entry.
void cpulcd_init(int argc, char **argv);
// Releases the register mapping; returns 0.
int cpulcd_deinit();

// Wall-clock time in seconds.
double get_time();
// Sleeps for ms milliseconds.
void plat_delay(uint32_t ms);

// The time source behind get_time, plat_delay and the button time stamps.
// Tests and the headless runner replace it so that timing-dependent logic runs
// without sleeping (their clocks live in tests/support/).
struct plat_clock_t {
    double (*wall_seconds)();      // time of day in seconds
    uint32_t (*ticks_ms)();        // milliseconds since start
    void (*delay_ms)(uint32_t ms); // sleep
};
// Installs a time source; nullptr restores the real one (time of day, SDL
// ticks and SDL_Delay). The pointed-to record must outlive its use.
void plat_set_clock(const plat_clock_t *clock);
// Whether the real time source is in use (no replacement installed).
bool plat_clock_is_real();

// One input change as the button reader sees it: the bits to clear, then the
// bits to set. A button press sets its bits, a release clears them; a gamepad
// hat or axis replaces the direction bits it owns.
struct plat_input_t {
    uint32_t clear;
    uint32_t set;
};

// A replacement for the SDL event queue (tests, the headless runner): returns
// true and fills *in with the next input change, or false when none is
// pending. nullptr restores the SDL event queue.
using plat_input_source_t = bool (*)(plat_input_t *in);
void plat_set_input_source(plat_input_source_t source);

// Desktop only: a handler for the events that are neither keys nor the
// gamepad's (mouse, window); true, with *in filled, when the event makes an
// input change. nullptr removes it.
union SDL_Event;
using plat_event_hook_t = bool (*)(const SDL_Event &event, plat_input_t *in);
void plat_set_event_hook(plat_event_hook_t hook);
// Desktop only: the screen row (0-239) of the last GP2X_POINTER press.
int plat_pointer_y();
void plat_set_pointer_y(int y);

// Desktop only: a handler that sees every key event first and returns true
// for those it takes (the window's own keys); nullptr removes it.
struct SDL_KeyboardEvent;
using plat_key_hook_t = bool (*)(const SDL_KeyboardEvent &key);
void plat_set_key_hook(plat_key_hook_t hook);
// Desktop only: a replacement for the built-in table of keys to the
// handheld's joystick button numbers (-1: no button), for a program whose
// keys mean different buttons in different places; nullptr restores the
// table, which plat_key_button answers from.
using plat_key_buttons_t = int (*)(const SDL_KeyboardEvent &key);
void plat_set_key_buttons(plat_key_buttons_t buttons);
int plat_key_button(const SDL_KeyboardEvent &key);
// Desktop only: ends the program with status 0, as closing the window does.
[[noreturn]] void plat_quit();

// Back to the power-up state: nothing held, time stamps zero, volume 50.
// Does not change the time or input source.
void plat_reset_buttons();
