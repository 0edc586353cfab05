// The menus and the browser with the desktop program's ways switched on:
// keyboard repeat, the folder and the whole selected name, natural order,
// and a game load that starts the game or says why it could not.
#include "menu_fixture.h"
#include "support/fake_machine.h"

#include <cstring>

#include "frontend/files/fmgr.h"
#include "frontend/files/recent.h"
#include "frontend/menus/menu_fmgr.h"

namespace {

using namespace menu_test;

bool row_shows(int i, const std::string &name, uint16_t colour) {
    return shows(0, 15 + 10 * i, name, colour);
}

const std::string long_name =
    "The Long Adventure of the Game With a Name Too Wide For One Row - part 2.bin";

class DesktopWaysTest : public MenuTest {
  protected:
    void prepare() override {
        psp_menu_desktop_ways(true);
        mkdir("roms", 0755);
        mkdir("roms/disc 10", 0755);
        mkdir("roms/Disc 9", 0755);
        for (const char *f : {"game10.bin", "Game2.bin", "game1.bin"})
            write_file("roms/" + std::string(f), "ok");
        write_file("roms/" + long_name, "ok");
        write_file("roms/short.bin", "x");
        for (int i = 0; i < 20; i++) write_file("roms/z" + std::to_string(i) + ".bin", "");
    }
};

// A press acts at once, a key still held after 0.4 s again and then 12 times
// a second; a tap never counts twice and two quick taps count twice.
TEST_F(DesktopWaysTest, HeldKeysRepeatAsKeyboardsDo) {
    run([] {
        const struct {
            std::vector<uint32_t> holds; // taps 20 ms apart, each held so long
            int moves;
        } cases[] = {
            {{30}, 1},     {{150}, 1},  {{390}, 1},           {{430}, 2},
            {{20, 20}, 2}, {{1050}, 9}, {{2050}, 1 + 1 + 19},
        };
        for (const auto &c : cases) {
            fmgr::sel = 0;
            bool first = true;
            for (uint32_t hold : c.holds) {
                press(GP2X_BTN_DOWN, first ? 200 : 20);
                release(GP2X_BTN_DOWN, hold);
                first = false;
            }
            const int moves = c.moves;
            const uint32_t held = c.holds[0];
            check([=] { EXPECT_EQ(fmgr::sel, moves) << "held " << held << " ms"; }, 50);
            tap(GP2X_BTN_A);
            EXPECT_EQ(psp_fmgr_menu(FMGR_FORMAT_ROM), 0);
        }
    });
}

// The folder is shown above the list, folders come first and numbers sort by
// value, and a name too long for its row scrolls through it when selected.
TEST_F(DesktopWaysTest, BrowserShowsTheFolderNaturalOrderAndTheWholeName) {
    run([] {
        check([] {
            EXPECT_TRUE(shows(0, 4, "./roms/", white()));
            const char *rows[] = {"..",        "Disc 9/",   "disc 10/",
                                  "game1.bin", "Game2.bin", "game10.bin"};
            for (int i = 0; i < 6; i++)
                EXPECT_TRUE(row_shows(i, rows[i], i ? grey() : cyan())) << rows[i];
        });
        tap(GP2X_BTN_DOWN);
        tap(GP2X_BTN_B);
        check([] { EXPECT_TRUE(shows(0, 4, "./roms/Disc 9/", white())); });
        tap(GP2X_BTN_B);
        // Back up, Disc 9/ is selected; the long name is row 7, after short.bin.
        taps(GP2X_BTN_DOWN, 6);
        check([] { EXPECT_TRUE(row_shows(7, long_name.substr(0, 52), cyan())); });
        pause(3000);
        check([] {
            const std::string shown = screen_text::read(0, 15 + 70, 52, cyan());
            const size_t at = long_name.find(shown);
            EXPECT_EQ(shown.size(), 52u);
            EXPECT_NE(at, std::string::npos) << shown;
            EXPECT_GT(at, 0u) << "the name did not scroll";
        });
        tap(GP2X_BTN_A);
        EXPECT_EQ(psp_fmgr_menu(FMGR_FORMAT_ROM), 0);
    });
}

// From the main menu, a game that loads starts at once (the menu closes by
// itself); one that does not says why there and in a note under the picture.
TEST_F(DesktopWaysTest, LoadStartsTheGameOrSaysWhyNot) {
    run([] {
        // Load Rom, short.bin, whose load fails.
        fmgr::sel = 0;
        fake_machine.result = 1;
        tap(GP2X_BTN_B);
        taps(GP2X_BTN_DOWN, 6);
        check([] { EXPECT_TRUE(row_shows(6, "short.bin", cyan())); });
        tap(GP2X_BTN_B);
        check(
            [] {
                psp_sdl_draw_note();
                EXPECT_TRUE(
                    shows(10, 222, "game not loaded: an image shorter than one word", yellow()));
                EXPECT_TRUE(shows(10, 65, "Load Rom", cyan()));
                fake_machine.result = 0;
            },
            1100);
        tap(GP2X_BTN_B);
        tap(GP2X_BTN_UP);
        tap(GP2X_BTN_B);
        EXPECT_EQ(psp_main_menu(), 1);
        ASSERT_EQ(fake_machine.loads.size(), 2u);
        EXPECT_EQ(fake_machine.loads[1].path, "./roms/game10.bin");
        ASSERT_EQ(held_screens.size(), 1u);
        EXPECT_TRUE(held_shows(0, 180, 70, "Can't load file !", red()));
        EXPECT_TRUE(held_shows(0, 10, 185, "an image shorter than one word", red()));
    });
}

// Games loaded from the browser are offered again, most recent first and
// each once, under an entry after "..", with their whole paths.
TEST_F(DesktopWaysTest, TheLastGamesPlayedAreOfferedFirstAndOnce) {
    run([] {
        char cwd[4096];
        ASSERT_TRUE(getcwd(cwd, sizeof cwd));
        const std::string roms = std::string(cwd) + "/roms/";
        fmgr::sel = 0;
        // Nothing played yet: no entry. Load game1.bin, game10.bin, then
        // game1.bin again.
        check([] { EXPECT_TRUE(row_shows(1, "Disc 9/", grey())); });
        taps(GP2X_BTN_DOWN, 3);
        tap(GP2X_BTN_B);
        EXPECT_EQ(psp_fmgr_menu(FMGR_FORMAT_ROM), 1);
        fmgr::sel = 0;
        check([] {
            EXPECT_TRUE(row_shows(1, "[Last games played]/", grey()));
            EXPECT_TRUE(row_shows(4, "game1.bin", grey()));
        });
        taps(GP2X_BTN_DOWN, 6);
        tap(GP2X_BTN_B);
        EXPECT_EQ(psp_fmgr_menu(FMGR_FORMAT_ROM), 1);
        fmgr::sel = 4;
        tap(GP2X_BTN_B);
        EXPECT_EQ(psp_fmgr_menu(FMGR_FORMAT_ROM), 1);
        EXPECT_EQ(intel_recent_games(intel_recent_file()),
                  (std::vector<std::string>{roms + "game1.bin", roms + "game10.bin"}));

        // The list: its title, the most recent selected; Y goes back to the
        // folder on the entry; the older game loads from the list.
        fmgr::sel = 1;
        tap(GP2X_BTN_B);
        check([=] {
            EXPECT_TRUE(shows(0, 4, "Last games played", white()));
            EXPECT_TRUE(row_shows(0, "..", grey()));
            EXPECT_TRUE(row_shows(1, (roms + "game1.bin").substr(0, 52), cyan()));
            EXPECT_TRUE(row_shows(2, (roms + "game10.bin").substr(0, 52), grey()));
        });
        tap(GP2X_BTN_Y);
        check([] {
            EXPECT_TRUE(shows(0, 4, "./roms/", white()));
            EXPECT_TRUE(row_shows(1, "[Last games played]/", cyan()));
        });
        tap(GP2X_BTN_B);
        tap(GP2X_BTN_DOWN);
        tap(GP2X_BTN_B);
        EXPECT_EQ(psp_fmgr_menu(FMGR_FORMAT_ROM), 1);
        EXPECT_EQ(fake_machine.loads.back().path, roms + "game10.bin");
        EXPECT_EQ(intel_recent_games(intel_recent_file()).front(), roms + "game10.bin");
    });
}

// The list keeps ten games, the newest first, a game played again moving to
// the front; a path with a line break is not kept.
TEST_F(DesktopWaysTest, RecentListKeepsTenAndMovesARepeatToTheFront) {
    run([] {
        const std::string file = "recent.txt";
        char cwd[4096];
        ASSERT_TRUE(getcwd(cwd, sizeof cwd));
        const std::string base = std::string(cwd) + "/roms/z";
        for (int i = 0; i < 12; i++)
            EXPECT_TRUE(intel_recent_add(file, "roms/z" + std::to_string(i) + ".bin"));
        EXPECT_TRUE(intel_recent_add(file, "roms/z5.bin"));
        EXPECT_TRUE(intel_recent_add(file, "roms/bad\nname.bin"));
        std::vector<std::string> want = {base + "5.bin"};
        for (int i = 11; i >= 2; i--)
            if (i != 5) want.push_back(base + std::to_string(i) + ".bin");
        EXPECT_EQ(intel_recent_games(file), want);
        write_file("recent.txt", read_file("recent.txt") + "\n\n/x/extra.bin\n");
        EXPECT_EQ(intel_recent_games(file).size(), 10u);
    });
}

// A Load State that fails says why under the picture too, where the game
// will show it once the menu is left.
TEST_F(DesktopWaysTest, AFailedLoadStateLeavesANote) {
    psp_menu_offer_states(true);
    run([] {
        taps(GP2X_BTN_DOWN, 7); // from Load Rom to Load State
        tap(GP2X_BTN_B);
        check([] {
            EXPECT_TRUE(shows(10, 165, "Load State", cyan()));
            psp_sdl_draw_note();
            EXPECT_TRUE(shows(10, 222, "state 0: no such state", yellow()));
        });
        tap(GP2X_BTN_A);
        EXPECT_EQ(psp_main_menu(), 1);
    });
    psp_menu_offer_states(false);
}

// Reset goes back to the game at once, with a note: no second of message
// for the keys pressed right after to be lost in.
TEST_F(DesktopWaysTest, ResetReturnsToTheGameAtOnce) {
    run([] {
        taps(GP2X_BTN_DOWN, 3); // Load Rom, Keyboard, Settings, Reset
        tap(GP2X_BTN_B);
        EXPECT_EQ(psp_main_menu(), 1);
        EXPECT_FALSE(psp_kbd_takes_buttons()) << "the reset's sequence has started";
        EXPECT_TRUE(held_screens.empty()) << "no message held the menu";
        psp_sdl_draw_note();
        EXPECT_TRUE(shows(10, 222, "reset", yellow()));
    });
}

// The mouse: a click on a row selects it, a click on the selected row
// opens it, in the main menu, the settings, the Keyboard screen and the
// browser alike; a click beside the rows does nothing.
TEST_F(DesktopWaysTest, AClickSelectsAndASecondClickOpens) {
    run([] {
        fmgr::sel = 0;
        click(88); // Settings, selected
        check([] { EXPECT_TRUE(shows(10, 85, "Settings", cyan())); });
        click(230); // below every item
        check([] { EXPECT_TRUE(shows(10, 85, "Settings", cyan())); });
        click(88); // opens the settings
        check([] { EXPECT_TRUE(shows(10, 85, "Load settings", cyan())); });
        click(127);
        check([] { EXPECT_TRUE(shows(10, 125, "Back to Menu", cyan())); });
        click(127); // back in the main menu
        click(78);
        click(78); // the Keyboard screen
        click(197);
        check([] { EXPECT_TRUE(shows(10, 195, "Reset Keyboard", cyan())); });
        click(217);
        click(217); // "Back to Menu"
        click(66);  // Load Rom
        click(66);  // the browser
        click(15 + 10 * 2 + 4);
        check([] { EXPECT_TRUE(row_shows(2, "disc 10/", cyan())); });
        click(15 + 10 * 2 + 4); // into the folder
        check([] { EXPECT_TRUE(shows(0, 4, "./roms/disc 10/", white())); });
        tap(GP2X_BTN_A);
        click(117);
        click(117); // Back
        EXPECT_EQ(psp_main_menu(), 1);
    });
}

// On the desktop the Keyboard screen names each button's host key and Y
// chooses another; the choice goes into the game's .kbd file and comes
// back with it.
TEST_F(DesktopWaysTest, KeyboardScreenChoosesHostKeys) {
    run([] {
        psp_kbd_host_keys = {
            [] { return int('k'); },
            [](int entry, int key) { return std::to_string(entry) + ":" + std::to_string(key); }};
        psp_kbd_reset_mapping();
        std::strcpy(INTEL.save_name, "keys");
        taps(GP2X_BTN_DOWN, 5); // from "Load Keyboard" round to "Up"
        check([] { EXPECT_TRUE(shows(170, 15, "[0:0]", cyan())); });
        tap(GP2X_BTN_Y);
        check([] { EXPECT_TRUE(shows(170, 15, "[0:107]", cyan())); });
        taps(GP2X_BTN_UP, 4); // "Save Keyboard"
        tap(GP2X_BTN_B);
        tap(GP2X_BTN_A);
        psp_keyboard_menu();
        EXPECT_EQ(psp_kbd_host_key[KBD_UP], 'k');
        const std::string saved = read_file("kbd/keys.kbd");
        EXPECT_NE(saved.find("\nhost_UP=107\n"), std::string::npos) << saved;
        psp_kbd_reset_mapping();
        EXPECT_EQ(psp_kbd_host_key[KBD_UP], 0);
        EXPECT_EQ(psp_kbd_load_mapping("kbd/keys.kbd"), 0);
        EXPECT_EQ(psp_kbd_host_key[KBD_UP], 'k');
    });
}

// The settings keep to what the desktop has: no processor clock, no render
// mode (the moves pass over them), a pause without focus, and a change of
// add-on says when it takes effect.
TEST_F(DesktopWaysTest, SettingsOfferNoClockAndSayWhenAddOnsApply) {
    intel_offer_addon_switches(true);
    run([] {
        tap(GP2X_BTN_UP); // from "Load settings"
        check([] {
            EXPECT_TRUE(shows(10, 45, "Skip frame", cyan()));
            EXPECT_EQ(screen_text::read(10, 55, 11, grey()), "           ");
            EXPECT_EQ(screen_text::read(10, 65, 15, grey()), "               ");
        });
        tap(GP2X_BTN_DOWN);
        check([] { EXPECT_TRUE(shows(10, 85, "Load settings", cyan())); });
        taps(GP2X_BTN_DOWN, 4);
        tap(GP2X_BTN_B); // ECS: yes
        tap(GP2X_BTN_DOWN);
        tap(GP2X_BTN_B); // Voice: yes
        tap(GP2X_BTN_DOWN);
        check([] {
            EXPECT_TRUE(shows(10, 175, "Pause without focus :", cyan()));
            EXPECT_TRUE(shows(140, 175, "no", cyan()));
        });
        tap(GP2X_BTN_B);
        tap(GP2X_BTN_SELECT);
        psp_settings_menu();
        EXPECT_EQ(INTEL.intel_pause_unfocused, 1);
        EXPECT_TRUE(intel_ecs_wanted() && intel_voice_wanted());
        psp_sdl_draw_note();
        EXPECT_TRUE(shows(10, 222, "ECS on, voice on at the next reset", yellow()));
    });
    intel_offer_addon_switches(false);
}

} // namespace
