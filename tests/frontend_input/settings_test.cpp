// The settings record: start-up defaults and directories, .set files with
// their range checks, save names, and game loads into the (stand-in) machine.
#include "frontend/files/settings.h"
#include "frontend/game/game_load.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "frontend/input/kbd.h"
#include "frontend/input/vkb.h"
#include "frontend/platform/platform.h"
#include "pads/pads.h"
#include "support/fake_machine.h"
#include "support/manual_clock.h"
#include "support/scripted_buttons.h"

namespace fs = std::filesystem;

namespace {

// Runs the settings and game-load functions in a fresh temporary directory per test, then checks
// the record INTEL, the keypad globals, the files written and standard error. Relative paths such
// as set/default.set land in that directory because SetUp makes it current. INTEL, psp_kbd_skin
// and fake_machine are process-wide; SetUp resets the skin pair and the machine but not INTEL, so
// a test that relies on INTEL calls intel_global_init or fills the fields itself. The load tests
// add a manual clock and scripted buttons, so that a reset can be seen through reset_request.
class SettingsTest : public ::testing::Test {
  protected:
    fs::path old_cwd, dir;

    void SetUp() override {
        old_cwd = fs::current_path();
        dir = fs::temp_directory_path() /
              (std::string("vireo_settings_") + std::to_string(getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        fs::current_path(dir);
        psp_kbd_skin = -1;
        // At 1 a skin number from a file is taken unchecked, as the 99 case shows;
        // LaterLoadsAcceptOnlyListedSkins sets it to 0 to get the range check.
        psp_kbd_skin_first = 1;
        fake_machine = {};
    }
    void TearDown() override {
        fs::current_path(old_cwd);
        fs::remove_all(dir);
    }
    // Makes the folder first, since an ofstream creates no directories; the callers pass paths
    // with a folder part. The stream is a temporary, so the text is flushed and closed before the
    // code under test opens the file.
    static void write(const std::string &path, const std::string &text) {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path) << text;
    }
    static std::string read(const std::string &path) {
        std::stringstream s;
        s << std::ifstream(path).rdbuf();
        return s.str();
    }
};

TEST_F(SettingsTest, StartsWithDefaultsAndMakesNoFolder) {
    // Fills the record with junk first: an int that start-up failed to set would read 0x55555555
    // (1431655765), not a default that happened to be there already.
    std::memset(&INTEL, 0x55, sizeof INTEL);
    intel_global_init();
    EXPECT_STREQ(INTEL.save_name, "default");
    EXPECT_STREQ(INTEL.home_dir, ".");
    EXPECT_EQ(INTEL.psp_cpu_clock, 200);
    EXPECT_EQ(INTEL.intel_snd_enable, 1);
    EXPECT_EQ(INTEL.intel_render_mode, 0);
    EXPECT_EQ(INTEL.psp_joystick_cursor, 0);
    EXPECT_EQ(INTEL.psp_active_joystick, 0);
    EXPECT_EQ(INTEL.screenshot_id, 0);
    EXPECT_EQ(INTEL.psp_skip_max_frame, 0);
    EXPECT_EQ(INTEL.psp_skip_cur_frame, 0);
    EXPECT_EQ(INTEL.intel_slow_down_max, 0);
    // Folders are made when something is saved into them.
    for (const char *d : {"set", "kbd", "scr", "sav", "roms"}) EXPECT_FALSE(fs::exists(d)) << d;
}

// Each case puts one line into default.set and runs the whole start-up. A value out of range is
// dropped, not clamped: 270 leaves the default 200, although 260 is accepted. Keys match in either
// case, and a blank after the = or a trailing carriage return does no harm.
TEST_F(SettingsTest, StartupReadsDefaultSetWithinTheMenuRanges) {
    struct Case {
        const char *line;
        int intel_t::*field; // null: the keypad skin
        int expected;
    } cases[] = {
        {"PSP_CPU_CLOCK=150", &intel_t::psp_cpu_clock, 150},
        {"PSP_CPU_CLOCK = 150", &intel_t::psp_cpu_clock, 200}, // key ends with a blank
        {"#psp_cpu_clock=150", &intel_t::psp_cpu_clock, 200},
        {"psp_cpu_clock=abc", &intel_t::psp_cpu_clock, 200}, // 0 MHz is out of range
        {"psp_cpu_clock=60\r", &intel_t::psp_cpu_clock, 60},
        {"psp_cpu_clock=270", &intel_t::psp_cpu_clock, 200},
        {"psp_cpu_clock= 260", &intel_t::psp_cpu_clock, 260},
        {"intel_render_mode=1", &intel_t::intel_render_mode, 0},
        {"psp_skip_max_frame=25", &intel_t::psp_skip_max_frame, 25},
        {"psp_skip_max_frame=26", &intel_t::psp_skip_max_frame, 0},
        {"psp_skip_max_frame=-1", &intel_t::psp_skip_max_frame, 0},
        {"intel_snd_enable=0", &intel_t::intel_snd_enable, 0},
        {"intel_snd_enable=2", &intel_t::intel_snd_enable, 1},
        {"psp_joystick_cursor=1", &intel_t::psp_joystick_cursor, 1},
        {"intel_slow_down_max=-3", &intel_t::intel_slow_down_max, -3},
        {"psp_active_joystick=1", &intel_t::psp_active_joystick, 0}, // not a file setting
        {"screenshot_id=5", &intel_t::screenshot_id, 0},
        {"psp_cpu_clock=99999999999999999999", &intel_t::psp_cpu_clock, 200},
        {"psp_kbd_skin=99", nullptr, 99}, // skins not listed yet: the keypad checks it
        {"intel_ecs_enable=1", &intel_t::intel_ecs_enable, 0}, // add-on switches not offered
    };
    for (const Case &c : cases) {
        psp_kbd_skin = -1;
        write("set/default.set", std::string(c.line) + "\n");
        intel_global_init();
        EXPECT_EQ(c.field ? INTEL.*c.field : psp_kbd_skin, c.expected) << c.line;
    }
}

// A settings file of the right name that is no file of settings: start-up
// goes on at once with the defaults and says why on standard error; a file
// just within the 64 KiB bound is read.
TEST_F(SettingsTest, SpecialOrOversizedSettingsFilesAreRefusedAtOnceWithAMessage) {
    // Builds a file of exactly size bytes: 18 for the setting, 1 for #, size - 20 of x and 1 for
    // the last line end. The size must be at least 20, or the unsigned subtraction wraps. The
    // setting comes first, so a reader that applied lines before noticing the excess would show
    // clock 150 instead of 200.
    auto padded = [](size_t size) {
        std::string text = "psp_cpu_clock=150\n";
        return text + "#" + std::string(size - text.size() - 2, 'x') + "\n";
    };
    // The looping link holds the target default.set, which is resolved inside set/ and so names
    // the link itself. The FIFO has no writer, so a plain blocking open for reading would hang the
    // test rather than fail.
    struct Case {
        const char *what;
        std::function<void()> make;
        std::string message; // empty: read
        int clock;
    } cases[] = {
        {"FIFO", [] { mkfifo("set/default.set", 0600); },
         "cannot read ./set/default.set: not a regular file\n", 200},
        {"endless device", [] { fs::create_symlink("/dev/zero", "set/default.set"); },
         "cannot read ./set/default.set: not a regular file\n", 200},
        {"directory", [] { fs::create_directory("set/default.set"); },
         "cannot read ./set/default.set: is a directory\n", 200},
        {"looping link", [] { fs::create_symlink("default.set", "set/default.set"); },
         "cannot read ./set/default.set: Too many levels of symbolic links\n", 200},
        {"over 64 KiB", [&] { write("set/default.set", padded(65537)); },
         "cannot read ./set/default.set: larger than 65536 bytes\n", 200},
        {"64 KiB", [&] { write("set/default.set", padded(65536)); }, "", 150},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // remove_all deletes a link itself, not its target, so /dev/zero is left alone. The folder
        // is made again because mkfifo and create_symlink need it to exist.
        fs::remove_all("set");
        fs::create_directory("set");
        c.make();
        testing::internal::CaptureStderr();
        intel_global_init();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
        EXPECT_EQ(INTEL.psp_cpu_clock, c.clock);
    }
}

TEST_F(SettingsTest, AMappingFileThatIsAFifoLeavesTheDefaultMapping) {
    mkfifo("pad.kbd", 0600);
    psp_kbd_mapping[KBD_A] = 40;
    testing::internal::CaptureStderr();
    EXPECT_EQ(intel_kbd_load("pad.kbd"), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "cannot read pad.kbd: not a regular file\n");
    EXPECT_EQ(psp_kbd_mapping[KBD_A], 1);
}

// The cases run in order without resetting the skin. Skins 0 to 2 are listed: 2 is taken, 3 and -1
// are refused and leave that 2 in place, and 0 shows that the lower bound is allowed. The load
// itself returns 0 even when the value is refused.
TEST_F(SettingsTest, LaterLoadsAcceptOnlyListedSkins) {
    psp_kbd_skin_first = 0;
    psp_kbd_last_skin = 2;
    psp_kbd_skin = 1;
    struct Case {
        const char *line;
        int expected;
    } cases[] = {{"psp_kbd_skin=2", 2},
                 {"psp_kbd_skin=3", 2},
                 {"psp_kbd_skin=-1", 2},
                 {"psp_kbd_skin=0", 0}};
    for (const Case &c : cases) {
        write("set/chosen.set", std::string(c.line) + "\n");
        EXPECT_EQ(intel_load_file_settings("set/chosen.set"), 0);
        EXPECT_EQ(psp_kbd_skin, c.expected) << c.line;
    }
}

TEST_F(SettingsTest, MissingFileChangesNothing) {
    intel_global_init();
    INTEL.psp_cpu_clock = 120;
    EXPECT_EQ(intel_load_file_settings("set/none.set"), 0);
    EXPECT_EQ(INTEL.psp_cpu_clock, 120);
}

TEST_F(SettingsTest, SaveWritesEveryKeptSettingUnderTheSaveName) {
    intel_global_init();
    intel_update_save_name("Astro Game");
    INTEL.psp_cpu_clock = 150;
    INTEL.psp_joystick_cursor = 1;
    INTEL.psp_skip_max_frame = 3;
    INTEL.intel_snd_enable = 0;
    INTEL.intel_slow_down_max = 4;
    // These two are not kept in the file; given values other than their defaults, they would show
    // up in the exact comparison below if they were written.
    INTEL.psp_active_joystick = 1;
    INTEL.screenshot_id = 6;
    psp_kbd_skin = 2;
    ASSERT_EQ(intel_save_settings(), 0);
    EXPECT_EQ(read("set/Astro Game.set"),
              "psp_cpu_clock=150\npsp_joystick_cursor=1\npsp_skip_max_frame=3\n"
              "intel_snd_enable=0\nintel_render_mode=0\nintel_slow_down_max=4\npsp_kbd_skin=2\n");

    intel_default_settings();
    // intel_default_settings leaves the frame skip and the skin alone, so they are cleared here;
    // otherwise the checks below would pass without the load having read them.
    INTEL.psp_skip_max_frame = 0;
    psp_kbd_skin = -1;
    intel_load_file_settings("set/Astro Game.set");
    EXPECT_EQ(INTEL.psp_cpu_clock, 150);
    EXPECT_EQ(INTEL.psp_joystick_cursor, 1);
    EXPECT_EQ(INTEL.psp_skip_max_frame, 3);
    EXPECT_EQ(INTEL.intel_snd_enable, 0);
    EXPECT_EQ(psp_kbd_skin, 2);
}

// Where the program offers the add-on switches and the pause without focus
// (the desktop), the .set files carry them after the seven settings; the
// value must be 0 or 1.
TEST_F(SettingsTest, OfferedAddOnSwitchesAreReadAndWritten) {
    intel_offer_addon_switches(true);
    const struct {
        const char *text;
        int want;
    } cases[] = {{"INTEL_ECS_ENABLE=1\nintel_voice_enable=1\nintel_pause_unfocused=1\n", 1},
                 {"intel_ecs_enable=2\nintel_voice_enable=-1\nintel_pause_unfocused=3\n", 0}};
    // The first case also mixes upper and lower case keys. In the second, 2, -1 and 3 are refused
    // one by one, so each switch keeps its default 0.
    for (const auto &c : cases) {
        write("set/default.set", c.text);
        intel_global_init();
        EXPECT_EQ(INTEL.intel_ecs_enable, c.want) << c.text;
        EXPECT_EQ(INTEL.intel_voice_enable, c.want) << c.text;
        EXPECT_EQ(INTEL.intel_pause_unfocused, c.want) << c.text;
        EXPECT_EQ(intel_ecs_wanted() && intel_voice_wanted(), c.want == 1) << c.text;
    }
    INTEL.intel_ecs_enable = 1;
    ASSERT_EQ(intel_save_settings(), 0);
    const std::string saved = read("set/default.set");
    EXPECT_EQ(saved.substr(saved.find("psp_kbd_skin=")),
              "psp_kbd_skin=" + std::to_string(psp_kbd_skin) +
                  "\nintel_ecs_enable=1\nintel_voice_enable=0\nintel_pause_unfocused=0\n");
    intel_offer_addon_switches(false);
}

TEST_F(SettingsTest, SaveMakesTheSettingsFolderAndFailsWhereItCannot) {
    intel_global_init();
    EXPECT_EQ(intel_save_settings(), 0);
    EXPECT_TRUE(fs::is_regular_file("set/default.set"));
    fs::remove_all("set");
    std::ofstream("set") << "not a folder";
    EXPECT_EQ(intel_save_settings(), 1);
    fs::remove("set");
}

TEST_F(SettingsTest, DefaultSettingsKeepSkipSlowDownAndSkin) {
    INTEL.psp_skip_max_frame = 7;
    INTEL.intel_slow_down_max = 2;
    INTEL.psp_cpu_clock = 100;
    INTEL.screenshot_id = 4;
    psp_kbd_skin = 1;
    intel_default_settings();
    EXPECT_EQ(INTEL.psp_skip_max_frame, 7);
    EXPECT_EQ(INTEL.intel_slow_down_max, 2);
    EXPECT_EQ(psp_kbd_skin, 1);
    EXPECT_EQ(INTEL.psp_cpu_clock, 200);
    EXPECT_EQ(INTEL.screenshot_id, 0);
}

// The name is what follows the last slash. If it has the form sav_NAME_slot, with the prefix in
// either case, NAME alone is kept: sav_pinball_3 gives pinball, whereas 7 is no slot and that name
// stays whole. An empty result becomes default, and a long one is cut to leave room for the
// closing zero.
TEST(SaveName, FromFileNames) {
    std::string long_name(400, 'x');
    struct Case {
        std::string name, expected;
    } cases[] = {
        {"./roms/Astro Game", "Astro Game"},
        {"roms/sav_pinball_3", "pinball"},
        {"roms/sav_pinball_7", "sav_pinball_7"},
        {"SAV_two_parts_0", "two_parts"},
        {"sav_5", "sav_5"},    // no "_" after the prefix
        {"sav__2", "default"}, // nothing between prefix and slot
        {"sav_game_", "sav_game_"},
        {"", "default"},
        {"roms/", "default"},
        {"/a/b/c", "c"},
        {"roms/" + long_name, long_name.substr(0, INTEL_MAX_PATH - 1)},
    };
    for (const Case &c : cases) {
        intel_update_save_name(c.name.c_str());
        EXPECT_EQ(std::string(INTEL.save_name), c.expected) << c.name;
    }
}

// Loads, with the button handler running so that the reset sequence shows.
class LoadTest : public SettingsTest {
  protected:
    pad_t pad;
    pad_inputs_t inputs{};
    int reset_request = 0;

