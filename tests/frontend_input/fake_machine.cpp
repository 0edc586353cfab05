#include "fake_machine.h"

#include "core/cfg.h"

fake_machine_t fake_machine;

int cfg_load_bin(const char *path) {
    fake_machine.loaded.push_back(path);
    return fake_machine.result;
}

// The front end's loads and resets bring the add-ons along; no machine here.
int cfg_apply_addons(bool, bool) {
    return 0;
}
