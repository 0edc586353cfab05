// Joystick configuration strings.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "joy/joy.h"

namespace {

// A record as set-up leaves it for a stick found at rest.
joy_t calibrated() {
    // Thresholds are fractions of a full scale of 1 << 22: 699050 is a sixth and 419430 a tenth.
    // dir_type 1 is what the 16dir key sets.
    joy_t j{};
    j.push_thresh = 699050;
    j.release_thresh = 419430;
    j.dir_type = 1;
    j.x_axis = 0;
    j.y_axis = 1;
    for (auto &ax : j.axis) {
        ax.max = 0x4000;
        ax.min = -0x3FFF;
    }
    return j;
}

class JoyConfigTest : public ::testing::Test {
  protected:
    // joy_config works on the global joy table, so it is pointed at rec for the test and put back
    // afterwards, which keeps other tests from seeing a dead record.
    void SetUp() override {
        saved_joy = joy;
        saved_cnt = joy_cnt;
        rec = calibrated();
        joy = &rec;
        joy_cnt = 1;
    }
    void TearDown() override {
        joy = saved_joy;
        joy_cnt = saved_cnt;
    }
    // Applies a string; returns what went to standard error, keeps standard
    // output in `out`.
    std::string apply(const std::string &config) {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        joy_config(0, config.c_str());
        out = testing::internal::GetCapturedStdout();
        return testing::internal::GetCapturedStderr();
    }

