// Host keys on the ECS keyboard, read back the way a game scans it: select
// a row on port A, read the columns on port B (a 0 bit is a pressed key).
#include <gtest/gtest.h>

#include "frontend/desktop/ecs_keys.h"
#include "pads/pads.h"

namespace {

SDL_KeyboardEvent key_event(SDLKey sym, bool down, SDLMod mod = KMOD_NONE) {
    SDL_KeyboardEvent e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.keysym.sym = sym;
    e.keysym.mod = mod;
    return e;
}

struct EcsKeys : ::testing::Test {
    pad_t kbd{};
    void SetUp() override {
        pad_init(&kbd, 0xF0, 1);
        pad_write(&kbd.periph, nullptr, 8, 0x40); // port A drives the rows
    }
    // The columns seen with only `row` selected.
    uint8_t scan(int row) {
        pad_write(&kbd.periph, nullptr, 14, 0xFF & ~(1u << row));
        return uint8_t(pad_read(&kbd.periph, nullptr, 15, 0));
    }
};

TEST_F(EcsKeys, APressedKeyShowsInItsRowAndColumnOnly) {
    int row = -1, col = -1;
    ASSERT_TRUE(desktop_ecs_key_place(SDLK_a, &row, &col));
    EXPECT_TRUE(desktop_ecs_key(&kbd, key_event(SDLK_a, true)));
    EXPECT_EQ(scan(row), uint8_t(~(1u << col)));
    for (int other = 0; other < 8; other++) {
        if (other == row) continue;
        EXPECT_EQ(scan(other), 0xFF) << "row " << other;
    }
    EXPECT_TRUE(desktop_ecs_key(&kbd, key_event(SDLK_a, false)));
    EXPECT_EQ(scan(row), 0xFF);

    // Keys the ECS keyboard does not have stay the handheld's.
    for (SDLKey k : {SDLK_UP, SDLK_ESCAPE, SDLK_TAB, SDLK_F11, SDLK_BACKSPACE})
        EXPECT_FALSE(desktop_ecs_key(&kbd, key_event(k, true))) << k;
}

TEST_F(EcsKeys, ShiftMakesAShiftedKeyThatTheGameSeesWithShift) {
    int row, col;
    ASSERT_TRUE(desktop_ecs_key_place(SDLK_5, &row, &col));
    desktop_ecs_key(&kbd, key_event(SDLK_5, true, KMOD_LSHIFT));
    EXPECT_EQ(kbd.kbd_rows[row], 1u << (col + 8));
    // SHIFT (row 6, column 7) shows first; then the key itself.
    EXPECT_EQ(scan(6), uint8_t(~0x80));
    EXPECT_EQ(scan(row), uint8_t(~(1u << col)));
    // Released without Shift, the shifted key still goes.
    desktop_ecs_key(&kbd, key_event(SDLK_5, false));
    EXPECT_EQ(kbd.kbd_rows[row], 0u);

    desktop_ecs_key(&kbd, key_event(SDLK_q, true));
    desktop_ecs_key(&kbd, key_event(SDLK_m, true));
    desktop_ecs_release_all(&kbd);
    for (uint32_t r : kbd.kbd_rows) EXPECT_EQ(r, 0u);
}

TEST_F(EcsKeys, EveryPlaceHoldsOneKey) {
    int seen[8][8] = {};
    for (int k = SDLK_FIRST; k < SDLK_LAST; k++) {
        int row, col;
        if (!desktop_ecs_key_place(SDLKey(k), &row, &col)) continue;
        ASSERT_TRUE(row >= 0 && row < 8 && col >= 0 && col < 8);
        EXPECT_EQ(++seen[row][col], 1) << "row " << row << " column " << col;
    }
    EXPECT_EQ(seen[6][7], 0) << "SHIFT's place holds a key";
}

} // namespace
