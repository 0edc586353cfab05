/*
 * Shared skin state, which the settings reader consults to check skin numbers.
 */
#include "frontend/files/skin_choice.h"

char *psp_kbd_skin_dir[VKB_MAX_SKIN];
int psp_kbd_last_skin;
int psp_kbd_skin = -1;
int psp_kbd_skin_first = 1;
