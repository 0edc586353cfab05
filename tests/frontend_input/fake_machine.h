// A stand-in for the machine's game loader, so that the front end's loading
// logic is tested without assembling a console: it records the paths it was
// given and answers with a chosen result.
#pragma once

#include <string>
#include <vector>

struct fake_machine_t {
    int result = 0;                  // what the next loads return
    std::vector<std::string> loaded; // paths passed, in order
};

extern fake_machine_t fake_machine;
