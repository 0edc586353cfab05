// STIC frame drawing: the background cards of either mode, the eight MOBs,
// the delays, borders and border extension, the crop into the display's
// picture, and the collision registers.
//
// Internal coordinates: pixel columns 0-191 and half-lines 0-223 (MOBs have
// twice the background's vertical resolution). Card column c covers
// x = 8 + 8c .. 15 + 8c, card row r background lines 8 + 8r .. 15 + 8r; lines
// 0-7 are the top margin. The picture is moved right by the horizontal delay
// h and down by 2v half-lines for the vertical delay v.
//
// Colour planes hold eight 4-bit pixels per word, bit planes 32 pixels per
// word, the leftmost pixel most significant, so one card line is exactly
// one colour word and a MOB row is placed with a pair of shifts.
//
// Most games change little from one frame to the next, so a frame redraws
// only the card rows whose cards, GRAM patterns or colour-stack entries
// changed, and composes only the picture rows that such a card row, a
// changed MOB or a changed margin colour touches; the planes and vid keep
// the rest from the frame before. What the picture was drawn from is kept
// in `drawn`; anything that moves the whole picture (delays, border, mode,
// colour stack) draws it whole.
#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstring>
#include <memory>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "stic/stic.h"

namespace {

enum {
    PIC_BOTTOM = 208, // first half-line of the bottom border
};

// Where this frame's picture differs from the last one drawn: per
// background line and per internal half-line, the colour words (bit w for
// x = 8w .. 8w + 7, words 0-20) whose pixels may have changed.
struct stic_changes {
    uint32_t bg_line[STIC_BG_LINES + 1]; // a background line's colours or bits
    uint32_t half_line[STIC_HALF_LINES]; // the MOBs on an internal half-line
    void mark(uint32_t *lines, int from, int to, uint32_t words) {
        for (int l = from; l < to; l++) lines[l] |= words;
    }
};

constexpr uint32_t ALL_WORDS = (1u << 21) - 1;
constexpr uint32_t STRIP_WORD = 1; // the left strip, x 0-7

constexpr uint32_t color_word(int c) {
    return uint32_t(c) * 0x11111111u;
}

constexpr auto stic_b2n = [] {
    std::array<uint32_t, 256> t{};
    for (int b = 0; b < 256; b++)
        for (int k = 0; k < 8; k++)
            if (b & (1 << k)) t[b] |= 0xFu << (4 * k);
    return t;
}();

constexpr uint8_t reverse(int b) {
    uint8_t r = 0;
    for (int k = 0; k < 8; k++)
        if (b & (1 << k)) r |= 0x80 >> k;
    return r;
}

constexpr uint16_t spread(int b) {
    uint16_t r = 0;
    for (int k = 0; k < 8; k++)
        if (b & (1 << k)) r |= 3 << (2 * k);
    return r;
}

// A card byte as a 16-pixel MOB row: plain, mirrored, doubled, both.
struct bit_tables {
    std::array<uint16_t, 256> plain{}, mirror{}, wide{}, mirror_wide{};
};
constexpr bit_tables stic_bit = [] {
    bit_tables t;
    for (int b = 0; b < 256; b++) {
        t.plain[b] = uint16_t(b << 8);
        t.mirror[b] = uint16_t(reverse(b) << 8);
        t.wide[b] = spread(b);
        t.mirror_wide[b] = spread(reverse(b));
    }
    return t;
}();

// MOB height in half-lines by Y bits 7-9 (16-row flag + 2 x vertical size).
constexpr uint8_t stic_mob_hgt[8] = {8, 16, 16, 32, 32, 64, 64, 128};

// ---- Background --------------------------------------------------------

void put_card(stic_t *s, int idx, const uint8_t *data, int fg, int bg) {
    uint32_t f = color_word(fg), b = color_word(bg);
    uint32_t(*line)[STIC_CLR_WORDS] = &s->bg_clr[8 + 8 * (idx / 20)];
    int w = 1 + idx % 20;
    for (int l = 0; l < 8; l++) {
        uint32_t m = stic_b2n[data[l]];
        s->bt_bmp[idx][l] = data[l];
        line[l][w] = (f & m) | (b & ~m);
    }
}

// Four 4x4 squares; colour 7 shows the stack colour and counts as background.
void put_squares(stic_t *s, int idx, uint32_t card, int stack) {
    int sq[4] = {int(card & 7), int(card >> 3 & 7), int(card >> 6 & 7),
                 int((card >> 9 & 3) | (card >> 11 & 4))};
    uint32_t(*line)[STIC_CLR_WORDS] = &s->bg_clr[8 + 8 * (idx / 20)];
    int w = 1 + idx % 20;
    for (int half = 0; half < 2; half++) {
        int l = sq[2 * half], r = sq[2 * half + 1];
        uint8_t bits = (l != 7 ? 0xF0 : 0) | (r != 7 ? 0x0F : 0);
        uint32_t clr = (color_word(l != 7 ? l : stack) & 0xFFFF0000u) |
                       (color_word(r != 7 ? r : stack) & 0x0000FFFFu);
        for (int k = 4 * half; k < 4 * half + 4; k++) {
            s->bt_bmp[idx][k] = bits;
            line[k][w] = clr;
        }
    }
}

// ---- MOBs --------------------------------------------------------------

struct mob_geom {
    int x, y, bottom, shift, width;
    bool interacts;
};

mob_geom geometry(const stic_t *s, int n) {
    uint32_t X = s->reg[STIC_REG_MOB_X + n], Y = s->reg[STIC_REG_MOB_Y + n];
    mob_geom g;
    g.x = int(X & STIC_X_POS);
    g.y = 2 * int(Y & STIC_Y_POS);
    g.bottom = g.y + stic_mob_hgt[Y >> 7 & 7] - 1;
    g.shift = int((Y & STIC_Y_SIZE) >> STIC_Y_SIZE_SHIFT);
    g.width = X & STIC_X_WIDE ? 15 : 7;
    g.interacts = X & STIC_X_INTR;
    return g;
}

// The 16 row patterns of MOB n from its card, with mirrors and width.
void build_mob(stic_t *s, int n, int rows, uint32_t X, uint32_t Y, uint32_t A) {
    uint32_t card;
    const uint8_t *base = s->gmem;
    if (!s->fgbg && !(A & STIC_CARD_GRAM)) {
        card = A >> STIC_CARD_SHIFT & 0xFF;
    } else {
        card = A >> STIC_CARD_SHIFT & 0x3F;
        if (A & STIC_CARD_GRAM) base += STIC_GROM_SIZE;
    }
    if (rows == 16) card &= ~1u;
    const uint8_t *data = base + 8 * card;
    const bool wide = X & STIC_X_WIDE;
    const auto &tbl = Y & STIC_Y_HMIR ? (wide ? stic_bit.mirror_wide : stic_bit.mirror)
                                      : (wide ? stic_bit.wide : stic_bit.plain);
    uint16_t *pat = s->mob_bmp[n];
    std::memset(pat, 0, sizeof(s->mob_bmp[n]));
    for (int j = 0; j < rows; j++) pat[Y & STIC_Y_VMIR ? rows - 1 - j : j] = tbl[data[j]];
}

// A visible MOB goes into the MOB planes; lower numbers are drawn last
// and so end on top, taking over colour and priority where they have pixels.
void paint_mob(stic_t *s, int n, int rows, uint32_t Y, uint32_t A) {
    int x = s->reg[STIC_REG_MOB_X + n] & STIC_X_POS, y = 2 * int(Y & STIC_Y_POS);
    int sh = int((Y & STIC_Y_SIZE) >> STIC_Y_SIZE_SHIFT), span = 1 << sh;
    int count = std::min(rows, (PIC_BOTTOM - y + span - 1) >> sh);
    uint32_t clr = color_word(stic_fg_colour(A));
    bool behind = A & STIC_A_BEHIND;
    int bw = x >> 5, cw = x >> 3, ck = 4 * (x & 7);
    for (int k = 0; k < count; k++) {
        uint16_t p = s->mob_bmp[n][k];
        if (!p) continue;
        uint64_t bits = uint64_t(p) << (48 - (x & 31));
        uint32_t b0 = uint32_t(bits >> 32), b1 = uint32_t(bits);
        uint64_t nib = uint64_t(stic_b2n[p >> 8]) << 32 | stic_b2n[p & 0xFF];
        uint32_t m0 = uint32_t(nib >> (32 + ck)), m1 = uint32_t(nib >> ck),
                 m2 = uint32_t(nib << (32 - ck));
        for (int hl = y + k * span; hl < y + (k + 1) * span; hl++) {
            uint32_t *pres = s->mob_present[hl], *prio = s->mob_prio[hl], *c = s->mob_clr[hl];
            pres[bw] |= b0;
            if (b1) pres[bw + 1] |= b1;
            if (behind) {
                prio[bw] |= b0;
                if (b1) prio[bw + 1] |= b1;
            } else {
                prio[bw] &= ~b0;
                if (b1) prio[bw + 1] &= ~b1;
            }
            c[cw] = (c[cw] & ~m0) | (clr & m0);
            c[cw + 1] = (c[cw + 1] & ~m1) | (clr & m1);
            c[cw + 2] = (c[cw + 2] & ~m2) | (clr & m2);
        }
    }
}

// What a painted MOB covers: its rows that begin above the bottom border,
// each 1 << s half-lines high, and the colour words of its 16 columns.
void mark_mob(stic_changes &c, const stic_mob_drawn_t &m) {
    if (!m.painted) return;
    int y = 2 * int(m.y & STIC_Y_POS), sh = int((m.y & STIC_Y_SIZE) >> STIC_Y_SIZE_SHIFT);
    int rows = m.y & STIC_Y_ROWS16 ? 16 : 8, span = 1 << sh;
    int count = std::min(rows, (PIC_BOTTOM - y + span - 1) >> sh);
    int x = int(m.x & STIC_X_POS);
    uint32_t words = ((2u << ((x + 15) >> 3)) - 1) & ~((1u << (x >> 3)) - 1) & ALL_WORDS;
    c.mark(c.half_line, y, std::min(y + count * span, int(STIC_HALF_LINES)), words);
}

// Only the presence plane starts empty: colour and priority are read only
// where a MOB is present, and every MOB that makes a pixel present writes
// both there, so what earlier frames left elsewhere is never seen. A MOB
// whose registers or rows differ from the last drawn picture marks the
// half-lines it covered then and covers now.
void draw_mobs(stic_t *s, stic_changes &c) {
    std::memset(s->mob_present, 0, sizeof(s->mob_present));
    for (int n = 7; n >= 0; n--) {
        uint32_t X = s->reg[STIC_REG_MOB_X + n], Y = s->reg[STIC_REG_MOB_Y + n],
                 A = s->reg[STIC_REG_MOB_A + n];
        uint32_t x = X & STIC_X_POS;
        stic_mob_drawn_t now{};
        // A MOB that fails this keeps the patterns it had when last built.
        if (x >= 1 && x <= 166 && (X & (STIC_X_INTR | STIC_X_VIS)) && 2 * (Y & STIC_Y_POS) <= 207) {
            int rows = Y & STIC_Y_ROWS16 ? 16 : 8;
            build_mob(s, n, rows, X, Y, A);
            if (X & STIC_X_VIS) {
                paint_mob(s, n, rows, Y, A);
                now = {X, Y, A, 1, {}};
                std::memcpy(now.rows, s->mob_bmp[n], sizeof(now.rows));
            }
        }
        stic_mob_drawn_t &was = s->drawn.mob[n];
        if (std::memcmp(&now, &was, sizeof(now))) {
            mark_mob(c, was);
            mark_mob(c, now);
            was = now;
        }
    }
}

// The horizontal delay pushes the right edge of the last card column
// and the MOBs under the right border.
void cut_row_edge(stic_t *s, int r, int h) {
    uint8_t keep = uint8_t(0xFF << h);
    for (int l = 0; l < 8; l++) s->bt_bmp[20 * r + 19][l] &= keep;
}

void cut_mob_edge(stic_t *s, int h) {
    // Word 5 holds x 160-191; keep x 160 .. 166 - h.
    uint32_t keep_mob = uint32_t(0xFFFFFFFF00000000ull >> (7 - h));
    for (auto &line : s->mob_present) line[5] &= keep_mob;
}

// The pixels of a 16-pixel row at output column X' whose output columns lie
// in lo..hi.
uint16_t column_mask(int xo, int lo, int hi) {
    int first = std::max(0, lo - xo), last = std::min(15, hi - xo);
    if (first > last) return 0;
    return uint16_t((0xFFFFu >> first) & (0xFFFFu << (15 - last)));
}

// Only the pixels inside output columns 7-167 collide.
void clip_mobs(stic_t *s, int h) {
    for (int n = 0; n < 8; n++) {
        uint16_t m = column_mask(int(s->reg[STIC_REG_MOB_X + n] & STIC_X_POS) + h, 7, 167);
        for (auto &row : s->mob_bmp[n]) row &= m;
    }
}

// ---- Background planes -------------------------------------------------

// The foreground bits of card row r as one bit plane per background line.
// Word w holds card columns 4w - 1 .. 4w + 2 (x 32w .. 32w + 31): the
// left strip before column 0 and x 168-191 after column 19 are empty.
void build_bg_bmp(stic_t *s, int r) {
    const uint8_t(*card)[8] = &s->bt_bmp[20 * r];
    for (int l = 0; l < 8; l++) {
        uint32_t *dst = s->bg_bmp[8 + 8 * r + l];
        dst[0] = uint32_t(card[0][l]) << 16 | uint32_t(card[1][l]) << 8 | card[2][l];
        for (int w = 1; w < 5; w++) {
            const uint8_t(*c)[8] = card + 4 * w - 1;
            dst[w] = uint32_t(c[0][l]) << 24 | uint32_t(c[1][l]) << 16 | uint32_t(c[2][l]) << 8 |
                     c[3][l];
        }
        dst[5] = uint32_t(card[19][l]) << 24;
    }
}

// The top margin shows the colour the stack held at the end of the
// last row; the left strip of each line shows the colour at the end of the
// row above it.
void fill_margins(stic_t *s, int h) {
    uint32_t top = color_word(s->last_bg[11]), border = color_word(s->reg[STIC_REG_BORDER] & 15);
    uint32_t edge = 0xFFFFFFFFu >> (28 - 4 * h); // x 167 - h .. 167 of word 20
    for (int l = 0; l < 8; l++) {
        for (auto &w : s->bg_clr[l]) w = top;
        s->bg_clr[l][20] = (top & ~edge) | (border & edge);
    }
    s->bg_clr[8][0] = top;
    for (int r = 0; r < 12; r++)
        for (int l = 9 + 8 * r; l <= 16 + 8 * r; l++) s->bg_clr[l][0] = color_word(s->last_bg[r]);
}

// ---- Composition -------------------------------------------------------

// Calls f(w) for every colour word w in m, lowest first: a whole line in a
// plain count, which costs less than finding each bit where the processor
// has no instruction for it; a few words one bit at a time.
template <typename F>
inline void each_word(uint32_t m, F f) {
    if (m == ALL_WORDS || m == (ALL_WORDS & ~STRIP_WORD)) {
        for (int w = m & STRIP_WORD ? 0 : 1; w < 21; w++) f(w);
        return;
    }
    for (; m; m &= m - 1) f(std::countr_zero(m));
}

// Colour word w of half-line y with the MOBs' pixels over the
// background's colours `px`.
inline uint32_t mobs_over(const stic_t *s, int y, int w, uint32_t px) {
    int sh = 24 - 8 * (w & 3);
    uint32_t p = s->mob_present[y][w >> 2] >> sh & 0xFF;
    if (!p) return px;
    uint32_t show = p & (~(s->bg_bmp[y >> 1][w >> 2] & s->mob_prio[y][w >> 2]) >> sh);
    uint32_t mask = stic_b2n[show & 0xFF];
    return (s->mob_clr[y][w] & mask) | (px & ~mask);
}

// The colour words in which a MOB has a pixel on half-line y: byte 3 - j
// of presence word i is colour word 4i + j.
uint32_t mob_words(const stic_t *s, int y) {
    uint32_t words = 0;
    for (int i = 0; i < STIC_BIT_WORDS; i++) {
        const uint32_t t = s->mob_present[y][i];
        if (!t) continue;
        words |= (uint32_t(t >> 24 != 0) | uint32_t((t & 0x00FF0000u) != 0) << 1 |
                  uint32_t((t & 0x0000FF00u) != 0) << 2 | uint32_t((t & 0x000000FFu) != 0) << 3)
                 << (4 * i);
    }
    return words;
}

bool any_mob(const stic_t *s, int y) {
    const uint32_t *pres = s->mob_present[y];
    return pres[0] | pres[1] | pres[2] | pres[3] | pres[4] | pres[5];
}

// The colour words `words` of internal half-line y, MOBs over the
// background (words 0-20, x 0-167).
void compose_line(const stic_t *s, int y, uint32_t *line, uint32_t words) {
    int bl = y >> 1;
    // On its second half-line the left strip already shows the next line's.
    if (words & STRIP_WORD) line[0] = s->bg_clr[(y + 1) >> 1][0];
    each_word(words & ~STRIP_WORD, [&](int w) { line[w] = s->bg_clr[bl][w]; });
    if (!any_mob(s, y)) return;
    each_word(words, [&](int w) { line[w] = mobs_over(s, y, w, line[w]); });
}

// Two 4-bit pixels, left one in the top nibble, as two bytes in memory
// order on a little-endian host.
constexpr auto stic_n2b = [] {
    std::array<uint16_t, 256> t{};
    for (int b = 0; b < 256; b++) t[b] = uint16_t(b >> 4 | (b & 15) << 8);
    return t;
}();

// Eight 4-bit pixels, leftmost in the top nibble, as eight bytes in memory
// order: by 64-bit shifts on 64-bit processors, by a table of pixel pairs on
// 32-bit ones, where a 64-bit shift takes several instructions.
uint64_t nibbles_to_bytes(uint32_t px) {
    if constexpr (sizeof(void *) == 4 && std::endian::native == std::endian::little) {
        const uint32_t first = stic_n2b[px >> 24] | uint32_t(stic_n2b[px >> 16 & 0xFF]) << 16;
        const uint32_t second = stic_n2b[px >> 8 & 0xFF] | uint32_t(stic_n2b[px & 0xFF]) << 16;
        return uint64_t(second) << 32 | first;
    }
    uint64_t t = px;
    t = (t | t << 16) & 0x0000FFFF0000FFFFull;
    t = (t | t << 8) & 0x00FF00FF00FF00FFull;
    t = (t | t << 4) & 0x0F0F0F0F0F0F0F0Full; // byte k = nibble k, rightmost first
    if constexpr (std::endian::native == std::endian::little) t = __builtin_bswap64(t);
    return t;
}

// The 20 colour words of a whole output line as its 160 bytes; with SSE2,
// four words at a time: each byte's two nibbles are split and interleaved,
// high first, and the four byte pairs of every word reversed.
void line_to_bytes(const uint32_t *px, uint8_t *out) {
#if defined(__SSE2__)
    const __m128i low = _mm_set1_epi8(0x0F);
    for (int k = 0; k < 20; k += 4) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(px + k));
        const __m128i hi = _mm_and_si128(_mm_srli_epi16(x, 4), low), lo = _mm_and_si128(x, low);
        auto pairs_reversed = [](__m128i v) {
            return _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0x1B), 0x1B);
        };
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 8 * k),
                         pairs_reversed(_mm_unpacklo_epi8(hi, lo)));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 8 * k + 16),
                         pairs_reversed(_mm_unpackhi_epi8(hi, lo)));
    }
