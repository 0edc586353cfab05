/*
 * Drives the screen layer's start-up, text, rectangle and background drawing, then reads pixels
 * and glyphs back from the surface. A global environment first moves the whole program into a
 * scratch directory with a small skin, and the Screen fixture gives each of its tests an open,
 * black screen with the 6x10 font. The window-scale and start-up tests work without that fixture:
 * they set environment variables before calling psp_sdl_init, and those that change the video
 * driver put the dummy one back for the tests that follow.
 */
#include "frontend/platform/platform.h"
#include "frontend/screen/psp_sdl.h"
#include "support/death_style.h"
#include "support/screen_text.h"

#include "screen_env.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace {

// The variable exists so that the registration runs during static initialization, before the tests
// start; googletest owns and deletes the environment object.
[[maybe_unused]] auto *const scratch =
    ::testing::AddGlobalTestEnvironment(new screen_env::ScratchDir);

class Screen : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(psp_sdl_init(), 1);
        // Selected anew for each test because the font choice outlives a test: the 8x8 test leaves
        // its own font active.
        psp_sdl_select_font_6x10();
        // No background.jpg here: backgrounds are black.
        psp_sdl_blit_background();
    }
    static uint16_t px(int x, int y) { return screen_text::pixel(x, y); }
    // Counts exact matches in a half-open rectangle, so y0 = 110 and y1 = 120 cover rows 110 to
    // 119; the defaults cover the whole screen.
    static int count(uint16_t color, int x0 = 0, int y0 = 0, int x1 = 320, int y1 = 240) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += px(x, y) == color;
        return n;
    }
    // These are set when the fixture is constructed, before SetUp, so psp_sdl_rgb has to work with
    // no screen open yet.
    const uint16_t white = psp_sdl_rgb(255, 255, 255);
    const uint16_t red = psp_sdl_rgb(255, 0, 0);
};

TEST_F(Screen, InitOpensABlack320x240Screen) {
    ASSERT_NE(back_surface, nullptr);
    EXPECT_EQ(back_surface->w, 320);
    EXPECT_EQ(back_surface->h, 240);
    EXPECT_EQ(back_surface->format->BitsPerPixel, plat_screen_depth());
    EXPECT_EQ(back_surface->pitch, 320 * back_surface->format->BytesPerPixel)
        << "drawing code addresses rows of 320 pixels";
    EXPECT_EQ(count(0), 320 * 240);
    EXPECT_EQ(psp_font_width, 6);
    EXPECT_EQ(psp_font_height, 10);
}

struct RgbCase {
    uint8_t r, g, b;
    uint16_t pixel;
};

// Components are cut down, not rounded: 255, 78, 87 gives 31 << 11 | 19 << 5 | 10 = 0xFA6A. The
// last two rows sit on either side of the first step, 7, 3, 7 giving 0 and 8, 4, 8 giving one unit
// in each component.
constexpr RgbCase rgb_table[] = {
    {0, 0, 0, 0x0000},   {255, 255, 255, 0xFFFF}, {255, 0, 0, 0xF800}, {0, 255, 0, 0x07E0},
    {0, 0, 255, 0x001F}, {255, 78, 87, 0xFA6A},   {7, 3, 7, 0x0000},   {8, 4, 8, 0x0821},
};

TEST_F(Screen, RgbGivesFiveSixFivePixels) {
    for (const RgbCase &c : rgb_table) {
        SCOPED_TRACE(testing::Message() << int(c.r) << "," << int(c.g) << "," << int(c.b));
        EXPECT_EQ(psp_sdl_rgb(c.r, c.g, c.b), c.pixel);
    }
}

TEST_F(Screen, ClearFillsEveryPixel) {
    psp_sdl_clear_screen(red);
    EXPECT_EQ(count(red), 320 * 240);
}

