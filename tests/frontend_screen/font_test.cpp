/*
 * Checks the two glyph tables byte by byte, without a screen. A glyph takes height bytes, one per
 * row from the top, with bit width-1 as its left pixel, and starts at code times height. The tests
 * cover distinct shapes, the blank right column, the inverted upper half and the rows that letters
 * may reach.
 */
#include "frontend/screen/font.h"

#include <gtest/gtest.h>
#include <set>
#include <vector>

namespace {

struct FontCase {
    const char *name;
    const unsigned char *glyphs;
    int width, height;
};

const FontCase fonts[] = {
    {"6x10", psp_font_6x10.data(), 6, 10},
    {"8x8", psp_font_8x8.data(), 8, 8},
};

// 'A' is 65, so in the 6x10 font its copy holds bytes 650 to 659.
std::vector<unsigned char> glyph(const FontCase &f, int code) {
    return {f.glyphs + code * f.height, f.glyphs + (code + 1) * f.height};
}

TEST(Fonts, PrintableAsciiGlyphsAreDistinctAndInked) {
    for (const FontCase &f : fonts) {
        SCOPED_TRACE(f.name);
        std::set<std::vector<unsigned char>> seen;
        for (int code = 0x20; code < 0x7F; ++code) {
            SCOPED_TRACE(code);
            const auto g = glyph(f, code);
            EXPECT_TRUE(seen.insert(g).second) << "glyph shared with another character";
            bool inked = false;
            for (unsigned char row : g) inked |= row != 0;
            EXPECT_EQ(inked, code != ' ');
        }
    }
}

TEST(Fonts, GlyphsLeaveASpacingColumnOnTheRight) {
    for (const FontCase &f : fonts) {
        SCOPED_TRACE(f.name);
        for (int code = 0; code < 0x80; ++code)
            for (unsigned char row : glyph(f, code)) {
                EXPECT_EQ(row >> f.width, 0) << code;
                // Bit 0 is the rightmost pixel. Only codes below 0x80 can pass: the upper half is
                // inverted, so its right column is set.
                EXPECT_EQ(row & 1, 0) << code;
            }
    }
}

TEST(Fonts, UpperHalfIsTheInverseOfTheLowerHalf) {
    for (const FontCase &f : fonts) {
        SCOPED_TRACE(f.name);
        // The ~ below works on a promoted int and sets the high bits too; the mask, 0x3F or 0xFF,
        // cuts the result back to the glyph's width.
        const unsigned mask = (1u << f.width) - 1;
        for (int code = 0; code < 0x80; ++code)
            for (int row = 0; row < f.height; ++row)
                ASSERT_EQ(f.glyphs[(code + 0x80) * f.height + row],
                          ~f.glyphs[code * f.height + row] & mask)
                    << code << " row " << row;
    }
}

TEST(Fonts, CapitalAIsFiveWideInRowsOneToSevenOfTheTallFont) {
    const unsigned char *a = psp_font_6x10.data() + 'A' * 10;
    EXPECT_EQ(a[0], 0);
    EXPECT_EQ(a[8], 0);
    EXPECT_EQ(a[9], 0);
    unsigned columns = 0;
    for (int row = 1; row <= 7; ++row) {
        EXPECT_NE(a[row], 0) << row;
        columns |= a[row];
    }
    EXPECT_EQ(columns, 0x3Eu) << "bits 5-1: five pixels from the left edge";
}

TEST(Fonts, DescendersReachBelowTheBaseline) {
    for (unsigned char c : {'g', 'j', 'p', 'q', 'y'}) {
        SCOPED_TRACE(c);
        EXPECT_NE(psp_font_6x10[c * 10 + 9], 0);
        EXPECT_NE(psp_font_8x8[c * 8 + 7], 0);
    }
    // These characters stand on the baseline, so rows 8 and 9 of the tall font and row 7 of the
    // other stay blank.
    for (unsigned char c : {'a', 'A', 'x', '0'}) {
        SCOPED_TRACE(c);
        EXPECT_EQ(psp_font_6x10[c * 10 + 8] | psp_font_6x10[c * 10 + 9], 0);
        EXPECT_EQ(psp_font_8x8[c * 8 + 7], 0);
    }
}

} // namespace
