// The handheld package as its owner gets it: unpacked into a fresh folder,
// it holds the run layout; the packaged machine runs the free demo there
// from the package's own files, and its screenshot shows the demo; the
// launcher entry starts the program in its own folder.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "gfx/gfx.h"
#include "support/run_dir.h"

namespace fs = std::filesystem;

namespace {

// The arguments the entry starts the program with before its own: the
// desktop build (64-bit handhelds) is told to keep everything in its folder.
std::string portable(const std::string &dir) {
#ifdef VIREO_HANDHELD_PORTABLE
    return "--portable " + dir + " ";
#else
    (void)dir;
    return "";
#endif
}

int run(const std::string &cmd) {
    const int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct HandheldPackage : ::testing::Test {
    test_run_dir tmp;
    std::string home;
    void SetUp() override {
        ASSERT_EQ(run("unzip -q " VIREO_HANDHELD_ZIP " -d " + tmp.path), 0);
        home = tmp.file("vireo");
    }
    std::string at(const std::string &name) const { return home + "/" + name; }
};

TEST_F(HandheldPackage, HoldsTheProgramItsEntryAndTheRunLayout) {
    for (const char *f : {"vireo", "vireo-headless", VIREO_HANDHELD_ENTRY})
        EXPECT_EQ(access(at(f).c_str(), X_OK), 0) << f << " is not executable";
    for (const char *f :
         {"exec.bin", "grom.bin", "game.bin", "game.cfg", "help.txt", "README-handheld.txt",
          "roms/colours.bin", "roms/colours.cfg", "roms/balls.rom", "graphics/default/nums.png"})
        EXPECT_TRUE(fs::is_regular_file(at(f))) << f;
    for (const char *d : {"set", "kbd", "scr"}) {
        EXPECT_TRUE(fs::is_directory(at(d))) << d;
        EXPECT_TRUE(fs::is_empty(at(d))) << d;
    }
}

// The entry is run from elsewhere with a stand-in program that reports where
// and with what it was started.
TEST_F(HandheldPackage, EntryStartsTheProgramInItsOwnFolder) {
    tmp.write_text("vireo/vireo", "#!/bin/sh\npwd\necho \"$@\"\n");
    ASSERT_EQ(chmod(at("vireo").c_str(), 0755), 0);
    ASSERT_EQ(run("cd / && " + at(VIREO_HANDHELD_ENTRY) + " one two > " + tmp.file("out.txt")), 0);
    const std::vector<uint8_t> out = slurp(tmp.file("out.txt"));
    const std::string dir = fs::canonical(home).string();
    EXPECT_EQ(std::string(out.begin(), out.end()), dir + "\n" + portable(dir) + "one two\n");
}

// The real program starts from the package: its libraries, ROMs and skins are
// found, and it is still running (in its start-up menu) when stopped.
TEST_F(HandheldPackage, ProgramStartsAndKeepsRunning) {
    const int status = run("cd " + home + " && timeout -s KILL 5 " VIREO_TOOL_RUNNER " ./vireo " +
                           portable(home) + "> " + tmp.file("log.txt") + " 2>&1");
    const std::vector<uint8_t> log = slurp(tmp.file("log.txt"));
    EXPECT_EQ(status, 128 + SIGKILL) << std::string(log.begin(), log.end());
}

std::vector<uint8_t> read_png_rgb(const std::string &path, png_uint_32 *w, png_uint_32 *h) {
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, path.c_str())) return {};
    img.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> px(PNG_IMAGE_SIZE(img));
    if (!png_image_finish_read(&img, nullptr, px.data(), 0, nullptr)) return {};
    *w = img.width;
    *h = img.height;
    return px;
}

// Headless script: leave the start-up menu, run 300 frames, save the screen.
// The screenshot must show the demo's title in the package's own character
// ROM: white on black, each console pixel two screen pixels wide, the picture
// from screen row 10 on. The demo's balls cross the title row, so a few of
// its characters may be covered in any one frame.
TEST_F(HandheldPackage, UnpackedMachineRunsTheDemoAndItsScreenshotShowsIt) {
    tmp.write_text("script.txt", "60 A down\n62 A up\n");
    const std::string cmd = "cd " + home +
                            " && " VIREO_TOOL_RUNNER " ./vireo-headless . --frames 300 --buttons " +
                            tmp.file("script.txt") + " --png " + tmp.file("shot.png") + " > " +
                            tmp.file("log.txt") + " 2>&1";
    const int status = run(cmd);
    const std::vector<uint8_t> log_bytes = slurp(tmp.file("log.txt"));
    const std::string log(log_bytes.begin(), log_bytes.end());
    ASSERT_EQ(status, 0) << log;
    png_uint_32 w = 0, h = 0;
    const std::vector<uint8_t> png = read_png_rgb(tmp.file("shot.png"), &w, &h);
    ASSERT_FALSE(png.empty()) << log;
    ASSERT_EQ(w, 320u);
    ASSERT_EQ(h, 240u);

    const std::vector<uint8_t> grom = slurp(at("grom.bin"));
    auto colour_is = [&](int x, int y, int colour) {
        for (int c = 0; c < 3; c++)
            if (std::abs(int(png[3 * (y * 320 + x) + c]) - int(gfx_stic_palette[colour][c])) > 8)
                return false;
        return true;
    };
    const std::string title = "VIREO  COLOURS";
    size_t shown = 0;
    for (size_t i = 0; i < title.size(); i++) {
        const int card = title[i] - 32, col = 4 + int(i);
        bool all = true;
        for (int line = 0; line < 8; line++)
            for (int bit = 0; bit < 8; bit++) {
                const bool on = grom[card * 8 + line] & (0x80 >> bit);
                for (int dx = 0; dx < 2; dx++)
                    for (int dy = 0; dy < 2; dy++)
                        all &= colour_is(2 * (8 * col + bit) + dx, 10 + 20 + 2 * line + dy,
                                         on ? 7 : 0);
            }
        shown += all;
    }
    EXPECT_GE(shown, title.size() - 4) << "the screenshot does not show the demo's title";
}

} // namespace
