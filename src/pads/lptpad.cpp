// The parallel-port controller interface has its place in the machine, but
// this build carries no driver for it: set-up always refuses.
#include <cstdio>

#include "pads/pads.h"
#include "notes/notes.h"

int pad_lptpad_init(pad_lptpad_t *, uint32_t) {
    note(NOTE_ERROR, "%s", "Error:  LPTPAD support is not compiled in.\n");
    return -1;
}
