// Frame drawing: small scenes whose picture bytes and collision bits are
// worked out by hand. Coordinates in the probes are output columns 8-167 and
// output half-lines 12-211, the area the display receives.
#include <array>
#include <functional>

#include "stic_fixture.h"

namespace {

struct Probe {
    int x, y, colour;
};

class SticDraw : public SticTest {
  protected:
    // Sets the four stack entries in registers 0x28-0x2B. The colour is the low four bits and is
    // not masked, so pass 0-15: colour 2 is stored as 0x3FF2.
    void stack(int a, int b, int c, int d) {
        int v[4] = {a, b, c, d};
        for (int i = 0; i < 4; i++) s->reg[0x28 + i] = 0x3FF0 | v[i];
    }
    void border(int c) { s->reg[0x2C] = 0x3FF0 | c; }
    // h moves the picture right by h columns and v moves it down by 2 * v half-lines, so delays(3,
    // 2) puts the first card at (11, 20).
    void delays(int h, int v) {
        s->reg[0x30] = h;
        s->reg[0x31] = v;
    }
    // GRAM follows GROM in gmem at eight bytes a card, so card 3 starts 24 bytes in. All eight
    // rows get the same pattern: 0xF0 lights the left four columns.
    void gram_card(int n, uint8_t line) {
        for (int j = 0; j < 8; j++) s->gmem[STIC_GROM_SIZE + 8 * n + j] = line;
    }
    void draw() { stic_draw_frame(s.get()); }
    // gtest builds one fixture per TEST_F, so looping tests renew it by hand. TearDown must run
    // while the old chip still exists, and SetUp only after the new one is in place.
    void fresh() {
        TearDown();
        s = std::make_unique<stic_t>();
        SetUp();
    }
    void check(const std::vector<Probe> &probes) {
        for (const Probe &p : probes)
            EXPECT_EQ(px(p.x, p.y), p.colour) << "at (" << p.x << ", " << p.y << ")";
    }
    // Compares all eight registers, so a collision on a MOB the case does not mention fails too.
    void check_coll(const std::array<uint32_t, 8> &want) {
        for (int n = 0; n < 8; n++) EXPECT_EQ(coll(n), want[n]) << "MOB " << n;
    }
};

struct Scene {
    const char *name;
    // Runs after fresh(), so it must fetch the chip through s each time and not keep a pointer
    // from before.
    std::function<void()> setup;
    std::vector<Probe> probes;
    // Left as {} it means eight zeros, which are still checked: the scene must cause no collision
    // at all.
    std::array<uint32_t, 8> coll;
};

// Builds a colour stack card word: the card number from bit 3 up, colour bits 0-2 in place, and
// colour bit 3 moved to bit 12. card(0, 9) gives 0x1001.
constexpr uint16_t card(int n, int fg) {
    return uint16_t(n << 3 | (fg & 7) | (fg & 8) << 9);
}

TEST_F(SticDraw, Scenes) {
    const Scene scenes[] = {
        {"colour stack cards and stack advance",
         [&] {
             // The advance bit 0x2000 takes effect on its own card. Cards 0, 3, 5 and 6 carry it,
             // so the backgrounds from x = 8, 32, 48 and 56 on are entries 1, 2, 3 and 0, that is
             // colours 2, 3, 4 and 1.
             stack(1, 2, 3, 4);
             border(5);
             gram_card(0, 0xFF);
             s->bt[0] = 0x2000; // first card advances: stack entry 1
             s->bt[1] = card(CARD_SOLID, 6);
             s->bt[3] = 0x2000 | card(CARD_LEFT, 6);
             s->bt[4] = 0x0800 | card(0, 9); // GRAM card, colour bit 3 from bit 12
             s->bt[5] = 0x2000;
             s->bt[6] = 0x2000; // wraps to entry 0
             // The card number is used whole here; the foreground/background scene gives the same
             // card and gets a blank one.
             s->bt[7] = card(CARD_HIGH, 2);
         },
         {{8, 16, 2},  {15, 31, 2}, {16, 16, 6},  {23, 31, 6},   {24, 20, 2}, {32, 16, 6},
          {35, 31, 6}, {36, 16, 3}, {40, 16, 9},  {48, 16, 4},   {56, 16, 1}, {64, 16, 2},
          {71, 31, 2}, {72, 16, 1}, {8, 32, 1},   {167, 100, 1}, {8, 15, 5},  {100, 12, 5},
          {8, 207, 1}, {8, 208, 5}, {167, 211, 5}},
         {}},
        {"coloured squares, priority and draw order",
         [&] {
             stack(1, 2, 3, 4);
             // top left: colour 7, the stack colour, counting as background;
             // top right 2, bottom left 3, bottom right 1 + bit 13 = 5.
             s->bt[0] = 0x1000 | 7 | 2 << 3 | 3 << 6 | 1 << 9 | 0x2000;
             // Every square has the stack colour, so the probes expect entry 0's colour 1 and not
             // 7.
             s->bt[2] = 0x1000 | 0x01FF | 3 << 9 | 0x2000; // all four squares colour 7
             s->bt[4] = 0x1000 | 7 | 2 << 3 | 3 << 6 | 1 << 9;
             // MOB 0 and MOB 1 cover the top half of card 0. The lower number wins among MOBs
             // before priority is looked at, so MOB 0 shows as 4 over the colour 7 square, yet
             // square 2 hides it at x = 12 even though MOB 1 beneath is in front.
             mob(0, STIC_X_VIS | STIC_X_INTR | 8, 8,
                 a_card(CARD_SOLID) | a_colour(4) | STIC_A_BEHIND);
             mob(1, STIC_X_VIS | STIC_X_INTR | 8, 8, a_card(CARD_SOLID) | a_colour(6));
             // Only the left half of each shape is lit. MOB 2 covers just the colour 7 square and
             // collides with nothing, while MOB 3, four columns on, covers the colour 2 square and
             // gets 0x100.
             mob(2, STIC_X_VIS | STIC_X_INTR | 40, 8, a_card(CARD_LEFT) | a_colour(6));
             mob(3, STIC_X_VIS | STIC_X_INTR | 44, 8, a_card(CARD_LEFT) | a_colour(7));
             // In front of the card although a MOB beneath it is behind.
             s->bt[8] = card(CARD_SOLID, 3);
             mob(4, STIC_X_VIS | STIC_X_INTR | 72, 8, a_card(CARD_SOLID) | a_colour(6));
             // Being behind the card hides a MOB but does not stop collisions: MOB 5 gets 0x100
             // for the card and 0x10 for MOB 4.
             mob(5, STIC_X_VIS | STIC_X_INTR | 72, 8,
                 a_card(CARD_SOLID) | a_colour(7) | STIC_A_BEHIND);
         },
         {{8, 16, 4},
          {11, 23, 4},
          {12, 16, 2},
          {15, 23, 2},
          {8, 24, 3},
          {11, 31, 3},
          {12, 24, 5},
          {15, 31, 5},
          {16, 16, 1},
          {24, 16, 1},
          {31, 31, 1},
          {40, 16, 6},
          {44, 16, 7},
          {40, 24, 3},
          {44, 24, 1},
          {72, 16, 6},
          {79, 23, 6},
          {72, 24, 3}},
         {0x102, 0x101, 0, 0x100, 0x120, 0x110, 0, 0}},
        {"foreground/background cards",
         [&] {
             fgbg_mode();
             gram_card(1, 0xF0);
             // Bits 9, 10 and 13 together make background 7, and bit 12 adds 8, as the next card
             // shows.
             s->bt[0] = 0x2E08; // GRAM card 1, background 7, foreground 0
             s->bt[1] = 0x1000 | card(CARD_LEFT, 3);
             // Card 100 sets bit 9 through its own number. With 0x0400 that makes background 3,
             // which fills the cell because card 36 is blank.
             s->bt[2] = 0x0400 | card(CARD_HIGH, 5); // 64 cards: 100 -> 36 (blank); bit 9 is colour
             s->bt[3] = 0x3600;                      // every background bit
             mob(0, STIC_X_VIS | 100, 50, a_card(0x41) | a_colour(2)); // 0x41 -> card 1
         },
         {{8, 16, 0},
          {11, 31, 0},
          {12, 16, 7},
          {16, 16, 3},
          {20, 16, 8},
          {24, 16, 3},
          {32, 16, 15},
          {40, 16, 0},
          {100, 100, 2},
          {107, 107, 2},
          {108, 100, 0}},
         {}},
        {"horizontal and vertical delay",
         [&] {
             stack(9, 2, 3, 4);
             border(5);
             delays(3, 2);
             // Each row advances the stack at its last card, so row r ends
             // with entry r + 1: rows 0, 1 end with 2, 3 and row 11 with 9.
             for (int r = 0; r < 12; r++) s->bt[20 * r + 19] = 0x2000;
             mob(0, STIC_X_VIS | 20, 20, a_card(CARD_SOLID) | a_colour(6));
             // X 5 plus the delay of 3 starts at column 8, inside the strip the delay uncovers.
             mob(1, STIC_X_VIS | 5, 50, a_card(CARD_SOLID) | a_colour(12));
             // Starts at column 163 and would run to 170, but the picture ends at 166 when h is
             // not zero; column 167 keeps the background.
             mob(2, STIC_X_VIS | 160, 60, a_card(CARD_SOLID) | a_colour(7));
         },
         {// top border, then the band revealed by v = 2
          {8, 15, 5},
          {8, 16, 9},
          {100, 16, 9},
          {166, 19, 9},
          {167, 16, 5},
          {167, 19, 5},
          // left strip revealed by h = 3: the row-end colour of the half-line above
          {8, 20, 9},
          {8, 21, 2},
          {10, 36, 2},
          {10, 37, 3},
          {11, 20, 9},
          {11, 36, 2},
          {163, 20, 2},
          {167, 20, 2},
          {100, 207, 4},
          {100, 208, 5},
          // MOBs move with the background, show in the strip, never in column 167
          {23, 44, 6},
          {30, 51, 6},
          {22, 44, 2},
          {23, 43, 2},
          {31, 51, 2},
          {8, 104, 12},
          {15, 111, 12},
          {163, 124, 7},
          {166, 124, 7},
          {167, 124, 4}},
         {}},
        {"border extension of column and row",
         [&] {
             stack(1, 2, 3, 4);
             border(5);
             s->reg[0x32] = 3;
         },
         {{100, 31, 5}, {100, 32, 1}, {8, 100, 5}, {15, 100, 5}, {16, 100, 1}, {167, 100, 1}},
         {}},
        {"no extension",
         [&] {
             stack(1, 2, 3, 4);
             border(5);
         },
         {{100, 12, 5},
          {100, 15, 5},
          {100, 16, 1},
          {8, 100, 1},
          {100, 207, 1},
          {100, 208, 5},
          {100, 211, 5}},
         {}},
        {"vertical delay 7 shows the last row's end colour at the top",
         [&] {
             stack(1, 2, 3, 4);
             border(5);
             delays(0, 7);
             // Card 239 is the last of 12 rows of 20, so its advance changes nothing but the end
             // colour.
             s->bt[239] = 0x2000;
         },
         {{100, 15, 5}, {100, 16, 2}, {100, 29, 2}, {100, 30, 1}, {100, 207, 1}, {167, 20, 5}},
         {}},
        {"interaction bit and invisible MOBs",
         [&] {
             for (auto &c : s->bt) c = card(CARD_SOLID, 3);
             // Without the interaction bit MOB 0 collects no bits and is not reported to MOB 1
             // either, though the two overlap by six columns.
             mob(0, STIC_X_VIS | 50, 50, a_card(CARD_SOLID) | a_colour(6));
             mob(1, STIC_X_VIS | STIC_X_INTR | 52, 50, a_card(CARD_SOLID) | a_colour(6));
             // Visibility only governs drawing: this MOB leaves no pixel but still collides with
             // the solid cards.
             mob(2, STIC_X_INTR | 100, 50, a_card(CARD_SOLID) | a_colour(6));
         },
         {{50, 100, 6}, {100, 100, 3}},
         {0, 0x100, 0x100, 0, 0, 0, 0, 0}},
        {"MOBs in the top border do not collide",
         [&] {
             mob(0, STIC_X_VIS | STIC_X_INTR | 50, 3, a_card(CARD_SOLID)); // half-lines 6-13
             mob(1, STIC_X_VIS | STIC_X_INTR | 52, 3, a_card(CARD_SOLID));
             mob(2, STIC_X_VIS | STIC_X_INTR | 80, 4, a_card(CARD_SOLID)); // half-lines 8-15
             mob(3, STIC_X_VIS | STIC_X_INTR | 82, 4, a_card(CARD_SOLID));
         },
         {},
         {0, 0, 0x208, 0x204, 0, 0, 0, 0}},
        {"collisions accumulate and never clear",
         [&] {
             // No MOB is set up, so the frame adds no bits and both registers must come back as
             // written, upper bits included. Whoever wants a clean reading has to zero them first.
             s->reg[0x18] = 0x3C00 | 0x80;
             s->reg[0x1D] = 0x3C00 | 0x200;
         },
         {},
         {0x3C80, 0, 0, 0, 0, 0x3E00, 0, 0}},
    };
    for (const Scene &sc : scenes) {
        SCOPED_TRACE(sc.name);
        fresh();
        sc.setup();
        draw();
        check(sc.probes);
        check_coll(sc.coll);
    }
}

TEST_F(SticDraw, MobShapes) {
    struct Case {
        const char *name;
        uint32_t X, Y, A; // A without the colour
        int colour;
        // CARD_L is a left column with a full bottom row. At two half-lines a row the bottom row
        // falls on dy 14-15 and the shape ends at 16; at eight it falls on 56-63. With 16 rows
        // CARD_L gives the lower eight, so its bottom row is at dy 15, and a vertical mirror turns
        // all 16 over, bringing it to dy 0.
        std::vector<std::pair<int, int>> on, off; // (dx, dy) from the MOB's origin
    } cases[] = {
        // clang-format off
        {"plain", STIC_X_VIS, 0, a_card(CARD_L), 6,
         {{0, 0}, {0, 6}, {0, 7}, {7, 7}}, {{1, 0}, {7, 0}, {0, 8}, {8, 7}}},
        {"horizontal mirror", STIC_X_VIS, STIC_Y_HMIR, a_card(CARD_L), 6,
         {{7, 0}, {7, 7}, {0, 7}}, {{0, 0}, {6, 0}}},
        {"vertical mirror", STIC_X_VIS, STIC_Y_VMIR, a_card(CARD_L), 6,
         {{0, 0}, {7, 0}, {0, 7}}, {{7, 7}, {1, 7}}},
        {"both mirrors", STIC_X_VIS, STIC_Y_HMIR | STIC_Y_VMIR, a_card(CARD_L), 6,
         {{7, 0}, {0, 0}, {7, 7}}, {{0, 7}, {0, 1}}},
        {"double width", STIC_X_VIS | STIC_X_WIDE, 0, a_card(CARD_L), 6,
         {{0, 0}, {1, 0}, {1, 6}, {14, 7}, {15, 7}}, {{2, 0}, {16, 7}}},
        {"double width mirrored", STIC_X_VIS | STIC_X_WIDE, STIC_Y_HMIR, a_card(CARD_L), 6,
         {{15, 0}, {14, 0}, {0, 7}}, {{13, 0}, {0, 0}}},
        {"two half-lines a row", STIC_X_VIS, y_size(1), a_card(CARD_L), 6,
         {{0, 0}, {0, 1}, {0, 15}, {7, 14}, {7, 15}}, {{7, 13}, {0, 16}}},
        {"four half-lines a row", STIC_X_VIS, y_size(2), a_card(CARD_L), 6,
         {{7, 28}, {7, 31}, {0, 27}}, {{7, 27}, {0, 32}}},
        {"eight half-lines a row", STIC_X_VIS, y_size(3), a_card(CARD_L), 6,
         {{7, 56}, {7, 63}}, {{7, 55}, {0, 64}}},
        {"16 rows from an even card pair", STIC_X_VIS, STIC_Y_ROWS16, a_card(CARD_L), 6,
         {{0, 0}, {1, 1}, {7, 7}, {0, 8}, {0, 14}, {7, 15}}, {{1, 0}, {7, 8}, {0, 16}}},
        {"16 rows mirrored vertically", STIC_X_VIS, STIC_Y_ROWS16 | STIC_Y_VMIR, a_card(CARD_L), 6,
         {{0, 0}, {7, 0}, {0, 1}, {7, 8}, {0, 15}}, {{7, 1}, {0, 8}}},
        {"colour bit 3", STIC_X_VIS, 0, a_card(CARD_L), 12,
         {{0, 0}, {7, 7}}, {{1, 0}}},
        {"GRAM card, 64 cards", STIC_X_VIS, 0, STIC_CARD_GRAM | a_card(64 + 3), 6,
         {{0, 0}, {7, 7}}, {{8, 0}}},
        {"256 GROM cards", STIC_X_VIS, 0, a_card(CARD_HIGH), 6,
         {{0, 0}, {7, 7}}, {{8, 0}}},
        {"not visible", STIC_X_INTR, 0, a_card(CARD_L), 6,
         {}, {{0, 0}, {7, 7}}},
        // clang-format on
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        // Loaded for each case, though only the GRAM case reads it: card 64 + 3 wraps to this one.
        gram_card(3, 0xFF);
        // The position is ORed in below the flag bits, so the origin is always (40, 60) on the
        // output.
        mob(0, c.X | 40, 30 | c.Y, c.A | a_colour(c.colour));
        draw();
        for (auto [dx, dy] : c.on) EXPECT_EQ(px(40 + dx, 60 + dy), c.colour) << dx << "," << dy;
        // The stack is left at colour 0, so a pixel outside the shape reads 0.
        for (auto [dx, dy] : c.off) EXPECT_EQ(px(40 + dx, 60 + dy), 0) << dx << "," << dy;
    }
}

TEST_F(SticDraw, BorderCollisions) {
    struct Case {
        const char *name;
        uint32_t X, Y;
        int h, v, ext;
        bool hit;
    } cases[] = {
        {"left: column 7", 7, 50, 0, 0, 0, true},
        {"left: clear of column 7", 8, 50, 0, 0, 0, false},
        {"left: extended column", 8, 50, 0, 0, 1, true},
        {"left: only rows from half-line 15 on", 7, 0, 0, 0, 0, false},
        {"left: delayed onto column 7", 4, 50, 3, 0, 0, true},
        {"left: delayed clear", 5, 50, 3, 0, 0, false},
        {"right: column 167", 160, 50, 0, 0, 0, true},
        {"right: clear of column 167", 159, 50, 0, 0, 0, false},
        {"right: delayed onto column 167", 160, 50, 1, 0, 0, true},
        {"right: double width reaches 167", STIC_X_WIDE | 152, 50, 0, 0, 0, true},
        {"right: double width one short", STIC_X_WIDE | 151, 50, 0, 0, 0, false},
        {"top: covers half-line 15", 50, 4, 0, 0, 0, true},
        {"top: below it", 50, 8, 0, 0, 0, false},
        {"top: extended border", 50, 8, 0, 0, 2, true},
        {"top: delayed down onto 15", 50, 3, 0, 1, 0, true},
        {"top: above 15, rows past the last are empty", 50, 0, 0, 0, 2, false},
        {"bottom: ends at 207", 50, 100, 0, 0, 0, false},
        {"bottom: covers 208", 50, 101, 0, 0, 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        delays(c.h, c.v);
        s->reg[0x32] = c.ext;
        // Solid, so it is 8 columns by 8 half-lines. X 160 just reaches column 167, and Y 101
        // covers 202-209 and so touches 208, where Y 100 ends at 207.
        mob(0, STIC_X_VIS | STIC_X_INTR | c.X, c.Y, a_card(CARD_SOLID));
        // A solid neighbour without interaction: its patterns must never be
        // mistaken for rows past MOB 0's last.
        mob(1, STIC_X_VIS | 100, 60, a_card(CARD_SOLID));
        draw();
        // No cards are set, so the border bit is the only one that may appear.
        EXPECT_EQ(coll(0), c.hit ? 0x200u : 0u);
        EXPECT_EQ(coll(1), 0u);
    }
}

TEST_F(SticDraw, MobPairsUseTheirLastPatternsAndClampedRows) {
    struct Case {
        const char *name;
        // Positions for the second frame only: x1, y1 go to MOB 1 and x2, y2 to MOB 2.
        uint32_t x1, y1, x2, y2;
        uint32_t coll1, coll2;
    } cases[] = {
        // Below half-line 207 neither is rebuilt; only half-line 208 is
        // compared, above both, where their rows are empty.
        {"both below the picture", 100, 105, 100, 105, 0, 0},
        // x = 167 is not drawn and keeps its old rows, clipped to column 167;
        // it collides only as the lower-numbered MOB.
        {"x 167 as the lower MOB", 167, 50, 160, 50, 0x204, 0x202},
        {"x 167 as the higher MOB", 160, 50, 167, 50, 0x200, 0x200},
        // x = 0 is off altogether, although its old rows would reach column 7.
        {"x 0", 0, 50, 1, 50, 0, 0x200},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        // 16-row MOBs, the upper 8 rows from the blank card 0; MOB 0 only
        // fills the rows that come before MOB 1's.
        for (int n = 0; n < 3; n++)
            mob(n, STIC_X_VIS | (n ? STIC_X_INTR : 0) | 100, 50 | STIC_Y_ROWS16,
                a_card(CARD_SOLID));
        // This first frame builds the row patterns that the second may reuse. The assertion proves
        // MOBs 1 and 2 really overlapped, so there are lit rows to be left over.
        draw();
        ASSERT_EQ(coll(1), 0x04u);
        // Collision bits add up from frame to frame, so the first frame's must go before the
        // second is measured.
        s->reg[0x19] = s->reg[0x1A] = 0;
        // Only the X and Y registers change; the card stays as set, and without fresh() the old
        // patterns stay too. At X 167 only column 167 is left of a MOB, which is also the border
        // column, hence 0x200 in both of those cases.
        s->reg[1] = STIC_X_VIS | STIC_X_INTR | c.x1;
        s->reg[9] = c.y1 | STIC_Y_ROWS16;
        s->reg[2] = STIC_X_VIS | STIC_X_INTR | c.x2;
        s->reg[10] = c.y2 | STIC_Y_ROWS16;
        draw();
        EXPECT_EQ(coll(1), c.coll1);
        EXPECT_EQ(coll(2), c.coll2);
        EXPECT_EQ(coll(0), 0u);
    }
}

} // namespace