#else
    for (int k = 0; k < 20; k++) {
        const uint64_t bytes = nibbles_to_bytes(px[k]);
        std::memcpy(__builtin_assume_aligned(out + 8 * k, 8), &bytes, 8);
    }
#endif
}

// Composes, delays, borders and crops output half-lines 12-211,
// columns 8-167, into the 160x200 picture: all of it when `whole`, else
// the eight-pixel groups whose background or MOBs changed.
void output_picture(stic_t *s, int h, int v, const stic_changes &c, bool whole) {
    uint32_t ext = s->reg[STIC_REG_BORDER_EXT] & 3;
    uint8_t border = s->reg[STIC_REG_BORDER] & 15;
    int top_end = ext & 2 ? 32 : 16;
    assert((reinterpret_cast<uintptr_t>(s->vid) & 7) == 0);
    for (int row = 0; row < GFX_VID_H; row++) {
        int oy = row + 12;
        uint8_t *out = s->vid + row * GFX_VID_W;
        if (oy < top_end || oy >= PIC_BOTTOM) {
            if (whole) std::memset(out, border, GFX_VID_W);
            continue;
        }
        int y = oy - 2 * v;
        uint32_t changed =
            whole ? ALL_WORDS
                  : c.half_line[y] | c.bg_line[y >> 1] | (c.bg_line[(y + 1) >> 1] & STRIP_WORD);
        // Output word w shows line word w, and with a delay the end of w - 1.
        uint32_t shown = (changed | (h ? changed << 1 : 0)) & ALL_WORDS & ~STRIP_WORD;
        if (!shown) continue;
        // vid rows start on 8-byte boundaries: word stores, never a call.
        auto put = [out](int w, uint32_t px) {
            uint64_t bytes = nibbles_to_bytes(px);
            std::memcpy(__builtin_assume_aligned(out + 8 * (w - 1), 8), &bytes, 8);
        };
        if (shown == (ALL_WORDS & ~STRIP_WORD) && !h) {
            // A whole line: the background's words with the MOBs' pixels
            // over them where there are any, converted in one go.
            const uint32_t *bg = s->bg_clr[y >> 1];
            const uint32_t present = mob_words(s, y) & shown;
            if (!present) {
                line_to_bytes(bg + 1, out);
            } else {
                uint32_t px[20];
                std::memcpy(px, bg + 1, sizeof px);
                for (uint32_t m = present; m; m &= m - 1) {
                    const int w = std::countr_zero(m);
                    px[w - 1] = mobs_over(s, y, w, px[w - 1]);
                }
                line_to_bytes(px, out);
            }
        } else if (!h) {
            // Without a delay each output word is one line word: composed
            // and put in one go.
            const uint32_t *bg = s->bg_clr[y >> 1];
            if (any_mob(s, y))
                each_word(shown, [&](int w) { put(w, mobs_over(s, y, w, bg[w])); });
            else
                each_word(shown, [&](int w) { put(w, bg[w]); });
        } else {
            uint32_t line[21];
            compose_line(s, y, line, shown | shown >> 1);
            each_word(shown,
                      [&](int w) { put(w, line[w] >> (4 * h) | line[w - 1] << (32 - 4 * h)); });
        }
        if ((ext & 1) && (shown & 2)) std::memset(out, border, 8);
    }
}

