// The display tests never load a game; the settings code linked in with the
// front end still refers to the machine's game loader, so a refusing one
// stands in.
#include "core/cfg.h"

int cfg_load_bin(const char *) {
    return -1;
}
