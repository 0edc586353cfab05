// Hours of play: past 2^32 cycles (frame 287,600, some 80 minutes in) the
// machine and vireo-headless go on as before. A run of 400,000 frames keeps
// its picture moving and its sound playing to the end, and ends exactly as
// the same run resumed in a fresh process from a state saved at frame
// 300,000.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "state/state_format.h"
#include "support/run_dir.h"

namespace {

const std::string headless =
    VIREO_TOOL_RUNNER " " VIREO_BINARY_DIR "/tools/headless/vireo-headless";

constexpr long saved_at = 300000, total = 400000;
// The sound compared: the last 1000 frames, about 736,000 samples.
constexpr long heard = 1000;
constexpr size_t wav_header = 44;

struct run_t {
    int status = -1;
    std::vector<uint8_t> vid, dump, wav, state;
    std::string log;
};

struct HoursTest : ::testing::Test {
    test_run_dir dir;

    void SetUp() override {
        dir.copy_free_assets();
        dir.copy_asset("roms/balls.rom");
    }

    // `frames` frames of the demo, from `load` when not empty; the sound
    // kept from `wav_from` on.
    std::string command(long frames, const std::string &tag, const std::string &load,
                        long wav_from) const {
        const std::string out = dir.file(tag);
        std::string cmd = headless + " " + dir.path + " --game " + dir.file("roms/balls.rom") +
                          " --frames " + std::to_string(frames) + " --vid " + out + ".vid --dump " +
                          out + ".dump --wav " + out + ".wav --wav-from " +
                          std::to_string(wav_from) + " --save-state " + out + ".vst";
        if (!load.empty()) cmd += " --load-state " + load;
        return cmd + " > " + out + ".log 2>&1";
    }

    run_t result(int status, const std::string &tag) const {
        const std::string out = dir.file(tag);
        run_t r;
        r.status = status;
        r.vid = slurp(out + ".vid");
        r.dump = slurp(out + ".dump");
        r.wav = slurp(out + ".wav");
        r.state = slurp(out + ".vst");
        const std::vector<uint8_t> log = slurp(out + ".log");
        r.log.assign(log.begin(), log.end());
        return r;
    }
};

// The machine's time in a saved state: the bus's cycle count.
uint64_t state_cycles(const std::vector<uint8_t> &bytes) {
    state_image_t image;
    std::string error;
    if (!state_parse(bytes.data(), bytes.size(), &image, &error)) return 0;
    for (const state_section_t &s : image.sections)
        for (const state_field_t &f : s.fields)
            if (s.name == "Master Component/periph" && f.name == "now" && f.len == 8) {
                uint64_t v = 0;
                for (int b = 7; b >= 0; b--) v = v << 8 | f.data[b];
                return v;
            }
    return 0;
}

std::vector<int16_t> samples(const std::vector<uint8_t> &wav) {
    std::vector<int16_t> s(wav.size() > wav_header ? (wav.size() - wav_header) / 2 : 0);
    if (!s.empty()) memcpy(s.data(), wav.data() + wav_header, s.size() * 2);
    return s;
}

TEST_F(HoursTest, FourHundredThousandFramesPlayOnAndEndAsTheResumedRun) {
    // The first leg and the straight run do not depend on each other.
    int first_status = -1, straight_status = -1;
    std::thread first(
        [&] { first_status = std::system(command(saved_at, "first", "", saved_at).c_str()); });
    straight_status = std::system(command(total, "straight", "", total - heard).c_str());
    first.join();
    const run_t at_save = result(first_status, "first");
    ASSERT_EQ(at_save.status, 0) << at_save.log;
    const run_t straight = result(straight_status, "straight");
    ASSERT_EQ(straight.status, 0) << straight.log;
    const run_t resumed =
        result(std::system(command(total - saved_at, "resumed", dir.file("first.vst"),
                                   total - saved_at - heard)
                               .c_str()),
               "resumed");
    ASSERT_EQ(resumed.status, 0) << resumed.log;

    // Each run stops on its last frame's cycle (the game's reset hold at
    // the start is time of the clock, not of the machine).
    const uint64_t saved_cycles = state_cycles(at_save.state);
    EXPECT_GT(saved_cycles, 1ull << 32);
    EXPECT_EQ(state_cycles(straight.state), saved_cycles + uint64_t(total - saved_at) * 14934);
    EXPECT_EQ(state_cycles(resumed.state), state_cycles(straight.state));
    ASSERT_EQ(straight.vid.size(), 160u * 200u);
    EXPECT_NE(straight.vid, at_save.vid) << "the picture stood still after frame " << saved_at;
    EXPECT_TRUE(straight.vid == resumed.vid) << "picture";
    EXPECT_TRUE(straight.dump == resumed.dump) << "memory";

    // The sound of the last frames: played to the end, not silent, and the
    // same in both (their first buffer may fall either side of the start).
    const std::vector<int16_t> a = samples(straight.wav), b = samples(resumed.wav);
    const size_t expected = size_t(double(heard) * 14934 / 894886.25 * 44100);
    ASSERT_GT(a.size(), expected * 99 / 100) << "the sound stopped before the end";
    ASSERT_GT(b.size(), expected * 99 / 100) << "the resumed sound stopped before the end";
    const size_t n = std::min(a.size(), b.size());
    EXPECT_TRUE(std::equal(a.end() - n, a.end(), b.end() - n)) << "sound";
    const auto [lo, hi] = std::minmax_element(a.begin(), a.end());
    EXPECT_LT(*lo, *hi) << "silence";
}

} // namespace
