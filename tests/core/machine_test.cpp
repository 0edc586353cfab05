// Machine assembly and the main loop on a real machine. Each machine is
// built in a child process (a death test), because the machine is one static
// record per program, built once.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "asm/asm.h"
#include "core/cfg.h"
#include "frontend/files/settings.h"
#include "frontend/game/machine.h"
#include "frontend/game/main_loop.h"
#include "frontend/platform/platform.h"
#include "frontend/screen/psp_sdl.h"
#include "periph/machine_timing.h"
#include "registry/ser.h"
#include "support/run_dir.h"

namespace {

using ::testing::ExitedWithCode;

std::vector<uint16_t> assemble(const std::string &src) {
    asm_result_t r = asm_assemble(src, 0x5000);
    if (!r.ok()) ADD_FAILURE() << asm_error_text(r);
    return asm_image(r);
}

// A game: its ROM at $5000 starts with `mark`, plus optional extra mapping.
void write_game(const test_run_dir &dir, const std::string &name, uint16_t mark,
                const std::string &extra_cfg = "") {
    std::vector<uint16_t> words = assemble("DECLE " + std::to_string(mark) + "\nloop: B loop\n");
    words.resize(0x20, 0);
    dir.write_words(name + ".bin", words);
    dir.write_text(name + ".cfg", "[mapping]\n$0000 - $001F = $5000\n" + extra_cfg);
}

struct MachineTest : ::testing::Test {
    test_run_dir dir;
    void SetUp() override { write_images(); }
    void write_images() {
        // A boot ROM that only loops, and a blank GROM.
        std::vector<uint16_t> exec = assemble("ORG $1000\nloop: B loop\n");
        exec.resize(4096, 0);
        dir.write_words("exec.bin", exec);
        dir.write("grom.bin", std::vector<uint8_t>(2048, 0));
        write_game(dir, "game", 0x1234);
        // The screen refuses to open without a keypad skin.
        dir.copy_skin();
    }
    // Builds the machine in the run directory (inside the child).
    cfg_t *build() {
        CHILD_CHECK(chdir(dir.path.c_str()) == 0);
        CHILD_CHECK(psp_sdl_init());
        return cfg_init(0, nullptr);
    }
};

using MachineDeathTest = MachineTest;

TEST_F(MachineDeathTest, MissingOrShortImagesStopWithTheirMessages) {
    struct {
        const char *remove, *shorten;
        std::string message;
    } cases[] = {
        {"game.bin", nullptr, "ERROR:  Failed to initialize legacy BIN\\+CFG game\n$"},
        {"exec.bin", nullptr,
         "errno value: No such file or directory\nERROR:  Could not read EXEC image '" +
             dir.file("exec.bin") + "'\n$"},
        {nullptr, "exec.bin",
         "ERROR:  Could not read EXEC image '" + dir.file("exec.bin") + "'\n$"},
        {nullptr, "grom.bin",
         "ERROR:  Could not read GROM image '" + dir.file("grom.bin") + "'\n$"},
    };
    for (const auto &c : cases) {
        write_images(); // a child's removal is seen by the next one
        auto child = [&] {
            if (c.remove) unlink(dir.file(c.remove).c_str());
            if (c.shorten) CHILD_CHECK(truncate(dir.file(c.shorten).c_str(), 100) == 0);
            build();
        };
        EXPECT_EXIT(child(), ExitedWithCode(1), c.message) << (c.remove ? c.remove : c.shorten);
    }
}

// Images that cannot be read, or hold no word at all, stop the start-up
// at once with the system's reason (or ours) and the file's name.
TEST_F(MachineDeathTest, UnusableImagesStopWithTheReason) {
    const std::string game = dir.file("game.bin"), exec = dir.file("exec.bin"),
                      grom = dir.file("grom.bin");
    const std::string game_failed = "ERROR:  Failed to initialize legacy BIN\\+CFG game\n$";
    const std::string game_unopened = "Could not open binary file '" + game + "' for reading\\.\n";
    const struct {
        const char *what;
        std::function<void()> make;
        std::string message;
    } cases[] = {
        {"empty game", [&] { CHILD_CHECK(truncate(game.c_str(), 0) == 0); },
         "Binary file '" + game + "' is empty or shorter than one word\\.\n.*" + game_failed},
        {"game of one byte", [&] { CHILD_CHECK(truncate(game.c_str(), 1) == 0); },
         "Binary file '" + game + "' is empty or shorter than one word\\.\n.*" + game_failed},
        {"game is a directory",
         [&] { CHILD_CHECK(unlink(game.c_str()) == 0 && mkdir(game.c_str(), 0755) == 0); },
         "fopen\\(\\): is a directory\n" + game_unopened + game_failed},
        {"game is a FIFO",
         [&] { CHILD_CHECK(unlink(game.c_str()) == 0 && mkfifo(game.c_str(), 0600) == 0); },
         "fopen\\(\\): not a regular file\n" + game_unopened + game_failed},
        {"game is a dangling link",
         [&] { CHILD_CHECK(unlink(game.c_str()) == 0 && symlink("gone.bin", game.c_str()) == 0); },
         "fopen\\(\\): No such file or directory\n" + game_unopened + game_failed},
        {"game is a looping link",
         [&] { CHILD_CHECK(unlink(game.c_str()) == 0 && symlink("game.bin", game.c_str()) == 0); },
         "fopen\\(\\): Too many levels of symbolic links\n" + game_unopened + game_failed},
        {"system ROM is a FIFO",
         [&] { CHILD_CHECK(unlink(exec.c_str()) == 0 && mkfifo(exec.c_str(), 0600) == 0); },
         "errno value: not a regular file\nERROR:  Could not read EXEC image '" + exec + "'\n$"},
        {"system ROM is a directory",
         [&] { CHILD_CHECK(unlink(grom.c_str()) == 0 && mkdir(grom.c_str(), 0755) == 0); },
         "errno value: is a directory\nERROR:  Could not read GROM image '" + grom + "'\n$"},
        {"GROM short", [&] { CHILD_CHECK(truncate(grom.c_str(), 2047) == 0); },
         "the GROM image is 2047 bytes long, shorter than 2048\nERROR:  Could not read GROM image "
         "'" +
             grom + "'\n$"},
    };
    for (const auto &c : cases) {
        // What a child left in place of an image (a FIFO would block the writer).
        for (const std::string &image : {game, exec, grom}) std::filesystem::remove_all(image);
        write_images();
        auto child = [&] {
            c.make();
            build();
        };
        EXPECT_EXIT(child(), ExitedWithCode(1), c.message) << c.what;
    }
}

// A game.cfg that is there but cannot be read (here a FIFO, which would
// block a plain open for ever) leaves the default map, and says so.
TEST_F(MachineDeathTest, AnUnreadableCfgFallsBackToTheDefaultMapAndSaysSo) {
    auto child = [&] {
        CHILD_CHECK(unlink(dir.file("game.cfg").c_str()) == 0);
        CHILD_CHECK(mkfifo(dir.file("game.cfg").c_str(), 0600) == 0);
        cfg_t *c = build();
        CHILD_CHECK(periph_peek(c->bus, nullptr, 0x5000, 0) == 0x1234);
        exit(0);
    };
    EXPECT_EXIT(child(), ExitedWithCode(0),
                "cannot read " + dir.file("game.cfg") +
                    ": not a regular file; using the default map\n");
}

// Names are limited by the file system only: a 200-character game name in
// a folder of as long a name loads.
TEST_F(MachineDeathTest, AGameOfAVeryLongNameLoads) {
    const std::string folder(200, 'f'), name(200, 'n');
    ASSERT_EQ(mkdir(dir.file(folder).c_str(), 0755), 0);
    write_game(dir, folder + "/" + name, 0x4321);
    const std::string path = dir.file(folder + "/" + name + ".bin");
    auto child = [&] {
        cfg_t *c = build();
        CHILD_CHECK(cfg_load_bin(path.c_str()) == 0);
        CHILD_CHECK(periph_peek(c->bus, nullptr, 0x5000, 0) == 0x4321);
        CHILD_CHECK(c->fn_game == path);
        exit(0);
    };
    EXPECT_EXIT(child(), ExitedWithCode(0), "");
}

// The name buffers take the longest path the system does; a working
// directory that leaves no room for "/exec.bin" in one is refused.
TEST_F(MachineDeathTest, WorkingDirectoryTooLongForTheNameBuffersStopsCleanly) {
    std::string deep = dir.path;
    while (deep.size() < PATH_MAX - 6)
        deep += "/" + std::string(std::min<size_t>(200, PATH_MAX - 7 - deep.size()), 'd');
    ASSERT_EQ(deep.size(), (size_t)PATH_MAX - 6);
    std::filesystem::create_directories(deep);
    auto child = [&] {
        CHILD_CHECK(chdir(deep.c_str()) == 0);
        cfg_init(0, nullptr);
    };
    EXPECT_EXIT(child(), ExitedWithCode(1), "ERROR:  Working directory name too long");
}

std::vector<std::string> tick_names(const cfg_t *c) {
    std::vector<std::string> names;
    for (periph_t *p = c->bus->tick_list; p; p = p->tick_next) names.push_back(p->name);
    return names;
}

std::vector<std::string> reset_names(const cfg_t *c) {
    std::vector<std::string> names;
    for (periph_t *p = c->bus->reset_list; p; p = p->next) names.push_back(p->name);
    return names;
}

TEST_F(MachineDeathTest, RegistersEveryDeviceInTheFixedOrder) {
    auto child = [&] {
        cfg_t *c = build();
        CHILD_CHECK(!strcmp(c->bus->periph.name, "Master Component"));
        const bool sound = c->audio_rate != 0;
        std::vector<std::string> ticks = {"CP-1610", "PSG0 AY8914", "[Graphics]"};
        if (sound) ticks.push_back("[Sound]");
        for (const char *n : {"Pad Pair 0", "STIC", "[Event]"}) ticks.push_back(n);
        CHILD_CHECK(tick_names(c) == ticks);

        std::vector<std::string> order = {"CP-1610", "PSG0 AY8914", "[Graphics]"};
        if (sound) order.push_back("[Sound]");
        for (const char *n : {"Scratch RAM", "System RAM", "EXEC ROM", "Pad Pair 0", "STIC",
                              "STIC (BTAB)", "STIC (GRAM)", "[Event]"})
            order.push_back(n);
        std::vector<std::string> resets = reset_names(c);
        // Newest first; the game's devices and the snoop device come last.
        std::vector<std::string> tail(resets.end() - (long)order.size(), resets.end());
        std::reverse(tail.begin(), tail.end());
        CHILD_CHECK(tail == order);
        CHILD_CHECK(periph_read(c->bus, nullptr, 0x5000, 0) == 0x1234);
        exit(0);
    };
    EXPECT_EXIT(child(), ExitedWithCode(0), "");
}

TEST_F(MachineDeathTest, ExecOf8704BytesBuildsTheExec2Layout) {
    std::vector<uint16_t> exec(4352);
    for (int i = 0; i < 4352; i++) exec[i] = (uint16_t)(i & 0x3FF);
    dir.write_words("exec.bin", exec);
    auto child = [&] {
        cfg_t *c = build();
        std::vector<std::string> r = reset_names(c);
        for (const char *n : {"EXEC2 main", "EXEC2 aux.", "System RAM B"})
            CHILD_CHECK(std::find(r.begin(), r.end(), n) != r.end());
        CHILD_CHECK(std::find(r.begin(), r.end(), "EXEC ROM") == r.end());
        // The auxiliary ROM is the file's first 256 words, the main ROM the rest.
        CHILD_CHECK(periph_peek(c->bus, nullptr, 0x400, 0) == 0);
        CHILD_CHECK(periph_peek(c->bus, nullptr, 0x4FF, 0) == 0xFF);
        CHILD_CHECK(periph_peek(c->bus, nullptr, 0x1000, 0) == 0x100);
        CHILD_CHECK(periph_peek(c->bus, nullptr, 0x360, 0) == 0x0204);
        exit(0);
    };
    EXPECT_EXIT(child(), ExitedWithCode(0), "");
}

TEST_F(MachineDeathTest, OtherLongExecImagesActLikeThePlainForm) {
    std::vector<uint16_t> exec(4200, 0x155);
    dir.write_words("exec.bin", exec);
    auto child = [&] {
        cfg_t *c = build();
        std::vector<std::string> r = reset_names(c);
        CHILD_CHECK(std::find(r.begin(), r.end(), "EXEC ROM") != r.end());
        CHILD_CHECK(periph_peek(c->bus, nullptr, 0x1000, 0) == 0x155);
        exit(0);
    };
    EXPECT_EXIT(child(), ExitedWithCode(0), "");
}

TEST(MainLoop, SliceEndsAtTheNextSticPhase) {
    struct {
        uint64_t stic_now, next_phase, cpu_now;
        uint32_t slice;
    } cases[] = {
        {0, 57, 0, 57},                                 // power-up
        {100, 103, 100, 5},                             // a change 3 cycles ahead
        {1000, 1100, 1010, 90},                         // processor 10 cycles ahead
        {1000, 1100, 990, 90},                          // or behind
        {1000, 1004, 1000, 5},  {1000, 1010, 1020, 10}, // the distance is larger than the slice
    };
    auto *c = new cfg_t{};
    for (const auto &t : cases) {
        c->stic.ctrl_periph.now = t.stic_now;
        c->stic.next_phase = t.next_phase;
        c->cp1600.periph.now = t.cpu_now;
        EXPECT_EQ(main_loop_slice(c), t.slice)
            << t.stic_now << " " << t.next_phase << " " << t.cpu_now;
    }
    delete c;
}

int resets_seen = 0;
void count_reset(periph_t *) {
    resets_seen++;
}

TEST_F(MachineDeathTest, HeldResetFreezesTheProcessorAndReleaseResetsOnce) {
    auto child = [&] {
        cfg_t *c = build();
        static periph_t counter{};
        counter.reset = count_reset;
        periph_register(c->bus, &counter, 0, 0, "reset counter");
        main_loop_t loop = {c, 0};
        for (int i = 0; i < 50; i++) main_loop_step(&loop);
        const uint64_t instr = c->cp1600.tot_instr;
        CHILD_CHECK(instr > 0);

        c->do_reset = -1;
        for (int i = 0; i < 4; i++) {
            main_loop_step(&loop);
            CHILD_CHECK(c->cp1600.r[7] == 0x1000);
            CHILD_CHECK(c->cp1600.tot_instr == instr);
        }
        CHILD_CHECK(loop.reset_held == 4);
        CHILD_CHECK(resets_seen == 0);
        c->do_reset = 0;
        main_loop_step(&loop);
        CHILD_CHECK(resets_seen == 1);
        CHILD_CHECK(c->cp1600.tot_instr > instr);
        main_loop_step(&loop);
        CHILD_CHECK(resets_seen == 1);
        exit(0);
    };
    EXPECT_EXIT(child(), ExitedWithCode(0), "");
}

// The button handler runs between the bus's runs, never inside a tick, at
// each of the input's moments (twice a frame): the slice stops just after
// the moment and goes on once the buttons are read.
std::vector<uint64_t> poll_times;
bool poll_inside_tick = false;

bool record_poll(plat_input_t *) {
    if (intv.bus->periph.busy) poll_inside_tick = true;
    if (poll_times.empty() || poll_times.back() != intv.bus->periph.now)
        poll_times.push_back(intv.bus->periph.now);
    return false;
}

TEST_F(MachineDeathTest, TheButtonsAreReadBetweenSlicesAtEachInputMoment) {
    auto child = [&] {
        cfg_t *c = build();
        psp_kbd_skip_startup_menu();
        plat_set_input_source(record_poll);
        main_loop_t loop = {c, 0};
        const int frames = 60;
        while (c->bus->periph.now < uint64_t(frames) * MACHINE_FRAME_CYCLES) main_loop_step(&loop);
        CHILD_CHECK(!poll_inside_tick);
        const uint64_t moments = c->bus->periph.now / MACHINE_INPUT_POLL_CYCLES;
        CHILD_CHECK(poll_times.size() + 1 >= moments && poll_times.size() <= moments);
        for (size_t k = 0; k < poll_times.size(); k++) {
            const uint64_t moment = (k + 1) * MACHINE_INPUT_POLL_CYCLES;
            CHILD_CHECK(poll_times[k] >= moment && poll_times[k] < moment + 1000);
        }
        exit(0);
    };
    EXPECT_EXIT(child(), ExitedWithCode(0), "");
}

// In vireo a game that stops the processor ends the game, not the program:
// the menu opens once with the message while the console stays halted, and
// a reset starts the console again. The boot ROM here counts its starts in
// system RAM (which a reset keeps) and halts.
TEST_F(MachineDeathTest, AStoppedGameOpensTheMenuOnceAndAResetStartsItAgain) {
    std::vector<uint16_t> exec = assemble("ORG $1000\n"
                                          "MVI $2F0, R0\n"
                                          "INCR R0\n"
                                          "MVO R0, $2F0\n"
                                          "HLT\n");
    exec.resize(4096, 0);
    dir.write_words("exec.bin", exec);
    auto child = [&] {
        cfg_t *c = build();
        static std::vector<std::string> shown;
        main_loop_stop_games_with([](const char *message) {
            shown.push_back(message);
            return 1;
        });
        main_loop_t loop = {c, 0};
        for (int i = 0; i < 20; i++) CHILD_CHECK(main_loop_step(&loop) == 1);
        CHILD_CHECK(shown.size() == 1);
        CHILD_CHECK(shown[0].rfind("HALT! PC=1006 Instr = ", 0) == 0);
        CHILD_CHECK(c->cp1600.halted);
        CHILD_CHECK(periph_peek(c->bus, nullptr, 0x2F0, 0) == 1);
        const uint64_t before = c->bus->periph.now;
        for (int i = 0; i < 20; i++) main_loop_step(&loop);
        CHILD_CHECK(c->bus->periph.now > before);
        CHILD_CHECK(shown.size() == 1);

        c->do_reset = -1;
        main_loop_step(&loop);
        c->do_reset = 0;
        for (int i = 0; i < 20; i++) main_loop_step(&loop);
        CHILD_CHECK(periph_peek(c->bus, nullptr, 0x2F0, 0) == 2);
        CHILD_CHECK(shown.size() == 2);
        exit(0);
    };
    EXPECT_EXIT(child(), ExitedWithCode(0), "");
}

// Every device is in the reset list at most once, and the tick list too.
bool lists_have_no_duplicates(const cfg_t *c) {
    std::vector<periph_t *> seen;
    for (periph_t *p = c->bus->reset_list; p; p = p->next) {
        if (std::find(seen.begin(), seen.end(), p) != seen.end()) return false;
        seen.push_back(p);
    }
    seen.clear();
    for (periph_t *p = c->bus->tick_list; p; p = p->tick_next) {
        if (std::find(seen.begin(), seen.end(), p) != seen.end()) return false;
        seen.push_back(p);
    }
    return true;
}

TEST_F(MachineDeathTest, ReplacingAGameLeavesNoTraceOfTheOldOne) {
    // Game A has a second ROM page at $6000 and a paged ROM; game B has neither.
    std::vector<uint16_t> a = assemble("DECLE $AAAA\n");
    a.resize(0x40, 0xA6A6);
    dir.write_words("a.bin", a);
    dir.write_text("a.cfg", "[mapping]\n$0000 - $001F = $5000\n$0020 - $002F = $6000\n"
                            "$0030 - $003F = $7000 PAGE 1\n");
    write_game(dir, "b", 0xBBBB);
    dir.copy_asset("roms/balls.rom");
    std::rename(dir.file("roms/balls.rom").c_str(), dir.file("balls.rom").c_str());
    auto child = [&] {
        cfg_t *c = build();
        CHILD_CHECK(cfg_load_bin(dir.file("a.bin").c_str()) == 0);
        CHILD_CHECK(periph_peek(c->bus, nullptr, 0x5000, 0) == 0xAAAA);
        CHILD_CHECK(periph_peek(c->bus, nullptr, 0x6000, 0) == 0xA6A6);
        CHILD_CHECK(cfg_load_bin(dir.file("b.bin").c_str()) == 0);
        CHILD_CHECK(periph_peek(c->bus, nullptr, 0x5000, 0) == 0xBBBB);
        CHILD_CHECK(periph_peek(c->bus, nullptr, 0x6000, 0) == 0xFFFF);
        CHILD_CHECK(lists_have_no_duplicates(c));
        // And back again: the paged ROM's registry name is free once more.
        CHILD_CHECK(cfg_load_bin(dir.file("a.bin").c_str()) == 0);
        CHILD_CHECK(periph_peek(c->bus, nullptr, 0x6000, 0) == 0xA6A6);
        CHILD_CHECK(lists_have_no_duplicates(c));
        CHILD_CHECK(cfg_attached_game() == CFG_GAME_BINCFG);
        // An Intellicart image in its place, then a raw image again.
        CHILD_CHECK(cfg_load_bin(dir.file("balls.rom").c_str()) == 0);
        CHILD_CHECK(cfg_attached_game() == CFG_GAME_ICART);
        CHILD_CHECK(periph_peek(c->bus, nullptr, 0x5000, 0) == 0x5649);
        CHILD_CHECK(periph_peek(c->bus, nullptr, 0x6000, 0) == 0xFFFF);
        CHILD_CHECK(cfg_load_bin(dir.file("b.bin").c_str()) == 0);
        CHILD_CHECK(periph_peek(c->bus, nullptr, 0x5000, 0) == 0xBBBB);
        CHILD_CHECK(lists_have_no_duplicates(c));
        exit(0);
    };
    EXPECT_EXIT(child(), ExitedWithCode(0), "");
}

TEST_F(MachineDeathTest, FailedLoadKeepsTheRunningGame) {
    dir.write_text("broken.rom", "not an Intellicart image");
    auto child = [&] {
        cfg_t *c = build();
        CHILD_CHECK(cfg_load_bin(dir.file("missing.bin").c_str()) == 1);
        CHILD_CHECK(cfg_load_bin(dir.file("broken.rom").c_str()) == 1);
        CHILD_CHECK(cfg_load_bin(std::string(300, 'x').c_str()) == 1);
        CHILD_CHECK(periph_peek(c->bus, nullptr, 0x5000, 0) == 0x1234);
        CHILD_CHECK(!strcmp(c->fn_game, dir.file("game.bin").c_str()));
        exit(0);
    };
    EXPECT_EXIT(child(), ExitedWithCode(0), "");
}

TEST_F(MachineDeathTest, MixerFollowsTheHandheldVolumeAndTheSoundSetting) {
    auto child = [&] {
        build();
        gp2xIncreaseVolume();
        CHILD_CHECK(snd_volume(&intv_audio) == gp2xGetSoundVolume());
        CHILD_CHECK(snd_volume(&intv_audio) == 60);
        INTEL.intel_snd_enable = 0;
        CHILD_CHECK(!snd_enabled(&intv_audio));
        INTEL.intel_snd_enable = 1;
        CHILD_CHECK(snd_enabled(&intv_audio));
        exit(0);
    };
    EXPECT_EXIT(child(), ExitedWithCode(0), "");
}

} // namespace
