// The SDL-free bookkeeping of the display: border colour and display-enable
// state as the STIC and the main loop report them.
#include <gtest/gtest.h>

#include <vector>

#include "gfx/gfx.h"

namespace {

std::vector<int> palette_calls;

void record_palette(gfx_t *gfx, const gfx_color_t *colours, int count) {
    EXPECT_EQ(count, 16);
    palette_calls.push_back(colours == gfx->pal_on ? 1 : 0);
}

bool same(const gfx_color_t &a, const gfx_color_t &b) {
    return a.r == b.r && a.g == b.g && a.b == b.b && a.unused == b.unused;
}

TEST(GfxPalette, OffPaletteIsHalvedUntilABorderColourIsSet) {
    gfx_t gfx{};
    gfx_palette_init(&gfx);
    EXPECT_TRUE(same(gfx.pal_on[12], {255, 78, 87, 0}));
    EXPECT_TRUE(same(gfx.pal_off[12], {127, 39, 43, 0}));
    EXPECT_TRUE(same(gfx.pal_off[31], {127, 127, 127, 0}));

    // Reporting the colour already held still rebuilds the disabled palette.
    gfx_set_bord(&gfx, 0);
    EXPECT_EQ(gfx.dirty, 0u);
    for (int i = 0; i < 16; i++) EXPECT_TRUE(same(gfx.pal_off[i], gfx.pal_on[0])) << i;
    EXPECT_TRUE(same(gfx.pal_off[16], {127, 64, 64, 0})) << "entries 16-31 stay halved";

    gfx_set_bord(&gfx, 9);
    EXPECT_EQ(gfx.dirty, 1u);
    EXPECT_EQ(gfx.b_color, 9u);
    EXPECT_TRUE(same(gfx.pal_off[15], {36, 184, 255, 0}));
}

TEST(GfxPalette, EnableStateReachesTheSurfaceOnlyOnChange) {
    gfx_t gfx{};
    gfx_palette_init(&gfx);
    gfx_vid_enable(&gfx, 1); // no surface hook yet: bookkeeping only
    EXPECT_EQ(gfx.pal_enabled, 1u);
    gfx.set_palette = record_palette;
    palette_calls.clear();
    gfx_vid_enable(&gfx, 5);
    gfx_vid_enable(&gfx, 0);
    gfx_vid_enable(&gfx, 0);
    gfx_vid_enable(&gfx, 1);
    EXPECT_EQ(palette_calls, (std::vector<int>{0, 1}));
    EXPECT_EQ(gfx.pal_enabled, 1u);
}

} // namespace
