// The whole program, headless on the free assets: the start-up menu comes up
// by itself, the game browser opens in roms/, a zip archive holding the
// Intellicart demo is loaded, and once the menu is left the console resets
// into the new game.
#include "support/run_dir.h"
#include "zip/zip_writer.h"

#include <gtest/gtest.h>
#include <png.h>

#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Pixels of one row of a 320x240 RGB PNG file (empty if unreadable).
std::vector<uint8_t> png_row(const std::string &path, int y) {
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, path.c_str())) return {};
    img.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> px(PNG_IMAGE_SIZE(img));
    if (!png_image_finish_read(&img, nullptr, px.data(), 0, nullptr) || img.width != 320 ||
        img.height != 240)
        return {};
    return std::vector<uint8_t>(px.begin() + y * 960, px.begin() + (y + 1) * 960);
}

const std::string headless = VIREO_TOOL_RUNNER " " VIREO_BINARY_DIR "/tools/headless/vireo-headless";

struct MenusE2eTest : ::testing::Test {
    test_run_dir dir;
    std::vector<uint8_t> grom;

    void SetUp() override {
        dir.copy_free_assets();
        grom = slurp(dir.file("grom.bin"));
        std::vector<uint8_t> rom = slurp(VIREO_BINARY_DIR "/run/roms/balls.rom");
        ASSERT_FALSE(rom.empty());
        std::string archive =
            zip_writer::build({{"readme.txt", "the balls demo"},
                               {"demos/balls.rom", std::string(rom.begin(), rom.end())}});
        dir.write("roms/balls.zip", std::vector<uint8_t>(archive.begin(), archive.end()));
    }

    // Runs the program for `frames` frames with the button script; returns
    // the exit status and leaves the last picture in `vid`.
    int run(int frames, const std::string &script, std::vector<uint8_t> &vid) {
        dir.write_text("script.txt", script);
        std::string cmd = headless + " " + dir.path + " --frames " + std::to_string(frames) +
                          " --buttons " + dir.file("script.txt") + " --vid " + dir.file("out.vid") +
                          " > " + dir.file("log.txt") + " 2>&1";
        int status = std::system(cmd.c_str());
        vid = slurp(dir.file("out.vid"));
        return status;
    }

    // Whether text is drawn in white on black from background card (1, 4),
    // where both demos put their title: card row r is on picture rows 4 + 16 r
    // on, two rows per card line; column c on picture columns 8 c on.
    bool shows_title(const std::vector<uint8_t> &vid, const std::string &title) {
        if (vid.size() != 32000) return false;
        for (size_t i = 0; i < title.size(); i++) {
            int card = title[i] - 32;
            for (int line = 0; line < 8; line++)
                for (int bit = 0; bit < 8; bit++) {
                    bool on = grom[card * 8 + line] & (0x80 >> bit);
                    int x = 8 * (4 + int(i)) + bit;
                    for (int half = 0; half < 2; half++)
                        if (vid[(20 + 2 * line + half) * 160 + x] != (on ? 7 : 0)) return false;
                }
        }
        return true;
    }
};

// Frame numbers of the script, at 59.92 frames a second: the start-up menu
// opens at 0.8 s (frame 48); "Load Rom" is its first item.
const std::string load_zip_script = "70 B down\n72 B up\n"       // Load Rom: the browser, in roms/
                                    "80 DOWN down\n82 DOWN up\n" // past ".." to balls.zip
                                    "90 B down\n92 B up\n";      // load; "File loaded !" for 1 s

TEST_F(MenusE2eTest, LoadsAGameFromAZipArchiveThroughTheMenus) {
    std::vector<uint8_t> vid;
    // The menu stays open after the load; leaving it releases the automatic
    // reset into the new game.
    ASSERT_EQ(run(400, load_zip_script + "170 A down\n172 A up\n", vid), 0)
        << slurp(dir.file("log.txt")).data();
    EXPECT_TRUE(shows_title(vid, "INTELLICART DEMO"));
    EXPECT_NE(access(dir.file("unzip.rom").c_str(), F_OK), 0);
}

// A FIFO in roms/ would block a plain open for ever: chosen in the browser it
// is refused with a message naming it, and the running game goes on.
TEST_F(MenusE2eTest, AFifoChosenInTheBrowserIsRefusedAndTheGameGoesOn) {
    for (const char *name : {"a.bin", "a.rom", "a.zip"}) {
        SCOPED_TRACE(name);
        const std::string fifo = dir.file(std::string("roms/") + name);
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        std::vector<uint8_t> vid;
        // Load Rom, down past ".." to the FIFO, load it, then leave the menu.
        ASSERT_EQ(run(300, load_zip_script + "170 A down\n172 A up\n", vid), 0)
            << slurp(dir.file("log.txt")).data();
        EXPECT_TRUE(shows_title(vid, "VIREO  COLOURS"));
        const std::vector<uint8_t> log = slurp(dir.file("log.txt"));
        EXPECT_NE(std::string(log.begin(), log.end()).find(std::string("roms/") + name),
                  std::string::npos);
        EXPECT_NE(std::string(log.begin(), log.end()).find("not a regular file"),
                  std::string::npos);
        unlink(fifo.c_str());
    }
}

// "Save Screenshot" closes the menu; the picture is taken 10 frames later,
// when the menu is gone from the screen.
TEST_F(MenusE2eTest, ScreenshotShowsTheGameNotTheMenu) {
    std::vector<uint8_t> vid;
    std::string script;
    for (int i = 0; i < 3; i++) // from "Load Rom" up to "Save Screenshot"
        script +=
            std::to_string(60 + 20 * i) + " UP down\n" + std::to_string(62 + 20 * i) + " UP up\n";
    ASSERT_EQ(run(200, script + "120 B down\n122 B up\n", vid), 0)
        << slurp(dir.file("log.txt")).data();
    // Screen row 118 crosses the demo's band of coloured cards; on the menu
    // it is black but for the text "Back".
    std::vector<uint8_t> row = png_row(dir.file("scr/screenshot_0.png"), 118);
    ASSERT_EQ(row.size(), 960u);
    int lit = 0;
    for (int x = 0; x < 320; x++) lit += row[3 * x] || row[3 * x + 1] || row[3 * x + 2];
    EXPECT_GT(lit, 200);
    EXPECT_NE(access(dir.file("scr/screenshot_1.png").c_str(), F_OK), 0);
}

TEST_F(MenusE2eTest, WithoutALoadTheStartingGameRuns) {
    std::vector<uint8_t> vid;
    ASSERT_EQ(run(200, "60 A down\n62 A up\n", vid), 0) << slurp(dir.file("log.txt")).data();
    EXPECT_TRUE(shows_title(vid, "VIREO  COLOURS"));
}

} // namespace
