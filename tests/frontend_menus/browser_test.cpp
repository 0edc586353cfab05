/*
 * Drives the file browser with scripted buttons and reads the drawn text back to check listing,
 * selection, loading and deleting. Inside run(), taps and check() blocks are queued first and play
 * out, in that order, while the following psp_fmgr_menu call runs, so a script must end with a
 * button that leaves the menu. prepare() lays out the files beforehand, and fake_machine records
 * each load and supplies its result. The browser keeps its directory and selection between calls,
 * so later scripts build on earlier ones. The last test calls intel_load_rom directly, without the
 * menu.
 */
#include "../zip/zip_writer.h"
#include "menu_fixture.h"
#include "support/fake_machine.h"

#include "frontend/files/fmgr.h"
#include "frontend/menus/menu_fmgr.h"

#include <cstring>

namespace {

using namespace menu_test;

// Row i of the browser's window.
bool row_shows(int i, const std::string &name, uint16_t colour) {
    // Rows are 10 pixels apart starting at y = 15, so row 19 is drawn at y = 205.
    return shows(0, 15 + 10 * i, name, colour);
}

class BrowserTest : public MenuTest {
  protected:
    void prepare() override {
        mkdir("roms", 0755);
        mkdir("roms/games", 0755);
        write_file("roms/alpha.rom", "alpha image");
        write_file("roms/readme.txt", "not listed");
        write_file("roms/games/x.rom", "x image");
        // The image sits behind a text member and inside a subdirectory, so it has to be picked by
        // its extension, and its path has to be cut off for the save name.
        write_file("roms/beta.zip",
                   zip_writer::build({{"notes.txt", "n"}, {"dir/Game.bin", "zipped image"}}));
        mkdir("kbd", 0755);
        write_file("kbd/pad.kbd", "A=12\n");
        mkdir("set", 0755);
        write_file("set/fast.set", "psp_cpu_clock=150\n");
    }
};

TEST_F(BrowserTest, ChoosesImagesAndResumesWhereItWasLeft) {
    run([] {
        // The order is "..", then directories, then files. A row past the last entry is blanked
        // with 30 spaces, so nothing from a longer listing stays visible.
        check([] {
            EXPECT_TRUE(row_shows(0, "..", cyan()));
            EXPECT_TRUE(row_shows(1, "games/", grey()));
            EXPECT_TRUE(row_shows(2, "alpha.rom", grey()));
            EXPECT_TRUE(row_shows(3, "beta.zip", grey()));
            EXPECT_TRUE(row_shows(4, std::string(30, ' '), grey()));
        });
        taps(GP2X_BTN_DOWN, 2);
        tap(GP2X_BTN_B);
        // The menu returns 1 after a successful choice, -1 when loading fails and 0 when it is
        // left without choosing.
        EXPECT_EQ(psp_fmgr_menu(FMGR_FORMAT_ROM), 1);
        ASSERT_EQ(fake_machine.loads.size(), 1u);
        EXPECT_EQ(fake_machine.loads[0].path, "./roms/alpha.rom");
        EXPECT_STREQ(INTEL.save_name, "alpha");

        // Same directory and selection; into games/, up again (games/ is
        // selected), back in and choose x.rom.
        check([] { EXPECT_TRUE(row_shows(2, "alpha.rom", cyan())); });
        // The selection is still on row 2, so one step up reaches games/; X opens a directory just
        // as B does.
        tap(GP2X_BTN_UP);
        tap(GP2X_BTN_X);
        check([] {
            EXPECT_TRUE(row_shows(0, "..", cyan()));
            EXPECT_TRUE(row_shows(1, "x.rom", grey()));
        });
        tap(GP2X_BTN_Y);
        check([] { EXPECT_TRUE(row_shows(1, "games/", cyan())); });
        tap(GP2X_BTN_B);
        tap(GP2X_BTN_DOWN);
        tap(GP2X_BTN_B);
        EXPECT_EQ(psp_fmgr_menu(FMGR_FORMAT_ROM), 1);
        ASSERT_EQ(fake_machine.loads.size(), 2u);
        EXPECT_EQ(fake_machine.loads[1].path, "./roms/games/x.rom");

        // ".." goes up too; a failing loader gives -1.
        check([] { EXPECT_TRUE(row_shows(1, "x.rom", cyan())); });
        tap(GP2X_BTN_UP);
        tap(GP2X_BTN_B);
        check([] { EXPECT_TRUE(row_shows(1, "games/", cyan())); });
        tap(GP2X_BTN_DOWN);
        tap(GP2X_BTN_B);
        // Has to be set before the menu call, since the queued B triggers the load inside it. The
        // failed attempt is recorded too, which makes the total three.
        fake_machine.result = -1;
        EXPECT_EQ(psp_fmgr_menu(FMGR_FORMAT_ROM), -1);
        EXPECT_EQ(fake_machine.loads.back().path, "./roms/alpha.rom");

        tap(GP2X_BTN_A);
        EXPECT_EQ(psp_fmgr_menu(FMGR_FORMAT_ROM), 0);
        EXPECT_EQ(fake_machine.loads.size(), 3u);
    });
}

TEST_F(BrowserTest, ZipArchivesLoadTheirImageInTheGameBrowserOnly) {
    run([] {
        taps(GP2X_BTN_DOWN, 3);
        tap(GP2X_BTN_B);
        EXPECT_EQ(psp_fmgr_menu(FMGR_FORMAT_ROM), 1);
        ASSERT_EQ(fake_machine.loads.size(), 1u);
        // The member is unpacked to "unzip" plus its own extension. The fake keeps the bytes it
        // was given, so they can be checked although the file is gone by now.
        EXPECT_EQ(fake_machine.loads[0].path, "./unzip.bin");
        EXPECT_EQ(fake_machine.loads[0].bytes, "zipped image");
        EXPECT_FALSE(exists("unzip.bin"));
        EXPECT_STREQ(INTEL.save_name, "Game");

        // A failed load of the extracted image still removes it.
        fake_machine.result = 1;
        tap(GP2X_BTN_B);
        EXPECT_EQ(psp_fmgr_menu(FMGR_FORMAT_ROM), -1);
        EXPECT_EQ(fake_machine.loads.size(), 2u);
        EXPECT_FALSE(exists("unzip.bin"));
        EXPECT_STREQ(INTEL.save_name, "Game");

        // The settings browser lists archives but loads nothing from them;
        // the mapping browser does not list them.
        std::rename("roms/beta.zip", "set/beta.zip");
        // The selection is kept from the last use, within the new listing.
        check([] {
            EXPECT_TRUE(row_shows(1, "beta.zip", grey()));
            EXPECT_TRUE(row_shows(2, "fast.set", cyan()));
        });
        tap(GP2X_BTN_UP);
        tap(GP2X_BTN_B);
        EXPECT_EQ(psp_fmgr_menu(FMGR_FORMAT_SET), 1);
        // The menu reports 1 for the archive, yet the clock keeps its 200; the 150 in fast.set
        // would show if that file had been applied.
        EXPECT_EQ(INTEL.psp_cpu_clock, 200);

        std::rename("set/beta.zip", "kbd/beta.zip");
        check([] {
            EXPECT_TRUE(row_shows(1, "pad.kbd", cyan()));
            EXPECT_TRUE(row_shows(2, std::string(30, ' '), grey()));
        });
        tap(GP2X_BTN_B);
        EXPECT_EQ(psp_fmgr_menu(FMGR_FORMAT_KBD), 1);
        EXPECT_EQ(psp_kbd_mapping[KBD_A], 12);
        EXPECT_EQ(fake_machine.loads.size(), 2u);
    });
}

TEST_F(BrowserTest, DeletesAFileOnlyAfterX) {
    run([] {
        // Two steps down select alpha.rom, and RTRIGGER then only asks. B cancels the question and
        // does not load the file, as the empty load list at the end confirms.
        taps(GP2X_BTN_DOWN, 2);
        tap(GP2X_BTN_RTRIGGER);
        check([] {
            EXPECT_TRUE(shows(190, 70, "Delete a file", red()));
            EXPECT_TRUE(shows(170, 80, "press X to confirm !", red()));
        });
        tap(GP2X_BTN_B);
        check([] {
            EXPECT_TRUE(exists("roms/alpha.rom"));
            EXPECT_TRUE(row_shows(2, "alpha.rom", cyan()));
        });
        tap(GP2X_BTN_RTRIGGER);
        tap(GP2X_BTN_X);
        check([] {
            EXPECT_FALSE(exists("roms/alpha.rom"));
            // The selection keeps its row number, so the entry that moved up into row 2 is now
            // selected.
            EXPECT_TRUE(row_shows(2, "beta.zip", cyan()));
            EXPECT_TRUE(row_shows(3, std::string(30, ' '), grey()));
        });
        // RTRIGGER on a directory does nothing.
        tap(GP2X_BTN_UP);
        tap(GP2X_BTN_RTRIGGER);
        check([] { EXPECT_TRUE(row_shows(1, "games/", cyan())); });
        tap(GP2X_BTN_SELECT);
        EXPECT_EQ(psp_fmgr_menu(FMGR_FORMAT_ROM), 0);
        EXPECT_TRUE(exists("roms/games/x.rom"));
        EXPECT_TRUE(fake_machine.loads.empty());
    });
}

// Going up from the program directory keeps a valid listing of it.
TEST_F(BrowserTest, GoingUpStopsAtTheProgramDirectory) {
    run([] {
        // The first Y leaves roms/ and selects it in the parent; the second has nowhere higher to
        // go and must leave the listing and the selection as they are.
        tap(GP2X_BTN_Y);
        check([] { EXPECT_TRUE(screen_text::find("roms/", cyan())); });
        tap(GP2X_BTN_Y);
        check([] {
            EXPECT_TRUE(row_shows(0, "..", grey()));
            EXPECT_TRUE(screen_text::find("roms/", cyan()));
            EXPECT_TRUE(screen_text::find("graphics/", grey()));
        });
        tap(GP2X_BTN_A);
        EXPECT_EQ(psp_fmgr_menu(FMGR_FORMAT_ROM), 0);
    });
}

class LongDirectoryTest : public MenuTest {
  protected:
    void prepare() override {
        mkdir("roms", 0755);
        // Numbers from 10 to 39 all have two digits, so sorting by name matches counting: entry i
        // is f(9 + i), with ".." as entry 0.
        for (int i = 10; i < 40; i++) write_file("roms/f" + std::to_string(i) + ".rom", "");
    }
};

// 31 entries (".." and 30 files) in a window of 20 rows.
TEST_F(LongDirectoryTest, WindowFollowsTheSelection) {
    run([] {
        // RIGHT moves ten entries: two taps reach entry 20, f29.rom, and the window scrolls just
        // far enough to show entries 1 to 20.
        taps(GP2X_BTN_RIGHT, 2);
        check([] {
            EXPECT_TRUE(row_shows(0, "f10.rom", grey()));
            EXPECT_TRUE(row_shows(19, "f29.rom", cyan()));
        });
        // The third tap reaches entry 30, the last, and the fourth stays there; the window now
        // covers entries 11 to 30.
        taps(GP2X_BTN_RIGHT, 2);
        check([] {
            EXPECT_TRUE(row_shows(0, "f20.rom", grey()));
            EXPECT_TRUE(row_shows(19, "f39.rom", cyan()));
        });
        // Held: one step at once, then one every 0.15 s.
        press(GP2X_BTN_UP);
        // In 400 ms the steps fall at 0, 150 and 300 ms, so the selection goes from f39 to f36 and
        // from row 19 to 16.
        release(GP2X_BTN_UP, 400);
        check([] { EXPECT_TRUE(row_shows(16, "f36.rom", cyan())); });
        // From entry 27 two taps lead to 17 and then 7, which is f16.rom. The window scrolls up
        // only until the selection is its top row.
        taps(GP2X_BTN_LEFT, 2);
        check([] { EXPECT_TRUE(row_shows(0, "f16.rom", cyan())); });
        // Ten back from entry 7 stops at 0, and UP from there does not wrap round to the end.
        tap(GP2X_BTN_LEFT);
        tap(GP2X_BTN_UP);
        check([] { EXPECT_TRUE(row_shows(0, "..", cyan())); });
        tap(GP2X_BTN_A);
        EXPECT_EQ(psp_fmgr_menu(FMGR_FORMAT_ROM), 0);
    });
}

} // namespace

