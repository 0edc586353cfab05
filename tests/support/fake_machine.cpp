/*
 * Takes the place of the machine's loader: each load or save call appends to the global
 * fake_machine, then answers with the result or refusal text set there beforehand.
 */
#include "support/fake_machine.h"

#include "core/cfg.h"
#include "frontend/game/machine.h"
#include "core/machine_state.h"

#include <fstream>
#include <sstream>

fake_machine_t fake_machine;
cfg_t intv;

bool cfg_save_state(cfg_t *, const char *path, std::string *error) {
    fake_machine.state_saves.push_back(path);
    *error = fake_machine.state_refusal;
    // A refused save creates no file; a successful one leaves a small file at path.
    if (error->empty()) std::ofstream(path) << "state";
    return error->empty();
}

bool cfg_load_state(cfg_t *, const char *path, std::string *error) {
    fake_machine.state_loads.push_back(path);
    *error = fake_machine.state_refusal;
    return error->empty();
}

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
