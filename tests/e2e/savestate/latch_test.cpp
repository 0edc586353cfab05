// Taps during play on the whole machine, in one process: a key pressed and
// let go before the next button poll, at any moment of a frame, still
// reaches the game, which reads its controller once a frame.
#include <SDL.h>
#include <gtest/gtest.h>

#include "frontend/desktop/window.h"
#include "frontend/game/machine.h"
#include "frontend/game/main_loop.h"
#include "frontend/input/kbd.h"
#include "frontend/platform/platform.h"
#include "periph/machine_timing.h"
#include "support/key_event.h"
#include "support/machine_in_process.h"
#include "support/run_dir.h"

namespace {

// Once a frame: the left controller read, and every change of it counted
// at $103.
const char *const cartridge = R"(
            ORG $5000
            DECLE $5649, start, frame
start:      B start
frame:      MVI $1FF, R0
            ANDI #$FF, R0
            MVI $104, R1
            MVO R0, $104
            CMPR R1, R0
            BEQ done
            MVI $103, R2
            INCR R2
            MVO R2, $103
done:       JR R5
)";

uint16_t changes() {
    return periph_peek(intv.bus, nullptr, 0x103, 0xFFFF);
}

// Steps the machine for `cycles` of emulated time.
void run_cycles(main_loop_t *loop, uint64_t cycles) {
    const uint64_t end = intv.bus->periph.now + cycles;
    while (intv.bus->periph.now < end) main_loop_step(loop);
}

TEST(Latch, TapsShorterThanAFrameReachTheGame) {
    test_run_dir dir;
    ASSERT_NO_FATAL_FAILURE(start_machine_in(dir, cartridge));
    psp_kbd_skip_startup_menu();
    desktop_window_start(false, 4);
    main_loop_t loop = {&intv, 0};
    run_cycles(&loop, 10 * MACHINE_FRAME_CYCLES);
    const uint16_t before = changes();

    // Taps of the keypad's 1 and of a button key (X: an action button), each
    // press and release queued at once, at eight places in a frame.
    const SDLKey keys[] = {SDLK_1, SDLK_x};
    int taps = 0;
    for (SDLKey key : keys)
        for (int phase = 0; phase < 8; phase++) {
            run_cycles(&loop, MACHINE_FRAME_CYCLES * uint64_t(phase) / 8);
            for (bool down : {true, false}) {
                SDL_Event e = key_event(key, down);
                SDL_PushEvent(&e);
            }
            taps++;
            run_cycles(&loop, 6 * MACHINE_FRAME_CYCLES);
        }
    EXPECT_EQ(changes() - before, 2 * taps) << "each tap is a press and a release the game saw";
}

int menus_opened = 0;

// A tap of Escape just after a reset, while the reset's sequence holds the
// button handler, still opens the main menu once the sequence is over; and
// the menu finds the key let go.
TEST(Latch, ATapDuringTheResetSequenceStillCounts) {
    test_run_dir dir;
    ASSERT_NO_FATAL_FAILURE(start_machine_in(dir, cartridge));
    psp_kbd_skip_startup_menu();
    psp_menu_hooks.main_menu = [] {
        menus_opened++;
        gp2x_ctrl_t c;
        int polls = 0;
        do gp2xCtrlPeekBufferPositive(&c);
        while (c.buttons && ++polls < 10);
        EXPECT_EQ(c.buttons, 0u) << "the menu finds Escape let go";
        return 1;
    };
    desktop_window_start(false, 4);
    main_loop_t loop = {&intv, 0};
    run_cycles(&loop, 10 * MACHINE_FRAME_CYCLES);

    psp_kbd_run_command_reset();
    run_cycles(&loop, 3 * MACHINE_FRAME_CYCLES);
    ASSERT_FALSE(psp_kbd_takes_buttons()) << "the sequence is still running";
    for (bool down : {true, false}) {
        SDL_Event e = key_event(SDLK_ESCAPE, down);
        SDL_PushEvent(&e);
    }
    run_cycles(&loop, 60 * MACHINE_FRAME_CYCLES);
    EXPECT_TRUE(psp_kbd_takes_buttons());
    EXPECT_EQ(menus_opened, 1);
}

} // namespace
