// Every file the front end saves (settings, button mapping, screenshot)
// keeps its previous copy when the save fails half-way: the file-size limit
// makes the file system refuse the new bytes as a full disk would.
#include "frontend/files/settings.h"
#include "frontend/input/kbd.h"
#include "frontend/screen/psp_sdl.h"

#include "screen_env.h"

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/resource.h>

namespace {

namespace fs = std::filesystem;

std::string read_text(const std::string &path) {
    std::stringstream s;
    s << std::ifstream(path, std::ios::binary).rdbuf();
    return s.str();
}

// Runs SAVE while no file may grow beyond 16 bytes.
int save_on_a_full_disk(const std::function<int()> &save) {
    struct rlimit old;
    getrlimit(RLIMIT_FSIZE, &old);
    struct rlimit full = old;
    full.rlim_cur = 16;
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &full);
    const int result = save();
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, old_handler);
    return result;
}

struct saver_case {
    const char *what;
    std::string file;
    std::function<int()> save;
};

TEST(Savers, AFailedSaveKeepsThePreviousFileAndLeavesNothingBehind) {
    ASSERT_EQ(psp_sdl_init(), 1);
    std::strcpy(INTEL.home_dir, ".");
    std::strcpy(INTEL.save_name, "game");
    INTEL.screenshot_id = 0;
    for (const char *d : {"set", "kbd", "scr"}) {
        fs::remove_all(d);
        fs::create_directory(d);
    }
    const saver_case savers[] = {
        {"settings", "set/game.set", intel_save_settings},
        {"mapping", "kbd/game.kbd", intel_kbd_save},
        {"screenshot", "scr/screenshot_0.png",
         [] { return psp_sdl_save_png("scr/screenshot_0.png"); }},
    };
    for (const saver_case &s : savers) {
        SCOPED_TRACE(s.what);
        const std::string old_text = "the previous good file\n";
        std::ofstream(s.file) << old_text;
        EXPECT_EQ(save_on_a_full_disk(s.save), 1);
        EXPECT_EQ(read_text(s.file), old_text);
        const fs::path folder = fs::path(s.file).parent_path();
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator{}), 1);

        EXPECT_EQ(s.save(), 0);
        EXPECT_NE(read_text(s.file), old_text);
    }
}

} // namespace
