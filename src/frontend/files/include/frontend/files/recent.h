// The last games played, most recent first, kept in one file of the user's
// folder: one absolute path a line, at most RECENT_GAMES_MAX of them.
#pragma once

#include <string>
#include <vector>

enum { RECENT_GAMES_MAX = 10 };

// The list's file in the user's folder (INTEL_FOLDER_CONFIG).
std::string intel_recent_file();

// The list as saved in `file` (empty when there is none); lines that are
// blank are skipped and only the first RECENT_GAMES_MAX are kept.
std::vector<std::string> intel_recent_games(const std::string &file);

// Puts `path` (made absolute) first in the list of `file`, removing its
// earlier place and the games past the limit. False when the file cannot
// be written; the old list is then left as it was.
bool intel_recent_add(const std::string &file, const std::string &path);
