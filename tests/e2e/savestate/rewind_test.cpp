// The rewind on the whole machine, in one process: every frame's state in
// the ring, a held rewind stepping back a frame per frame shown, and,
// let go, the game going on from there exactly as it went the first time
// when given the same inputs: the same pictures frame for frame.
#include <SDL.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "frontend/desktop/rewind.h"
#include "frontend/game/main_loop.h"
#include "frontend/input/kbd.h"
#include "frontend/screen/psp_sdl.h"
#include "pads/pads.h"
#include "support/machine_in_process.h"
#include "support/run_dir.h"

namespace {

// Each frame: a count at $102, a moving object at that column, the count
// and the left controller on the background, a tone from the count.
const char *const cartridge = R"(
            ORG $5000
            DECLE $5649, start, frame
start:      B start
frame:      MVI $102, R0
            INCR R0
            MVO R0, $102
            ANDI #$FF, R0
            MOVR R0, R1
            ADDI #$300, R1
            MVO R1, $00
            MVII #$40, R1
            MVO R1, $08
            MVII #$0807, R1
            MVO R1, $10
            MVO R0, $214
            MVI $1FF, R2
            MVO R2, $215
            MVO R0, $1F0
            JR R5
)";

main_loop_t loop;
int shown = 0;
uint16_t shown_count = 0;           // the game's count when the frame was shown
std::vector<uint8_t> shown_picture; // and the screen then

// The screen above the notes, which say what the rewind does.
std::vector<uint8_t> screen_bytes() {
    const uint8_t *p = static_cast<const uint8_t *>(back_surface->pixels);
    return {p, p + size_t(back_surface->pitch) * 220};
}

uint16_t count() {
    return periph_peek(intv.bus, nullptr, 0x102, 0xFFFF);
}

// What the screen presented, then the rewind's own step.
void watch_frame() {
    shown++;
    shown_count = count();
    shown_picture = screen_bytes();
    desktop_rewind_frame();
}

// Runs until the next frame is shown, the left controller's key 1 pressed
// during counts 100 to 119 (both times alike).
void next_frame() {
    const uint16_t c = count();
    if (c == 100) pad_input_press(psp_kbd_inputs(), PAD_KEY_LEFT_FIRST);
    if (c == 120) pad_input_release(psp_kbd_inputs(), PAD_KEY_LEFT_FIRST);
    const int before = shown;
    while (shown == before) main_loop_step(&loop);
}

TEST(Rewind, StepsBackAndReplaysTheSameFrames) {
    test_run_dir dir;
    ASSERT_NO_FATAL_FAILURE(start_machine_in(dir, cartridge));
    psp_kbd_skip_startup_menu();
    loop = {&intv, 0};
    desktop_rewind_start();
    psp_sdl_frame_hook = watch_frame;

    std::map<uint16_t, std::vector<uint8_t>> first_time;
    while (count() < 140) {
        next_frame();
        first_time[shown_count] = shown_picture;
    }
    ASSERT_NE(first_time[90], first_time[91]) << "the pictures of the frames differ";
    ASSERT_NE(first_time[110], first_time[139]);

    // Held, each frame shown steps back one: 50 frames back to count 90.
    desktop_rewind_hold(true);
    const uint16_t held_at = count();
    for (int i = 0; i < 50; i++) next_frame();
    desktop_rewind_hold(false);
    EXPECT_EQ(count(), held_at - 49);
    EXPECT_LT(count(), 100) << "back before the controller was pressed";

    for (int replayed = 0; count() < 140; replayed++) {
        next_frame();
        ASSERT_TRUE(shown_picture == first_time[shown_count])
            << "the picture of count " << shown_count << " after " << replayed << " frames";
    }
}

// Thirty seconds of frames fit the budget; a budget too small for them keeps
// the newest and drops the oldest.
TEST(Rewind, ThirtySecondsFitAndTheOldestGoFirst) {
    test_run_dir dir;
    ASSERT_NO_FATAL_FAILURE(start_machine_in(dir, cartridge));
    psp_kbd_skip_startup_menu();
    loop = {&intv, 0};
    desktop_rewind_start();
    psp_sdl_frame_hook = watch_frame;
    const int thirty_seconds = 30 * 60;
    for (int i = 0; i < thirty_seconds + 10; i++) next_frame();
    EXPECT_EQ(desktop_rewind_ring().frames(), size_t(thirty_seconds + 10));
    EXPECT_LE(desktop_rewind_ring().bytes(), REWIND_BUDGET);
    std::printf("%d frames in %zu bytes\n", thirty_seconds + 10, desktop_rewind_ring().bytes());

    rewind_ring_t small(1500);
    const std::vector<uint8_t> base(1000, 7);
    for (int i = 0; i < 100; i++) {
        std::vector<uint8_t> s = base;
        s[size_t(i)] = uint8_t(i);
        s.resize(1000 + size_t(i % 3)); // sizes may change from one to the next
        small.push(s);
    }
    EXPECT_LT(small.frames(), 100u);
    EXPECT_LE(small.bytes(), 1500u);
    std::vector<uint8_t> s;
    for (int i = 99; small.pop(&s); i--) {
        std::vector<uint8_t> want = base;
        want[size_t(i)] = uint8_t(i);
        want.resize(1000 + size_t(i % 3));
        ASSERT_EQ(s, want) << "state " << i;
    }
    EXPECT_EQ(small.frames(), 0u);
}

} // namespace
