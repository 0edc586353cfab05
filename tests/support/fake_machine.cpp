#include "support/fake_machine.h"

#include "core/cfg.h"

#include <fstream>
#include <sstream>

fake_machine_t fake_machine;

int cfg_load_bin(const char *path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    fake_machine.loads.push_back({path, ss.str()});
    return fake_machine.result;
}

// The front end's loads and resets bring the add-ons along; no machine here.
int cfg_apply_addons(bool, bool) {
    return 0;
}