namespace {

using namespace menu_test;

// Archives that cannot give an image never reach the machine, keep the save
// name and leave no temporary file.
TEST_F(MenuTest, ZipLoadFailuresLeaveTheRunningGameAlone) {
    run([] {
        std::string good = zip_writer::build({{"g.rom", std::string(3000, 'g')}});
        std::string damaged = good;
        // A zip member starts with a 30-byte header and its name, five characters for "g.rom", so
        // this flips bits ten bytes into the member's data and leaves the header readable.
        damaged[30 + 5 + 10] ^= 0x55;
        struct {
            const char *what;
            std::string bytes;
        } cases[] = {
            {"damaged member", damaged},
            {"no image member", zip_writer::build({{"g.cfg", "x"}, {"notes.txt", "y"}})},
            {"not a zip", std::string(500, 'z')},
            {"member of an unknown method", zip_writer::build({{"g.int", "data", 9}})},
        };
        // A known name is set first, so that any change made by a failing load would show.
        std::strcpy(INTEL.save_name, "current");
        for (const auto &c : cases) {
            SCOPED_TRACE(c.what);
            write_file("t.zip", c.bytes);
            EXPECT_NE(intel_load_rom("t.zip", 1), 0);
            EXPECT_TRUE(fake_machine.loads.empty());
            EXPECT_STREQ(INTEL.save_name, "current");
            // The temporary file would take the member's extension, which is .rom or .int for the
            // archives here that hold an image.
            EXPECT_FALSE(exists("unzip.rom"));
            EXPECT_FALSE(exists("unzip.int"));
        }
        EXPECT_NE(intel_load_rom("missing.zip", 1), 0);
    });
}

} // namespace
