// The keypad skin choice: the skin directories found under ./graphics/ and the
// chosen one. The number is a setting kept in the .set files; the keypad lists
// the skins and loads the chosen one.
#pragma once

enum { VKB_MAX_SKIN = 128 };

// Skin directory names (each ending in "/"), the highest valid skin number,
// the current skin (a setting, -1 until chosen) and whether the skin is still
// to be chosen automatically.
extern char *psp_kbd_skin_dir[VKB_MAX_SKIN];
extern int psp_kbd_last_skin;
extern int psp_kbd_skin;
extern int psp_kbd_skin_first;