// ---- Collisions --------------------------------------------------------

// The row of MOB n at half-line hl; outside its 16 patterns the row is empty.
uint32_t mob_row(const stic_t *s, int n, const mob_geom &g, int hl) {
    if (hl < g.y) return 0;
    int r = (hl - g.y) >> g.shift;
    return r < 16 ? s->mob_bmp[n][r] : 0;
}

// 16 background bits from internal column x of background line bl.
uint32_t bg_bits(const stic_t *s, int bl, int x) {
    const uint32_t *line = s->bg_bmp[bl];
    int w = x >> 5;
    uint64_t both = uint64_t(line[w]) << 32 | (w + 1 < STIC_BIT_WORDS ? line[w + 1] : 0);
    return uint32_t(both >> (48 - (x & 31))) & 0xFFFF;
}

bool mob_mob_hit(const stic_t *s, int l, const mob_geom &a, int m, const mob_geom &b, int v) {
    bool horiz = (b.x <= a.x && a.x <= b.x + b.width) || (a.x <= b.x && b.x <= a.x + a.width);
    bool vert = (b.y <= a.y && a.y <= b.bottom) || (a.y <= b.y && b.y <= a.bottom);
    if (!horiz || !vert) return false;
    int lo = std::clamp(std::max(a.y, b.y), 15 - 2 * v, PIC_BOTTOM - 2 * v);
    int hi = std::clamp(std::min(a.bottom, b.bottom), 15 - 2 * v, PIC_BOTTOM - 2 * v);
    int d = b.x - a.x;
    for (int hl = lo; hl <= hi; hl++) {
        uint32_t pa = mob_row(s, l, a, hl), pb = mob_row(s, m, b, hl);
        if (d >= 0 ? pa & (pb >> d) : (pa >> -d) & pb) return true;
    }
    return false;
}

