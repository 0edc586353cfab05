// Draws vireo's application icon: a hand controller seen from above, its
// twelve-key keypad under a disc, on a rounded tile. Everything is measured
// in fractions of the icon's side and sampled 4 x 4 times per pixel, so the
// 64 and 256 pixel icons are the same drawing.
//
//   vireo-mkicon SIZE OUT.png
#include <png.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

struct rgba_t {
    double r, g, b, a;
};

constexpr rgba_t transparent = {0, 0, 0, 0};
constexpr rgba_t tile = {0.09, 0.13, 0.24, 1};
constexpr rgba_t body = {0.55, 0.42, 0.22, 1};
constexpr rgba_t face = {0.16, 0.16, 0.18, 1};
constexpr rgba_t key = {0.93, 0.80, 0.36, 1};
constexpr rgba_t disc = {0.85, 0.85, 0.88, 1};

bool in_rounded_rect(double x, double y, double x0, double y0, double x1, double y1, double r) {
    if (x < x0 || x > x1 || y < y0 || y > y1) return false;
    const double cx = std::fmin(std::fmax(x, x0 + r), x1 - r);
    const double cy = std::fmin(std::fmax(y, y0 + r), y1 - r);
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
}

// The colour of the drawing at (x, y), both 0-1 from the top left.
rgba_t sample(double x, double y) {
    if (!in_rounded_rect(x, y, 0.02, 0.02, 0.98, 0.98, 0.18)) return transparent;
    if (!in_rounded_rect(x, y, 0.27, 0.08, 0.73, 0.92, 0.07)) return tile;
    if (!in_rounded_rect(x, y, 0.31, 0.12, 0.69, 0.88, 0.04)) return body;
    // Keypad: 3 columns, 4 rows in the upper part of the face.
    for (int row = 0; row < 4; row++)
        for (int col = 0; col < 3; col++) {
            const double kx = 0.36 + col * 0.105, ky = 0.17 + row * 0.085;
            if (in_rounded_rect(x, y, kx, ky, kx + 0.08, ky + 0.06, 0.015)) return key;
        }
    const double dx = x - 0.5, dy = y - 0.72;
    const double d = std::sqrt(dx * dx + dy * dy);
    if (d < 0.12 && d > 0.035) return disc;
    return face;
}

std::vector<uint8_t> draw(int size) {
    constexpr int sub = 4;
    std::vector<uint8_t> px(size_t(size) * size * 4);
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++) {
            rgba_t sum = transparent;
            for (int sy = 0; sy < sub; sy++)
                for (int sx = 0; sx < sub; sx++) {
                    const rgba_t c =
                        sample((x + (sx + 0.5) / sub) / size, (y + (sy + 0.5) / sub) / size);
                    sum.r += c.r * c.a, sum.g += c.g * c.a, sum.b += c.b * c.a, sum.a += c.a;
                }
            uint8_t *p = &px[(size_t(y) * size + x) * 4];
            const double a = sum.a / (sub * sub);
            auto channel = [&](double premultiplied) {
                return uint8_t(std::lround(sum.a > 0 ? 255 * premultiplied / sum.a : 0));
            };
            p[0] = channel(sum.r), p[1] = channel(sum.g), p[2] = channel(sum.b);
            p[3] = uint8_t(std::lround(255 * a));
        }
    return px;
}

bool write_png(const char *path, int size, const std::vector<uint8_t> &px) {
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    img.width = png_uint_32(size);
    img.height = png_uint_32(size);
    img.format = PNG_FORMAT_RGBA;
    return png_image_write_to_file(&img, path, 0, px.data(), 0, nullptr) != 0;
}

} // namespace

int main(int argc, char **argv) {
    const int size = argc == 3 ? std::atoi(argv[1]) : 0;
    if (size < 16 || size > 1024) {
        std::fprintf(stderr, "usage: vireo-mkicon SIZE OUT.png (SIZE 16-1024)\n");
        return 2;
    }
    if (!write_png(argv[2], size, draw(size))) {
        std::fprintf(stderr, "vireo-mkicon: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
