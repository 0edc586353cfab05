// The joystick EMU_LINK service, answered from records filled in here.
#include <gtest/gtest.h>

#include <memory>

#include "cp1600/cp1600.h"
#include "joy/joy.h"

namespace {

// Note the order: upper limit, lower limit, centre, reading. Fields not named here stay zero.
joy_axis_t axis(int16_t max, int16_t min, int16_t ctr, int16_t pos) {
    joy_axis_t ax{};
    ax.max = max;
    ax.min = min;
    ax.ctr = ctr;
    ax.pos = pos;
    return ax;
}

class JoyEmuLinkTest : public ::testing::Test {
  protected:
    void SetUp() override {
        recs[0].num_axes = 2;
        recs[0].x_axis = 0;
        recs[0].y_axis = 1;
        // Direction 0 is a real one, east, so hats at rest have to be marked explicitly; a zeroed
        // record would show them pushed.
        for (int h = 0; h < JOY_HATS; h++) recs[0].hat_dir[h] = JOY_HAT_CENTRED;

        joy_t &j = recs[1];
        j.num_axes = 4;
        j.num_balls = 1;
        j.num_hats = 2;
        j.num_buttons = 12;
        // Axes 2 and 3 are chosen so that an answer taken from axes 0 and 1 would show up as
        // wrong.
        j.x_axis = 2;
        j.y_axis = 3;
        j.axis[2] = axis(16000, -16000, 0, 1000);
        j.axis[3] = axis(16400, -15600, 400, -7600);
        j.hat_dir[0] = 0;
        j.hat_dir[1] = 7;
        j.hat_dir[2] = JOY_HAT_CENTRED;
        j.hat_dir[3] = JOY_HAT_CENTRED;
        j.disc_dir = 5;
        saved_joy = joy;
        saved_cnt = joy_cnt;
        joy = recs;
        joy_cnt = 2;
    }
    void TearDown() override {
        joy = saved_joy;
        joy_cnt = saved_cnt;
    }

    struct answer_t {
        int r0, fail;
        uint16_t r1, r2, r3;
    };
    // fail starts at 1, so a 0 afterwards was written by the service, and 0x1111 left in R1 shows
    // that the register was not changed.
    answer_t call(int fn, int jn) {
        cpu->r[1] = 0x1111;
        cpu->r[2] = static_cast<uint16_t>(fn);
        cpu->r[3] = static_cast<uint16_t>(jn);
        int fail = 1;
        int r0 = joy_emu_link(cpu.get(), &fail, nullptr);
        return {r0, fail, cpu->r[1], cpu->r[2], cpu->r[3]};
    }

    std::unique_ptr<cp1600_t> cpu = std::make_unique<cp1600_t>();
    joy_t recs[2] = {};
    joy_t *saved_joy;
    int saved_cnt;
};

TEST_F(JoyEmuLinkTest, AnswersEachFunction) {
    // Hat answers pack one nibble per hat, hat 0 lowest, with 0xF for centred: 0, 7, F, F give
    // 0xFF70. For function 6 the Y reading is taken from its centre of 400: (-7600 - 400) * 128 /
    // (15600 + 400) = -64. R0 there is disc_dir.
    struct {
        int fn;
        int r0;
        uint16_t r1, r2, r3;
    } cases[] = {
        {0, 2, 0x1111, 0, 1},             // count; R1-R3 untouched
        {1, 4, 1, 2, 12},                 // axes, trackballs, hats, buttons
        {2, 0, 1000, uint16_t(-7600), 1}, // raw X, Y of the chosen axes
        {3, 0, uint16_t(-16000), uint16_t(-15600), 1},
        {4, 0, 16000, 16400, 1},
        {5, 0, 0, 400, 1},
        {6, 5, 8, uint16_t(-64), 1}, // 1000/16000 and -8000/16000 of 128
        {7, 0, 0, 0, 1},             // no host joystick behind the record
        {8, 0xFF70, 0x1111, 8, 1},   // hat 0 E, hat 1 SE, 2 and 3 centred
    };
    for (const auto &c : cases) {
        answer_t a = call(c.fn, 1);
        EXPECT_EQ(a.fail, 0) << "function " << c.fn;
        EXPECT_EQ(a.r0, c.r0) << "function " << c.fn;
        EXPECT_EQ(a.r1, c.r1) << "function " << c.fn;
        EXPECT_EQ(a.r2, c.r2) << "function " << c.fn;
        EXPECT_EQ(a.r3, c.r3) << "function " << c.fn;
    }
}

TEST_F(JoyEmuLinkTest, ErrorsSetTheFlag) {
    // With two records, joystick 2 is the first bad number, and 9 is the first function without an
    // answer. A wrong number in either place is enough to fail.
    struct {
        int fn, jn;
    } cases[] = {{9, 0}, {0xFFFF, 0}, {1, 2}, {8, 2}, {2, 0xFFFF}, {9, 5}};
    for (const auto &c : cases) {
        answer_t a = call(c.fn, c.jn);
        EXPECT_EQ(a.fail, 1) << c.fn << "/" << c.jn;
        EXPECT_EQ(a.r0, 0xFFFF) << c.fn << "/" << c.jn;
    }
    // The count needs no valid joystick number.
    answer_t a = call(0, 7);
    EXPECT_EQ(a.fail, 0);
    EXPECT_EQ(a.r0, 2);
}

TEST_F(JoyEmuLinkTest, ScaledPositionAtTheLimits) {
    joy_axis_t &x = recs[0].axis[0];
    joy_axis_t &y = recs[0].axis[1];
    // The distance from the centre is scaled by the span on its side: 50 of 100 gives 64. Full
    // deflection gives 128 exactly, not 127. In the second case max equals ctr, so the span counts
    // as 1 and a reading one unit out is already full.
    struct {
        joy_axis_t x, y;
        uint16_t sx, sy;
    } cases[] = {
        {axis(100, -100, 0, 100), axis(100, -100, 0, -100), 128, uint16_t(-128)},
        // A limit equal to the centre counts as one unit away from it.
        {axis(50, -50, 50, 51), axis(0, -3, -3, -4), 128, uint16_t(-128)},
        // Readings beyond the calibrated limits stay at them.
        {axis(0x4000, -0x3FFF, 0, 32767), axis(0x4000, -0x3FFF, 0, -32768), 128, uint16_t(-128)},
        {axis(100, -100, 0, 0), axis(100, -100, 0, 50), 0, 64},
    };
    for (const auto &c : cases) {
        x = c.x;
        y = c.y;
        answer_t a = call(6, 0);
        EXPECT_EQ(a.r1, c.sx) << c.x.pos;
        EXPECT_EQ(a.r2, c.sy) << c.y.pos;
    }
}

} // namespace
