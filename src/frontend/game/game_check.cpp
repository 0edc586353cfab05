/*
 * Finds out why a file cannot be used as a game by decoding it on trial, and returns the reason as
 * text, or an empty string when it finds none. A zip has its first listed game unpacked to a
 * temporary file, which then goes through the same check as a plain image. Names ending in .rom go
 * straight to the Intellicart decoder; for others cfg_find_game settles the kind.
 */
#include "frontend/game/game_check.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>

#include "bincfg/bincfg.h"
#include "core/cart_files.h"
#include "fileio/fileio.h"
#include "frontend/files/settings.h"
#include "frontend/files/fmgr.h"
#include "zip/zip.h"
#include "icart/icart.h"

namespace {

constexpr const char *not_a_game = "not a game image vireo reads";
// Far above any cartridge; keeps a huge file from being read into memory.
constexpr uint64_t max_image_bytes = 16u << 20;

// The name must be longer than the extension, so a file called just ".rom" does not match.
bool ends_with(const std::string &name, const char *ext) {
    const size_t n = std::strlen(ext);
    return name.size() > n && strcasecmp(name.c_str() + name.size() - n, ext) == 0;
}

std::string base_name(const std::string &path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string intellicart_problem(const std::string &path) {
    std::vector<uint8_t> bytes;
    std::string reason;
    if (fileio_read_input(path.c_str(), max_image_bytes, bytes, &reason) != 0)
        return "cannot read " + base_name(path) + ": " + reason;
    // No destination is passed, as only the result code is wanted.
    const int r = icartrom_decode(nullptr, bytes.data(), long(bytes.size()), 0);
    if (r >= 0) return "";
    if (r == -2) return not_a_game;
    if (r == -1) return "a cut-short Intellicart image";
    if (r == -3 || r == -6) return "an Intellicart image with a bad checksum";
    return "a damaged Intellicart image";
}

std::string image_problem(const std::string &path) {
    if (ends_with(path, ".rom")) return intellicart_problem(path);
    std::vector<char> name(path.begin(), path.end());
    name.push_back('\0');
    legacy_t scratch{};
    cfg_game_file_t found;
    // The trial load runs only for a BINCFG find. Once inside, the image has already failed, and
    // reading it again only picks the message.
    if (!cfg_find_game(name.data(), &found) ||
        (found.kind == CFG_GAME_BINCFG &&
         legacy_bincfg(&scratch, found.path.c_str(), found.named) != 0)) {
        std::vector<uint8_t> bytes;
        std::string reason;
        if (fileio_read_input(path.c_str(), max_image_bytes, bytes, &reason) != 0)
            return "cannot read " + base_name(path) + ": " + reason;
        // A raw image's .cfg never fails a load (its errors are only
        // reported), so what is left is the image itself.
        return bytes.size() < 2 ? "an image shorter than one word" : not_a_game;
    }
    if (found.kind == CFG_GAME_BINCFG) {
        // The trial load succeeded, so it is undone before scratch goes out of scope.
        legacy_unregister(&scratch, nullptr);
        return "";
    }
    return intellicart_problem(found.path);
}

std::string zip_problem(const std::string &path) {
    zip_info_t info;
    info.zip_path = path;
    info.zip_ext_list = fmgr_zip_game_extensions();
    const int listed = zip_dir(&info);
    if (listed == ZIP_ERR_OPEN) return "cannot open the archive";
    if (listed == ZIP_ERR_NO_MATCH) return "no game image in the archive";
    if (listed != 0) return "not a zip archive vireo reads";
    // front() needs a non-empty list; an archive without a match has already returned.
    const zip_entry_t first = zip_list_entries(info).front();
    // "game.v2.bin" gives "bin".
    const std::string ext = first.name.substr(first.name.rfind('.') + 1);
    std::string image;
    if (zip_extract(path.c_str(), image, first.offset, ext.c_str(), INTEL.home_dir) != 0)
        return first.name + ": cannot be unpacked";
    const std::string problem = image_problem(image);
    // The verdict is already held as text, so the unpacked copy can go whatever the result.
    std::remove(image.c_str());
    return problem.empty() ? "" : first.name + ": " + problem;
}

} // namespace

std::string intel_game_problem(const std::string &path) {
    return ends_with(path, ".zip") ? zip_problem(path) : image_problem(path);
}
