// Stands in for the machine's game loader and its save states, so that the
// front end's loading logic is tested without assembling a console: records
// what it was asked to attach (the bytes too, since a zip load deletes its
// temporary file right after) or to save and load, and answers with a chosen
// result.
#pragma once

#include <string>
#include <vector>

struct fake_load_t {
    std::string path;
    std::string bytes;
};

struct fake_machine_t {
    int result = 0;
    std::vector<fake_load_t> loads;
    // Save states: the files asked for, and the refusal to answer with (none
    // for success).
    std::vector<std::string> state_saves, state_loads;
    std::string state_refusal;
};

extern fake_machine_t fake_machine;