TEST_F(Screen, PutCharDrawsTheGlyphInkAndBlackCell) {
    psp_sdl_clear_screen(white);
    psp_sdl_back2_put_char(10, 20, red, 'A');
    for (int row = 0; row < 10; ++row)
        for (int col = 0; col < 6; ++col) {
            // The font holds ten entries per character, one for each row, with the leftmost column
            // in bit 0x20. Row 3 of 'A' (65) is entry 653.
            const bool ink = psp_font[int('A') * 10 + row] & (0x20 >> col);
            // Pixels without ink must turn black and not keep the white beneath; that opaque cell
            // is what lets new text replace old text without a clear.
            EXPECT_EQ(px(10 + col, 20 + row), ink ? red : 0) << col << "," << row;
        }
    EXPECT_EQ(count(white), 320 * 240 - 60) << "only the 6x10 cell changes";
    EXPECT_EQ(screen_text::char_at(10, 20, red), 'A');
}

TEST_F(Screen, TextLeavesNoTraceOfEarlierText) {
    psp_sdl_back2_print(30, 40, "WWW", white);
    psp_sdl_back2_print(30, 40, "...", red);
    EXPECT_EQ(count(white), 0);
    EXPECT_EQ(screen_text::read(30, 40, 3, red), "...");
}

TEST_F(Screen, HighCodesDrawTheUpperGlyphs) {
    // 0xC1 is 'A' (0x41) with the top bit set, so code that kept just seven bits would draw 'A'
    // here.
    psp_sdl_back2_put_char(0, 0, white, 0xC1);
    EXPECT_EQ(screen_text::char_at(0, 0, white), 0xC1);
    EXPECT_NE(screen_text::char_at(0, 0, white), 'A');
}

TEST_F(Screen, PrintAdvancesByTheFontWidth) {
    psp_sdl_back2_print(12, 50, "Load ROM", white);
    EXPECT_EQ(screen_text::line_at(12, 50, white), "Load ROM");
    EXPECT_TRUE(screen_text::find("ROM", white));
    int x = -1, y = -1;
    ASSERT_TRUE(screen_text::find("ROM", white, &x, &y));
    // "ROM" starts at character 5 of the text, so find must report x = 42.
    EXPECT_EQ(x, 12 + 5 * 6);
    EXPECT_EQ(y, 50);
    EXPECT_FALSE(screen_text::find("ROM", red));
}

TEST_F(Screen, FiftyThreeCharactersFitOneLine) {
    // 53 characters of 6 pixels end at x = 318. The wrap triggers after the last of them, when no
    // text is left to draw.
    const std::string line(53, 'x');
    psp_sdl_back2_print(0, 100, line.c_str(), white);
    EXPECT_EQ(screen_text::read(0, 100, 53, white), line);
    EXPECT_EQ(count(white, 0, 110, 320, 120), 0) << "the wrap after the last one draws nothing";
}

TEST_F(Screen, LongTextWrapsToTheStartingColumn) {
    const std::string text = std::string(50, 'a') + "bcdefgh";
    psp_sdl_back2_print(6, 100, text.c_str(), white);
    // From x = 6 the check fires once x reaches 314, after 52 characters.
    EXPECT_EQ(screen_text::read(6, 100, 52, white), text.substr(0, 52));
    // The first line takes the 50 a's and "bc"; the other five characters follow ten rows lower,
    // back at x = 6 and not at 0.
    EXPECT_EQ(screen_text::line_at(6, 110, white), "defgh");
}

TEST_F(Screen, PrintStopsNearTheBottom) {
    const std::string text(60, 'z');
    psp_sdl_back2_print(0, 224, text.c_str(), white);
    EXPECT_EQ(screen_text::read(0, 224, 52, white), std::string(52, 'z'));
    // The second line would start at y = 234 = 240 - font width: not drawn.
    EXPECT_EQ(count(white, 0, 234, 320, 240), 0);

    psp_sdl_blit_background();
    // The bottom limit holds for a first line too, not just for one reached by wrapping.
    psp_sdl_back2_print(0, 234, "z", white);
    EXPECT_EQ(count(white), 0);
}