    joy_t rec;
    std::string out;
    joy_t *saved_joy;
    int saved_cnt;
};

TEST_F(JoyConfigTest, Keys) {
    // The expected numbers are (percent * scale + 50) / 100, cut toward zero, with scale 1 << 22
    // for thresholds and 32768 for ranges. So rels=20 gives 838861, and xrng=-50:25 gives -16383
    // and 8192, because -1638350 / 100 loses its fraction. Keys apply from left to right, so noac
    // undoes an earlier ac.
    struct {
        const char *config;
        std::function<bool(const joy_t &)> holds;
    } cases[] = {
        {"xaxis=2,yaxis=7", [](const joy_t &j) { return j.x_axis == 2 && j.y_axis == 7; }},
        {"ac", [](const joy_t &j) { return j.autocenter == 6; }},
        {"ac,noac", [](const joy_t &j) { return j.autocenter == 0; }},
        {"4dir", [](const joy_t &j) { return j.dir_type == 4; }},
        {"8dir", [](const joy_t &j) { return j.dir_type == 2; }},
        {"4dir,16dir", [](const joy_t &j) { return j.dir_type == 1; }},
        {"push=50,rels=20",
         [](const joy_t &j) { return j.push_thresh == 2097152 && j.release_thresh == 838861; }},
        {"xrng=-50:25",
         [](const joy_t &j) { return j.axis[0].min == -16383 && j.axis[0].max == 8192; }},
        // Full scale is held to what 16 bits can say.
        {"yrng=-100:100",
         [](const joy_t &j) { return j.axis[1].min == -32767 && j.axis[1].max == 32767; }},
        // The range goes to the axis chosen as X at that point.
        {"xaxis=3,xrng=0:10",
         [](const joy_t &j) { return j.axis[3].max == 3277 && j.axis[0].max == 0x4000; }},
        {"\"xaxis=4\"", [](const joy_t &j) { return j.x_axis == 4; }},
        {"'yaxis=5' and the rest", [](const joy_t &j) { return j.y_axis == 5; }},
        {"xaxis=6,", [](const joy_t &j) { return j.x_axis == 6; }},
    };
    for (const auto &c : cases) {
        // Starts each case afresh, since a string changes only the fields it names.
        rec = calibrated();
        EXPECT_EQ(apply(c.config), "") << c.config;
        EXPECT_TRUE(c.holds(rec)) << c.config;
    }
}

TEST_F(JoyConfigTest, UnknownKeysAndBadValuesAreReported) {
    // A bad or missing value is reported just like an unknown key, by the name before the '='.
    // Keys match exactly, so capitals or a leading blank make another key; the entries after a bad
    // one are still read.
    struct {
        const char *config, *messages;
    } cases[] = {
        {"bogus", "joy:  Unknown joystick config key 'bogus'!\n"},
        {"xaxis", "joy:  Unknown joystick config key 'xaxis'!\n"},
        {"push=abc,rels=", "joy:  Unknown joystick config key 'push'!\n"
                           "joy:  Unknown joystick config key 'rels'!\n"},
        {"xrng=5,yrng=1:x", "joy:  Unknown joystick config key 'xrng'!\n"
                            "joy:  Unknown joystick config key 'yrng'!\n"},
        // Only eight axis records exist.
        {"xaxis=8,yaxis=-1", "joy:  Unknown joystick config key 'xaxis'!\n"
                             "joy:  Unknown joystick config key 'yaxis'!\n"},
        {"XAXIS=2, ac", "joy:  Unknown joystick config key 'XAXIS'!\n"
                        "joy:  Unknown joystick config key ' ac'!\n"},
    };
    for (const auto &c : cases) {
        rec = calibrated();
        EXPECT_EQ(apply(c.config), c.messages) << c.config;
        // A refused key must leave the record as calibrated() made it.
        joy_t untouched = calibrated();
        EXPECT_EQ(rec.x_axis, untouched.x_axis) << c.config;
        EXPECT_EQ(rec.y_axis, untouched.y_axis) << c.config;
        EXPECT_EQ(rec.push_thresh, untouched.push_thresh) << c.config;
        EXPECT_EQ(rec.release_thresh, untouched.release_thresh) << c.config;
        EXPECT_EQ(rec.autocenter, 0) << c.config;
        EXPECT_EQ(rec.axis[0].min, untouched.axis[0].min) << c.config;
        EXPECT_EQ(rec.axis[1].max, untouched.axis[1].max) << c.config;
    }
}

TEST_F(JoyConfigTest, PushIsRaisedToRelease) {
    apply("push=5,rels=12");
    // Release comes to 503316 and push=5 alone would be 209715; the lower push is raised to meet
    // it, with a note on standard output rather than an error.
    EXPECT_EQ(rec.release_thresh, (12 * (1 << 22) + 50) / 100);
    EXPECT_EQ(rec.push_thresh, rec.release_thresh);
    EXPECT_NE(out.find("joy:    Warning: Push threshold below release.  Setting push = release.\n"),
              std::string::npos)
        << out;
}

TEST_F(JoyConfigTest, ReversedRangeInvertsTheAxis) {
    apply("yrng=10:-10");
    // The two ends are stored in ascending order and inv records the swap. The uneven pair comes
    // from the rounding: -327630 / 100 is cut to -3276, 327730 / 100 to 3277.
    EXPECT_EQ(rec.axis[1].min, -3276);
    EXPECT_EQ(rec.axis[1].max, 3277);
    EXPECT_EQ(rec.axis[1].inv, 1);
    EXPECT_EQ(rec.axis[0].inv, 0);
    EXPECT_NE(out.find("joy:    Inverting axis 1 because max < min\n"), std::string::npos) << out;
}

// The printed configuration restates itself as a string that, fed back,
// gives the same record.
TEST_F(JoyConfigTest, PrintedConfigurationReadsBackTheSame) {
    // The keys stand in the order in which joy_config prints them, since the text is searched for
    // word for word.
    const std::string config = "xaxis=2,yaxis=0,push=30,rels=15,ac,8dir,xrng=-40:60,yrng=-75:25";
    apply(config);
    EXPECT_EQ(out.rfind("joy:     Cfg:  X-Axis = axis 2, Y-Axis = axis 0\n", 0), 0u) << out;
    std::string line = "joy:           Config string: \"" + config + "\"\n";
    size_t at = out.find(line);
    ASSERT_NE(at, std::string::npos) << out;

    joy_t first = rec;
    // Without this reset, the fields could match simply because the first run had set them.
    rec = calibrated();
    // Cut from the opening quote on, so the closing quote and the newline after it are fed back
    // too.
    std::string restated = line.substr(line.find('"'));
    EXPECT_EQ(apply(restated), "");
    EXPECT_EQ(rec.x_axis, first.x_axis);
    EXPECT_EQ(rec.y_axis, first.y_axis);
    EXPECT_EQ(rec.push_thresh, first.push_thresh);
    EXPECT_EQ(rec.release_thresh, first.release_thresh);
    EXPECT_EQ(rec.autocenter, first.autocenter);
    EXPECT_EQ(rec.dir_type, first.dir_type);
    for (int a = 0; a < JOY_AXES; a++) {
        EXPECT_EQ(rec.axis[a].min, first.axis[a].min) << a;
        EXPECT_EQ(rec.axis[a].max, first.axis[a].max) << a;
    }
}

} // namespace
