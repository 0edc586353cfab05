// The two built-in fonts, 256 glyphs each. A glyph is one byte per pixel row
// from the top; the leftmost pixel is bit (width - 1); a set bit is ink.
//
// Both fonts are built at compile time from one design: the sheet below draws
// the characters 0x20-0x7F on a 5x7 grid ('#' is ink) with two rows below it
// for descenders. In the 6x10 font the glyph sits in columns 0-4 and rows 1-9,
// leaving a blank column to the right and a blank row above, so capitals fill
// rows 1-7. The 8x8 font uses columns 1-5 and packs the nine rows into eight
// (a glyph without ink in the last row drops it, one without ink in the first
// row drops that, any other drops one of two identical neighbouring rows).
// Codes 0x00-0x1F are blank and codes 0x80-0xFF are the inverse-video cells of
// codes 0x00-0x7F.
#pragma once

#include <array>
#include <cstddef>

namespace font_design {

// Twelve bands of eight glyphs: a line naming the codes in hex, then nine rows.
// clang-format off
inline constexpr char sheet[] = R"sheet(
20    21    22    23    24    25    26    27
..... ..#.. .#.#. .#.#. ..#.. ##... .##.. ..#..
..... ..#.. .#.#. .#.#. .#### ##..# #..#. ..#..
..... ..#.. ..... ##### #.#.. ...#. #.#.. .#...
..... ..#.. ..... .#.#. .###. ..#.. .#... .....
..... ..#.. ..... ##### ..#.# .#... #.#.# .....
..... ..... ..... .#.#. ####. #..## #..#. .....
..... ..#.. ..... .#.#. ..#.. ...## .##.# .....
..... ..... ..... ..... ..... ..... ..... .....
..... ..... ..... ..... ..... ..... ..... .....
28    29    2A    2B    2C    2D    2E    2F
...#. .#... ..... ..... ..... ..... ..... .....
..#.. ..#.. ..#.. ..#.. ..... ..... ..... ....#
.#... ...#. #.#.# ..#.. ..... ..... ..... ...#.
.#... ...#. .###. ##### ..... ##### ..... ..#..
.#... ...#. #.#.# ..#.. ..... ..... ..... .#...
..#.. ..#.. ..#.. ..#.. .##.. ..... .##.. #....
...#. .#... ..... ..... .##.. ..... .##.. .....
..... ..... ..... ..... ..#.. ..... ..... .....
..... ..... ..... ..... .#... ..... ..... .....
30    31    32    33    34    35    36    37
.###. ..#.. .###. ##### ...#. ##### ..##. #####
#...# .##.. #...# ...#. ..##. #.... .#... ....#
#..## ..#.. ....# ..#.. .#.#. ####. #.... ...#.
#.#.# ..#.. ...#. ...#. #..#. ....# ####. ..#..
##..# ..#.. ..#.. ....# ##### ....# #...# .#...
#...# ..#.. .#... #...# ...#. #...# #...# .#...
.###. .###. ##### .###. ...#. .###. .###. .#...
..... ..... ..... ..... ..... ..... ..... .....
..... ..... ..... ..... ..... ..... ..... .....
38    39    3A    3B    3C    3D    3E    3F
.###. .###. ..... ..... ...#. ..... .#... .###.
#...# #...# .##.. .##.. ..#.. ..... ..#.. #...#
#...# #...# .##.. .##.. .#... ##### ...#. ....#
.###. .#### ..... ..... #.... ..... ....# ...#.
#...# ....# .##.. .##.. .#... ##### ...#. ..#..
#...# ...#. .##.. .##.. ..#.. ..... ..#.. .....
.###. .##.. ..... ..#.. ...#. ..... .#... ..#..
..... ..... ..... .#... ..... ..... ..... .....
..... ..... ..... ..... ..... ..... ..... .....
40    41    42    43    44    45    46    47
.###. .###. ####. .###. ###.. ##### ##### .###.
#...# #...# #...# #...# #..#. #.... #.... #...#
....# #...# #...# #.... #...# #.... #.... #....
.##.# ##### ####. #.... #...# ####. ####. #.###
#.#.# #...# #...# #.... #...# #.... #.... #...#
#.#.# #...# #...# #...# #..#. #.... #.... #...#
.###. #...# ####. .###. ###.. ##### #.... .####
..... ..... ..... ..... ..... ..... ..... .....
..... ..... ..... ..... ..... ..... ..... .....
48    49    4A    4B    4C    4D    4E    4F
#...# .###. ..### #...# #.... #...# #...# .###.
#...# ..#.. ...#. #..#. #.... ##.## #...# #...#
#...# ..#.. ...#. #.#.. #.... #.#.# ##..# #...#
##### ..#.. ...#. ##... #.... #.#.# #.#.# #...#
#...# ..#.. ...#. #.#.. #.... #...# #..## #...#
#...# ..#.. #..#. #..#. #.... #...# #...# #...#
#...# .###. .##.. #...# ##### #...# #...# .###.
..... ..... ..... ..... ..... ..... ..... .....
..... ..... ..... ..... ..... ..... ..... .....
50    51    52    53    54    55    56    57
####. .###. ####. .#### ##### #...# #...# #...#
#...# #...# #...# #.... ..#.. #...# #...# #...#
#...# #...# #...# #.... ..#.. #...# #...# #...#
####. #...# ####. .###. ..#.. #...# #...# #.#.#
#.... #.#.# #.#.. ....# ..#.. #...# #...# #.#.#
#.... #..#. #..#. ....# ..#.. #...# .#.#. #.#.#
#.... .##.# #...# ####. ..#.. .###. ..#.. .#.#.
..... ..... ..... ..... ..... ..... ..... .....
..... ..... ..... ..... ..... ..... ..... .....
58    59    5A    5B    5C    5D    5E    5F
#...# #...# ##### .###. ..... .###. ..#.. .....
#...# #...# ....# .#... #.... ...#. .#.#. .....
.#.#. .#.#. ...#. .#... .#... ...#. #...# .....
..#.. ..#.. ..#.. .#... ..#.. ...#. ..... .....
.#.#. ..#.. .#... .#... ...#. ...#. ..... .....
#...# ..#.. #.... .#... ....# ...#. ..... .....
#...# ..#.. ##### .###. ..... .###. ..... .....
..... ..... ..... ..... ..... ..... ..... #####
..... ..... ..... ..... ..... ..... ..... .....
60    61    62    63    64    65    66    67
.#... ..... #.... ..... ....# ..... ..##. .....
..#.. ..... #.... ..... ....# ..... .#..# .....
...#. .###. #.##. .###. .##.# .###. .#... .####
..... ....# ##..# #.... #..## #...# ###.. #...#
..... .#### #...# #.... #...# ##### .#... #...#
..... #...# #...# #...# #...# #.... .#... #...#
..... .#### ####. .###. .#### .###. .#... .####
..... ..... ..... ..... ..... ..... ..... ....#
..... ..... ..... ..... ..... ..... ..... .###.
68    69    6A    6B    6C    6D    6E    6F
#.... ..#.. ...#. #.... .##.. ..... ..... .....
#.... ..... ..... #.... ..#.. ..... ..... .....
#.##. .##.. ..##. #..#. ..#.. ##.#. #.##. .###.
##..# ..#.. ...#. #.#.. ..#.. #.#.# ##..# #...#
#...# ..#.. ...#. ##... ..#.. #.#.# #...# #...#
#...# ..#.. ...#. #.#.. ..#.. #...# #...# #...#
#...# .###. ...#. #..#. .###. #...# #...# .###.
..... ..... #..#. ..... ..... ..... ..... .....
..... ..... .##.. ..... ..... ..... ..... .....
70    71    72    73    74    75    76    77
..... ..... ..... ..... .#... ..... ..... .....
..... ..... ..... ..... .#... ..... ..... .....
####. .#### #.##. .###. ###.. #...# #...# #...#
#...# #...# ##..# #.... .#... #...# #...# #...#
#...# #...# #.... .###. .#... #...# #...# #.#.#
#...# #...# #.... ....# .#..# #..## .#.#. #.#.#
####. .#### #.... ####. ..##. .##.# ..#.. .#.#.
#.... ....# ..... ..... ..... ..... ..... .....
#.... ....# ..... ..... ..... ..... ..... .....
78    79    7A    7B    7C    7D    7E    7F
..... ..... ..... ...#. ..#.. .#... ..... #.#.#
..... ..... ..... ..#.. ..#.. ..#.. ..... .#.#.
#...# #...# ##### ..#.. ..#.. ..#.. .#... #.#.#
.#.#. #...# ...#. .#... ..#.. ...#. #.#.# .#.#.
..#.. #...# ..#.. ..#.. ..#.. ..#.. ...#. #.#.#
.#.#. #...# .#... ..#.. ..#.. ..#.. ..... .#.#.
#...# .#### ##### ...#. ..#.. .#... ..... #.#.#
..... ....# ..... ..... ..... ..... ..... .....
..... .###. ..... ..... ..... ..... ..... .....)sheet";
// clang-format on

inline constexpr int first_code = 0x20;
inline constexpr int glyph_count = 96;
inline constexpr int per_band = 8;
inline constexpr int cols = 5;
inline constexpr int rows = 9;
inline constexpr int art_width = per_band * (cols + 1) - 1;

inline constexpr int sheet_lines = glyph_count / per_band * (rows + 1);

// Where each line of the sheet starts, checking the art rows on the way: five
// cells of '.' or '#' per glyph, one blank between glyphs, nothing more.
constexpr std::array<std::size_t, sheet_lines> find_lines() {
    std::array<std::size_t, sheet_lines> starts{};
    std::size_t pos = 1; // past the literal's opening newline
    for (int line = 0; line < sheet_lines; ++line) {
        starts[line] = pos;
        std::size_t end = pos;
        while (sheet[end] != '\n' && sheet[end] != '\0') ++end;
        if (line % (rows + 1) != 0) {
            if (end - pos != art_width) throw "font sheet: art row of the wrong width";
            for (std::size_t i = 0; i < art_width; ++i) {
                const char c = sheet[pos + i];
                const bool gap = i % (cols + 1) == cols;
                if (gap ? c != ' ' : c != '.' && c != '#') throw "font sheet: bad cell";
            }
        }
        if (sheet[end] == '\0' && line + 1 < sheet_lines) throw "font sheet: too few lines";
        pos = end + 1;
    }
    return starts;
}

inline constexpr std::array<std::size_t, sheet_lines> line_starts = find_lines();

constexpr bool ink(int code, int row, int col) {
    const int index = code - first_code;
    const std::size_t line = line_starts[index / per_band * (rows + 1) + 1 + row];
    return sheet[line + index % per_band * (cols + 1) + col] == '#';
}

constexpr unsigned row_bits(int code, int row, int leftmost_bit) {
    unsigned bits = 0;
    for (int col = 0; col < cols; ++col)
        if (ink(code, row, col)) bits |= 1u << (leftmost_bit - col);
    return bits;
}

// Codes 0x80-0xFF mirror 0x00-0x7F in inverse video.
template <std::size_t N>
constexpr void fill_inverse(std::array<unsigned char, N> &font, int height, unsigned mask) {
    for (int i = 0; i < 128 * height; ++i)
        font[128 * height + i] = static_cast<unsigned char>(~font[i] & mask);
}

constexpr std::array<unsigned char, 256 * 10> build_6x10() {
    std::array<unsigned char, 256 * 10> font{};
    for (int code = first_code; code < first_code + glyph_count; ++code)
        for (int row = 0; row < rows; ++row)
            font[code * 10 + 1 + row] = static_cast<unsigned char>(row_bits(code, row, 5));
    fill_inverse(font, 10, 0x3F);
    return font;
}

// The sheet row dropped to fit a glyph into eight rows.
constexpr int dropped_row_8x8(int code) {
    if (row_bits(code, rows - 1, 6) == 0) return rows - 1;
    if (row_bits(code, 0, 6) == 0) return 0;
    for (int row = 0; row + 1 < rows; ++row)
        if (row_bits(code, row, 6) == row_bits(code, row + 1, 6)) return row;
    throw "font sheet: glyph does not fit eight rows";
}

constexpr std::array<unsigned char, 256 * 8> build_8x8() {
    std::array<unsigned char, 256 * 8> font{};
    for (int code = first_code; code < first_code + glyph_count; ++code) {
        const int dropped = dropped_row_8x8(code);
        int out = 0;
        for (int row = 0; row < rows; ++row)
            if (row != dropped)
                font[code * 8 + out++] = static_cast<unsigned char>(row_bits(code, row, 6));
    }
    fill_inverse(font, 8, 0xFF);
    return font;
}

} // namespace font_design

inline constexpr std::array<unsigned char, 2560> psp_font_6x10 = font_design::build_6x10();
inline constexpr std::array<unsigned char, 2048> psp_font_8x8 = font_design::build_8x8();
