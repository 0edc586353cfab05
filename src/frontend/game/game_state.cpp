// Slot files and the save and load of the running machine for the front end.
#include "frontend/game/game_state.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "core/cfg.h"
#include "frontend/game/machine.h"
#include "core/machine_state.h"
#include "frontend/files/folders.h"
#include "frontend/files/settings.h"

namespace {

int current_slot = 0;

std::string slot_name(int slot) {
    return "state " + std::to_string(slot);
}

// Sends one reason two ways: to standard error with the file's path, and back to the caller with
// the slot's name.
intel_state_result_t refused(int slot, const char *verb, const std::string &path,
                             const std::string &reason) {
    fprintf(stderr, "vireo: cannot %s state %s: %s\n", verb, path.c_str(), reason.c_str());
    return {false, slot_name(slot) + ": " + reason};
}

} // namespace

int intel_state_slot() {
    return current_slot;
}

void intel_state_step_slot(int step) {
    // The remainder of a negative number is negative or zero in C++, hence the second addition:
    // from slot 0 a step of -1 gives -1, then 9, and from slot 9 a step of 1 gives 0.
    current_slot = ((current_slot + step) % STATE_SLOTS + STATE_SLOTS) % STATE_SLOTS;
}

std::string intel_state_path(int slot) {
    return intel_home_file("sav", ("." + std::to_string(slot) + ".vst").c_str());
}

std::string intel_state_stamp(int slot) {
    struct stat st;
    if (stat(intel_state_path(slot).c_str(), &st) != 0) return "empty";
    struct tm local;
    char text[32];
    // A time that cannot be converted or formatted reads as "empty" too, like a missing file.
    if (!localtime_r(&st.st_mtime, &local) ||
        !strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local))
        return "empty";
    return text;
}

intel_state_result_t intel_state_save(int slot) {
    const std::string path = intel_state_path(slot);
    intel_folder_make_for(path);
    std::string error;
    if (!cfg_save_state(&intv, path.c_str(), &error)) return refused(slot, "save", path, error);
    return {true, slot_name(slot) + " saved"};
}

intel_state_result_t intel_state_load(int slot) {
    const std::string path = intel_state_path(slot);
    struct stat st;
    // Only a missing file is answered here, without a line on standard error. Other stat failures
    // go on to cfg_load_state, whose error text is then reported through refused.
    if (stat(path.c_str(), &st) != 0 && errno == ENOENT)
        return {false, slot_name(slot) + ": no such state"};
    std::string error;
    if (!cfg_load_state(&intv, path.c_str(), &error)) return refused(slot, "load", path, error);
    return {true, slot_name(slot) + " loaded"};
}
