// The desktop window: its title, the keys that belong to the window rather
// than to the console (full screen, pause, fast forward), and full screen
// with sharp whole-number scaling.
#pragma once

#include <SDL.h>

#include <string>

// Before the screen opens: the window's scale (1-6) for the SDL layer.
void desktop_window_prepare(int scale);

// After the screen has opened: title "vireo", the keys installed (the
// window's, the desktop's menu and keypad keys), screenshots numbered on,
// fast forward capped at `fast_cap` times the speed (0: no cap), full
// screen when asked.
void desktop_window_start(bool fullscreen, int fast_cap);

// "vireo - NAME" while a game is loaded; " (paused)" or " (fast 4x)"
// follows while the window's keys hold the game, and " (ECS typing)"
// while the host keyboard types on the ECS.
void desktop_window_set_game(const std::string &name);
std::string desktop_window_title();

// The window's keys: F11 and Alt+Enter switch full screen, P pauses until
// pressed again (the picture stays, the sound stops), Backspace held runs
// the console fast without sound and Shift+Backspace switches that on and
// off, F8 held rewinds a frame per frame shown, F10 switches ECS typing,
// F12 takes a screenshot, + and - change the volume; then the save-state
// keys, and during play the keypad keys. true when the key was one of
// them, so it does not reach the console as well. Each says what it did in
// a note under the picture.
bool desktop_window_key(const SDL_KeyboardEvent &key);

void desktop_window_toggle_fullscreen();
bool desktop_window_fullscreen();
bool desktop_window_paused();
bool desktop_window_fast();
