// A state is the emulated machine's: one saved by vireo-headless without its
// sound output loads with it and without it, and the other way round, and
// each resumes as the unbroken run.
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

TEST(SoundDeviceStates, SavedWithOrWithoutSoundLoadsEitherWay) {
    test_run_dir dir;
    const std::string run = dir.file("run");
    std::filesystem::copy(VIREO_BINARY_DIR "/run", run, std::filesystem::copy_options::recursive);
    const std::string game = " --game " + run + "/roms/balls.rom --voice";
    ASSERT_EQ(run_headless(run + " --frames 150" + game + " --vid " + dir.file("whole.raw")), 0);
    for (const char *saved_with : {"--no-sound", ""}) {
        const std::string state = dir.file("s.vst");
        std::remove(state.c_str());
        ASSERT_EQ(
            run_headless(run + " --frames 100 " + saved_with + game + " --save-state " + state), 0)
            << "saved with '" << saved_with << "'";
        for (const char *loaded_with : {"--no-sound", ""}) {
            const std::string out = dir.file("resumed.raw");
            std::remove(out.c_str());
            EXPECT_EQ(run_headless(run + " --frames 50 " + loaded_with + game + " --load-state " +
                                   state + " --vid " + out),
                      0)
                << "saved with '" << saved_with << "', loaded with '" << loaded_with << "'";
            EXPECT_EQ(slurp(out), slurp(dir.file("whole.raw")))
                << "saved with '" << saved_with << "', loaded with '" << loaded_with << "'";
        }
    }
}

} // namespace
