// Registers, graphics memory and background-table snooping as the processor
// sees them through the bus: masks, access windows, refused-access values,
// mode switching, GRAM aliasing and reset.
#include "stic_fixture.h"

namespace {

TEST_F(SticTest, RegisterMasksOnWriteAndRead) {
    open_windows();
    struct Case {
        uint32_t addr, written, read;
    } cases[] = {
        {0x0002, 0x1234, 0x3A34}, // MOB 2 X: 11 bits, upper bits read as ones
        {0x000A, 0xFFFF, 0x3FFF}, // MOB 2 Y
        {0x000B, 0x0000, 0x3000},
        {0x0012, 0xC123, 0x0123}, // MOB 2 attribute: 14 bits, no or-mask
        {0x0018, 0xFFFF, 0x3FFE}, // MOB 0 collision hides its own bit
        {0x001B, 0x0108, 0x3D00}, // MOB 3 collision
        {0x0020, 0x1234, 0x3FFF}, // display enable: no storage
        {0x0028, 0x1235, 0x3FF5}, // colour stack 0
        {0x002C, 0x00FA, 0x3FFA}, // border colour
        {0x002D, 0x1234, 0x3FFF}, // unused
        {0x0030, 0x000D, 0x3FFD}, // horizontal delay: 3 bits
        {0x0031, 0x0002, 0x3FFA},
        {0x0032, 0x0006, 0x3FFE}, // border extension: 2 bits
        {0x003F, 0x0000, 0x3FFF},
        {0x0042, 0x0005, 0x0000}, // 0x40 and up read GRAM; writes there are ignored
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.addr);
        wr(c.addr, c.written);
        EXPECT_EQ(rd(c.addr), c.read);
    }
    // The collision register hides its own bit even when the chip holds it.
    s->reg[0x1B] = 0x0008;
    EXPECT_EQ(rd(0x001B), 0x3C00u);
}

TEST_F(SticTest, AccessWindowsUseRequesterTimePlusFour) {
    req.intak = 100;
    s->ctrl_until = 200;
    s->gmem_until = 300;
    periph_poke(bus, &cpu, 0x3805, 0x5A);
    s->reg[0x28] = 0x3FF9;
    struct Case {
        uint64_t at;
        bool ctrl, gmem;
    } cases[] = {
        {95, false, false}, // access at 99, before the interrupt was taken
        {96, true, true},   // at 100
        {196, true, true},  // at 200, the last cycle of the register window
        {197, false, true}, {296, false, true}, {297, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.at);
        EXPECT_EQ(rd(0x0028, c.at), c.ctrl ? 0x3FF9u : 0x0008u);
        EXPECT_EQ(rd(0x3805, c.at), c.gmem ? 0x5Au : 0x0805u);
        EXPECT_EQ(rd(0x3008, c.at), c.gmem ? 0xFFu : 0x0008u);
    }
    // Refused writes are lost.
    wr(0x0028, 3, 197);
    wr(0x3805, 0x11, 297);
    EXPECT_EQ(s->reg[0x28], 0x3FF9u);
    EXPECT_EQ(periph_peek(bus, &cpu, 0x3805, 0xFFFF), 0x5Au);
    // Peeks and graphics-memory pokes are never timed.
    EXPECT_EQ(periph_peek(bus, &cpu, 0x0028, 0xFFFF), 0x3FF9u);
    periph_poke(bus, &cpu, 0x3806, 0x77);
    EXPECT_EQ(s->gmem[0x806], 0x77);
    // A register poke is timed like a write.
    cpu.now = 197;
    periph_poke(bus, &cpu, 0x0028, 4);
    EXPECT_EQ(s->reg[0x28], 0x3FF9u);
}

TEST_F(SticTest, RefusedReadsReturnTheOffsetBits) {
    req.intak = NEVER;
    s->ctrl_until = NEVER;
    s->gmem_until = NEVER;
    struct Case {
        uint32_t addr, fallback;
    } cases[] = {
        {0x002E, 0x000E}, {0x0021, 0x0000}, {0x0007, 0x0006}, {0x007F, 0x000E},
        {0x3000, 0x0000}, {0x37FF, 0x07FF}, {0x3A41, 0x0A41}, {0x3FFF, 0x0FFF},
    };
    fgbg_mode();
    for (const Case &c : cases) EXPECT_EQ(rd(c.addr), c.fallback) << std::hex << c.addr;
    EXPECT_EQ(s->fgbg, 1u) << "a refused read of 0x21 must not change the mode";
}

