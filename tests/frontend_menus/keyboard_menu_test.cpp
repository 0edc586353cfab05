#include "menu_fixture.h"
#include "support/fake_machine.h"

#include "frontend/input/vkb.h"
#include "pads/pads.h"

#include <cstring>

namespace {

using namespace menu_test;

// Screen row of keyboard menu item n: groups of entries, file actions, back.
int item_y(int n) {
    return 5 + 10 * n + (n > 15 ? 10 : 0) + (n > 18 ? 10 : 0);
}

// The value shown for a mapping item, as drawn in cyan (the current item).
std::string value_of(int n) {
    return screen_text::read(80, item_y(n), 12, cyan());
}

std::string padded(const std::string &s) {
    return string_fill_with_space(s, 12);
}

constexpr int ITEM_A = 6; // "A        :"

class KeyboardMenuTest : public MenuTest {
  protected:
    void prepare() override {
        mkdir("kbd", 0755);
        write_file("kbd/pad.kbd", "A=12\n");
    }
};

// From "Load Keyboard" up to the entry of button A.
void to_entry_a() {
    taps(GP2X_BTN_UP, 16 - ITEM_A);
}

TEST_F(KeyboardMenuTest, ValuesWrapAndUnassignedIsReachedOnlyDownFromZero) {
    run([] {
        psp_kbd_mapping[KBD_B] = 150;
        check([] { EXPECT_TRUE(shows(10, item_y(16), "Load Keyboard", cyan())); });
        to_entry_a();
        check([] {
            EXPECT_TRUE(shows(10, item_y(ITEM_A), "A        :", cyan()));
            EXPECT_EQ(value_of(ITEM_A), padded("PD0L_KP1"));
            EXPECT_EQ(screen_text::read(80, item_y(1), 12, grey()), padded("PD0L_D_N"));
        });
        const std::string last = psp_intel_key_to_name[92].name;
        struct {
            int button;
            std::string shown;
        } steps[] = {
            {GP2X_BTN_X, "RESET"}, {GP2X_BTN_X, "UNASSIGNED"}, {GP2X_BTN_X, last},
            {GP2X_BTN_B, "RESET"}, {GP2X_BTN_B, "PD0L_KP1"},   {GP2X_BTN_X, "RESET"},
        };
        for (const auto &s : steps) {
            tap(s.button);
            check([shown = s.shown] { EXPECT_EQ(value_of(ITEM_A), padded(shown)); });
        }
        // A value a file put out of range shows as a number and steps back in.
        taps(GP2X_BTN_DOWN, 2);
        check([] { EXPECT_EQ(value_of(8), padded("KEY 150")); });
        tap(GP2X_BTN_X);
        check([] { EXPECT_EQ(value_of(8), padded("RESET")); });
        tap(GP2X_BTN_SELECT);
        psp_keyboard_menu();
        EXPECT_EQ(psp_kbd_mapping[KBD_A], 0);
        EXPECT_EQ(psp_kbd_mapping[KBD_B], 0);
        EXPECT_TRUE(script.empty());
    });
}

// Held, a button acts at once and then every 0.1 s here (0.15 s elsewhere).
TEST_F(KeyboardMenuTest, HeldButtonsRepeatEveryTenthOfASecond) {
    run([] {
        to_entry_a();
        press(GP2X_BTN_X);
        release(GP2X_BTN_X, 250);
        check([] { EXPECT_EQ(value_of(ITEM_A), padded(psp_intel_key_to_name[92].name)); });
        tap(GP2X_BTN_SELECT);
        psp_keyboard_menu();
        EXPECT_EQ(psp_kbd_mapping[KBD_A], 92);
    });
}

TEST_F(KeyboardMenuTest, AOrBackDecideWhetherChangesAreKept) {
    run([] {
        psp_kbd_mapping[KBD_X] = 200;
        to_entry_a();
        check([] { EXPECT_EQ(screen_text::read(80, item_y(5), 12, grey()), padded("KEY 200")); });
        tap(GP2X_BTN_B);
        tap(GP2X_BTN_A);
        psp_keyboard_menu();
        EXPECT_EQ(psp_kbd_mapping[KBD_A], loc_default_mapping[KBD_A]);

        // Reopened: same item, the dropped change is gone; "Back to Menu" keeps.
        check([] { EXPECT_EQ(value_of(ITEM_A), padded("PD0L_KP1")); });
        tap(GP2X_BTN_B);
        taps(GP2X_BTN_UP, ITEM_A + 1); // wraps from item 0 to "Back to Menu"
        check([] { EXPECT_TRUE(shows(10, item_y(19), "Back to Menu", cyan())); });
        tap(GP2X_BTN_X);
        psp_keyboard_menu();
        EXPECT_EQ(psp_kbd_mapping[KBD_A], loc_default_mapping[KBD_A] + 1);
        EXPECT_EQ(psp_kbd_mapping[KBD_X], 200);
    });
}

TEST_F(KeyboardMenuTest, SavesLoadsAndResetsMappings) {
    run([] {
        std::strcpy(INTEL.save_name, "astro");
        to_entry_a();
        tap(GP2X_BTN_X); // A: RESET, unsaved yet
        taps(GP2X_BTN_DOWN, 17 - ITEM_A);
        tap(GP2X_BTN_B); // Save Keyboard
        tap(GP2X_BTN_DOWN);
        tap(GP2X_BTN_B); // Reset Keyboard
        check([] { EXPECT_EQ(psp_kbd_mapping[KBD_A], loc_default_mapping[KBD_A]); });
        taps(GP2X_BTN_UP, 2);
        tap(GP2X_BTN_B); // Load Keyboard: the browser opens in ./kbd/
        check([] {
            EXPECT_TRUE(shows(0, 25, "astro.kbd", grey()));
            EXPECT_TRUE(shows(0, 35, "pad.kbd", grey()));
        });
        taps(GP2X_BTN_DOWN, 2);
        tap(GP2X_BTN_B);
        taps(GP2X_BTN_UP, 16 - ITEM_A);
        check([] { EXPECT_EQ(value_of(ITEM_A), padded("PD0L_KPE")); });
        tap(GP2X_BTN_A);
        psp_keyboard_menu();

        std::string saved = read_file("kbd/astro.kbd");
        EXPECT_NE(saved.find("\nA=0\n"), std::string::npos) << saved;
        EXPECT_NE(saved.find("\nX=14\n"), std::string::npos) << saved;
        ASSERT_EQ(held_screens.size(), 3u);
        EXPECT_TRUE(held_shows(0, 180, 80, "File saved !", yellow()));
        EXPECT_TRUE(held_shows(1, 180, 80, "Reset Keyboard !", red()));
        EXPECT_TRUE(held_shows(2, 180, 80, "File loaded !", yellow()));
        // A dropped nothing that the load had installed.
        EXPECT_EQ(psp_kbd_mapping[KBD_A], 12);
    });
}

TEST_F(KeyboardMenuTest, SaveFailureIsShown) {
    run([] {
        std::remove("kbd/pad.kbd");
        rmdir("kbd");
        write_file("kbd", "a file where the directory should be");
        tap(GP2X_BTN_DOWN);
        tap(GP2X_BTN_B);
        tap(GP2X_BTN_SELECT);
        psp_keyboard_menu();
        ASSERT_EQ(held_screens.size(), 1u);
        EXPECT_TRUE(held_shows(0, 180, 80, "Can't save file !", red()));
    });
}

TEST_F(KeyboardMenuTest, KeypadAssignsKeysAndSkinsCycle) {
    run([] {
        taps(GP2X_BTN_UP, 16);
        check([] { EXPECT_EQ(screen_text::read(80, item_y(0), 7, cyan()), "default"); });
        tap(GP2X_BTN_B);
        check([] { EXPECT_EQ(screen_text::read(80, item_y(0), 7, cyan()), "blue   "); });
        tap(GP2X_BTN_B);
        check([] { EXPECT_EQ(screen_text::read(80, item_y(0), 7, cyan()), "default"); });
        tap(GP2X_BTN_X);
        check([] { EXPECT_EQ(screen_text::read(80, item_y(0), 7, cyan()), "blue   "); });

        // START on a non-entry item jumps to the first entry with the keypad.
        tap(GP2X_BTN_START);
        check([] {
            EXPECT_TRUE(shows(10, item_y(1), "Up       :", cyan()));
            EXPECT_EQ(screen_text::pixel(200, 100), 0x1234); // the keypad image
        });
        tap(GP2X_BTN_B); // the centre key of the digit layout
        check([] { EXPECT_EQ(value_of(1), padded("PD0L_KP5")); });
        tap(GP2X_BTN_LTRIGGER); // action layout
        press(GP2X_BTN_DOWNRIGHT);
        tap(GP2X_BTN_B, 30, 50); // "E" while the cursor is at the bottom right
        release(GP2X_BTN_DOWNRIGHT, 50);
        check([] { EXPECT_EQ(value_of(1), padded("PD0L_KPE")); });
        tap(GP2X_BTN_START); // leaves the keypad
        check([] { EXPECT_NE(screen_text::pixel(200, 100), 0x1234); });
        tap(GP2X_BTN_SELECT);
        psp_keyboard_menu();
        EXPECT_EQ(psp_kbd_mapping[KBD_UP], intel_get_key_from_ascii('E'));
        EXPECT_EQ(psp_kbd_skin, 0);
    });
}

} // namespace
