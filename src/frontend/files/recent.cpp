/*
 * Keeps the played games in a text file that is read and rewritten whole on each addition.
 */
#include "frontend/files/recent.h"

#include <climits>
#include <cstdlib>
#include <fstream>

#include "fileio/fileio.h"
#include "frontend/files/folders.h"

namespace {

// realpath also resolves symbolic links, so one game reached by two routes gets one entry; when it
// fails, the path is kept as given.
std::string absolute(const std::string &path) {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

} // namespace

std::string intel_recent_file() {
    return intel_folder_file(INTEL_FOLDER_CONFIG, "recent.txt");
}

std::vector<std::string> intel_recent_games(const std::string &file) {
    std::vector<std::string> games;
    std::ifstream in(file);
    std::string line;
    while (games.size() < RECENT_GAMES_MAX && std::getline(in, line))
        if (!line.empty()) games.push_back(line);
    return games;
}

bool intel_recent_add(const std::string &file, const std::string &path) {
    const std::string game = absolute(path);
    // One path a line: a name with a line break in it is not kept.
    if (game.find('\n') != std::string::npos) return true;
    std::string text = game + "\n";
    // The new game already counts as one, so of ten older entries without it nine are copied and
    // the last drops out.
    int kept = 1;
    for (const std::string &g : intel_recent_games(file)) {
        if (g == game || kept == RECENT_GAMES_MAX) continue;
        text += g + "\n";
        kept++;
    }
    return fileio_save(file.c_str(), text.data(), text.size()) == 0;
}
