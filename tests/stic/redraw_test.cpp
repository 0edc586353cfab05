// A frame draws only what changed since the frame before; the picture and
// the collision bits must be those of a whole redraw of the same state.
// Each step changes a few of the things the picture is drawn from, the
// way games do, and the frame is compared with a whole redraw.
#include <cstdint>

#include "stic_fixture.h"

namespace {

class SticRedraw : public SticTest {
  protected:
    uint32_t rnd() {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    }
    bool one_in(uint32_t n) { return rnd() % n == 0; }

    // The frame drawn with what the STIC kept from the last one, and the
    // same state drawn whole on a copy: same bytes, same collisions.
    void draw_and_compare(int frame) {
        auto whole = std::make_unique<stic_t>(*s);
        std::vector<uint8_t> whole_vid(vid.size(), 0xEE);
        whole->vid = whole_vid.data();
        stic_redraw_all(whole.get());
        stic_draw_frame(whole.get());
        stic_draw_frame(s.get());
        ASSERT_EQ(vid, whole_vid) << "frame " << frame;
        for (int n = 0; n < 8; n++)
            ASSERT_EQ(coll(n), whole->reg[STIC_REG_COLL + n]) << "frame " << frame << ", MOB " << n;
    }

    void random_mob(int n) {
        uint32_t X = rnd() & 0x7FF, Y = rnd() & 0xFFF;
        mob(n, X, Y & ~0x7Fu, rnd() & 0x3FFF);
        s->reg[STIC_REG_MOB_Y + n] |= rnd() % 100; // mostly inside the picture
    }
    void move_mob(int n) {
        uint32_t &X = s->reg[STIC_REG_MOB_X + n], &Y = s->reg[STIC_REG_MOB_Y + n];
        X = (X & ~STIC_X_POS) | ((X + rnd() % 5 - 2) & STIC_X_POS);
        Y = (Y & ~STIC_Y_POS) | ((Y + rnd() % 5 - 2) & STIC_Y_POS);
    }
    void random_card(int idx) { s->bt[idx] = uint16_t(rnd() & 0x3FFF); }

    uint32_t seed = 1;
};

TEST_F(SticRedraw, EveryFrameMatchesAWholeRedraw) {
    for (int i = 0; i < STIC_GMEM_SIZE; i++) s->gmem[i] = uint8_t(rnd());
    for (int i = 0; i < STIC_CARDS; i++) random_card(i);
    for (int n = 0; n < 8; n++) random_mob(n);

    for (int frame = 0; frame < 1500; frame++) {
        // Moving objects, now and then one changed, hidden or taken out
        // of collisions altogether.
        for (int n = 0; n < 8; n++)
            if (one_in(2)) move_mob(n);
        if (one_in(6)) random_mob(int(rnd() % 8));
        if (one_in(10)) s->reg[STIC_REG_MOB_X + rnd() % 8] ^= STIC_X_VIS;
        // A few cards, or a whole row, or GRAM patterns.
        if (one_in(3)) random_card(int(rnd() % STIC_CARDS));
        if (one_in(15))
            for (int r = int(rnd() % 12), c = 0; c < 20; c++) random_card(20 * r + c);
        if (one_in(4)) s->gmem[STIC_GROM_SIZE + rnd() % 0x200] = uint8_t(rnd());
        if (one_in(12))
            for (int j = 0, card = int(rnd() % 64); j < 8; j++)
                s->gmem[STIC_GROM_SIZE + 8 * card + j] = uint8_t(rnd());
        // Colour stack, mode, scrolling, border and its extension.
        if (one_in(20)) s->reg[STIC_REG_CSTK + rnd() % 4] = 0x3FF0 | (rnd() & 15);
        if (one_in(40)) {
            s->fgbg ^= 1;
            s->draw_bg = s->fgbg ? stic_draw_fgbg : stic_draw_cstk;
        }
        if (one_in(25)) s->reg[STIC_REG_HDELAY] = rnd() & 7;
        if (one_in(25)) s->reg[STIC_REG_VDELAY] = rnd() & 7;
        if (one_in(30)) s->reg[STIC_REG_BORDER] = 0x3FF0 | (rnd() & 15);
        if (one_in(30)) s->reg[STIC_REG_BORDER_EXT] = rnd() & 3;
        // Collisions as a game reads them: cleared now and then, so that
        // they are worked out again.
        if (one_in(3))
            for (int n = 0; n < 8; n++) s->reg[STIC_REG_COLL + n] = 0;
        ASSERT_NO_FATAL_FAILURE(draw_and_compare(frame));
    }
}

// A picture that changed behind the STIC's back (a state load) is drawn
// whole at the next frame once the STIC is told.
TEST_F(SticRedraw, RedrawAllReplacesAPictureChangedElsewhere) {
    for (int i = 0; i < STIC_CARDS; i++) random_card(i);
    stic_draw_frame(s.get());
    std::vector<uint8_t> drawn = vid;
    std::fill(vid.begin(), vid.end(), 3);
    stic_redraw_all(s.get());
    stic_draw_frame(s.get());
    EXPECT_EQ(vid, drawn);
}

} // namespace
