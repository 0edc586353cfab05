/*
 * Checks that time readings, delays and button time stamps come from one replaceable clock. It
 * tries the real clock, then the manual one, then a hand-made table of functions. Units differ
 * between the calls: get_time() gives seconds, plat_delay() takes milliseconds, and the manual
 * clock and time stamps count microseconds. Clock and input source are global, so tests that
 * install one finish by passing null.
 */
#include "frontend/platform/platform.h"
#include "support/manual_clock.h"
#include "support/scripted_buttons.h"

#include <ctime>
#include <gtest/gtest.h>

namespace {

TEST(TimeSource, RealClockIsTheTimeOfDay) {
    plat_set_clock(nullptr);
    const double before = static_cast<double>(std::time(nullptr));
    const double now = get_time();
    // std::time() drops the fraction of the second, so it cannot exceed a later reading but may
    // lie almost a second behind it.
    EXPECT_GE(now, before);
    EXPECT_LT(now, before + 2.0);
}

TEST(TimeSource, ManualClockMovesOnlyWhenAdvancedOrDelayed) {
    plat_use_manual_clock(5'000'000);
    EXPECT_DOUBLE_EQ(get_time(), 5.0);
    EXPECT_DOUBLE_EQ(get_time(), 5.0);
    plat_delay(800);
    EXPECT_DOUBLE_EQ(get_time(), 5.8);
    plat_manual_advance_us(150'000);
    EXPECT_EQ(plat_manual_now_us(), 5'950'000u);
    EXPECT_DOUBLE_EQ(get_time(), 5.95);
    plat_set_clock(nullptr);
}

TEST(TimeSource, AutoAdvanceMovesTheManualClockOnEveryReading) {
    plat_use_manual_clock(0);
    plat_manual_auto_advance_us(50'000);
    EXPECT_DOUBLE_EQ(get_time(), 0.0);
    EXPECT_DOUBLE_EQ(get_time(), 0.05);
    gp2x_ctrl_t c;
    plat_script_use();
    gp2xCtrlPeekBufferPositive(&c);
    // A reading returns the time and then steps it: 0, 50000, and now 100000, since a button peek
    // counts as a reading too.
    EXPECT_EQ(c.time_stamp, 100'000u);
    // A loop waiting for 0.8 s of button time stamps ends by itself.
    int polls = 0;
    const uint32_t start = c.time_stamp;
    do {
        gp2xCtrlPeekBufferPositive(&c);
        ++polls;
    } while (c.time_stamp - start <= 800'000);
    // After n polls the difference is n * 50000; 16 polls give exactly 800000, which still loops,
    // and the 17th ends it.
    EXPECT_EQ(polls, 17);
    plat_use_manual_clock(0);
    EXPECT_DOUBLE_EQ(get_time(), 0.0);
    EXPECT_DOUBLE_EQ(get_time(), 0.0) << "installing the clock again stops the steps";
    plat_set_input_source(nullptr);
    plat_set_clock(nullptr);
}

double fixed_seconds() {
    return 42.5;
}
uint32_t fixed_ticks() {
    return 7;
}
int delays_asked;
void count_delay(uint32_t ms) {
    delays_asked += static_cast<int>(ms);
}

TEST(TimeSource, AnyClockCanBeInstalledAndRemoved) {
    static constexpr plat_clock_t fixed = {fixed_seconds, fixed_ticks, count_delay};
    plat_set_clock(&fixed);
    delays_asked = 0;
    EXPECT_DOUBLE_EQ(get_time(), 42.5);
    plat_delay(16);
    plat_delay(3);
    EXPECT_EQ(delays_asked, 19);
    gp2x_ctrl_t c;
    plat_script_use();
    gp2xCtrlPeekBufferPositive(&c);
    // The fixed clock's 7 ticks are milliseconds, hence 7000 us.
    EXPECT_EQ(c.time_stamp, 7000u) << "button time stamps come from the same source";
    plat_set_input_source(nullptr);
    plat_set_clock(nullptr);
    EXPECT_GT(get_time(), 1e9);
}

} // namespace
