/*
 * Runs a real JPEG through the background loader. write_jpeg compresses four flat quadrants with
 * libjpeg, the blit loads and shows them, and one point in each quadrant is compared twice: after
 * the whole blit and after a restore of that pixel alone. JPEG is lossy, so components are
 * compared within 12 instead of exactly.
 */
#include "frontend/screen/psp_sdl.h"
#include "support/screen_text.h"

#include "screen_env.h"

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <vector>

namespace {

[[maybe_unused]] auto *const scratch =
    ::testing::AddGlobalTestEnvironment(new screen_env::ScratchDir);

// Four flat quadrants: JPEG keeps flat areas close to their colour.
screen_env::rgb_t quadrant(int x, int y) {
    if (y < 120) return x < 160 ? screen_env::rgb_t{200, 40, 40} : screen_env::rgb_t{40, 200, 40};
    return x < 160 ? screen_env::rgb_t{40, 40, 200} : screen_env::rgb_t{240, 240, 240};
}

bool write_jpeg(const char *path) {
    FILE *file = std::fopen(path, "wb");
    if (!file) return false;
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr jerr{};
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = 320;
    cinfo.image_height = 240;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // This call reads in_color_space, so the input fields come first; it also sets a default
    // quality, so the chosen one comes after.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 95, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<JSAMPLE> row(320 * 3);
    // jpeg_write_scanlines advances next_scanline, which ends the loop.
    while (cinfo.next_scanline < cinfo.image_height) {
        for (int x = 0; x < 320; ++x) {
            const auto c = quadrant(x, static_cast<int>(cinfo.next_scanline));
            for (int i = 0; i < 3; ++i) row[static_cast<std::size_t>(x * 3 + i)] = c[i];
        }
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // Buffered bytes may fail to reach the file only at the close, so its result decides success.
    return std::fclose(file) == 0;
}

// The screen pixel's components back in 8 bits.
screen_env::rgb_t components(uint16_t p) {
    // The dropped low bits come back as 0: 199 in red is kept as 24 and returns as 192. The
    // quadrant values are multiples of 8, so without JPEG loss they would match exactly.
    return {static_cast<uint8_t>((p >> 11) << 3), static_cast<uint8_t>(((p >> 5) & 63) << 2),
            static_cast<uint8_t>((p & 31) << 3)};
}

TEST(JpegBackground, RealJpegIsShownBehindTheMenus) {
    ASSERT_TRUE(write_jpeg("background.jpg"));
    ASSERT_EQ(psp_sdl_init(), 1);
    psp_sdl_blit_background();
    ASSERT_NE(back2_surface, nullptr);
    // Each point is at least 80 pixels from the inner edges, where compression blurs the colours.
    const std::pair<int, int> centres[] = {{40, 30}, {280, 30}, {40, 200}, {280, 200}};
    for (const auto &[x, y] : centres) {
        SCOPED_TRACE(testing::Message() << x << "," << y);
        const auto want = quadrant(x, y);
        const auto blitted = components(screen_text::pixel(x, y));
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(blitted[i], want[i], 12) << "component " << i;
    }
    // Cells restored pixel by pixel read the picture in the same colours.
    psp_sdl_clear_screen(0);
    for (const auto &[x, y] : centres) {
        SCOPED_TRACE(testing::Message() << x << "," << y);
        // Size 0 still restores one pixel, since the far edges are included.
        psp_sdl_back2_rectangle(x, y, 0, 0);
        const auto want = quadrant(x, y);
        const auto restored = components(screen_text::pixel(x, y));
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(restored[i], want[i], 12) << "component " << i;
    }
}

} // namespace