    // The base SetUp has to come first: it changes directory, and intel_global_init would
    // otherwise look for its settings file in the directory the tests were started from.
    void SetUp() override {
        SettingsTest::SetUp();
        intel_global_init();
        plat_use_manual_clock(10'000'000);
        plat_script_use();
        plat_reset_buttons();
        pad_init(&pad, 0x1F0, 0);
        pad_bind_inputs(&inputs, &pad, &reset_request);
        event_init(&inputs);
        psp_update_keys();
        plat_manual_advance_us(800'000);
        psp_update_keys(); // the start-up menu (none here) has come and gone
        psp_kbd_reset_mapping();
    }
    void TearDown() override {
        psp_menu_hooks = {nullptr, nullptr};
        SettingsTest::TearDown();
    }
    bool reset_pressed_at_next_tick() {
        plat_manual_advance_us(200'000);
        psp_update_keys();
        return reset_request != 0;
    }
};

// The path gives the save name, Astro Game, and that name gives kbd/Astro Game.kbd. The 12 in it
// differs from the default 1 for KBD_A, so it can only have come from the file.
TEST_F(LoadTest, LoadedGameNamesItsFilesResetsTheConsoleAndTakesItsMapping) {
    write("kbd/Astro Game.kbd", "A=12\n");
    ASSERT_EQ(intel_load_rom("./roms/Astro Game.rom", 0), 0);
    ASSERT_EQ(fake_machine.loads.size(), 1u);
    EXPECT_EQ(fake_machine.loads[0].path, "./roms/Astro Game.rom");
    EXPECT_STREQ(INTEL.save_name, "Astro Game");
    EXPECT_EQ(psp_kbd_mapping[KBD_A], 12);
    EXPECT_TRUE(reset_pressed_at_next_tick());
}

TEST_F(LoadTest, GameWithoutMappingFileKeepsTheMappingInForce) {
    psp_kbd_mapping[KBD_B] = 40;
    // Cutting at the last dot of the whole path would leave ./roms and the save name roms; a dot
    // counts only after the last slash.
    ASSERT_EQ(intel_load_rom("./roms.d/plain", 0), 0);
    EXPECT_STREQ(INTEL.save_name, "plain") << "a dot in a directory is no extension";
    EXPECT_EQ(psp_kbd_mapping[KBD_B], 40);
}

TEST_F(LoadTest, FailedLoadKeepsSaveNameMappingAndRunningGame) {
    intel_update_save_name("Running Game");
    psp_kbd_mapping[KBD_B] = 40;
    // A mapping file for the failing game exists on purpose: had it been read, KBD_B would be 3
    // instead of 40.
    write("kbd/Broken.kbd", "B=3\n");
    fake_machine.result = 1;
    EXPECT_NE(intel_load_rom("./roms/Broken.bin", 0), 0);
    EXPECT_STREQ(INTEL.save_name, "Running Game");
    EXPECT_EQ(psp_kbd_mapping[KBD_B], 40);
    EXPECT_FALSE(reset_pressed_at_next_tick());
}

// The path has 7 + 1000 + 4 = 1011 characters. The machine gets it whole; only the save name is
// cut.
TEST_F(LoadTest, LongPathsAreSafe) {
    std::string path = "./roms/" + std::string(1000, 'g') + ".bin";
    ASSERT_EQ(intel_load_rom(path.c_str(), 0), 0);
    EXPECT_EQ(fake_machine.loads.at(0).path, path);
    EXPECT_EQ(std::string(INTEL.save_name), std::string(INTEL_MAX_PATH - 1, 'g'));
}

int zip_calls;
// Plays the part of an unpacker: the image is read from ./unzip.rom, while the second path, that
// of the member in the archive, supplies the save name. The joined string is a temporary and lives
// just until intel_load_image returns.
int fake_zip_loader(const char *path) {
    zip_calls++;
    return intel_load_image("./unzip.rom", (std::string(path) + "/inner/Member.rom").c_str());
}

TEST_F(LoadTest, ZipArchivesGoThroughTheZipLoader) {
    EXPECT_NE(intel_load_rom("./roms/game.zip", 1), 0) << "no zip loader installed";
    EXPECT_TRUE(fake_machine.loads.empty());

    zip_calls = 0;
    psp_menu_hooks.load_zip = fake_zip_loader;
    ASSERT_EQ(intel_load_rom("./roms/game.zip", 1), 0);
    EXPECT_EQ(zip_calls, 1);
    EXPECT_EQ(fake_machine.loads.at(0).path, "./unzip.rom");
    EXPECT_STREQ(INTEL.save_name, "Member");
}

TEST_F(LoadTest, EmulatorResetPressesResetWithoutALoad) {
    emulator_reset();
    EXPECT_TRUE(reset_pressed_at_next_tick());
    EXPECT_TRUE(fake_machine.loads.empty());
}

} // namespace
