// The desktop's save-state keys on the whole machine, in one process: F5
// saves the running game, F9 puts it back at that moment, F6 and F7 pick the
// slot, and a slot that holds nothing or a bad file leaves the game running,
// each with its note under the picture.
#include <SDL.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "frontend/game/main_loop.h"
#include "frontend/desktop/state_keys.h"
#include "frontend/files/settings.h"
#include "frontend/game/game_state.h"
#include "frontend/input/kbd.h"
#include "frontend/platform/platform.h"
#include "frontend/screen/psp_sdl.h"
#include "periph/machine_timing.h"
#include "support/key_event.h"
#include "support/machine_in_process.h"
#include "support/run_dir.h"
#include "support/screen_text.h"

namespace {

// Counts frames at $102, one per frame routine.
const char *const cartridge = R"(
            ORG $5000
            DECLE $5649, start, frame
start:      B start
frame:      MVI $102, R0
            INCR R0
            MVO R0, $102
            JR R5
)";

test_run_dir *dir;
main_loop_t loop;

// Frames of emulated time; a slice in which a state was loaded counts for
// nothing, since it sets the machine's clock back (the states here are
// always from before).
void run_frames(int frames) {
    uint64_t left = uint64_t(frames) * MACHINE_FRAME_CYCLES;
    while (left) {
        const uint64_t before = intv.bus->periph.now;
        main_loop_step(&loop);
        if (intv.bus->periph.now < before) continue;
        left -= std::min(left, intv.bus->periph.now - before);
    }
}

uint32_t frame_count() {
    return periph_peek(intv.bus, nullptr, 0x102, 0xFFFF) & 0xFF;
}

// A key press and release, seen by the next button poll.
void key(SDLKey sym) {
    for (bool down : {true, false}) {
        SDL_Event e = key_event(sym, down);
        SDL_PushEvent(&e);
    }
    run_frames(1);
}

bool note_shows(const std::string &text) {
    return screen_text::read(10, 222, int(text.size()), psp_sdl_rgb(255, 255, 0)) == text;
}

TEST(StateKeys, SaveLoadAndPickSlotsDuringPlay) {
    dir = new test_run_dir;
    ASSERT_NO_FATAL_FAILURE(start_machine_in(*dir, cartridge));
    psp_kbd_skip_startup_menu();
    plat_set_key_hook(desktop_state_key);
    loop = {&intv, 0};
    run_frames(60);

    key(SDLK_F5);
    const uint32_t saved = frame_count();
    EXPECT_TRUE(note_shows("state 0 saved"));
    EXPECT_EQ(access("sav/default.0.vst", F_OK), 0);
    run_frames(30);
    ASSERT_GT(frame_count(), saved + 20);
    key(SDLK_F9);
    EXPECT_TRUE(note_shows("state 0 loaded"));
    EXPECT_LE(frame_count(), saved + 1) << "the game is back at the saved moment";

    key(SDLK_F7);
    EXPECT_TRUE(note_shows("state 1: empty"));
    key(SDLK_F9);
    EXPECT_TRUE(note_shows("state 1: no such state"));
    std::vector<uint8_t> cut = slurp("sav/default.0.vst");
    cut.resize(cut.size() / 2);
    dir->write("sav/default.1.vst", cut);
    const uint32_t before = frame_count();
    key(SDLK_F9);
    EXPECT_TRUE(note_shows("state 1: truncated"));
    run_frames(10);
    EXPECT_GT(frame_count(), before + 5) << "a refused load leaves the game running";
    key(SDLK_F6);
    EXPECT_TRUE(note_shows("state 0: 2")) << "slot 0 shows its time stamp";
    // Two seconds later the note is gone.
    run_frames(150);
    EXPECT_FALSE(note_shows("state 0"));
}

} // namespace
