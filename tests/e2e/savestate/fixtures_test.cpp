// The save states kept in fixtures/ were made by an earlier vireo-headless;
// every later one loads them, and each resumed for 60 frames gives the
// picture and memory of the same run made for 360 frames without a break.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/run_dir.h"
#include "support/tool_runner.h"

namespace {

TEST(StateFixtures, EveryKeptStateLoadsAndResumesAsTheUnbrokenRun) {
    test_run_dir dir;
    const std::string run = dir.file("run");
    std::filesystem::copy(VIREO_BINARY_DIR "/run", run, std::filesystem::copy_options::recursive);
    dir.write_text("menu.txt", "60 A down\n62 A up\n");
    const std::string menu = "--buttons " + dir.file("menu.txt");
    const std::string balls = "--game " + run + "/roms/balls.rom";
    const struct {
        const char *fixture;
        std::string flags, start; // the run's flags, and what the unbroken run adds
    } cases[] = {
        {"colours-300.vst", "", menu},
        {"balls-300.vst", balls, ""},
        {"addons-300.vst", "--ecs --voice", menu},
        {"addons-300-system-id.vst", "--ecs --voice", menu},
    };
    for (const auto &c : cases) {
        const std::string fixture =
            VIREO_SOURCE_DIR "/tests/e2e/savestate/fixtures/" + std::string(c.fixture);
        const std::string whole = dir.file("whole"), resumed = dir.file("resumed");
        ASSERT_EQ(run_headless(run + " --frames 360 " + c.flags + " " + c.start + " --vid " +
                               whole + ".raw --dump " + whole + ".bin"),
                  0)
            << c.fixture;
        ASSERT_EQ(run_headless(run + " --frames 60 " + c.flags + " --load-state " + fixture +
                               " --vid " + resumed + ".raw --dump " + resumed + ".bin"),
                  0)
            << c.fixture << " does not load";
        EXPECT_EQ(slurp(resumed + ".raw"), slurp(whole + ".raw")) << c.fixture;
        EXPECT_EQ(slurp(resumed + ".bin"), slurp(whole + ".bin")) << c.fixture;
    }
}

} // namespace
