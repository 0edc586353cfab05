// The desktop's folders: locating them, making them on first start, and
// choosing between the user's system ROMs and the free ones.
#include "frontend/desktop/folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "fileio/fileio.h"

#ifndef VIREO_BUILD_SHARE_DIR
#define VIREO_BUILD_SHARE_DIR ""
#endif

namespace fs = std::filesystem;

namespace {

// Demos are small; anything larger in share/roms/ is not copied.
constexpr size_t demo_max_bytes = 1 << 20;

// False for null, so the result of an unset variable can be passed straight in, and false for an
// empty or relative path, which would depend on the working directory.
bool absolute(const char *path) {
    return path && path[0] == '/';
}

// A variable that is unset or not absolute gives way to the fallback under home: with home
// "/home/u" and ".config" the result is "/home/u/.config/vireo", while a variable holding "/cfg"
// gives "/cfg/vireo".
std::string xdg_folder(desktop_getenv_t env, const char *var, const std::string &home,
                       const char *fallback) {
    const char *v = env(var);
    return (absolute(v) ? std::string(v) : home + "/" + fallback) + "/vireo";
}

// stat follows links, so a link to a folder counts as one.
bool is_dir(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// mkdir -p; true when the folder exists afterwards, with `made` set when
// this call created it.
bool make_dirs(const std::string &path, bool *made, std::string *why) {
    // Leaves *made untouched for a folder that was already there; desktop_folders_prepare relies
    // on this to tell a first start from later ones.
    if (is_dir(path)) return true;
    std::error_code ec;
    fs::create_directories(path, ec);
    // The folder is looked at again even without an error code; if it is still not there, ec has
    // no message to give and the text for ENOTDIR stands in.
    if (ec || !is_dir(path)) {
        *why = ec ? ec.message() : std::strerror(ENOTDIR);
        return false;
    }
    *made = true;
    return true;
}

// Returns an empty string on success, otherwise a message for the user.
std::string copy_demos(const std::string &from, const std::string &to) {
    std::error_code ec;
    // If the folder cannot be opened, ec is set and the iterator equals the end, so the loop does
    // not run and missing demos are no error.
    for (const auto &entry : fs::directory_iterator(from, ec)) {
        if (!entry.is_regular_file(ec)) continue;
        const std::string name = entry.path().filename().string();
        std::vector<uint8_t> bytes;
        // A demo that is unreadable or larger than 1 << 20 = 1048576 bytes is passed over and the
        // rest are still copied, whereas a failed save below ends the copying.
        if (fileio_read_input(entry.path().c_str(), demo_max_bytes, bytes, nullptr) != 0) continue;
        if (fileio_save((to + "/" + name).c_str(), bytes.data(), bytes.size()) != 0)
            return "cannot copy the demo " + name + " into " + to;
    }
    return "";
}

} // namespace

bool desktop_folders_locate(desktop_getenv_t env, const std::string &portable,
                            desktop_folders_t *out, std::string *error) {
    out->share = desktop_share_dir();
    // The environment is not consulted here, so --portable works without HOME.
    if (!portable.empty()) {
        out->config = out->data = portable;
        return true;
    }
    const char *home = env("HOME");
    if (!absolute(home)) {
        *error = "no home folder (HOME is not set); use --portable DIR";
        return false;
    }
    out->config = xdg_folder(env, "XDG_CONFIG_HOME", home, ".config");
    out->data = xdg_folder(env, "XDG_DATA_HOME", home, ".local/share");
    return true;
}

std::string desktop_share_dir() {
    std::error_code ec;
    // The link leads to the running program, so the share folder is found relative to it:
    // /usr/bin/vireo gives /usr/share/vireo. If that folder does not exist, the one set at build
    // time is used.
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const fs::path installed = exe.parent_path().parent_path() / "share" / "vireo";
        if (is_dir(installed)) return installed.string();
    }
    return VIREO_BUILD_SHARE_DIR;
}

std::string desktop_folders_prepare(const desktop_folders_t &f) {
    struct want_t {
        std::string path;
        bool *made;
    };
    // Only the making of roms/ matters later, so the other four folders share one flag that is
    // never read.
    bool roms_made = false, other = false;
    const want_t wanted[] = {
        {f.config + "/set", &other}, {f.config + "/kbd", &other}, {f.data + "/roms", &roms_made},
        {f.data + "/scr", &other},   {f.data + "/sav", &other},
    };
    // Stops at the first folder that fails, so the ones after it may not exist when a message is
    // returned.
    for (const want_t &w : wanted) {
        std::string why;
        if (!make_dirs(w.path, w.made, &why))
            return "cannot make the folder " + w.path + ": " + why;
        // A folder that already existed may still be read-only, which make_dirs does not test.
        if (access(w.path.c_str(), W_OK) != 0)
            return "cannot write in the folder " + w.path + ": " + std::strerror(errno);
    }
    // Demos are copied only in the run that creates roms/, so one the user deletes later does not
    // come back.
    if (roms_made && !f.share.empty()) return copy_demos(f.share + "/roms", f.data + "/roms");
    return "";
}

// The user's own file wins whenever there is one, a directory or a FIFO
// included: the machine then names it with its reason, where quietly taking
// the installed one would hide the user's mistake.
std::string desktop_system_file(const desktop_folders_t &f, const std::string &name) {
    const std::string own = f.data + "/" + name;
    struct stat st;
    return lstat(own.c_str(), &st) == 0 ? own : f.share + "/" + name;
}
