/*
 * Keeps one path per folder in an array indexed by the enum, and builds file names from it.
 */
#include "frontend/files/folders.h"

#include <sys/stat.h>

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

void intel_folder_make_for(const std::string &file) {
    const size_t slash = file.rfind('/');
    // A bare name or a file directly under the root has no folder to make.
    if (slash == std::string::npos || slash == 0) return;
    mkdir(file.substr(0, slash).c_str(), 0755);
}
