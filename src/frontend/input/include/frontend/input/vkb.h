// The on-screen keypad: a 3x3 grid of keys in two layouts, moved with the
// direction pad and typed with B, drawn from skins of PNG images found under
// ./graphics/.
#pragma once

#include <cstdint>

#include "frontend/files/skin_choice.h"

struct SDL_Surface;

enum { VKB_SIZE = 150, VKB_KEY_STEP = 43, VKB_CELL = 64 };

// Loads the current skin; a missing skin directory or image ends the program.
int vkb_load();
void vkb_change_skin();
void vkb_set_screen(SDL_Surface *surface);
void vkb_moveTo(int dx, int dy);
void vkb_render();

// One button reading; 0 nothing, 1 open the main menu, 2 leave the keypad, or
// the character typed (3 or more).
int vkb_readInput(uint32_t buttons, uint32_t time);
// Counts the given buttons as still held from an earlier action: they act
// again only after being released.
void vkb_hold_buttons(uint32_t buttons);

// Keypad mode on (1) or off (0); the button handler switches it.
void vkb_show(int on);

// For the display output, once per shown frame after the game picture: draws
// the keypad at (-85, -50) from the bottom-right corner while keypad mode is on.
// Returns whether it drew.
bool vkb_display_overlay();
