// The parallel-port controller interface has its place in the machine, but
// this build carries no driver for it: set-up always refuses.
#include <cstdio>

#include "pads/pads.h"

int pad_lptpad_init(pad_lptpad_t *, uint32_t) {
    fputs("Error:  LPTPAD support is not compiled in.\n", stderr);
    return -1;
}