bool mob_bg_hit(const stic_t *s, int l, const mob_geom &a, int v) {
    int last = std::min(a.bottom, 206 - 2 * v);
    for (int hl = a.y; hl <= last; hl++)
        if (mob_row(s, l, a, hl) & bg_bits(s, hl >> 1, a.x)) return true;
    return false;
}

bool mob_border_hit(const stic_t *s, int l, const mob_geom &a, int h, int v) {
    uint32_t ext = s->reg[STIC_REG_BORDER_EXT] & 3;
    const uint16_t *pat = s->mob_bmp[l];
    int xo = a.x + h, top = a.y + 2 * v, bottom = a.bottom + 2 * v;
    auto row_at = [&](int hl) { return mob_row(s, l, a, hl - 2 * v); };

    uint16_t side = 0;
    if (xo <= 8)
        side = column_mask(xo, 7, 7) | (ext & 1 ? column_mask(xo, 8, 15) : 0);
    else if (xo > 150)
        side = column_mask(xo, 167, 167);
    if (side) {
        int first = top > 15 ? 0 : (15 - top) >> a.shift;
        int last_hl = std::min(bottom, int(PIC_BOTTOM));
        if (last_hl >= top)
            for (int r = first; r <= (last_hl - top) >> a.shift; r++)
                if (r < 16 && (pat[r] & side)) return true;
    }

    uint16_t inner = column_mask(xo, 7, 166);
    int top_end = ext & 2 ? 32 : 16;
    for (int hl = 15; hl < top_end; hl += 1 << a.shift)
        if (row_at(hl) & inner) return true;
    return top <= PIC_BOTTOM && PIC_BOTTOM <= bottom && (row_at(PIC_BOTTOM) & inner);
}