TEST_F(Screen, MissingBackgroundIsNotLookedForAgain) {
    // SetUp has already looked for the background and found none. The white image put there now
    // would show at once if the next blit searched again.
    ASSERT_TRUE(screen_env::write_png("background.jpg", 320, 240, [](int, int) {
        return screen_env::rgb_t{255, 255, 255};
    }));
    psp_sdl_clear_screen(red);
    psp_sdl_blit_background();
    // Removed so that the tests after this one still find no background.
    std::filesystem::remove("background.jpg");
    EXPECT_EQ(back2_surface, nullptr);
    EXPECT_EQ(count(0), 320 * 240);
}

TEST_F(Screen, EmptyTextDrawsNothing) {
    psp_sdl_clear_screen(red);
    psp_sdl_back2_print(0, 0, "", white);
    EXPECT_EQ(count(red), 320 * 240);
}

TEST_F(Screen, DrawingIsClippedAtTheScreenEdges) {
    // Glyph 0x80 is a solid cell.
    psp_sdl_clear_screen(red);
    psp_sdl_back2_put_char(-3, -4, white, 0x80);
    // At (-3, -4) the 6x10 cell keeps its right 3 columns and lower 6 rows, 18 pixels; the two
    // checks below probe the first pixels outside it.
    EXPECT_EQ(count(white), 3 * 6);
    EXPECT_EQ(px(3, 0), red);
    EXPECT_EQ(px(0, 6), red);

    psp_sdl_back2_put_char(317, 235, white, 0x80);
    EXPECT_EQ(count(white, 317, 235, 320, 240), 3 * 5);
    // A write past column 319 would land at the start of the next row, outside the corner just
    // counted, so the total over the whole screen has to match as well.
    EXPECT_EQ(count(white), 3 * 6 + 3 * 5) << "nothing spills into other rows";

    psp_sdl_back2_rectangle(310, 230, 40, 40);
    EXPECT_EQ(count(0), 10 * 10);
    EXPECT_EQ(count(0, 310, 230, 320, 240), 10 * 10);
}

TEST_F(Screen, RectangleRestoresOneMorePixelEachWay) {
    psp_sdl_clear_screen(white);
    // Width 9 and height 4 cover x 100 to 109 and y 50 to 54, both ends included.
    psp_sdl_back2_rectangle(100, 50, 9, 4);
    EXPECT_EQ(count(0), 10 * 5);
    EXPECT_EQ(count(0, 100, 50, 110, 55), 50);
}

TEST_F(Screen, EightByEightFontIsSelectable) {
    psp_sdl_select_font_8x8();
    EXPECT_EQ(psp_font_width, 8);
    EXPECT_EQ(psp_font_height, 8);
    psp_sdl_back2_print(0, 0, "Hi!", white);
    EXPECT_EQ(screen_text::read(0, 0, 3, white), "Hi!");
    EXPECT_EQ(screen_text::char_at(8, 0, white), 'i');
}

struct ScaleCase {
    const char *vireo_scale;  // nullptr: unset
    const char *user_scaling; // nullptr: unset
    const char *expected;
};

// Just the single digits 1 to 6 are accepted; 0, 7, "2x" and an empty value fall back to 3. In the
// last row the user's own setting of 2 wins over a VIREO_SCALE of 5.
constexpr ScaleCase scale_table[] = {
    {nullptr, nullptr, "3"}, {"1", nullptr, "1"}, {"6", nullptr, "6"},
    {"4", nullptr, "4"},     {"0", nullptr, "3"}, {"7", nullptr, "3"},
    {"2x", nullptr, "3"},    {"", nullptr, "3"},  {"5", "2", "2"},
};

