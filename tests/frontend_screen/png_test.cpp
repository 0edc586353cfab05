/*
 * Draws on the screen surface, saves it as a PNG and reads the file back with libpng to compare
 * header and pixels. SetUp opens the screen, points INTEL.home_dir at the working directory,
 * zeroes the screenshot number and empties scr/, so each test starts alike. INTEL.screenshot_id
 * ties the screenshot tests together: it picks the file name, moves on after a good save and stays
 * put after a failed one.
 */
#include "frontend/files/settings.h"
#include "frontend/screen/psp_sdl.h"

#include "screen_env.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace {

using screen_env::rgb_t;

class Png : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(psp_sdl_init(), 1);
        std::strcpy(INTEL.home_dir, ".");
        INTEL.screenshot_id = 0;
        std::filesystem::remove_all("scr");
        std::filesystem::create_directory("scr");
    }
    // Colour v (5-6-5) at (x, y) on the screen, 16-bit or 32-bit.
    static void put(int x, int y, uint16_t v) {
        // Both branches count 320 pixels to a row, so the surface must have no row padding; a
        // 32-bit surface needs the value widened to its own format first.
        if (back_surface->format->BytesPerPixel == 4)
            static_cast<uint32_t *>(back_surface->pixels)[y * 320 + x] = psp_sdl_pixel(v);
        else
            static_cast<uint16_t *>(back_surface->pixels)[y * 320 + x] = v;
    }
};

TEST_F(Png, ScreenIsWrittenAs320x240RgbWithFiveSixFiveComponents) {
    psp_sdl_clear_screen(psp_sdl_rgb(0, 0, 0));
    put(0, 0, psp_sdl_rgb(255, 255, 255));
    put(319, 0, psp_sdl_rgb(255, 0, 0));
    put(0, 239, psp_sdl_rgb(0, 255, 0));
    put(319, 239, psp_sdl_rgb(0, 0, 255));
    put(160, 120, psp_sdl_rgb(255, 78, 87));
    // Row 100 runs through all 32 levels: x = 5 gives 5 << 11 | 10 << 5 | 5 = 0x2945.
    for (int x = 0; x < 32; ++x) put(x, 100, static_cast<uint16_t>(x << 11 | (2 * x) << 5 | x));
    psp_sdl_save_png("shot.png");

    const screen_env::png_file_t png = screen_env::read_png("shot.png");
    ASSERT_TRUE(png.ok);
    EXPECT_EQ(png.width, 320u);
    EXPECT_EQ(png.height, 240u);
    EXPECT_EQ(png.bit_depth, 8);
    EXPECT_EQ(png.color_type, PNG_COLOR_TYPE_RGB);
    EXPECT_EQ(png.interlace, PNG_INTERLACE_NONE);
    // The bits lost in 5-6-5 come back as zeros, so white reads 248, 252, 248; below, 78 becomes
    // 19 * 4 = 76 and 87 becomes 10 * 8 = 80.
    EXPECT_EQ(png.at(0, 0), (rgb_t{248, 252, 248}));
    EXPECT_EQ(png.at(319, 0), (rgb_t{248, 0, 0}));
    EXPECT_EQ(png.at(0, 239), (rgb_t{0, 252, 0}));
    EXPECT_EQ(png.at(319, 239), (rgb_t{0, 0, 248}));
    EXPECT_EQ(png.at(160, 120), (rgb_t{248, 76, 80}));
    EXPECT_EQ(png.at(1, 1), (rgb_t{0, 0, 0}));
    for (int x = 0; x < 32; ++x) {
        SCOPED_TRACE(x);
        // Green holds 2 * x in six bits, and (2 * x) << 2 equals x << 3, so the three components
        // agree.
        const uint8_t r = static_cast<uint8_t>(x << 3), g = static_cast<uint8_t>(x << 3);
        EXPECT_EQ(png.at(x, 100), (rgb_t{r, g, r}));
    }
}

TEST_F(Png, UnwritablePathIsSkippedSilently) {
    psp_sdl_save_png("no-such-dir/shot.png");
    EXPECT_FALSE(std::filesystem::exists("no-such-dir"));
}

TEST_F(Png, ScreenshotsCycleThroughTenFiles) {
    // Eleven shots, each of its own grey: the eleventh overwrites screenshot_0.
    for (int i = 0; i < 11; ++i) {
        // Multiples of 16, from 16 to 176, pass through 5-6-5 unchanged, so each shot stays
        // distinguishable.
        const uint8_t grey = static_cast<uint8_t>(16 * (i + 1));
        psp_sdl_clear_screen(psp_sdl_rgb(grey, grey, grey));
        psp_sdl_save_screenshot();
        EXPECT_EQ(INTEL.screenshot_id, (i + 1) % 10);
    }
    for (int n = 0; n < 10; ++n) {
        SCOPED_TRACE(n);
        const auto png = screen_env::read_png("scr/screenshot_" + std::to_string(n) + ".png");
        ASSERT_TRUE(png.ok);
        // File 0 holds shot 10 (grey 176), file 3 still holds shot 3 (grey 64).
        const int shot = n == 0 ? 10 : n;
        const uint8_t grey = static_cast<uint8_t>(16 * (shot + 1));
        EXPECT_EQ(png.at(5, 5)[0], grey & 0xF8);
        EXPECT_EQ(png.at(5, 5)[1], grey & 0xFC);
    }
    // Counting the entries also catches a leftover temporary file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator("scr"),
                            std::filesystem::directory_iterator{}),
              10);
}

TEST_F(Png, AMissingScrFolderIsMadeAndAFailedScreenshotIsSaidAndKeepsItsNumber) {
    std::filesystem::remove_all("scr");
    // Starting at 9 checks the wrap to 0 as well.
    INTEL.screenshot_id = 9;
    psp_sdl_save_screenshot();
    EXPECT_TRUE(screen_env::read_png("scr/screenshot_9.png").ok);
    EXPECT_EQ(INTEL.screenshot_id, 0);

    // A file where the folder should be: nothing can be saved.
    std::filesystem::remove_all("scr");
    std::ofstream("scr") << "not a folder";
    INTEL.screenshot_id = 3;
    testing::internal::CaptureStderr();
    psp_sdl_save_screenshot();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "vireo: cannot save screenshot ./scr/screenshot_3.png: Not a directory\n");
    EXPECT_EQ(INTEL.screenshot_id, 3);
    std::filesystem::remove("scr");
}

TEST_F(Png, ScreenshotsGoUnderTheProgramDirectory) {
    std::filesystem::create_directories("home/scr");
    std::strcpy(INTEL.home_dir, "home");
    INTEL.screenshot_id = 4;
    psp_sdl_save_screenshot();
    EXPECT_TRUE(screen_env::read_png("home/scr/screenshot_4.png").ok);
    // SetUp made scr/ here, so the file's absence shows that home_dir chose the place.
    EXPECT_FALSE(std::filesystem::exists("scr/screenshot_4.png"));
}

} // namespace
