// The button handler driven through the real button reader, with scripted
// joystick buttons and the manual clock: start-up menu, reset sequence,
// keypad mode and normal play, and the .kbd mapping files.
#include "frontend/input/kbd.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "frontend/files/settings.h"
#include "frontend/platform/platform.h"
#include "pads/pads.h"
#include "support/manual_clock.h"
#include "support/scripted_buttons.h"

namespace {

// Counts the times the handler opened the menu. SetUp and past_startup() both zero it, so a test
// body counts only its own openings.
int menu_calls;
// Runs inside the fake menu when set, so a test can check state or script a release at a moment
// when tick() has not yet returned.
std::function<void()> during_menu;

int fake_main_menu() {
    menu_calls++;
    if (during_menu) during_menu();
    return 1;
}

// Binds one pad and a separate reset word to the handler, so each test can read which controller
// word a button reached. Buttons come from the script and time from the manual clock, so nothing
// changes between ticks unless the test asks for it.
class KbdTest : public ::testing::Test {
  protected:
    pad_t pad;
    pad_inputs_t inputs{};
    int reset_request = 0;

    // The tests that loop over cases call this again for every case: event_init() puts the handler
    // back in its start-up state, and settings and mapping return to their defaults. Anything a
    // case changes must therefore be set after this call.
    void SetUp() override {
        plat_use_manual_clock(10'000'000);
        plat_script_use();
        plat_reset_buttons();
        intel_default_settings();
        psp_kbd_reset_mapping();
        pad_init(&pad, 0x1F0, 0);
        pad_bind_inputs(&inputs, &pad, &reset_request);
        ASSERT_EQ(event_init(&inputs), 0);
        menu_calls = 0;
        during_menu = nullptr;
        psp_menu_hooks = {fake_main_menu, nullptr};
    }
    // The hooks are global, so the fake menu is taken out again rather than left for tests outside
    // this fixture.
    void TearDown() override { psp_menu_hooks = {nullptr, nullptr}; }

