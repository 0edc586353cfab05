/*
 * Feeds scripted button events to the platform layer and checks the held bits, time stamps and
 * volume that come out. Events wait in a queue, and a peek takes at most one of them, so the
 * number of peeks decides how far a script has run. The held bits and the volume are state kept
 * between calls, which the fixture resets before each test. Time comes from a manual clock and
 * moves only when a test sets or advances it, which makes the volume repeat limit exact.
 */
#include "frontend/platform/platform.h"
#include "support/manual_clock.h"
#include "support/scripted_buttons.h"

#include <gtest/gtest.h>

namespace {

class Buttons : public ::testing::Test {
  protected:
    void SetUp() override {
        plat_use_manual_clock(1'000'000);
        plat_script_use();
        plat_reset_buttons();
    }
    void TearDown() override {
        plat_set_input_source(nullptr);
        plat_set_clock(nullptr);
    }
    // Not a passive query: a call takes the next scripted event, so an extra or missing call
    // shifts everything checked after it.
    static uint32_t peek() {
        gp2x_ctrl_t c;
        gp2xCtrlPeekBufferPositive(&c);
        return c.buttons;
    }
};

struct ButtonCase {
    int button;
    uint32_t bits;
};

// Odd numbers from 1 to 7 are diagonals and combine the bits of their two neighbours: button 1 is
// 0x0001 | 0x0008 = 0x0009. Numbers 19, -1 and 255 must set no bits.
constexpr ButtonCase button_table[] = {
    {0, 0x0001},  {1, 0x0009},  {2, 0x0008},  {3, 0x000C},  {4, 0x0004},  {5, 0x0006},
    {6, 0x0002},  {7, 0x0003},  {8, 0x0200},  {9, 0x0100},  {10, 0x0800}, {11, 0x0400},
    {12, 0x0080}, {13, 0x0020}, {14, 0x0040}, {15, 0x0010}, {16, 0x2000}, {17, 0x4000},
    {18, 0x1000}, {19, 0},      {-1, 0},      {255, 0},
};

TEST_F(Buttons, EachButtonNumberSetsItsBitsAndReleaseClearsThem) {
    for (const ButtonCase &c : button_table) {
        SCOPED_TRACE(c.button);
        plat_script_press(c.button);
        gp2x_ctrl_t got;
        // The return value tells whether anything is held, so it is 0 for the numbers without bits
        // even though an event was taken.
        EXPECT_EQ(gp2xCtrlPeekBufferPositive(&got), c.bits != 0);
        EXPECT_EQ(got.buttons, c.bits);
        plat_script_release(c.button);
        EXPECT_EQ(gp2xCtrlPeekBufferPositive(&got), 0);
        EXPECT_EQ(got.buttons, 0u);
    }
}

TEST_F(Buttons, ReleasingADiagonalClearsBothDirections) {
    plat_script_press(GP2X_BTN_UP);
    plat_script_press(GP2X_BTN_UPRIGHT);
    // All three events are queued before the first peek. The peeks below then replay them one by
    // one.
    plat_script_release(GP2X_BTN_UPRIGHT);
    EXPECT_EQ(peek(), GP2X_UP);
    EXPECT_EQ(peek(), GP2X_UP | GP2X_RIGHT);
    EXPECT_EQ(peek(), 0u) << "UP is cleared although button 0 was never released";
}

TEST_F(Buttons, OtherButtonsStayHeldAcrossReleases) {
    plat_script_press(GP2X_BTN_A);
    plat_script_press(GP2X_BTN_DOWNLEFT);
    // The diagonal is held as two separate bits, so releasing LEFT takes away one of them and DOWN
    // stays.
    plat_script_release(GP2X_BTN_LEFT);
    peek();
    peek();
    EXPECT_EQ(peek(), GP2X_A | GP2X_DOWN);
}

TEST_F(Buttons, OneEventIsTakenPerCall) {
    plat_script_tap(GP2X_BTN_B);
    EXPECT_EQ(plat_script_pending(), 2);
    EXPECT_EQ(peek(), GP2X_B);
    EXPECT_EQ(plat_script_pending(), 1);
    EXPECT_EQ(peek(), 0u);
    EXPECT_EQ(peek(), 0u) << "nothing pending leaves the held bits as they are";
}

TEST_F(Buttons, IdlePollsKeepAButtonHeld) {
    plat_script_press(GP2X_BTN_X);
    plat_script_idle(3);
    plat_script_release(GP2X_BTN_X);
    EXPECT_EQ(plat_script_pending(), 5);
    // Four peeks take the press and the three idle polls; the fifth takes the release.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(peek(), GP2X_X) << i;
    EXPECT_EQ(peek(), 0u);
    EXPECT_EQ(plat_script_pending(), 0);
}

TEST_F(Buttons, TimeStampIsMillisecondsTimesThousandWrappingIn32Bits) {
    gp2x_ctrl_t c;
    // 1234567 us is cut to 1234 ms before it is scaled back, so the last three digits become zero.
    plat_use_manual_clock(1'234'567);
    gp2xCtrlPeekBufferPositive(&c);
    EXPECT_EQ(c.time_stamp, 1'234'000u);

    // 2^32 microseconds is 4294967.296 ms: one millisecond past it the stamp
    // has wrapped, and the unsigned difference still reads as 1 ms.
    plat_use_manual_clock(4'294'967'000);
    gp2xCtrlPeekBufferPositive(&c);
    const uint32_t before = c.time_stamp;
    // The new time is 4294968000 us, which wraps to 704. Unsigned subtraction of the earlier
    // 4294967000 still gives 1000.
    plat_manual_advance_us(1000);
    gp2xCtrlPeekBufferPositive(&c);
    EXPECT_LT(c.time_stamp, before);
    EXPECT_EQ(c.time_stamp - before, 1000u);
}

TEST_F(Buttons, ReadWaitsUntilAButtonIsHeld) {
    plat_script_press(GP2X_BTN_START);
    gp2x_ctrl_t c;
    EXPECT_EQ(gp2xCtrlReadBufferPositive(&c, 1), 1);
    EXPECT_EQ(c.buttons, GP2X_START);
}

TEST_F(Buttons, VolumeStepsByTenWithinLimits) {
    EXPECT_EQ(gp2xGetSoundVolume(), 50);
    // Five steps reach 100 from 50, and the last two change nothing. In the same way nine of the
    // twelve steps down below reach 0.
    for (int i = 0; i < 7; ++i) gp2xIncreaseVolume();
    EXPECT_EQ(gp2xGetSoundVolume(), 100);
    gp2xDecreaseVolume();
    EXPECT_EQ(gp2xGetSoundVolume(), 90);
    for (int i = 0; i < 12; ++i) gp2xDecreaseVolume();
    EXPECT_EQ(gp2xGetSoundVolume(), 0);
}

TEST_F(Buttons, HeldVolumeUpRaisesOncePerEventMoreThanTenMillisecondsApart) {
    plat_script_press(GP2X_BTN_VOLUP);
    peek();
    EXPECT_EQ(gp2xGetSoundVolume(), 60);
    const int expected[] = {70, 80, 90, 100, 100};
    for (int want : expected) {
        plat_manual_advance_us(11'000);
        // This press only supplies an event. The volume button is still held, so the event
        // triggers the next raise.
        plat_script_press(GP2X_BTN_A);
        peek();
        EXPECT_EQ(gp2xGetSoundVolume(), want);
    }
}

TEST_F(Buttons, VolumeRepeatIsMeasuredFromThePreviousEvent) {
    plat_script_press(GP2X_BTN_VOLDOWN);
    peek();
    EXPECT_EQ(gp2xGetSoundVolume(), 40);
    // Two events 6 ms apart: 12 ms after the press, but never more than 10 ms
    // after the event before.
    for (int i = 0; i < 2; ++i) {
        plat_manual_advance_us(6'000);
        plat_script_press(GP2X_BTN_B);
        peek();
        EXPECT_EQ(gp2xGetSoundVolume(), 40);
    }
    // Stamps have millisecond resolution, so exactly 10 ms does not count
    // and 11 ms does.
    plat_manual_advance_us(10'000);
    plat_script_press(GP2X_BTN_X);
    peek();
    EXPECT_EQ(gp2xGetSoundVolume(), 40);
    // The X event became the new reference although it left the volume alone, so the gap measured
    // here is 11 ms from that event.
    plat_manual_advance_us(11'000);
    plat_script_press(GP2X_BTN_Y);
    peek();
    EXPECT_EQ(gp2xGetSoundVolume(), 30);
}

TEST_F(Buttons, VolumeIsNotChangedWithoutEvents) {
    plat_script_press(GP2X_BTN_VOLUP);
    peek();
    for (int i = 0; i < 5; ++i) {
        plat_manual_advance_us(50'000);
        // The gaps of 50 ms are long enough for a repeat, but with no event taken there is nothing
        // to trigger one.
        peek();
    }
    EXPECT_EQ(gp2xGetSoundVolume(), 60);
}

bool press_y_on_fourth_poll(plat_input_t *in) {
    static int polls = 0;
    if (++polls < 4) return false;
    // Starts the count again, so a later run in the same process also gets its event on the fourth
    // poll.
    polls = 0;
    *in = {0, GP2X_Y};
    return true;
}

TEST_F(Buttons, InputSourceCanBeReplaced) {
    plat_set_input_source(press_y_on_fourth_poll);
    gp2x_ctrl_t c;
    // Uses up the first poll. The read below must then go through two empty polls and returns on
    // the fourth.
    EXPECT_EQ(gp2xCtrlPeekBufferPositive(&c), 0);
    EXPECT_EQ(gp2xCtrlReadBufferPositive(&c, 1), 1);
    EXPECT_EQ(c.buttons, GP2X_Y);
}

} // namespace
