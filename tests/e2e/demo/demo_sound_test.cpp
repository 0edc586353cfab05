// The free demos are heard: the BIN+CFG demo's tune starts on its first note
// at that note's frequency and a ball's bounce clicks; the Intellicart demo
// speaks through the speech module when a .set file switches it on. The
// sound is the mixer's output, written by the headless runner.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/run_dir.h"
#include "support/tone.h"

namespace {

const std::string headless =
    VIREO_TOOL_RUNNER " " VIREO_BINARY_DIR "/tools/headless/vireo-headless";
constexpr int rate = 44100;

// The samples of a 16-bit mono PCM WAV file (its 44-byte header checked).
std::vector<int16_t> read_wav(const std::string &path) {
    const std::vector<uint8_t> bytes = slurp(path);
    if (bytes.size() < 44 || std::memcmp(bytes.data(), "RIFF", 4) ||
        std::memcmp(bytes.data() + 8, "WAVE", 4))
        return {};
    std::vector<int16_t> s((bytes.size() - 44) / 2);
    for (size_t i = 0; i < s.size(); i++)
        s[i] = int16_t(bytes[44 + 2 * i] | bytes[45 + 2 * i] << 8);
    return s;
}

std::string slurp_text(const std::string &path) {
    const std::vector<uint8_t> bytes = slurp(path);
    return std::string(bytes.begin(), bytes.end());
}

// The runs of samples above `level`, as [first, last) pairs, with gaps of
// fewer than `gap` quiet samples joined.
std::vector<std::pair<size_t, size_t>> loud_spans(const std::vector<int16_t> &s, int level,
                                                  size_t gap) {
    std::vector<std::pair<size_t, size_t>> spans;
    for (size_t i = 0; i < s.size(); i++) {
        if (s[i] <= level) continue;
        if (!spans.empty() && i - spans.back().second < gap)
            spans.back().second = i + 1;
        else
            spans.push_back({i, i + 1});
    }
    return spans;
}

struct DemoSound : ::testing::Test {
    test_run_dir dir;
    void SetUp() override {
        dir.copy_free_assets();
        for (const char *rom :
             {"roms/colours.bin", "roms/colours.cfg", "roms/balls.rom", "ecs.bin"})
            dir.copy_asset(rom);
    }
    std::vector<int16_t> run(const std::string &game, int frames, const std::string &dump = "",
                             const std::string &flags = "") {
        const std::string cmd = headless + " " + dir.path + flags + " --frames " +
                                std::to_string(frames) + " --game " + dir.file(game) + " --wav " +
                                dir.file("out.wav") +
                                (dump.empty() ? "" : " --dump " + dir.file(dump)) + " > " +
                                dir.file("log.txt") + " 2>&1";
        if (std::system(cmd.c_str()) != 0) return {};
        return read_wav(dir.file("out.wav"));
    }
};

TEST_F(DemoSound, TheTuneStartsOnItsFirstNoteAndBouncesClick) {
    const std::vector<int16_t> s = run("roms/colours.bin", 600);
    ASSERT_GT(s.size(), size_t(rate * 9)) << slurp_text(dir.file("log.txt"));
    const auto spans = loud_spans(s, 500, rate / 100);
    ASSERT_FALSE(spans.empty()) << "the demo is silent";

    // The tune sounds without a break for 1.9 s (the free first game, the
    // same demo, plays a moment of it before the console resets into the
    // game given). Its first note, A at 440 Hz, holds for 12 frames (0.2 s);
    // the generator's period 254 makes it 894886.25 / (8 x 254) Hz.
    const auto tune = std::find_if(spans.begin(), spans.end(), [](const auto &sp) {
        return sp.second - sp.first > size_t(rate * 1.8);
    });
    ASSERT_NE(tune, spans.end()) << "no tune";
    EXPECT_LT(tune->second - tune->first, size_t(rate * 2.0));
    const size_t start = tune->first + rate / 100;
    const std::vector<int16_t> note(s.begin() + long(start), s.begin() + long(start + rate / 8));
    EXPECT_NEAR(measure_hz(note, rate), 894886.25 / (8 * 254), 1.0);

    // What sounds after the tune is the clicks: short, each at channel C's
    // 30-step tone, with silence between them.
    const std::vector<std::pair<size_t, size_t>> clicks(tune + 1, spans.end());
    ASSERT_GE(clicks.size(), 2u) << "no bounce clicked after the tune";
    for (const auto &c : clicks) {
        EXPECT_LT(c.second - c.first, size_t(rate / 20)) << "a click longer than 50 ms";
        const std::vector<int16_t> click(s.begin() + long(c.first), s.begin() + long(c.second));
        EXPECT_NEAR(measure_hz(click, rate), 894886.25 / (8 * 30), 894886.25 / (8 * 30) * 0.03);
    }
}

// The voice switched on by the .set file, or on the command line, which
// holds for the game given as well.
TEST_F(DemoSound, TheIntellicartDemoSpeaksWhenTheVoiceIsSwitchedOn) {
    const std::vector<int16_t> quiet = run("roms/balls.rom", 300, "silent.dump");
    ASSERT_FALSE(quiet.empty()) << slurp_text(dir.file("log.txt"));
    const std::vector<uint8_t> without = slurp(dir.file("silent.dump"));
    ASSERT_EQ(without.size(), 0x20000u);
    EXPECT_EQ(without[2 * 0x143 + 1], 0) << "the demo spoke to a module that is not there";

    struct case_t {
        const char *how, *set_file, *flags;
    } cases[] = {
        {"set file", "intel_voice_enable=1\n", ""},
        {"--voice", "", " --voice"},
        {"--ecs --voice", "", " --ecs --voice"},
    };
    for (const case_t &c : cases) {
        SCOPED_TRACE(c.how);
        dir.write_text("set/default.set", c.set_file);
        const std::vector<int16_t> spoken = run("roms/balls.rom", 300, "spoken.dump", c.flags);
        ASSERT_EQ(spoken.size(), quiet.size()) << slurp_text(dir.file("log.txt"));

        // The same game and clicks, plus the speech: the outputs part where
        // the module speaks, for most of the first half second.
        size_t differing = 0;
        for (size_t i = 0; i < rate / 2; i++) differing += std::abs(spoken[i] - quiet[i]) > 200;
        EXPECT_GT(differing, size_t(rate / 8)) << "no speech to be heard";

        // The demo handed the module both words of its list, "hello" and
        // "vireo" (its count at $143).
        const std::vector<uint8_t> with = slurp(dir.file("spoken.dump"));
        ASSERT_EQ(with.size(), 0x20000u);
        EXPECT_EQ(with[2 * 0x143 + 1], 2);
    }
}

} // namespace
