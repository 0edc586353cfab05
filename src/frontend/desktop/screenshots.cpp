/*
 * Picks a file name from what is already in the folder, writes the screen there and reports the
 * outcome in a note. The folder is read again for every picture, so the number follows the disk
 * and not a counter in memory. Gaps are not filled: with 0 and 7 present the next is 8.
 */
#include "screenshots.h"

#include <dirent.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "frontend/files/folders.h"
#include "frontend/files/settings.h"
#include "frontend/screen/psp_sdl.h"

namespace {

constexpr const char *prefix = "screenshot_";
constexpr const char *suffix = ".png";

// N of "screenshot_N.png" (digits only), or -1 for any other name.
long screenshot_number(const char *name) {
    const size_t p = std::strlen(prefix), s = std::strlen(suffix), n = std::strlen(name);
    // The length check leaves at least one character for the number, so "screenshot_.png" is
    // refused.
    if (n <= p + s || std::strncmp(name, prefix, p) != 0 || std::strcmp(name + n - s, suffix) != 0)
        return -1;
    long value = 0;
    for (const char *c = name + p; c < name + n - s; c++) {
        // The bound leaves room for one more digit, and for the + 1 of the next number, within an
        // int.
        if (*c < '0' || *c > '9' || value > (INT_MAX - 9) / 10) return -1;
        value = value * 10 + (*c - '0');
    }
    return value;
}

} // namespace

int desktop_next_screenshot(const std::string &dir) {
    long next = 0;
    if (DIR *d = opendir(dir.c_str())) {
        while (const dirent *e = readdir(d)) {
            const long n = screenshot_number(e->d_name);
            if (n >= next) next = n + 1;
        }
        closedir(d);
    }
    return int(next);
}

void desktop_save_screenshot() {
    const std::string dir = std::string(INTEL.home_dir) + "/scr";
    const int n = desktop_next_screenshot(dir);
    const std::string name = prefix + std::to_string(n) + suffix;
    intel_folder_make_for(dir + "/" + name);
    // Cleared so that a failure which sets no errno is not explained by an older error.
    errno = 0;
    if (psp_sdl_save_png((dir + "/" + name).c_str()) == 0) {
        INTEL.screenshot_id = n + 1; // the main menu shows the next number
        psp_sdl_show_note(name + " saved");
        return;
    }
    const std::string why = errno ? std::string(": ") + std::strerror(errno) : "";
    psp_sdl_show_note("screenshot not saved" + why);
}
