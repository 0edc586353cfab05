// The host keyboard as the ECS keyboard: while the machine has the ECS, the
// keys that have a place on the ECS keyboard type there (with Shift as a
// shifted key) instead of acting as the handheld's buttons.
#pragma once

#include <SDL.h>

struct pad_t;

// The key's place on the ECS keyboard matrix, row 0-7 and column 0-7;
// false for keys that have none (arrows, Escape, Tab, function keys).
bool desktop_ecs_key_place(SDLKey key, int *row, int *col);

// Presses or releases the key on the keyboard pair `kbd`; true when the key
// has a place there. With Shift held the key is a shifted one, which the
// keyboard shows the game together with SHIFT.
bool desktop_ecs_key(pad_t *kbd, const SDL_KeyboardEvent &key);

// Releases every key of the keyboard pair (leaving the game, a menu).
void desktop_ecs_release_all(pad_t *kbd);