TEST_F(SticTest, ModeRegisterSwitchesByReadAndWrite) {
    open_windows();
    EXPECT_EQ(s->fgbg, 0u);
    wr(0x0021, 0);
    EXPECT_EQ(s->fgbg, 1u);
    EXPECT_EQ(s->draw_bg, &stic_draw_fgbg);
    EXPECT_EQ(rd(0x0021), 0x3FFFu);
    EXPECT_EQ(s->fgbg, 0u);
    EXPECT_EQ(s->draw_bg, &stic_draw_cstk);
    // A peek looks without switching.
    wr(0x0021, 0);
    periph_peek(bus, &cpu, 0x0021, 0xFFFF);
    EXPECT_EQ(s->fgbg, 1u);
    // Outside the window a write changes nothing either.
    s->ctrl_until = 0;
    rd(0x0021, 10);
    EXPECT_EQ(s->fgbg, 1u);
    s->fgbg = 0;
    s->draw_bg = stic_draw_cstk;
    wr(0x0021, 0, 10);
    EXPECT_EQ(s->fgbg, 0u);
}

TEST_F(SticTest, GraphicsMemoryAliasesGramAndProtectsGrom) {
    open_windows();
    wr(0x3800, 0x1A5);
    for (uint32_t a : {0x3800u, 0x3A00u, 0x3C00u, 0x3E00u}) EXPECT_EQ(rd(a), 0xA5u) << a;
    wr(0x3FFF, 0x42);
    EXPECT_EQ(s->gmem[0x9FF], 0x42);
    // GROM reads the low byte of the image and ignores writes, timed or not.
    EXPECT_EQ(rd(0x3000), 0x00u);
    EXPECT_EQ(rd(0x3000 + 8 * CARD_DIAG + 1), 0x40u);
    wr(0x3008, 0x00);
    periph_poke(bus, &cpu, 0x3009, 0x00);
    EXPECT_EQ(rd(0x3008), 0xFFu);
    EXPECT_EQ(rd(0x3009), 0xFFu);
    // The register window's upper half shows GRAM bytes 0x40-0x7F.
    wr(0x3845, 0x99);
    EXPECT_EQ(rd(0x0045), 0x99u);
    EXPECT_EQ(periph_peek(bus, &cpu, 0x0045, 0xFFFF), 0x99u);
}

TEST_F(SticTest, BackgroundTableSnoopsWritesOnly) {
    wr(0x0200, 0xFFFF);
    wr(0x02EF, 0x1234);
    wr(0x02F0, 0x5555);
    wr(0x02FF, 0x5555);
    EXPECT_EQ(s->btab[0], 0x3FFF);
    EXPECT_EQ(s->btab[0xEF], 0x1234);
    EXPECT_EQ(rd(0x0200), 0xFFFFu) << "the RAM answers reads, not the STIC";
    for (int i = 1; i < 0xEF; i++) ASSERT_EQ(s->btab[i], 0) << i;
}

TEST_F(SticTest, BorderColourChangesReachTheDisplay) {
    open_windows();
    gfx.dirty = 0;
    wr(0x002C, 0x0C);
    EXPECT_EQ(gfx.b_color, 12u);
    EXPECT_EQ(gfx.dirty, 1u);
    EXPECT_EQ(gfx.pal_off[3].r, gfx.pal_on[12].r);
    gfx.dirty = 0;
    wr(0x002C, 0x1C); // same stored value: the display is not told again
    EXPECT_EQ(gfx.dirty, 0u);
}

TEST_F(SticTest, PowerUpResetWritesOrMasksAndLaterResetsDoNot) {
    gfx.b_color = 9;
    stic_reset(&s->ctrl_periph);
    EXPECT_EQ(s->reg[0x00], 0x3800u);
    EXPECT_EQ(s->reg[0x18], 0x3C00u);
    EXPECT_EQ(s->reg[0x2C], 0x3FF0u);
    EXPECT_EQ(s->reg[0x20], 0u) << "display enable is skipped";
    EXPECT_EQ(s->de_pending, 0u);
    EXPECT_EQ(s->fgbg, 1u) << "the write of 0x21 selects Foreground/Background";
    EXPECT_EQ(gfx.b_color, 0u);
    EXPECT_EQ(s->ctrl_until, 0u);
    EXPECT_EQ(req.intak, NEVER);
    EXPECT_EQ(req.next_intrq, NEVER);
    EXPECT_EQ(req.next_busrq, NEVER);

    // Once the processor has taken an interrupt the reset writes are refused.
    req.intak = 500;
    s->reg[0x2C] = 0x3FF5;
    s->fetch_idx = 60;
    s->fgbg = 0;
    s->draw_bg = stic_draw_cstk;
    stic_reset(&s->ctrl_periph);
    for (int r = 0; r < STIC_REGS; r++) ASSERT_EQ(s->reg[r], 0u) << r;
    EXPECT_EQ(s->fgbg, 0u);
    EXPECT_EQ(s->fetch_idx, 0u);
    open_windows();
    EXPECT_EQ(rd(0x0000), 0x3800u);
    EXPECT_EQ(rd(0x002C), 0x3FF0u);
}

} // namespace
