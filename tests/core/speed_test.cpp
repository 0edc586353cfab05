// Rate control against a scripted wall clock: warm-up, pauses, sleeping when
// ahead, dropping frames and building slack when behind.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <vector>

#include "frontend/game/speed.h"
#include "frontend/platform/platform.h"
#include "gfx/gfx.h"

namespace {

// Wall time advances only by what the test sets and by the sleeps taken.
double wall = 100.0;
std::vector<uint32_t> sleeps;
int clock_reads = 0;
double spin_step = 0; // added on every read, to let a spin loop finish

double fake_wall() {
    clock_reads++;
    wall += spin_step;
    return wall;
}
uint32_t fake_ticks() {
    return (uint32_t)(wall * 1000);
}
void fake_delay(uint32_t ms) {
    sleeps.push_back(ms);
    wall += ms / 1000.0;
}
const plat_clock_t fake_clock = {fake_wall, fake_ticks, fake_delay};

struct SpeedTest : ::testing::Test {
    speed_t speed;
    gfx_t gfx{};
    void SetUp() override {
        wall = 100.0;
        sleeps.clear();
        spin_step = 0;
        plat_set_clock(&fake_clock);
        speed_init(&speed, &gfx, 0);
    }
    void TearDown() override { plat_set_clock(nullptr); }
    void warm_up() {
        for (int i = 0; i < 10; i++) {
            wall += 0.016;
            speed_tk(&speed.periph, 14934);
        }
        sleeps.clear();
    }
    int32_t tick_after(double seconds) {
        wall += seconds;
        return speed_tk(&speed.periph, 14934);
    }
};

TEST_F(SpeedTest, InitSetsAFrameDevice) {
    EXPECT_EQ(speed.periph.min_tick, 14934u);
    EXPECT_EQ(speed.periph.max_tick, 14934u);
    EXPECT_EQ(speed.periph.tick, speed_tk);
    EXPECT_EQ(speed.warmup, 10);
    EXPECT_DOUBLE_EQ(speed.last_time, 100.0);
}

TEST_F(SpeedTest, FirstTenTicksNeitherSleepNorPace) {
    for (int i = 0; i < 10; i++) EXPECT_EQ(tick_after(0.001), 14934);
    EXPECT_TRUE(sleeps.empty());
    EXPECT_EQ(speed.warmup, 0);
    speed_resync(&speed);
    EXPECT_EQ(speed.warmup, 10);
}

TEST_F(SpeedTest, PauseRestartsTheWarmUp) {
    warm_up();
    EXPECT_EQ(tick_after(0.3), 14934);
    EXPECT_TRUE(sleeps.empty());
    EXPECT_EQ(speed.warmup, 10);
}

TEST_F(SpeedTest, EarlyFrameSleepsTheRemainder) {
    warm_up();
    const double start = wall;
    int32_t r = tick_after(0.010);
    ASSERT_EQ(sleeps, (std::vector<uint32_t>{6})); // floor(0.006688 * 1000)
    EXPECT_EQ(r, (int32_t)std::floor((wall - start) * 894886.25 + 0.5));
    EXPECT_EQ(r, (int32_t)std::floor(0.016 * 894886.25 + 0.5));
}

// Fast forward at a cap paces whole frames at that many times the speed;
// without a cap it never sleeps.
TEST_F(SpeedTest, FastForwardPacesAtItsCap) {
    const struct {
        double factor;
        std::vector<uint32_t> sleeps; // after 2 ms of work on the frame
    } cases[] = {{4, {2}}, {2, {6}}, {0, {}}};
    for (const auto &c : cases) {
        SetUp();
        warm_up();
        speed.fast_factor = c.factor;
        speed_set_free_run(&speed, 1);
        EXPECT_EQ(tick_after(0.002), 14934) << c.factor;
        EXPECT_EQ(sleeps, c.sleeps) << c.factor; // floor((0.016688 / factor - 0.002) * 1000)
    }
}

TEST_F(SpeedTest, LongEarlinessIsCappedAtOneFrame) {
    warm_up();
    tick_after(0.0);
    // dt = 2e-6 s at least: the early part is capped at 0.016688 s.
    ASSERT_EQ(sleeps.size(), 1u);
    EXPECT_EQ(sleeps[0], 16u);
}

TEST_F(SpeedTest, LateFrameDropsWholeFramesAndGrowsSlack) {
    warm_up();
    const double start = wall;
    int32_t r = tick_after(0.050);
    EXPECT_EQ(gfx.drop_frame, 1u); // 0.033312 / 0.016688 = 1.996
    EXPECT_NEAR(speed.slack, 0.033312 * 0.0625, 1e-6);
    EXPECT_TRUE(sleeps.empty());
    EXPECT_EQ(r, (int32_t)std::floor((wall - start) * 894886.25 + 0.5));
    EXPECT_NEAR(r, 0.050 * 894886.25, 1.0);
}

TEST_F(SpeedTest, SlightlyLateFrameDropsNothing) {
    warm_up();
    tick_after(0.030); // late by 0.0133 s, under the drop threshold
    EXPECT_EQ(gfx.drop_frame, 0u);
    EXPECT_GT(speed.slack, 0.0);
}

TEST_F(SpeedTest, SlackShortensTheNextSleepAndDecays) {
    warm_up();
    tick_after(0.050);
    const double slack = speed.slack;
    tick_after(0.010);
    EXPECT_NEAR(speed.slack, slack * 0.875, 1e-9);
    ASSERT_EQ(sleeps.size(), 1u);
    EXPECT_EQ(sleeps[0], (uint32_t)std::floor(
                             (14934 * 1.1174604593600584e-06 - 0.010 - slack * 0.875) * 1000));
}

TEST_F(SpeedTest, NearTargetSpinsOnlyWithBusywait) {
    warm_up();
    tick_after(0.0162); // early by about 0.0005 s: no sleep call
    EXPECT_TRUE(sleeps.empty());

    speed.busywait = 1;
    spin_step = 0.00001;
    clock_reads = 0;
    const double start = wall;
    tick_after(0.0162);
    EXPECT_TRUE(sleeps.empty());
    EXPECT_GT(clock_reads, 10); // it spun on the clock
    EXPECT_GE(wall - start, 14934 * 1.1174604593600584e-06 - 1e-4);
}

} // namespace
