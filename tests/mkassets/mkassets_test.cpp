// The asset builder refreshes the free system ROMs and first game, but never
// overwrites files a user put in their place.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/run_dir.h"

namespace {

// The test runs the asset builder as a separate process on a temporary folder and changes the
// files there between runs. The helper returns the raw status from system(), which is zero only if
// the command ran and exited with 0; its standard output is dropped, but errors still reach the
// test log.
int build_assets(const test_run_dir &dir) {
    const std::string cmd = std::string(VIREO_TOOL_RUNNER " " VIREO_BINARY_DIR) +
                            "/tools/mkassets/vireo-mkassets " + VIREO_SOURCE_DIR "/assets " +
                            dir.path + " > /dev/null";
    return std::system(cmd.c_str());
}

TEST(AssetBuilder, KeepsTheUsersOwnRomsAndRestoresMissingOnes) {
    test_run_dir dir;
    ASSERT_EQ(build_assets(dir), 0);
    const std::vector<uint8_t> free_exec = slurp(dir.file("exec.bin"));
    ASSERT_EQ(free_exec.size(), 8192u);
    EXPECT_EQ(slurp(dir.file("grom.bin")).size(), 2048u);

    // The text is far shorter than the 8192-byte ROM, so any replacement would show.
    dir.write_text("exec.bin", "a user's own EXEC image");
    unlink(dir.file("grom.bin").c_str());
    ASSERT_EQ(build_assets(dir), 0);
    const std::vector<uint8_t> kept = slurp(dir.file("exec.bin"));
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "a user's own EXEC image");
    EXPECT_EQ(slurp(dir.file("grom.bin")).size(), 2048u) << "a missing free ROM comes back";

    // With the user's file gone, the next run must give the same bytes as the first.
    unlink(dir.file("exec.bin").c_str());
    ASSERT_EQ(build_assets(dir), 0);
    EXPECT_EQ(slurp(dir.file("exec.bin")), free_exec);
}

} // namespace
