// The menu screens: the main menu opened by SELECT (and once after start-up),
// the keyboard-mapping and settings menus and the help viewer. Each runs to
// completion while emulation and audio wait.
#pragma once

#include <string>

// Frames still to be drawn before the display output saves a screenshot; the
// main menu's "Save Screenshot" sets it so the menu is gone from the picture.
extern int psp_screenshot_mode;

// Fills the button handler's hooks with the main menu and the zip loader.
// Done at start-up by this module itself; calling it again is harmless.
void psp_menu_init();

// Returns 1 when the user goes back to the game (the program ends from here
// through Exit).
int psp_main_menu();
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
