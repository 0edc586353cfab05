#include "frontend/files/folders.h"

namespace {

std::string folders[INTEL_FOLDER_COUNT] = {"./set", "./kbd", ".", "."};

} // namespace

const std::string &intel_folder(intel_folder_t which) {
    return folders[which];
}

void intel_set_folder(intel_folder_t which, const std::string &path) {
    folders[which] = path;
}

std::string intel_folder_file(intel_folder_t which, const std::string &name) {
    return folders[which] + "/" + name;
}
