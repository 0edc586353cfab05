/*
 * Drives the settings and help menus with scripted buttons and compares what they draw, what ends
 * up in INTEL and what is saved. The tests first queue presses and checks with tap, taps and
 * check, and only then call the menu function, which works through the queue; a check therefore
 * sees the screen as the presses queued before it left it. An empty script afterwards shows that
 * the menu did not leave early.
 */
#include "menu_fixture.h"
#include "support/fake_machine.h"

#include "frontend/input/vkb.h"

#include <cstring>

namespace {

using namespace menu_test;

// Screen row of each settings item, indexed by item number. The menu opens on item 6, "Load
// settings"; item 9 is "Back to Menu", and 10 and 11 appear only while the add-on switches are
// offered.
const int set_y[] = {15, 25, 35, 45, 55, 65, 85, 95, 105, 125, 145, 155};

// The value of settings item n, drawn in cyan (the current item).
std::string value_of(int n, int len) {
    // Asking for more characters than the value has, as in "0 ", also checks that nothing of a
    // longer earlier value is left behind it.
    return screen_text::read(140, set_y[n], len, cyan());
}

class SettingsMenuTest : public MenuTest {
  protected:
    void prepare() override {
        mkdir("set", 0755);
        write_file("set/slow.set", "psp_cpu_clock=150\npsp_skip_max_frame=4\n");
    }
};

// Both ends of each range are tried. Skip stops at 25 after 26 steps from 0. The clock moves by
// 10: seven steps up from 200 would give 270 but stop at 260, and 21 down would give 50 but stop
// at 60. The edits stay in the menu's working copies, so after A INTEL still holds 200 and 0.
TEST_F(SettingsMenuTest, RangesOfSkipAndClockAndACancels) {
    run([] {
        check([] { EXPECT_TRUE(shows(10, 85, "Load settings", cyan())); });
        taps(GP2X_BTN_UP, 3);
        check([] { EXPECT_EQ(value_of(3, 2), "0 "); });
        tap(GP2X_BTN_X);
        check([] { EXPECT_EQ(value_of(3, 1), "0"); });
        taps(GP2X_BTN_B, 26);
        check([] { EXPECT_EQ(value_of(3, 2), "25"); });
        tap(GP2X_BTN_DOWN);
        tap(GP2X_BTN_B);
        check([] { EXPECT_EQ(value_of(4, 6), "normal"); });
        tap(GP2X_BTN_DOWN);
        check([] { EXPECT_EQ(value_of(5, 3), "200"); });
        taps(GP2X_BTN_B, 7);
        check([] { EXPECT_EQ(value_of(5, 3), "260"); });
        taps(GP2X_BTN_X, 21);
        check([] { EXPECT_EQ(value_of(5, 3), "60 "); });
        tap(GP2X_BTN_A);
        psp_settings_menu();
        EXPECT_EQ(INTEL.psp_cpu_clock, 200);
        EXPECT_EQ(INTEL.psp_skip_max_frame, 0);
        EXPECT_TRUE(script.empty());
    });
}

// B and X both flip a two-way item. SELECT copies the edits to INTEL and leaves; it also zeroes
// psp_skip_cur_frame, while intel_slow_down_max keeps its 7.
TEST_F(SettingsMenuTest, SelectAppliesEveryWorkingCopy) {
    run([] {
        INTEL.psp_skip_cur_frame = 3;
        INTEL.intel_slow_down_max = 7;
        taps(GP2X_BTN_DOWN, 4); // wraps from "Back to Menu" to "Active Joystick"
        check([] { EXPECT_EQ(value_of(0, 10), "player 1  "); });
        tap(GP2X_BTN_B);
        check([] { EXPECT_EQ(value_of(0, 10), "player 2  "); });
        tap(GP2X_BTN_DOWN);
        check([] { EXPECT_EQ(value_of(1, 4), "no  "); });
        tap(GP2X_BTN_X);
        check([] { EXPECT_EQ(value_of(1, 4), "yes "); });
        tap(GP2X_BTN_DOWN);
        tap(GP2X_BTN_B);
        check([] { EXPECT_EQ(value_of(2, 4), "no  "); });
        taps(GP2X_BTN_DOWN, 3);
        tap(GP2X_BTN_X);
        tap(GP2X_BTN_SELECT);
        psp_settings_menu();
        EXPECT_EQ(INTEL.psp_active_joystick, 1);
        EXPECT_EQ(INTEL.psp_joystick_cursor, 1);
        EXPECT_EQ(INTEL.intel_snd_enable, 0);
        EXPECT_EQ(INTEL.psp_cpu_clock, 190);
        EXPECT_EQ(INTEL.psp_skip_cur_frame, 0);
        EXPECT_EQ(INTEL.intel_slow_down_max, 7);
    });
}

// The order matters: loading gives 150, one step makes it 160, saving writes that, and only then
// does the reset bring back 200, so the file must hold 160. Loading and resetting also have to
// refresh the working copies, which is why the screen is checked as well as INTEL.
TEST_F(SettingsMenuTest, LoadSaveAndReset) {
    run([] {
        std::strcpy(INTEL.save_name, "astro");
        INTEL.screenshot_id = 4;
        tap(GP2X_BTN_B); // Load settings: the browser opens in ./set/
        check([] { EXPECT_TRUE(shows(0, 25, "slow.set", grey())); });
        tap(GP2X_BTN_DOWN);
        tap(GP2X_BTN_B);
        check([] {
            EXPECT_EQ(INTEL.psp_cpu_clock, 150);
            EXPECT_TRUE(shows(140, 65, "150", grey()));
            EXPECT_TRUE(shows(140, 45, "4", grey()));
        });
        tap(GP2X_BTN_UP); // Clock frequency
        tap(GP2X_BTN_B);
        taps(GP2X_BTN_DOWN, 2);
        tap(GP2X_BTN_B); // Save settings applies first
        check([] { EXPECT_EQ(INTEL.psp_cpu_clock, 160); });
        tap(GP2X_BTN_DOWN);
        tap(GP2X_BTN_B); // Reset settings, the menu stays
        check([] {
            EXPECT_EQ(INTEL.psp_cpu_clock, 200);
            EXPECT_EQ(INTEL.screenshot_id, 0);
            EXPECT_TRUE(shows(140, 65, "200", grey()));
        });
        tap(GP2X_BTN_A);
        psp_settings_menu();

        EXPECT_EQ(read_file("set/astro.set"),
                  "psp_cpu_clock=160\npsp_joystick_cursor=0\npsp_skip_max_frame=4\n"
                  "intel_snd_enable=1\nintel_render_mode=0\nintel_slow_down_max=0\n"
                  "psp_kbd_skin=" +
                      std::to_string(psp_kbd_skin) + "\n");
        ASSERT_EQ(held_screens.size(), 3u);
        EXPECT_TRUE(held_shows(0, 170, 110, "File loaded !", yellow()));
        EXPECT_TRUE(held_shows(1, 170, 110, "File saved !", yellow()));
        EXPECT_TRUE(held_shows(2, 170, 110, "Reset Settings !", red()));
    });
}

// The add-on switches, where the program offers them: after the handheld's
// own items, off by default, saved with the other settings, and the voice
// says on screen that it cannot be heard while sound is off. Where they are
// not offered the menu wraps after "Back to Menu" as on the handheld.
TEST_F(SettingsMenuTest, EcsAndVoiceSwitchesWhereOfferedAreSaved) {
    run([] {
        taps(GP2X_BTN_DOWN, 3);
        check([] {
            EXPECT_TRUE(shows(10, 125, "Back to Menu", cyan()));
            EXPECT_FALSE(shows(10, 145, "ECS", grey()));
        });
        tap(GP2X_BTN_DOWN);
        check([] { EXPECT_EQ(value_of(0, 10), "player 1  "); });
        tap(GP2X_BTN_A);
        psp_settings_menu();
    });
    intel_offer_addon_switches(true);
    run([] {
        std::strcpy(INTEL.save_name, "speaker");
        taps(GP2X_BTN_DOWN, 4); // from "Load settings" past "Back to Menu" to ECS
        check([] {
            EXPECT_EQ(value_of(10, 4), "no  ");
            EXPECT_TRUE(shows(10, 155, "Voice               :", grey()));
        });
        tap(GP2X_BTN_B);
        check([] { EXPECT_EQ(value_of(10, 4), "yes "); });
        tap(GP2X_BTN_DOWN);
        tap(GP2X_BTN_B);
        check([] { EXPECT_EQ(value_of(11, 4), "yes "); });
        taps(GP2X_BTN_DOWN, 3); // wraps to "Sound enable": off
        tap(GP2X_BTN_B);
        // From item 2 this goes over 1 and 0 and wraps to 11, the voice.
        taps(GP2X_BTN_UP, 3);
        check([] { EXPECT_EQ(value_of(11, 18), "yes (sound is off)"); });
        // Four steps from 11 reach item 7. Saving applies the edits, so the A that follows no
        // longer cancels them.
        taps(GP2X_BTN_UP, 4);
        tap(GP2X_BTN_B); // Save settings
        tap(GP2X_BTN_A);
        psp_settings_menu();
        EXPECT_EQ(INTEL.intel_ecs_enable, 1);
        EXPECT_EQ(INTEL.intel_voice_enable, 1);
        EXPECT_TRUE(intel_ecs_wanted());
        EXPECT_TRUE(intel_voice_wanted());
        const std::string saved = read_file("set/speaker.set");
        EXPECT_NE(saved.find("\nintel_ecs_enable=1\nintel_voice_enable=1\n"), std::string::npos)
            << saved;

        // Both switches go off first, so the values seen after loading can only come from the
        // file.
        intel_default_settings();
        EXPECT_FALSE(intel_ecs_wanted() || intel_voice_wanted());
        intel_load_file_settings("set/speaker.set");
        EXPECT_TRUE(intel_ecs_wanted() && intel_voice_wanted());
    });
    // Withdraws the offer made above, so that later tests get the menu that wraps after "Back to
    // Menu".
    intel_offer_addon_switches(false);
}

// One press does it all: nothing follows it in the script, yet the menu returns with the clock
// back from 120 to 200 and the cursor flag from 1 to 0.
TEST_F(SettingsMenuTest, RTriggerResetsAppliesAndLeaves) {
    run([] {
        INTEL.psp_cpu_clock = 120;
        INTEL.psp_joystick_cursor = 1;
        INTEL.psp_skip_max_frame = 5;
        tap(GP2X_BTN_RTRIGGER);
        psp_settings_menu();
        EXPECT_EQ(INTEL.psp_cpu_clock, 200);
        EXPECT_EQ(INTEL.psp_joystick_cursor, 0);
        EXPECT_EQ(INTEL.psp_skip_max_frame, 5); // not one of the defaults
        EXPECT_TRUE(script.empty());
    });
}

using HelpTest = MenuTest;

// The note is still up after seven other buttons, so none of them leaves the menu. It fills the 53
// cells of the first row, and the probe at y 10 shows that it is not repeated below.
TEST_F(HelpTest, MissingFileShowsANoteThatOnlySelectLeaves) {
    run([] {
        check([] { EXPECT_TRUE(shows(0, 0, "no help file found !", cyan())); });
        for (int b : {GP2X_BTN_UP, GP2X_BTN_DOWN, GP2X_BTN_LEFT, GP2X_BTN_RIGHT, GP2X_BTN_A,
                      GP2X_BTN_B, GP2X_BTN_START})
            tap(b);
        check([] {
            EXPECT_TRUE(shows(0, 0, string_fill_with_space("no help file found !", 53), cyan()));
            EXPECT_FALSE(shows(0, 10, "n", cyan()));
        });
        tap(GP2X_BTN_SELECT);
        psp_help_menu();
        EXPECT_TRUE(script.empty());
    });
}

class HelpFileTest : public MenuTest {
  protected:
    // Lines end in a carriage return and a newline. The text expected below has no carriage
    // return, so one that left a mark on screen would fail the comparison.
    void prepare() override {
        std::string text;
        for (int i = 0; i < 300; i++) text += "line " + std::to_string(i) + "\r\n";
        write_file("help.txt", text);
    }
};

std::string line(int n) {
    return string_fill_with_space("line " + std::to_string(n), 53);
}

void expect_top(int n) {
    check([n] {
        EXPECT_TRUE(shows(0, 0, line(n), cyan())) << "top line " << n;
        if (n + 23 < 256) {
            EXPECT_TRUE(shows(0, 230, line(n + 23), cyan()));
        }
    });
}

// The first 256 lines of 300 are kept; pages are 24 lines.
TEST_F(HelpFileTest, PagesThroughTheFirst256Lines) {
    run([] {
        expect_top(0);
        tap(GP2X_BTN_UP);
        expect_top(0);
        tap(GP2X_BTN_DOWN);
        expect_top(1);
        tap(GP2X_BTN_RIGHT);
        expect_top(25);
        tap(GP2X_BTN_LEFT);
        expect_top(1);
        tap(GP2X_BTN_LEFT);
        expect_top(0);
        taps(GP2X_BTN_RIGHT, 12);
        expect_top(240);
        // Fifteen steps lead from 240 to 255, and the other five have no effect.
        taps(GP2X_BTN_DOWN, 20);
        check([] {
            EXPECT_TRUE(shows(0, 0, line(255), cyan()));
            EXPECT_FALSE(shows(0, 10, "l", cyan()));
        });
        tap(GP2X_BTN_SELECT);
        psp_help_menu();
        // Read once per run: reopened where it was left, even with the file gone.
        std::remove("help.txt");
        expect_top(255);
        tap(GP2X_BTN_SELECT);
        psp_help_menu();
        EXPECT_TRUE(script.empty());
    });
}

} // namespace
