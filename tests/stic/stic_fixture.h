// A STIC on a real bus with a display record and the processor's request
// lines, plus a stand-in requester whose time stamps each access.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "cp1600/cp1600.h"
#include "gfx/gfx.h"
#include "periph/periph.h"
#include "stic/stic.h"

inline constexpr uint64_t NEVER = ~uint64_t(0);

// MOB register fields, built from the bits stic.h names.
constexpr uint32_t y_size(int s) {
    return uint32_t(s) << STIC_Y_SIZE_SHIFT;
}
constexpr uint32_t a_card(int n) {
    return uint32_t(n) << STIC_CARD_SHIFT;
}
// The inverse of stic_fg_colour: colour bit 3 goes to word bit 12.
constexpr uint32_t a_colour(int c) {
    return uint32_t(c & 7) | uint32_t(c & 8) << 9;
}

// GROM cards the drawing tests use; every other card is blank.
enum {
    CARD_SOLID = 1,
    CARD_LEFT = 2,  // left half of every line
    CARD_DIAG = 4,  // pixel j on line j
    CARD_L = 5,     // left column and bottom line
    CARD_RIGHT = 6, // rightmost pixel of every line
    CARD_HIGH = 100 // solid, beyond the 64 cards Foreground/Background reaches
};

class SticTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::vector<uint16_t> grom(STIC_GROM_SIZE, 0);
        auto card = [&](int n, std::initializer_list<uint16_t> lines) {
            int j = 0;
            for (uint16_t b : lines) grom[8 * n + j++] = b;
        };
        card(CARD_SOLID, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
        card(CARD_LEFT, {0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0});
        card(CARD_DIAG, {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01});
        card(CARD_L, {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0xFF});
        card(CARD_RIGHT, {0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01});
        card(CARD_HIGH, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
        grom[0] = 0x1200; // only the low byte of a GROM word counts

        vid.assign(GFX_VID_W * GFX_VID_H, 0);
        gfx.vid = vid.data();
        gfx_palette_init(&gfx);
        ASSERT_EQ(stic_init(s.get(), grom.data(), &req, &gfx, nullptr), 0);

        bus = periph_new(16, 16, 4);
        periph_register(bus, &s->ctrl_periph, 0x0000, 0x007F, "STIC");
        periph_register(bus, &s->btab_periph, 0x0200, 0x02EF, "STIC (BTAB)");
        periph_register(bus, &s->gmem_periph, 0x3000, 0x3FFF, "STIC (GRAM)");
    }
    void TearDown() override { periph_delete(bus); }

    // Opens both windows for an access at any time.
    void open_windows() {
        req.intak = 0;
        s->ctrl_until = s->gmem_until = NEVER;
    }

    // Accesses as the processor would make them, at its time `at`.
    uint32_t rd(uint32_t addr, uint64_t at = 0) {
        cpu.now = at;
        return periph_read(bus, &cpu, addr, 0xFFFF);
    }
    void wr(uint32_t addr, uint32_t data, uint64_t at = 0) {
        cpu.now = at;
        periph_write(bus, &cpu, addr, data);
    }

    // Runs the STIC up to and including its next phase change, the way the
    // bus does; returns the time of that phase.
    uint64_t run_phase() {
        periph_t *p = &s->ctrl_periph;
        uint64_t t = s->next_phase;
        int32_t used = stic_tick(p, uint32_t(t - p->now));
        EXPECT_EQ(uint64_t(used), t - p->now);
        p->now += used;
        return t;
    }

    void mob(int n, uint32_t X, uint32_t Y, uint32_t A) {
        s->reg[n] = X;
        s->reg[8 + n] = Y;
        s->reg[16 + n] = A;
    }
    void fgbg_mode() {
        s->fgbg = 1;
        s->draw_bg = stic_draw_fgbg;
    }
    // vid at output column ox (8-167) and output half-line oy (12-211).
    int px(int ox, int oy) const { return vid[(oy - 12) * GFX_VID_W + (ox - 8)]; }
    uint32_t coll(int n) const { return s->reg[0x18 + n]; }

    std::vector<uint8_t> vid;
    gfx_t gfx{};
    req_bus_t req{};
    std::unique_ptr<stic_t> s = std::make_unique<stic_t>();
    periph_bus_t *bus = nullptr;
    periph_t cpu{};
};
