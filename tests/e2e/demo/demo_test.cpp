// The assembled machine runs the free demo headless: the picture shows what
// the demo draws, its balls move, and a button pressed on the handheld
// reaches the game's controller read.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/run_dir.h"

namespace {

const std::string headless = VIREO_TOOL_RUNNER " " VIREO_BINARY_DIR "/tools/headless/vireo-headless";

struct run_result {
    int status = -1;
    std::vector<uint8_t> vid;  // 200 rows of 160 colour indexes
    std::vector<uint8_t> dump; // console memory, big-endian words
    uint16_t word(uint32_t addr) const {
        return (uint16_t)(dump[2 * addr] << 8 | dump[2 * addr + 1]);
    }
    uint8_t px(int x, int y) const { return vid[y * 160 + x]; }
};

struct DemoTest : ::testing::Test {
    test_run_dir dir;
    std::vector<uint8_t> grom;
    void SetUp() override {
        dir.copy_free_assets();
        grom = slurp(dir.file("grom.bin"));
    }
    run_result run(int frames, const std::string &script) {
        dir.write_text("script.txt", script);
        const std::string cmd = headless + " " + dir.path + " --frames " + std::to_string(frames) +
                                " --buttons " + dir.file("script.txt") + " --vid " +
                                dir.file("out.vid") + " --dump " + dir.file("out.dump") + " > " +
                                dir.file("log.txt") + " 2>&1";
        run_result r;
        r.status = std::system(cmd.c_str());
        r.vid = slurp(dir.file("out.vid"));
        r.dump = slurp(dir.file("out.dump"));
        return r;
    }
    // Whether background card (row, col) shows GROM card `card` in colour
    // `ink` on `paper`: card row r lies on vid rows 4 + 16 r onward, two rows
    // per card line, column c on vid columns 8 c onward.
    bool shows_card(const run_result &r, int row, int col, int card, uint8_t ink, uint8_t paper) {
        for (int line = 0; line < 8; line++)
            for (int bit = 0; bit < 8; bit++) {
                const bool on = grom[card * 8 + line] & (0x80 >> bit);
                for (int half = 0; half < 2; half++)
                    if (r.px(8 * col + bit, 4 + 16 * row + 2 * line + half) != (on ? ink : paper))
                        return false;
            }
        return true;
    }
    static double ball_centre_x(const run_result &r) {
        double sum = 0;
        int n = 0;
        for (int y = 0; y < 200; y++)
            for (int x = 0; x < 160; x++)
                if ((y < 100 || y > 115) && r.px(x, y) == 1) sum += x, n++;
        return n ? sum / n : -1;
    }
};

// The start-up menu comes up by itself after 0.8 s; A takes us back to the game.
const std::string leave_menu = "60 A down\n62 A up\n";

TEST_F(DemoTest, DrawsTheTitleAndTheControllerBytes) {
    run_result r = run(200, leave_menu);
    ASSERT_EQ(r.status, 0) << slurp(dir.file("log.txt")).data();
    ASSERT_EQ(r.vid.size(), 32000u);
    const std::string title = "VIREO  COLOURS";
    for (size_t i = 0; i < title.size(); i++)
        EXPECT_TRUE(shows_card(r, 1, 4 + (int)i, title[i] - 32, 7, 0)) << "title character " << i;
    // Nothing pressed: both ports read $FF, shown as "FFFF" from column 13.
    for (int col = 13; col < 17; col++) EXPECT_TRUE(shows_card(r, 10, col, 'F' - 32, 7, 0)) << col;
    EXPECT_EQ(r.word(0x110), 0xFF);
    EXPECT_EQ(r.word(0x111), 0xFF);
}

TEST_F(DemoTest, BallsMove) {
    const double early = ball_centre_x(run(150, leave_menu));
    const double later = ball_centre_x(run(170, leave_menu));
    ASSERT_GT(early, 0);
    ASSERT_GT(later, 0);
    EXPECT_GT(std::abs(later - early), 5.0);
}

TEST_F(DemoTest, TheAButtonReachesTheGameAsKeypadOne) {
    run_result r = run(200, leave_menu + "120 A down\n");
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.word(0x111), 0x7E);
    EXPECT_TRUE(shows_card(r, 10, 15, '7' - 32, 7, 0));
    EXPECT_TRUE(shows_card(r, 10, 16, 'E' - 32, 7, 0));
}

} // namespace
