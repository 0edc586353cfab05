// The desktop keyboard as a keyboard user expects it, on top of the
// handheld's buttons: in the menus, the browser and the on-screen keypad
// Enter and Space confirm and Escape goes back; during play the digit and
// numpad keys type on the console's keypad (Shift: controller 2); and the
// ECS keyboard takes the host's keys only while ECS typing is switched on.
#pragma once

#include <SDL.h>

// The handheld's button that a key press means where the user is (-1:
// none), for the platform's key reader. A release lets go of what its press
// pressed, wherever the user is by then.
int desktop_key_button(const SDL_KeyboardEvent &key);

// Lets the Keyboard screen give the handheld's buttons other host keys
// (each shown beside its row, Y choosing it, Escape keeping it), saved in
// the game's .kbd file; during play a button with a chosen key no longer
// answers to its usual one.
void desktop_keys_offer_choice();

// During play, the keypad keys: 0-9 and the numpad's digits, Delete and the
// numpad's period for Clear, the numpad's Enter for Enter; with Shift on
// controller 2. true when the key was one of them (taken: it is no button).
bool desktop_keypad_key(const SDL_KeyboardEvent &key);

// ECS typing: while on (and the machine has the ECS), the keys that have a
// place on the ECS keyboard type there during play. Off at start.
bool desktop_ecs_typing();
void desktop_set_ecs_typing(bool on);