    // The tests see 1 on the tick that starts a reset or types a keypad key, and 0 while either is
    // running on or being held.
    int tick() { return psp_update_keys(); }
    // Widened before the multiplication, so a long wait cannot overflow int.
    static void advance_ms(int ms) { plat_manual_advance_us(uint64_t(ms) * 1000); }
    // Lets the start-up menu come and go.
    void past_startup() {
        // The first tick only takes the time stamp; the second, 800 ms later, opens the menu.
        // Tests that change the mapping do so after this, because the start-up ticks install the
        // defaults again.
        tick();
        advance_ms(800);
        tick();
        ASSERT_EQ(menu_calls, 1);
        menu_calls = 0;
    }
    // Words 1 to 9 are the keypad digits, so left(5) is the code held for "5"; the other words
    // have PAD_ names.
    uint32_t left(int word) const { return pad.left_inputs[word]; }
    uint32_t right(int word) const { return pad.right_inputs[word]; }
};

TEST_F(KbdTest, StartupMenuOpensAfterEightTenthsOfASecondOrOnAHeldButton) {
    struct Case {
        const char *what;
        bool hold_b;
        int wait_ms;
        bool opens;
    } cases[] = {
        {"first call", false, 0, false},
        {"just before 0.8 s", false, 799, false},
        {"at 0.8 s", false, 800, true},
        {"button held", true, 0, true},
    };
    for (const Case &c : cases) {
        SetUp();
        tick(); // takes the first time stamp
        // A wrong value set after the first tick shows that the second tick installs the defaults
        // once more, even in the cases where the menu stays closed.
        psp_kbd_mapping[KBD_A] = 12;
        pad.left_inputs[PAD_KPE] = 0x28; // left over from before the menu
        if (c.hold_b) plat_script_press(GP2X_BTN_B);
        advance_ms(c.wait_ms);
        tick();
        EXPECT_EQ(menu_calls, c.opens ? 1 : 0) << c.what;
        EXPECT_EQ(psp_kbd_mapping[KBD_A], 1) << c.what << ": defaults installed";
        if (c.opens) {
            EXPECT_EQ(left(PAD_KPE), 0u) << c.what << ": inputs released after the menu";
        }
    }
}

TEST_F(KbdTest, StartupMenuOpensOnlyOnce) {
    past_startup();
    // Each step is longer than the 0.8 s start-up wait, so a wait that started over would open the
    // menu again.
    for (int i = 0; i < 10; i++) {
        advance_ms(900);
        tick();
    }
    EXPECT_EQ(menu_calls, 0);
}

TEST_F(KbdTest, QuickPressKeepsItsInputForTwoTicks) {
    past_startup();
    // The press and the release are queued together, and the three ticks below take them apart:
    // one reads the press, one reads the release, and one clears the input.
    plat_script_tap(GP2X_BTN_A);
    uint32_t before = inputs.event_count;
    tick();
    EXPECT_EQ(left(1), 0x81u) << "press seen";
    EXPECT_NE(inputs.event_count, before);
    tick();
    EXPECT_EQ(left(1), 0x81u) << "release read, not yet applied";
    tick();
    EXPECT_EQ(left(1), 0u);
}

TEST_F(KbdTest, HeldButtonStaysPressedUntilReleased) {
    past_startup();
    plat_script_press(GP2X_BTN_Y);
    for (int i = 0; i < 5; i++) tick();
    EXPECT_EQ(left(PAD_A_T), 0xA0u);
    plat_script_release(GP2X_BTN_Y);
    // Two ticks, because the first only reads the release and the second applies it.
    tick();
    tick();
    EXPECT_EQ(left(PAD_A_T), 0u);
}

TEST_F(KbdTest, PlayerTwoPlaysTheRightController) {
    struct Case {
        int active_joystick;
        int button;
        int word;
        uint32_t code;
    } cases[] = {
        {0, GP2X_BTN_A, 1, 0x81},
        {1, GP2X_BTN_A, 1, 0x81},
        {1, GP2X_BTN_RTRIGGER, PAD_KPE, 0x28},
        {1, GP2X_BTN_CLICK, PAD_A_L, 0x60},
    };
    // The same button must fill the same word on one controller only. RTRIGGER, for example, maps
    // to 12 by default, the row of "E", so 0x28 lands in PAD_KPE of the right controller while the
    // left one stays 0.
    for (const Case &c : cases) {
        SetUp();
        past_startup();
        INTEL.psp_active_joystick = c.active_joystick;
        plat_script_press(c.button);
        tick();
        const uint32_t *played = c.active_joystick ? pad.right_inputs : pad.left_inputs;
        const uint32_t *other = c.active_joystick ? pad.left_inputs : pad.right_inputs;
        EXPECT_EQ(played[c.word], c.code) << "button " << c.button;
        EXPECT_EQ(other[c.word], 0u) << "button " << c.button;
    }
}

TEST_F(KbdTest, ButtonMappedToResetHoldsTheResetRequest) {
    past_startup();
    // Row 0 is RESET. It lives outside the pad's words: holding it sets reset_request to -1.
    psp_kbd_mapping[KBD_B] = 0;
    plat_script_press(GP2X_BTN_B);
    tick();
    EXPECT_EQ(reset_request, -1);
    // Leaving a menu releases every input but RESET.
    plat_script_tap(GP2X_BTN_SELECT);
    tick();
    ASSERT_EQ(menu_calls, 1);
    EXPECT_EQ(reset_request, -1);
    plat_script_release(GP2X_BTN_B);
    // Three ticks leave room for the tap's own SELECT release as well as B's release and the tick
    // that applies it.
    tick();
    tick();
    tick();
    EXPECT_EQ(reset_request, 0);
}

TEST_F(KbdTest, MappingOutsideTheTableIsIgnored) {
    past_startup();
    // Valid rows run from 0 to 92, so 93 is the first one past the end. An unchanged event count
    // shows that neither the press nor the release wrote anything.
    for (int value : {-1, 93, 1000, -7}) {
        psp_kbd_mapping[KBD_X] = value;
        uint32_t before = inputs.event_count;
        plat_script_press(GP2X_BTN_X);
        tick();
        plat_script_release(GP2X_BTN_X);
        tick();
        tick();
        EXPECT_EQ(inputs.event_count, before) << value;
    }
}

TEST_F(KbdTest, DirectionPadAsJoystickOrCursor) {
    struct Case {
        int cursor;
        int word;
        uint32_t up_right, after_releasing_right;
    } cases[] = {
        {0, PAD_DIR, 0x01, 0x00},  // J rows: the last direction wins, a release centres
        {1, PAD_DISC, 0x05, 0x04}, // D rows: held directions combine
    };
    // UP alone gives 0x04 and RIGHT 0x01. As a joystick, RIGHT replaces UP and its release leaves
    // 0 although UP is still down. As a cursor they add up to 0x05, and releasing RIGHT leaves
    // 0x04.
    for (const Case &c : cases) {
        SetUp();
        past_startup();
        INTEL.psp_joystick_cursor = c.cursor;
        plat_script_press(GP2X_BTN_UP);
        tick();
        plat_script_press(GP2X_BTN_RIGHT);
        tick();
        EXPECT_EQ(left(c.word), c.up_right) << "cursor " << c.cursor;
        plat_script_release(GP2X_BTN_RIGHT);
        tick();
        tick();
        EXPECT_EQ(left(c.word), c.after_releasing_right) << "cursor " << c.cursor;
    }
}

TEST_F(KbdTest, SelectOpensTheMenuOncePerPress) {
    past_startup();
    plat_script_press(GP2X_BTN_SELECT);
    // Holding SELECT over several ticks must not reopen the menu; only a release that has been
    // applied arms it for the next press.
    for (int i = 0; i < 5; i++) tick();
    EXPECT_EQ(menu_calls, 1);
    plat_script_release(GP2X_BTN_SELECT);
    tick();
    tick();
    plat_script_press(GP2X_BTN_SELECT);
    tick();
    EXPECT_EQ(menu_calls, 2);
}

TEST_F(KbdTest, ResetSequenceHoldsResetJustOverATenthThenPauses) {
    past_startup();
    // This only arms the sequence; the next tick raises the reset and returns 1.
    psp_kbd_run_command_reset();
    EXPECT_EQ(tick(), 1);
    EXPECT_EQ(reset_request, -1);
    plat_script_press(GP2X_BTN_A); // ignored while the sequence runs
    struct Step {
        int advance_ms;
        int result;
        bool reset_held;
    } steps[] = {
        {100, 0, true},  // exactly 0.1 s: still held
        {1, 0, false},   // just over: released
        {100, 0, false}, // pause after the release
        {1, 0, false},   // sequence ends
    };
    // Both limits are strict: at 100 ms the reset is still held, at 101 ms it is let go, and the
    // pause that follows needs another 101 ms to end.
    for (const Step &s : steps) {
        advance_ms(s.advance_ms);
        EXPECT_EQ(tick(), s.result);
        EXPECT_EQ(reset_request != 0, s.reset_held);
        EXPECT_EQ(left(1), 0u) << "buttons ignored during the sequence";
    }
    // The tick that ends the sequence does not handle buttons yet, so A shows up one tick later.
    tick();
    EXPECT_EQ(left(1), 0x81u) << "normal handling resumed, A still held";
}

TEST_F(KbdTest, StartOpensTheKeypadWhichTypesOncePerPress) {
    past_startup();
    plat_script_press(GP2X_BTN_UP); // a direction: neither typed nor held by the keypad
    tick();
    ASSERT_EQ(left(PAD_DIR), 0x04u);

    // START stays down while the keypad first reads the buttons, and must not
    // close it again.
    plat_script_press(GP2X_BTN_START);
    // Two more readings with START still down. The single tick below uses up all the scripted
    // steps, as the keypad waits for START to come up before it returns.
    plat_script_idle(2);
    plat_script_release(GP2X_BTN_UP);
    plat_script_release(GP2X_BTN_START);
    tick();
    EXPECT_EQ(psp_kbd_is_vkb_mode(), 1) << "the START that opened it does not close it";
    EXPECT_EQ(left(PAD_DIR), 0u) << "entering the keypad releases every input";
    for (int i = 0; i < 3; i++) {
        advance_ms(200);
        tick();
    }
    EXPECT_EQ(psp_kbd_is_vkb_mode(), 1);

    // B with no direction types the centre key, "5", held for just over 0.3 s.
    plat_script_press(GP2X_BTN_B);
    advance_ms(200);
    EXPECT_EQ(tick(), 1);
    EXPECT_EQ(left(5), 0x42u);
    // Exactly 300 ms after typing, the key is still down; one more millisecond releases it.
    advance_ms(300);
    tick();
    EXPECT_EQ(left(5), 0x42u);
    advance_ms(1);
    tick();
    EXPECT_EQ(left(5), 0u);
    for (int i = 0; i < 3; i++) {
        advance_ms(200);
        EXPECT_EQ(tick(), 0) << "B still held: typed once";
    }
    EXPECT_EQ(left(5), 0u);

    // The keypad has to see B up on a tick of its own before B can type again.
    plat_script_release(GP2X_BTN_B);
    advance_ms(200);
    tick();
    plat_script_press(GP2X_BTN_B);
    advance_ms(200);
    EXPECT_EQ(tick(), 1);
    EXPECT_EQ(left(5), 0x42u) << "typed again after a release";
    plat_script_release(GP2X_BTN_B);
    // 400 ms is past the key's hold time, so this tick goes to releasing "5", and a further one is
    // needed to notice that B is up.
    advance_ms(400);
    tick(); // releases the key
    advance_ms(200);
    tick(); // the keypad sees B released

    // The keypad sees START on the reading after the one that takes the
    // press, then waits for its release.
    plat_script_press(GP2X_BTN_START);
    plat_script_idle(1);
    plat_script_release(GP2X_BTN_START);
    advance_ms(200);
    tick();
    EXPECT_EQ(psp_kbd_is_vkb_mode(), 0);
    EXPECT_EQ(plat_script_pending(), 0);
}

TEST_F(KbdTest, SelectInTheKeypadOpensTheMenuAndLeavesTheKeypad) {
    past_startup();
    plat_script_tap(GP2X_BTN_START);
    tick();
    ASSERT_EQ(psp_kbd_is_vkb_mode(), 1);
    plat_script_press(GP2X_BTN_SELECT);
    advance_ms(200);
    // Keypad mode must already be off when the menu opens. The release is queued from in here
    // because the tick goes on reading after the menu until SELECT is up.
    during_menu = [] {
        EXPECT_EQ(psp_kbd_is_vkb_mode(), 0);
        plat_script_release(GP2X_BTN_SELECT);
    };
    tick();
    EXPECT_EQ(menu_calls, 1);
    EXPECT_EQ(psp_kbd_is_vkb_mode(), 0);
    EXPECT_EQ(plat_script_pending(), 0) << "waited for SELECT to be released";
}

TEST(KbdLayout, CharactersReachTheirConsoleInputs) {
    struct Case {
        int ch, row;
    } cases[] = {{11, 0},   {'1', 1},  {'5', 5},  {'9', 9},  {'C', 10}, {'0', 11}, {'E', 12},
                 {'T', 13}, {'L', 14}, {'R', 15}, {'c', -1}, {'X', -1}, {0, -1}};
    // The rows are the numbers that the mapping holds, so "E" gives 12, the default of RTRIGGER.
    // Only the listed capitals match: "c" and "X" give -1, as does 0. The 11 in the first case is
    // a character code, not a row.
    for (const Case &c : cases) EXPECT_EQ(intel_get_key_from_ascii(c.ch), c.row) << c.ch;
}

// Gives each test an empty directory named after it, so that no test reads a mapping file left by
// another one or by an earlier run.
class KbdFileTest : public ::testing::Test {
  protected:
    std::filesystem::path dir;
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("vireo_kbd_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
               "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        psp_kbd_reset_mapping();
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string write(const std::string &text) {
        std::string path = (dir / "game.kbd").string();
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the path is handed to the loader.
        std::ofstream(path) << text;
        return path;
    }
};

TEST_F(KbdFileTest, LoadTakesNamedEntriesAndDefaultsTheRest) {
    struct Case {
        const char *text;
        int entry, value;
    } cases[] = {
        {"A=12\n", KBD_A, 12},
        {"a=7\r\n", KBD_A, 7}, // names in any case, CR cut
        {"a = 5\n", KBD_A, 1}, // the blank is part of the name
        {"#A=3\n", KBD_A, 1},  // comment
        {"A\n", KBD_A, 1},     // no "="
        {"joy_left=-1\n", KBD_JOY_LEFT, -1},
        {"B=x\n", KBD_B, 0}, // no digits
        {"LTRIGGER=  42junk\n", KBD_LTRIGGER, 42},
        {"UNKNOWN=3\nY=2=9\n", KBD_Y, 2},
    };
    // Values are read like atoi: leading blanks are skipped and reading stops at the first
    // character that is not a digit, so "  42junk" gives 42, "x" gives 0 and "2=9" gives 2. An
    // unknown name is skipped without stopping the lines after it.
    for (const Case &c : cases) {
        psp_kbd_mapping[KBD_START] = 55; // replaced by the default on every load
        EXPECT_EQ(psp_kbd_load_mapping(write(c.text).c_str()), 0) << c.text;
        // Compares the whole table, so a line that changed an entry other than its own would show.
        for (int i = 0; i < KBD_ALL_BUTTONS; i++)
            EXPECT_EQ(psp_kbd_mapping[i], i == c.entry ? c.value : loc_default_mapping[i])
                << c.text << " entry " << loc_button_name[i];
    }
}

TEST_F(KbdFileTest, MissingFileInstallsTheDefaults) {
    psp_kbd_mapping[KBD_A] = 40;
    // The 1 reports the missing file, yet the old mapping does not survive: A goes from 40 back to
    // its default.
    EXPECT_EQ(psp_kbd_load_mapping((dir / "none.kbd").c_str()), 1);
    EXPECT_EQ(psp_kbd_mapping[KBD_A], 1);
}

TEST_F(KbdFileTest, SaveWritesSeventeenLinesThatLoadBack) {
    std::string path = (dir / "out.kbd").string();
    ASSERT_EQ(psp_kbd_save_mapping(path.c_str()), 0);
    std::stringstream text;
    text << std::ifstream(path).rdbuf();
    EXPECT_EQ(text.str(), "UP=20\nRIGHT=16\nDOWN=28\nLEFT=24\nY=13\nB=15\nX=14\nA=1\nSELECT=-1\n"
                          "START=-1\nLTRIGGER=0\nRTRIGGER=12\nJOY_FIRE=14\nJOY_UP=35\n"
                          "JOY_RIGHT=31\nJOY_DOWN=43\nJOY_LEFT=39\n");

    int changed[KBD_ALL_BUTTONS];
    // Gives 92 down to 76, all different and all above the largest default, 43, so neither swapped
    // entries nor leftover defaults could pass for a correct load.
    for (int i = 0; i < KBD_ALL_BUTTONS; i++) changed[i] = psp_kbd_mapping[i] = 92 - i;
    ASSERT_EQ(psp_kbd_save_mapping(path.c_str()), 0);
    // Wipes the values from memory, so that only the file can bring them back.
    psp_kbd_reset_mapping();
    ASSERT_EQ(psp_kbd_load_mapping(path.c_str()), 0);
    for (int i = 0; i < KBD_ALL_BUTTONS; i++) EXPECT_EQ(psp_kbd_mapping[i], changed[i]);
}

TEST_F(KbdFileTest, SaveFailsWhenTheFileCannotBeCreated) {
    // The directory "no" does not exist and saving does not create it.
    EXPECT_EQ(psp_kbd_save_mapping((dir / "no" / "such.kbd").c_str()), 1);
}

} // namespace