// One case per test: the window scale is read when SDL opens its display.
class ScreenWindow : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(ScreenWindow, ScaleComesFromVireoScaleUnlessTheUserSetIt) {
    const ScaleCase &c = GetParam();
    if (c.vireo_scale)
        setenv("VIREO_SCALE", c.vireo_scale, 1);
    else
        unsetenv("VIREO_SCALE");
    if (c.user_scaling)
        setenv("SDL12COMPAT_WINDOW_SCALING", c.user_scaling, 1);
    else
        unsetenv("SDL12COMPAT_WINDOW_SCALING");
    // Cleared so that the values checked below can only have been set by psp_sdl_init.
    unsetenv("SDL12COMPAT_SCALE_METHOD");
    unsetenv("SDL12COMPAT_USE_GAME_CONTROLLERS");
    ASSERT_EQ(psp_sdl_init(), 1);
    ASSERT_NE(std::getenv("SDL12COMPAT_WINDOW_SCALING"), nullptr);
    EXPECT_STREQ(std::getenv("SDL12COMPAT_WINDOW_SCALING"), c.expected);
    EXPECT_STREQ(std::getenv("SDL12COMPAT_SCALE_METHOD"), "nearest");
    EXPECT_STREQ(std::getenv("SDL12COMPAT_USE_GAME_CONTROLLERS"), "1");
    EXPECT_EQ(back_surface->w, 320) << "drawing still addresses the 320x240 surface";
    unsetenv("VIREO_SCALE");
}

INSTANTIATE_TEST_SUITE_P(Scales, ScreenWindow, ::testing::ValuesIn(scale_table));

TEST(ScreenInit, NoDisplayGivesAMessageAndZero) {
    // The display left open by earlier tests must be closed first, or the bad driver name would
    // not be put to use.
    SDL_Quit();
    setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
    testing::internal::CaptureStderr();
    const int result = psp_sdl_init();
    const std::string err = testing::internal::GetCapturedStderr();
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    EXPECT_EQ(result, 0);
    // rfind with position 0 tests for a prefix; the reason after it may vary.
    EXPECT_EQ(err.rfind("vireo: cannot open the display: ", 0), 0u) << err;
}

// With no display at all the library would quietly draw off screen; unless
// that driver was asked for, the user gets the message instead of nothing.
TEST(ScreenInit, OffscreenFallbackCountsAsNoDisplay) {
    SDL_Quit();
    // Copied into strings before unsetenv, which may invalidate the pointers getenv returned; an
    // unset variable becomes an empty string and is not set again later.
    const std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    const std::string wayland =
        std::getenv("WAYLAND_DISPLAY") ? std::getenv("WAYLAND_DISPLAY") : "";
    unsetenv("SDL_VIDEODRIVER");
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    testing::internal::CaptureStderr();
    const int result = psp_sdl_init();
    const std::string err = testing::internal::GetCapturedStderr();
    char driver[32] = "";
    const bool offscreen = !result && err.find("no display found") != std::string::npos;
    // The driver's name can be asked for only while video is running, so this comes before
    // SDL_Quit.
    if (result) SDL_VideoDriverName(driver, sizeof driver);
    SDL_Quit();
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
    if (!wayland.empty()) setenv("WAYLAND_DISPLAY", wayland.c_str(), 1);
    // Some machines open a real display without these variables, and then there is no fallback to
    // test. The environment is already restored here, because GTEST_SKIP returns from the test.
    if (result && std::string(driver) != "offscreen")
        GTEST_SKIP() << "a real display driver opened without DISPLAY: " << driver;
    EXPECT_EQ(result, 0) << err;
    EXPECT_TRUE(offscreen) << err;

    // Asked for explicitly, the off-screen driver is accepted (headless runs).
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    EXPECT_EQ(psp_sdl_init(), 1);
    SDL_Quit();
    setenv("SDL_VIDEODRIVER", "dummy", 1);
}

TEST(ScreenExitDeathTest, WithoutTheLauncherTheProgramEndsWithStatusZero) {
    GTEST_FLAG_SET(death_test_style, fresh_child_death_test_style());
    // The 5 given to psp_sdl_exit must not become the exit status. The block runs in a child
    // process, so ending the program there leaves the tests running.
    EXPECT_EXIT(
        {
            psp_sdl_init();
            psp_sdl_exit(5);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
