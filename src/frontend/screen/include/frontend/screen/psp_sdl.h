// The handheld's screen: the 320x240 surface shared by the display
// output and the menus, the menu background picture, text in a built-in bitmap
// font, presentation, PNG screenshots, and leaving the program for the
// handheld's launcher.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>

inline constexpr int PSP_SDL_SCREEN_WIDTH = 320;
inline constexpr int PSP_SDL_SCREEN_HEIGHT = 240;

// The screen: 320x240 pixels of the platform's depth (plat_screen_depth: 16
// bits on the handheld, 32 on the desktop), double-buffered; pixel (x, y) is
// element y * 320 + x of its pixels. Null until psp_sdl_init succeeds.
extern SDL_Surface *back_surface;
// The menu background picture ("./background.jpg"), or null without one.
extern SDL_Surface *back2_surface;

// The current font: 256 glyphs of psp_font_height bytes, one byte per row,
// leftmost pixel in bit (psp_font_width - 1).
extern const unsigned char *psp_font;
extern int psp_font_width;
extern int psp_font_height;
void psp_sdl_select_font_6x10();
void psp_sdl_select_font_8x8();

// Opens the video and joystick subsystems, joystick 0 and the 320x240
// double-buffered screen (cleared to black), selects the 6x10 font, loads the
// keypad skins and hands the keypad the screen. On the desktop the window is
// scaled by VIREO_SCALE (1-6, default 3) with sharp pixels. Returns 1, or 0
// with a message on standard error when no display can be opened.
int psp_sdl_init();
// The window's scale psp_sdl_init chose from VIREO_SCALE.
int psp_sdl_window_scale();
// Desktop only, before psp_sdl_init: video mode flags besides the screen's
// own (SDL_RESIZABLE).
void psp_sdl_set_window_flags(uint32_t flags);

// A colour as the front end passes colours around: the 16-bit screen's pixel
// value (5-6-5 bits when the screen is 32-bit).
uint16_t psp_sdl_rgb(uint8_t r, uint8_t g, uint8_t b);
// Such a colour as the screen's pixel value: itself on a 16-bit screen, the
// same colour widened on a 32-bit one.
uint32_t psp_sdl_pixel(uint16_t color);
// Fills all 320x240 pixels with color.
void psp_sdl_clear_screen(uint16_t color);
// Copies the background picture onto the screen (loading it on the first
// call; a failure is not retried), or fills the screen with black without one.
void psp_sdl_blit_background();
// Restores the background inside the (w + 1) x (h + 1) pixels from (x, y).
void psp_sdl_back2_rectangle(int x, int y, int w, int h);
// Draws glyph ch with its top-left pixel at (x, y): ink in color, the rest of
// the cell from the background picture (black without one).
void psp_sdl_back2_put_char(int x, int y, uint16_t color, unsigned char ch);
// Draws a NUL-terminated text from (x, y), wrapping back to x near the right
// edge and stopping near the bottom edge.
void psp_sdl_back2_print(int x, int y, const char *text, uint16_t color);
// Presents the screen.
void psp_sdl_flip();

// Presents a finished game frame, once per shown frame after the picture is on
// the screen: draws the on-screen keypad over it while keypad mode is on,
// presents, and counts down psp_screenshot_mode, saving the screenshot when
// it runs out. `changed` are the `count` areas the display output redrew.
// While the screen is intact only those areas are handed on; otherwise, and
// on a screen that flips between two buffers, the whole screen is.
void psp_sdl_present_frame(const SDL_Rect *changed, int count);
// Whether the screen still holds the last frame presented, as it was: since
// then nothing else has drawn on it or presented it, no keypad covers it
// and the next frame is drawn into the same buffer. The display output
// then redraws only the rows whose picture changed.
bool psp_sdl_frame_intact();

// Shows `text` for two seconds below the game's picture (what a key did);
// the presented frames draw it, and clear it afterwards. psp_sdl_draw_note
// answers whether it drew on the screen.
void psp_sdl_show_note(const std::string &text);
bool psp_sdl_draw_note();

// Frames still to be drawn before the display output saves a screenshot; the
// main menu's "Save Screenshot" sets it so the menu is gone from the picture.
extern int psp_screenshot_mode;

// Writes the screen as a 320x240 RGB PNG file, atomically: 0 on success, 1
// on failure, when a file of that name is left as it was.
int psp_sdl_save_png(const char *path);
// Writes scr/screenshot_N.png under the program directory, N cycling 0-9.
void psp_sdl_save_screenshot();
// What psp_sdl_present_frame calls when a screenshot falls due:
// psp_sdl_save_screenshot, unless the program puts its own saver here.
extern void (*psp_sdl_screenshot_saver)();
// Desktop only: called after every presented frame (the rewind); null by
// default.
extern void (*psp_sdl_frame_hook)();

// Closes audio and SDL, restores the 200 MHz clock, releases the hardware
// registers, syncs and replaces the program with the handheld's launcher;
// where there is no launcher the program ends with status 0.
void psp_sdl_exit(int status);