void collide(stic_t *s, int h, int v) {
    mob_geom g[8];
    for (int n = 0; n < 8; n++) g[n] = geometry(s, n);
    uint32_t *coll = &s->reg[STIC_REG_COLL];
    for (int l = 0; l < 8; l++) {
        const mob_geom &a = g[l];
        if (!a.interacts || a.x == 0 || a.x >= 168 - h || a.y > 216 - 2 * v) continue;
        for (int m = l + 1; m < 8; m++) {
            const mob_geom &b = g[m];
            if ((coll[l] >> m & 1) && (coll[m] >> l & 1)) continue;
            if (!b.interacts || b.x == 0 || b.x >= 167 - h || b.y > 216 - 2 * v) continue;
            if (mob_mob_hit(s, l, a, m, b, v)) {
                coll[l] |= 1u << m;
                coll[m] |= 1u << l;
            }
        }
        if (!(coll[l] & STIC_COLL_BG) && mob_bg_hit(s, l, a, v)) coll[l] |= STIC_COLL_BG;
        if (!(coll[l] & STIC_COLL_BORDER) && mob_border_hit(s, l, a, h, v))
            coll[l] |= STIC_COLL_BORDER;
    }
}

} // namespace

namespace {

// GRAM cards whose patterns differ from those last drawn, a bit per card;
// the copy is brought up to date.
uint64_t take_gram_changes(stic_t *s) {
    const uint8_t *gram = s->gmem + STIC_GROM_SIZE;
    uint8_t *seen = s->drawn.gram;
    if (!std::memcmp(gram, seen, sizeof(s->drawn.gram))) return 0;
    uint64_t changed = 0;
    for (int c = 0; c < 64; c++)
        if (std::memcmp(gram + 8 * c, seen + 8 * c, 8)) changed |= uint64_t(1) << c;
    std::memcpy(seen, gram, sizeof(s->drawn.gram));
    return changed;
}

// Whether card row r differs from the one last drawn: other cards, or GRAM
// cards whose patterns changed.
bool row_changed(const stic_t *s, int r, uint64_t gram_changed) {
    const uint16_t *now = &s->bt[20 * r];
    if (std::memcmp(now, &s->drawn.bt[20 * r], 20 * sizeof(now[0]))) return true;
    if (!gram_changed) return false;
    for (int c = 0; c < 20; c++)
        if ((now[c] & STIC_CARD_GRAM) && (gram_changed >> (now[c] >> STIC_CARD_SHIFT & 0x3F) & 1))
            return true;
    return false;
}

bool is_squares(uint32_t card) {
    return (card & STIC_CARD_MODE_MASK) == STIC_CARD_SQUARES;
}

// Card row r in Colour Stack mode from stack entry sp; returns the entry at
// its end.
int draw_row_cstk(stic_t *s, int r, int sp, const int stack[4]) {
    for (int idx = 20 * r; idx < 20 * r + 20; idx++) {
        uint32_t card = s->bt[idx];
        if (is_squares(card)) {
            put_squares(s, idx, card, stack[sp]);
            continue;
        }
        if (card & STIC_CARD_ADVANCE) sp = (sp + 1) & 3;
        const uint8_t *data = card & STIC_CARD_GRAM
                                  ? s->gmem + STIC_GROM_SIZE + 8 * (card >> STIC_CARD_SHIFT & 0x3F)
                                  : s->gmem + 8 * (card >> STIC_CARD_SHIFT & 0xFF);
        put_card(s, idx, data, stic_fg_colour(card), stack[sp]);
    }
    return sp;
}

// The stack entry at the end of row r without drawing it.
int skip_row_cstk(const stic_t *s, int r, int sp) {
    for (int idx = 20 * r; idx < 20 * r + 20; idx++) {
        uint32_t card = s->bt[idx];
        if (!is_squares(card) && (card & STIC_CARD_ADVANCE)) sp = (sp + 1) & 3;
    }
    return sp;
}

int fgbg_background(uint32_t card) {
    return int((card >> 9 & 3) | (card >> 11 & 4) | (card >> 9 & 8));
}

void draw_row_fgbg(stic_t *s, int r) {
    for (int idx = 20 * r; idx < 20 * r + 20; idx++) {
        uint32_t card = s->bt[idx];
        const uint8_t *data = s->gmem + (card & STIC_CARD_GRAM ? STIC_GROM_SIZE : 0) +
                              8 * (card >> STIC_CARD_SHIFT & 0x3F);
        put_card(s, idx, data, int(card & 7), fgbg_background(card));
    }
}

} // namespace

