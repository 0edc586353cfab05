/*
 * Drives the main menu with scripted buttons and checks what it draws, returns and changes. A test
 * body, handed to run(), first queues taps, holds and checks, then calls psp_main_menu(), which
 * plays the queue while it polls the buttons; expectations written after the call see the state
 * the menu left behind. A queue therefore has to end with something that closes the menu. Messages
 * shown for a while are collected in held_screens and compared by index, in the order they
 * appeared.
 */
#include "menu_fixture.h"
#include "support/fake_machine.h"

#include "pads/pads.h"
#include "support/manual_clock.h"

#include <cstring>

namespace {

using namespace menu_test;

struct item_t {
    const char *text;
    int y;
};
// The position in this table is the item number the tests use, so it must follow the menu's own
// order: 3 is "Load Rom", where the menu opens, 8 is "Exit", and 9 and 10 are the state items.
const item_t main_items[] = {
    {"Save Screenshot :", 15},
    {"Volume          :", 25},
    {"Help", 45},
    {"Load Rom", 65},
    {"Keyboard", 75},
    {"Settings", 85},
    {"Reset", 105},
    {"Back", 115},
    {"Exit", 135},
    {"Save State      :", 155},
    {"Load State      :", 165},
};
constexpr int item_count = sizeof main_items / sizeof main_items[0];

// The item drawn in cyan, or -1.
int current_item() {
    int found = -1;
    for (int i = 0; i < item_count; i++) {
        if (shows(10, main_items[i].y, main_items[i].text, cyan())) {
            // Two highlighted items give -2, which matches no expected number, so a stale
            // highlight fails the check.
            if (found >= 0) return -2;
            found = i;
        }
    }
    return found;
}

// Queues the comparison instead of making it at once, because the menu has not drawn anything yet.
// id is captured by value since the lambda runs later.
void expect_item(int id) {
    check([id] { EXPECT_EQ(current_item(), id); });
}

using MainMenuTest = MenuTest;

TEST_F(MainMenuTest, DrawsItemsAndMovesWithWrapAndRepeat) {
    run([] {
        check([] {
            EXPECT_EQ(current_item(), 3);
            EXPECT_TRUE(shows(10, 45, "Help", green()));
            EXPECT_TRUE(shows(10, 135, "Exit", red()));
            EXPECT_TRUE(shows(10, 105, "Reset", grey()));
            EXPECT_TRUE(shows(120, 15, "0   ", grey()));
            EXPECT_TRUE(shows(120, 25, "50  ", grey()));
            // Right-aligned to x = 300: 13 characters of 8 pixels start at 196.
            EXPECT_TRUE(shows(300 - 8 * 13, 15, "Game: default", white()));
        });
        // From 3 through 2, 1 and 0, then round to 8: the state items are not offered, so the wrap
        // skips them.
        taps(GP2X_BTN_UP, 4);
        check([] {
            EXPECT_EQ(current_item(), 8);
            EXPECT_TRUE(shows(10, 45, "Help", green()));
            EXPECT_FALSE(shows(10, 155, "Save State", grey()));
            EXPECT_FALSE(shows(10, 165, "Load State", grey()));
        });
        tap(GP2X_BTN_DOWN);
        expect_item(0);
        // Held: one step at once, then one every 0.15 s.
        press(GP2X_BTN_DOWN);
        // Steps fall at 0, 150 and 300 ms, so 400 ms moves from 0 to 3. The 140 ms hold below ends
        // before its first repeat and moves one item.
        release(GP2X_BTN_DOWN, 400);
        expect_item(3);
        press(GP2X_BTN_DOWN);
        release(GP2X_BTN_DOWN, 140);
        expect_item(4);
        tap(GP2X_BTN_UP);
        check([] {
            EXPECT_EQ(current_item(), 3);
            EXPECT_TRUE(shows(10, 45, "Help", green()));
        });
        tap(GP2X_BTN_A);
        EXPECT_EQ(psp_main_menu(), 1);
        // Left with a black screen for the game picture.
        EXPECT_EQ(screen_text::pixel(10, 65), 0);
        EXPECT_TRUE(script.empty());
    });
}

// Where the program offers them, the state items follow "Exit" and the wrap
// goes round them.
TEST_F(MainMenuTest, OfferedStateItemsFollowExitInTheWrap) {
    run([] {
        psp_menu_offer_states(true);
        // The same four steps now go 2, 1, 0 and 10, as the last item is "Load State".
        taps(GP2X_BTN_UP, 4);
        expect_item(item_count - 1);
        taps(GP2X_BTN_UP, 2);
        expect_item(8);
        taps(GP2X_BTN_DOWN, 3);
        expect_item(0);
        tap(GP2X_BTN_A);
        EXPECT_EQ(psp_main_menu(), 1);
    });
}

TEST_F(MainMenuTest, VolumeStepsByTenWithinLimits) {
    run([] {
        taps(GP2X_BTN_UP, 2);
        tap(GP2X_BTN_B);
        check([] { EXPECT_TRUE(shows(120, 25, "60  ", cyan())); });
        // Four steps take 60 to 100 and the fifth must change nothing; likewise the eleventh X
        // below finds the volume already at 0.
        taps(GP2X_BTN_B, 5);
        check([] {
            EXPECT_TRUE(shows(120, 25, "100 ", cyan()));
            EXPECT_EQ(gp2xGetSoundVolume(), 100);
        });
        taps(GP2X_BTN_X, 11);
        check([] {
            EXPECT_TRUE(shows(120, 25, "0   ", cyan()));
            EXPECT_EQ(gp2xGetSoundVolume(), 0);
        });
        tap(GP2X_BTN_B);
        tap(GP2X_BTN_SELECT);
        psp_main_menu();
        EXPECT_EQ(gp2xGetSoundVolume(), 10);
    });
}

TEST_F(MainMenuTest, ScreenshotClosesTheMenuWithATenFrameCountdown) {
    run([] {
        INTEL.screenshot_id = 7;
        taps(GP2X_BTN_UP, 3);
        check([] { EXPECT_TRUE(shows(120, 15, "7   ", cyan())); });
        tap(GP2X_BTN_X);
        // Cleared before the menu runs, so the 10 found afterwards must come from the menu.
        psp_screenshot_mode = 0;
        EXPECT_EQ(psp_main_menu(), 1);
        EXPECT_EQ(psp_screenshot_mode, 10);
        EXPECT_TRUE(script.empty());
    });
}

// The start-up menu opened by the button handler; "Reset" (or RTRIGGER)
// closes it and the handler then holds the console's RESET for just over
// 0.1 s.
TEST_F(MainMenuTest, ResetClosesTheMenuAndPressesConsoleReset) {
    for (bool rtrigger : {false, true}) {
        SCOPED_TRACE(rtrigger ? "RTRIGGER" : "Reset item");
        run([rtrigger] {
            // The pad code keeps these addresses and writes the request during later
            // psp_update_keys() calls, so the variables are static and not tied to the lambda's
            // stack frame.
            static int reset_request = 0;
            static pad_inputs_t inputs{};
            pad_bind_inputs(&inputs, nullptr, &reset_request);
            event_init(&inputs);
            pause(900); // the start-up menu opens by itself after 0.8 s
            if (rtrigger) {
                tap(GP2X_BTN_RTRIGGER);
            } else {
                taps(GP2X_BTN_DOWN, 3);
                press(GP2X_BTN_B);
                release(GP2X_BTN_B, 30);
            }
            uint64_t start = plat_manual_now_us();
            // The clock moves only by hand here. Each turn polls the buttons once and adds 1 ms,
            // until the queued events are used up.
            while (!script.empty()) {
                psp_update_keys();
                plat_manual_advance_us(1000);
            }
            ASSERT_EQ(held_screens.size(), 1u);
            EXPECT_TRUE(held_shows(0, 180, 70, "Reset !", red()));
            EXPECT_GT(plat_manual_now_us() - start, 800'000u);
            // Now the automatic sequence: RESET goes down, stays ~0.1 s, comes up.
            uint64_t pressed_at = 0, released_at = 0;
            // Zero means "not seen yet" for both times. The 400 turns of 1 ms bound the wait, so a
            // RESET that is not pressed or not let go ends in the asserts below instead of an
            // endless loop.
            for (int i = 0; i < 400 && !released_at; i++) {
                psp_update_keys();
                if (reset_request && !pressed_at) pressed_at = plat_manual_now_us();
                if (!reset_request && pressed_at) released_at = plat_manual_now_us();
                plat_manual_advance_us(1000);
            }
            ASSERT_NE(pressed_at, 0u);
            ASSERT_NE(released_at, 0u);
            EXPECT_GT(released_at - pressed_at, 100'000u);
            EXPECT_LT(released_at - pressed_at, 110'000u);
        });
    }
}

// The menu that opens when the game stopped the processor says why, in lines
// cut at blanks under the items, and only while it is open.
TEST_F(MainMenuTest, AStoppedGameShowsItsMessageInTheMenu) {
    run([] {
        check([] {
            EXPECT_EQ(current_item(), 3);
            // The first line holds 36 characters. The blank before "=" is where the text is cut,
            // and the rest follows 10 pixels lower.
            EXPECT_TRUE(shows(10, 185, "CPU off in the weeds @ PC == ffff, w", red()));
            EXPECT_TRUE(shows(10, 195, "= ffff", red()));
        });
        tap(GP2X_BTN_A);
        EXPECT_EQ(psp_main_menu_stopped("CPU off in the weeds @ PC == ffff, w = ffff"), 1);
        check([] { EXPECT_FALSE(shows(10, 185, "CPU off", red())); });
        tap(GP2X_BTN_A);
        EXPECT_EQ(psp_main_menu(), 1);
    });
}

TEST_F(MainMenuTest, ExitAsksForXAndAnyOtherButtonReturns) {
    run(
        [] {
            taps(GP2X_BTN_UP, 4); // past the wrap to "Exit"
            tap(GP2X_BTN_B);
            check([] {
                EXPECT_TRUE(shows(180, 70, "press X to confirm !", red()));
                EXPECT_EQ(current_item(), 8);
            });
            // The same button that chose "Exit" must not confirm it, so a repeated B cannot end
            // the program.
            tap(GP2X_BTN_B); // not X: back to the menu
            check([] {
                EXPECT_FALSE(shows(180, 70, "press X to confirm !", red()));
                EXPECT_EQ(current_item(), 8);
            });
            tap(GP2X_BTN_X);
            tap(GP2X_BTN_X); // confirms: the program ends with status 0
            psp_main_menu();
            // Reached only if the confirmed exit comes back, as leaving the program does not
            // return here.
            ADD_FAILURE() << "the menu returned instead of leaving the program";
        },
        0);
}

} // namespace

namespace {

using namespace menu_test;

class MainMenuLoadTest : public MenuTest {
  protected:
    void prepare() override {
        mkdir("roms", 0755);
        write_file("roms/demo.rom", "demo");
    }
};

TEST_F(MainMenuLoadTest, LoadRomStaysOpenWithItsMessage) {
    run([] {
        // B opens the browser on "..", DOWN moves to demo.rom and the second B loads it.
        tap(GP2X_BTN_B);
        tap(GP2X_BTN_DOWN);
        tap(GP2X_BTN_B);
        check([] {
            EXPECT_EQ(fake_machine.loads.size(), 1u);
            EXPECT_TRUE(shows(10, 65, "Load Rom", cyan()));
            EXPECT_TRUE(shows(300 - 8 * 10, 15, "Game: demo", white()));
            // Set inside the check so that it takes effect after the first load and before the
            // second, which then fails.
            fake_machine.result = 1;
        });
        // No DOWN this time: the reopened browser still stands on demo.rom.
        tap(GP2X_BTN_B);
        tap(GP2X_BTN_B);
        tap(GP2X_BTN_A);
        EXPECT_EQ(psp_main_menu(), 1);
        EXPECT_EQ(fake_machine.loads.size(), 2u);
        ASSERT_EQ(held_screens.size(), 2u);
        EXPECT_TRUE(held_shows(0, 180, 70, "File loaded !", yellow()));
        EXPECT_TRUE(held_shows(1, 180, 70, "Can't load file !", red()));
    });
}

// "Save State" and "Load State" act on one slot, picked with LEFT and RIGHT
// and shown with its time stamp; a load that works goes back to the game.
TEST_F(MainMenuLoadTest, StateItemsPickASlotAndSaveOrLoadIt) {
    run([] {
        psp_menu_offer_states(true);
        taps(GP2X_BTN_DOWN, 6); // from "Load Rom" to "Save State"
        check([] {
            EXPECT_TRUE(shows(120, 155, "0 empty", cyan()));
            EXPECT_TRUE(shows(120, 165, "0 empty", grey()));
        });
        taps(GP2X_BTN_RIGHT, 3);
        tap(GP2X_BTN_B);
        check([] {
            ASSERT_EQ(fake_machine.state_saves.size(), 1u);
            // Three steps right from slot 0 give the 3 in the file name.
            EXPECT_EQ(fake_machine.state_saves[0], "./sav/default.3.vst");
            // The slot now has a time stamp: a year, not "empty".
            EXPECT_TRUE(shows(120, 155, "3 2", cyan()));
        });
        tap(GP2X_BTN_DOWN);
        tap(GP2X_BTN_LEFT);
        tap(GP2X_BTN_B); // slot 2 was never saved
        tap(GP2X_BTN_RIGHT);
        check([] { fake_machine.state_refusal = "corrupt (CRC mismatch)"; });
        tap(GP2X_BTN_B);
        check([] {
            // One load, not two: the attempt on empty slot 2 was turned down before it reached the
            // machine, while the refused slot 3 did reach it.
            EXPECT_TRUE(fake_machine.state_loads.size() == 1u);
            EXPECT_TRUE(shows(10, 165, "Load State", cyan())) << "a refused load stays in the menu";
            fake_machine.state_refusal.clear();
        });
        // With the refusal cleared, this load works and closes the menu itself, so no A is queued.
        tap(GP2X_BTN_X);
        EXPECT_EQ(psp_main_menu(), 1);
        EXPECT_EQ(fake_machine.state_loads.size(), 2u);
        ASSERT_EQ(held_screens.size(), 4u);
        EXPECT_TRUE(held_shows(0, 10, 180, "state 3 saved", yellow()));
        EXPECT_TRUE(held_shows(1, 10, 180, "state 2: no such state", red()));
        EXPECT_TRUE(held_shows(2, 10, 180, "state 3: corrupt (CRC mismatch)", red()));
        EXPECT_TRUE(held_shows(2, 10, 190, "./sav/default.3.vst", red()));
        EXPECT_TRUE(held_shows(3, 10, 180, "state 3 loaded", yellow()));
    });
}

} // namespace

namespace {

using namespace menu_test;

// SDL plays whatever the callback leaves in the buffer, so it has to be filled; zero is silence
// for signed samples.
void silence(void *, Uint8 *stream, int len) {
    std::memset(stream, 0, size_t(len));
}

// Audio is paused while the main menu is up, only when sound is enabled.
TEST_F(MenuTest, MainMenuPausesAudioWhenSoundIsOn) {
    for (int enabled : {1, 0}) {
        SCOPED_TRACE(enabled);
        run([enabled] {
            ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0);
            SDL_AudioSpec want{};
            want.freq = 22050;
            want.format = AUDIO_S16SYS;
            want.channels = 1;
            want.samples = 512;
            want.callback = silence;
            ASSERT_EQ(SDL_OpenAudio(&want, nullptr), 0);
            // SDL opens a device paused. Without this start the check for a paused device would
            // pass even if the menu did nothing.
            SDL_PauseAudio(0);
            INTEL.intel_snd_enable = enabled;
            check([enabled] {
                EXPECT_EQ(SDL_GetAudioStatus(), enabled ? SDL_AUDIO_PAUSED : SDL_AUDIO_PLAYING);
            });
            tap(GP2X_BTN_A);
            psp_main_menu();
            // Holds for both passes: the menu restarts what it paused and leaves the device
            // running when sound is disabled.
            EXPECT_EQ(SDL_GetAudioStatus(), SDL_AUDIO_PLAYING);
            SDL_CloseAudio();
        });
    }
}

} // namespace
