// Console resets at any moment leave the machine running: the whole
// program, headless on the free assets, takes 60 presses of the reset
// trigger at varied intervals on each demo and runs to its last frame
// with the demo on screen.
#include "support/run_dir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

const std::string headless =
    VIREO_TOOL_RUNNER " " VIREO_BINARY_DIR "/tools/headless/vireo-headless";

struct demo_case {
    const char *name;
    const char *loader; // the button presses that start the demo
    const char *title;  // what it draws on card row 1 from column 4
};

// The start-up menu opens at frame 48: A leaves it for the starting game;
// Load Rom, one step down to balls.rom, load, then A starts that one.
const demo_case demos[] = {
    {"BIN+CFG demo", "60 A down\n62 A up\n", "VIREO  COLOURS"},
    {"Intellicart demo",
     "70 B down\n72 B up\n80 DOWN down\n82 DOWN up\n90 B down\n92 B up\n170 A down\n172 A up\n",
     "INTELLICART DEMO"},
};

// Resets held for 1 to 12 frames, 14 to 40 frames apart: the presses fall
// on every phase of the frame interrupt and of the games' own loops. A boot
// ROM that lets an interrupt in before its stack is set stops the processor
// within these presses on both demos.
std::string reset_presses(int count, long *last_frame) {
    uint32_t seed = 4;
    auto next = [&seed](int lo, int hi) {
        seed = seed * 1103515245u + 12345u;
        return lo + (int)((seed >> 16) % (uint32_t)(hi - lo + 1));
    };
    std::string script;
    long frame = 200;
    for (int i = 0; i < count; i++) {
        const long up = frame + next(1, 12);
        script +=
            std::to_string(frame) + " LTRIGGER down\n" + std::to_string(up) + " LTRIGGER up\n";
        frame = up + next(14, 40);
    }
    *last_frame = frame;
    return script;
}

// How many characters of TITLE are drawn in white on black from background
// card (1, 4): card row r is on picture rows 4 + 16 r on, two rows per card
// line; column c on picture columns 8 c on.
int title_characters_shown(const std::vector<uint8_t> &vid, const std::vector<uint8_t> &grom,
                           const std::string &title) {
    if (vid.size() != 32000) return 0;
    int shown = 0;
    for (size_t i = 0; i < title.size(); i++) {
        bool same = true;
        for (int line = 0; line < 8; line++)
            for (int bit = 0; bit < 8; bit++) {
                const bool on = grom[(title[i] - 32) * 8 + line] & (0x80 >> bit);
                const int x = 8 * (4 + int(i)) + bit;
                for (int half = 0; half < 2; half++)
                    same = same && vid[(20 + 2 * line + half) * 160 + x] == (on ? 7 : 0);
            }
        shown += same;
    }
    return shown;
}

TEST(ResetE2eTest, SixtyResetsAtVariedIntervalsLeaveEachDemoRunning) {
    for (const demo_case &demo : demos) {
        SCOPED_TRACE(demo.name);
        test_run_dir dir;
        dir.copy_free_assets();
        dir.copy_asset("roms/balls.rom");
        dir.copy_asset("roms/colours.bin");
        dir.copy_asset("roms/colours.cfg");
        long last = 0;
        dir.write_text("script.txt", demo.loader + reset_presses(60, &last));
        const std::string cmd = headless + " " + dir.path + " --frames " +
                                std::to_string(last + 120) + " --buttons " +
                                dir.file("script.txt") + " --vid " + dir.file("out.vid") + " > " +
                                dir.file("log.txt") + " 2>&1";
        const int status = std::system(cmd.c_str());
        EXPECT_EQ(status, 0) << slurp(dir.file("log.txt")).data();
        if (status != 0) continue;
        // The demos' balls may cover a character or two of the title.
        const std::string title = demo.title;
        EXPECT_GE(
            title_characters_shown(slurp(dir.file("out.vid")), slurp(dir.file("grom.bin")), title),
            (int)title.size() - 2);
    }
}

} // namespace