void stic_draw_cstk(stic_t *s) {
    stic_drawn_t &d = s->drawn;
    int stack[4];
    bool whole = !d.valid;
    for (int i = 0; i < 4; i++) {
        stack[i] = s->reg[STIC_REG_CSTK + i] & 15;
        whole |= stack[i] != d.cstk[i];
        d.cstk[i] = uint8_t(stack[i]);
    }
    uint64_t gram = take_gram_changes(s);
    d.rows = 0;
    int sp = 0;
    for (int r = 0; r < 12; r++) {
        if (whole || sp != d.row_sp[r] || row_changed(s, r, gram)) {
            d.row_sp[r] = uint8_t(sp);
            sp = draw_row_cstk(s, r, sp, stack);
            d.rows |= 1u << r;
        } else {
            sp = skip_row_cstk(s, r, sp);
        }
        s->last_bg[r] = uint8_t(stack[sp]);
    }
    std::memcpy(d.bt, s->bt, sizeof(d.bt));
}

void stic_draw_fgbg(stic_t *s) {
    stic_drawn_t &d = s->drawn;
    uint64_t gram = take_gram_changes(s);
    d.rows = 0;
    for (int r = 0; r < 12; r++) {
        if (!d.valid || row_changed(s, r, gram)) {
            draw_row_fgbg(s, r);
            d.rows |= 1u << r;
        }
        s->last_bg[r] = uint8_t(fgbg_background(s->bt[20 * r + 19]));
    }
    std::memcpy(d.bt, s->bt, sizeof(d.bt));
}

