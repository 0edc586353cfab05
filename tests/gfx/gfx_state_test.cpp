// The display through a save state: the picture, kept two pixels to a byte,
// comes back pixel for pixel.
#include <gtest/gtest.h>

#include <vector>

#include "gfx/gfx.h"
#include "periph/periph.h"
#include "state/state_registry.h"

namespace {

TEST(GfxState, ThePictureComesBackPixelForPixel) {
    periph_bus_t *bus = periph_new(16, 16, 4);
    ASSERT_NE(bus, nullptr);
    gfx_t gfx{};
    gfx_palette_init(&gfx);
    std::vector<uint8_t> vid(GFX_VID_W * GFX_VID_H);
    gfx.vid = vid.data();
    gfx.periph.min_tick = gfx.periph.max_tick = GFX_FRAME_CYCLES;
    gfx.periph.ser_init = gfx_ser_init;
    ASSERT_TRUE(periph_register(bus, &gfx.periph, 0, 0, "[Graphics]").ok());

    // Every colour beside every other, at even and odd pixels, and row ends.
    for (size_t i = 0; i < vid.size(); i++) vid[i] = uint8_t((i * 7 + i / 16) & 15);
    vid.back() = 15;
    const std::vector<uint8_t> picture = vid;
    state_header_t header;
    header.version = "test";
    const std::vector<uint8_t> bytes = state_save_registry(bus->registry, header);
    std::fill(vid.begin(), vid.end(), 0);

    state_image_t image;
    std::string error;
    ASSERT_TRUE(state_parse(bytes.data(), bytes.size(), &image, &error)) << error;
    // In the file pixel 2n is the low nibble of byte n, 2n + 1 the high one.
    const state_field_t *packed = nullptr;
    for (const state_section_t &s : image.sections)
        for (const state_field_t &f : s.fields)
            if (s.name == "[Graphics]" && f.name == "vid") packed = &f;
    ASSERT_NE(packed, nullptr);
    ASSERT_EQ(packed->len, picture.size() / 2);
    for (size_t n = 0; n < packed->len; n++)
        ASSERT_EQ(packed->data[n], picture[2 * n] | picture[2 * n + 1] << 4) << n;
    ASSERT_TRUE(state_apply(bus->registry, image, &error)) << error;
    EXPECT_EQ(vid, picture);
    // Saved again, the same bytes.
    EXPECT_EQ(state_save_registry(bus->registry, header), bytes);
    periph_delete(bus);
}

} // namespace
