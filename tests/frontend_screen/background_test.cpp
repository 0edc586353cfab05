/*
 * Checks that the picture in background.jpg reaches the screen as a whole, in rectangles and
 * around text. The picture is a function of the coordinates, so expected can compute the pixel due
 * at any point, with black beyond 200x100. Two global environments prepare the run, and their
 * order counts: the scratch directory has to be entered before the picture is written into it.
 * Each test's SetUp then blits the picture.
 */
#include "frontend/screen/psp_sdl.h"
#include "support/screen_text.h"

#include "screen_env.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

using screen_env::rgb_t;

// A picture smaller than the screen, of colours that survive the 5-6-5
// conversion distinctly. SDL_image recognises files by their contents, so a
// PNG named background.jpg stands in for the JPEG.
constexpr int pic_w = 200, pic_h = 100;

// Red follows x, green is twice y and blue falls with x, so a shifted copy shows. Within 200x100
// every value fits a byte: the last pixel, 199,99, gives 199, 198, 56.
rgb_t picture(int x, int y) {
    return {static_cast<uint8_t>(x), static_cast<uint8_t>(2 * y), static_cast<uint8_t>(255 - x)};
}

class BackgroundFile : public ::testing::Environment {
  public:
    void SetUp() override {
        ASSERT_TRUE(screen_env::write_png("background.jpg", pic_w, pic_h, picture));
    }
};

[[maybe_unused]] auto *const scratch =
    ::testing::AddGlobalTestEnvironment(new screen_env::ScratchDir);
[[maybe_unused]] auto *const background = ::testing::AddGlobalTestEnvironment(new BackgroundFile);

class Background : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(psp_sdl_init(), 1);
        psp_sdl_select_font_6x10();
        psp_sdl_blit_background();
        ASSERT_NE(back2_surface, nullptr);
    }
    static uint16_t px(int x, int y) { return screen_text::pixel(x, y); }
    static uint16_t expected(int x, int y) {
        if (x >= pic_w || y >= pic_h) return 0;
        const rgb_t c = picture(x, y);
        return psp_sdl_rgb(c[0], c[1], c[2]);
    }
    // Set when the fixture is built, before SetUp opens the screen, so psp_sdl_rgb has to work
    // without one. No picture pixel is white, since red and blue are never both high.
    const uint16_t white = psp_sdl_rgb(255, 255, 255);
};

TEST_F(Background, BlitCopiesThePictureAndBlacksOutTheRest) {
    for (int y = 0; y < 240; y += 3)
        for (int x = 0; x < 320; x += 7) ASSERT_EQ(px(x, y), expected(x, y)) << x << "," << y;
    // The steps of 7 miss x 199 and 200, so the picture's last corner and the first column beyond
    // it are probed directly.
    EXPECT_EQ(px(pic_w - 1, pic_h - 1), expected(pic_w - 1, pic_h - 1));
    EXPECT_EQ(px(pic_w, 0), 0);
}

// The far edges are included, so width 20 from 190 reaches x 210. The area crosses the picture's
// right and bottom edges, at 200 and 100.
TEST_F(Background, RectangleRestoresThePictureBlackBeyondIt) {
    psp_sdl_clear_screen(white);
    psp_sdl_back2_rectangle(190, 90, 20, 15);
    for (int y = 85; y < 110; ++y)
        for (int x = 185; x < 215; ++x) {
            const bool inside = x >= 190 && x <= 210 && y >= 90 && y <= 105;
            ASSERT_EQ(px(x, y), inside ? expected(x, y) : white) << x << "," << y;
        }
}

TEST_F(Background, GlyphCellsShowThePictureAroundTheInk) {
    psp_sdl_clear_screen(white);
    psp_sdl_back2_print(40, 30, "Ok", white);
    for (int row = 0; row < 10; ++row)
        for (int col = 0; col < 12; ++col) {
            const unsigned char ch = col < 6 ? 'O' : 'k';
            const bool ink = psp_font[ch * 10 + row] & (0x20 >> (col % 6));
            ASSERT_EQ(px(40 + col, 30 + row), ink ? white : expected(40 + col, 30 + row))
                << col << "," << row;
        }
    EXPECT_EQ(screen_text::read(40, 30, 2, white), "Ok");
}

TEST_F(Background, PictureIsLoadedOnce) {
    std::filesystem::remove("background.jpg");
    psp_sdl_clear_screen(white);
    psp_sdl_blit_background();
    EXPECT_EQ(px(10, 10), expected(10, 10));
    // Puts the file back for any test that runs later.
    ASSERT_TRUE(screen_env::write_png("background.jpg", pic_w, pic_h, picture));
}

} // namespace
