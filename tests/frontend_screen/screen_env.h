// Test surroundings of the screen layer: a scratch working directory holding
// a keypad skin (the screen's start-up loads one) and a scr/ directory, and
// PNG files written and read with libpng.
#pragma once

#include <png.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "support/run_dir.h"

namespace screen_env {

using rgb_t = std::array<uint8_t, 3>;

inline bool write_png(const std::string &path, int w, int h,
                      const std::function<rgb_t(int, int)> &color) {
    std::vector<uint8_t> pixels(static_cast<std::size_t>(w * h * 3));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const rgb_t c = color(x, y);
            std::copy(c.begin(), c.end(), pixels.begin() + (y * w + x) * 3);
        }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(w);
    image.height = static_cast<png_uint_32>(h);
    image.format = PNG_FORMAT_RGB;
    return png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr) != 0;
}

// A PNG file as libpng reads it, with its header as stored.
struct png_file_t {
    bool ok = false;
    png_uint_32 width = 0, height = 0;
    int bit_depth = 0, color_type = 0, interlace = 0;
    std::vector<std::vector<uint8_t>> rows;
    rgb_t at(int x, int y) const {
        const uint8_t *p = rows[static_cast<std::size_t>(y)].data() + x * 3;
        return {p[0], p[1], p[2]};
    }
};

inline png_file_t read_png(const std::string &path) {
    png_file_t out;
    FILE *file = std::fopen(path.c_str(), "rb");
    if (!file) return out;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        out.ok = false;
        return out;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    png_get_IHDR(png, info, &out.width, &out.height, &out.bit_depth, &out.color_type,
                 &out.interlace, nullptr, nullptr);
    out.rows.assign(out.height, std::vector<uint8_t>(png_get_rowbytes(png, info)));
    for (auto &row : out.rows) png_read_row(png, row.data(), nullptr);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    out.ok = true;
    return out;
}

// Runs the whole test program in a fresh directory with a minimal skin. The
// directory also goes when a death test's child ends the program by exit.
class ScratchDir : public ::testing::Environment {
  public:
    void SetUp() override {
        dir() = std::make_unique<test_run_dir>();
        std::atexit(remove_dir);
        ASSERT_EQ(chdir(dir()->path.c_str()), 0);
        std::filesystem::create_directories("graphics/default");
        std::filesystem::create_directories("scr");
        for (const char *image : {"nums", "nums_t", "nums_s", "nums_c", "nums_c_t", "nums_c_s"})
            ASSERT_TRUE(
                write_png(std::string("graphics/default/") + image + ".png", 4, 4, [](int, int) {
                    return rgb_t{0, 0, 255};
                }));
    }
    void TearDown() override { remove_dir(); }

  private:
    static std::unique_ptr<test_run_dir> &dir() {
        static std::unique_ptr<test_run_dir> d;
        return d;
    }
    static void remove_dir() { dir().reset(); }
};

} // namespace screen_env
