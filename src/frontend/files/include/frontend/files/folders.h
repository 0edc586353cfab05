// The folders the front end reads and writes besides its program directory
// INTEL.home_dir (games, screenshots, the temporary zip member): the settings
// files, the mapping files, and the program's own read-only files (help
// text, keypad skins, menu background). On the handheld all of them are the
// program directory "."; the desktop program points them at the user's
// config folder and the installed share folder.
#pragma once

#include <string>

enum intel_folder_t {
    INTEL_FOLDER_SET,    // set/*.set
    INTEL_FOLDER_KBD,    // kbd/*.kbd
    INTEL_FOLDER_ASSETS, // help.txt, graphics/, background.jpg
    INTEL_FOLDER_CONFIG, // the user's own lists (the last games played)
    INTEL_FOLDER_COUNT,
};

// The folder's path without a trailing "/": "./set", "./kbd", "." and "." until
// changed.
const std::string &intel_folder(intel_folder_t which);
void intel_set_folder(intel_folder_t which, const std::string &path);

// A file in a folder: intel_folder_file(INTEL_FOLDER_ASSETS, "help.txt").
std::string intel_folder_file(intel_folder_t which, const std::string &name);

// Makes the folder that `file` goes into when it is missing (its parent must
// exist): folders are made when something is first saved into them, never
// at start, so that a run that saves nothing leaves the tree as it was.
void intel_folder_make_for(const std::string &file);
