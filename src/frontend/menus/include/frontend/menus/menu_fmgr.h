// The file browser's screen: the listing of one directory drawn and browsed
// with the buttons, the chosen file handed to its loader, and the loader of
// games inside zip archives.
#pragma once

#include <string>

// Runs the browser for kind FMGR_FORMAT_ROM, _KBD or _SET and loads the chosen
// file: 1 loaded, -1 the file cannot be examined or its loader failed, 0
// cancelled.
int psp_fmgr_menu(int kind);

// Why the last psp_fmgr_menu load failed, as one line ("" when not known):
// the desktop's browser finds it for games.
const std::string &psp_fmgr_load_problem();

// The browsing loop: 1 with the chosen file in out_path (start_dir becomes its
// directory), or 0 when cancelled.
int psp_file_request(std::string &out_path, std::string &start_dir);

// Loads the first game image of a zip archive into the running machine: the
// member is extracted to the temporary file, attached, and the temporary file
// removed whatever the result. The save name comes from the member's name.
// 0 on success, non-zero on failure (the running game is then untouched).
int intel_load_zip(const char *path);
