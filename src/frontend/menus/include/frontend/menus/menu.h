// The menu screens: the main menu opened by SELECT (and once after start-up),
// the keyboard-mapping and settings menus and the help viewer. Each runs to
// completion while emulation and audio wait.
#pragma once

#include <string>

// Fills the button handler's hooks with the main menu and the zip loader.
// Every program that shows the menus calls it at start-up; calling it again
// is harmless.
void psp_menu_init();

// The main menu's "Save State" and "Load State" items belong to the desktop
// program: only once it offers them do they follow "Exit". The handheld's
// menu, and the headless runner's, keep their nine items.
void psp_menu_offer_states(bool offered);

// The desktop program's ways in the menus and the browser, off by default
// (the handheld's and the headless runner's menus keep theirs): held keys
// repeat after 0.4 s, then 12 times a second, and every press counts.
void psp_menu_desktop_ways(bool on);

// A line the keyboard menu shows at its foot when not null and not empty
// (the desktop says how its keyboard types on the ECS keyboard).
extern const char *(*psp_keyboard_menu_note)();

// Returns 1 when the user goes back to the game (the program ends from here
// through Exit).
int psp_main_menu();
// The main menu opened because the game stopped the processor: `message`
// says why under the items while it is up; the user may reset, load
// another game or exit. Returns as psp_main_menu does.
int psp_main_menu_stopped(const char *message);
void psp_keyboard_menu();
void psp_settings_menu();
void psp_help_menu();

// Confirmation steps of the main and settings menus.
void psp_main_menu_reset();
void psp_main_menu_exit();
void psp_settings_menu_reset();

// Draws "Game: <save name>" at the top right.
void psp_menu_display_save_name();

// `text` padded with blanks, or cut, to n characters.
std::string string_fill_with_space(const std::string &text, size_t n);