namespace {

void draw_changes(stic_t *s) {
    stic_drawn_t &d = s->drawn;
    int h = s->reg[STIC_REG_HDELAY] & 7, v = s->reg[STIC_REG_VDELAY] & 7;
    uint32_t border = s->reg[STIC_REG_BORDER] & 15, ext = s->reg[STIC_REG_BORDER_EXT] & 3;
    // The delay cuts into the planes, and the mode changes every card.
    if (d.fgbg != s->fgbg || d.hdelay != uint32_t(h)) d.valid = 0;
    const bool whole =
        !d.valid || d.vdelay != uint32_t(v) || d.border != border || d.border_ext != ext;
    uint8_t last_bg[12];
    std::memcpy(last_bg, s->last_bg, sizeof(last_bg));

    stic_changes c{};
    s->draw_bg(s);
    for (int r = 0; r < 12; r++) {
        if (!(d.rows >> r & 1)) continue;
        cut_row_edge(s, r, h);
        build_bg_bmp(s, r);
        c.mark(c.bg_line, 8 + 8 * r, 16 + 8 * r, ALL_WORDS);
    }
    // The top margin and line 8's left strip show row 11's colour, each
    // later line's strip the colour of the row above.
    if (last_bg[11] != s->last_bg[11]) c.mark(c.bg_line, 0, 9, ALL_WORDS);
    for (int r = 0; r < 12; r++)
        if (last_bg[r] != s->last_bg[r]) c.mark(c.bg_line, 9 + 8 * r, 17 + 8 * r, STRIP_WORD);
    fill_margins(s, h);

    draw_mobs(s, c);
    cut_mob_edge(s, h);
    clip_mobs(s, h);
    output_picture(s, h, v, c, whole);
    collide(s, h, v);

    d.valid = 1;
    d.fgbg = s->fgbg;
    d.hdelay = uint32_t(h);
    d.vdelay = uint32_t(v);
    d.border = border;
    d.border_ext = ext;
}

} // namespace

void stic_draw_frame(stic_t *s) {
#ifndef NDEBUG
    // The same frame drawn whole from the same state must give the same
    // picture and collisions.
    auto whole = std::make_unique<stic_t>(*s);
    std::vector<uint8_t> vid(GFX_VID_W * GFX_VID_H);
    whole->vid = vid.data();
    stic_redraw_all(whole.get());
    draw_changes(whole.get());
#endif
    draw_changes(s);
#ifndef NDEBUG
    assert(!std::memcmp(vid.data(), s->vid, vid.size()));
    assert(!std::memcmp(whole->reg, s->reg, sizeof(s->reg)));
#endif
}

void stic_redraw_all(stic_t *s) {
    s->drawn.valid = 0;
}
