// The scheduler: steps bounded by every device's limits, overshooting
// devices sitting out, early end when nobody runs.
#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "periph/periph.h"

namespace {

// A ticked device that logs the lengths it was given and returns a scripted
// result (or the length itself once the script runs out).
struct ticker_t {
    // Must stay the first member, because ticker_tick casts the periph_t pointer back to the whole
    // ticker.
    periph_t periph;
    std::vector<uint32_t> given;
    std::deque<int32_t> script;
};

// The result is how far the device really ran and may differ from len. Scripted results are used
// up from the front, one for each call.
int32_t ticker_tick(periph_t *p, uint32_t len) {
    auto *t = reinterpret_cast<ticker_t *>(p);
    t->given.push_back(len);
    if (t->script.empty()) return (int32_t)len;
    int32_t r = t->script.front();
    t->script.pop_front();
    return r;
}

void make_ticker(ticker_t &t, uint32_t min_tick, uint32_t max_tick) {
    t.periph = periph_t{};
    t.periph.tick = ticker_tick;
    t.periph.min_tick = min_tick;
    t.periph.max_tick = max_tick;
}

struct SchedulerTest : ::testing::Test {
    periph_bus_t *bus = periph_new(16, 16, 4);
    void TearDown() override { periph_delete(bus); }
};

// With no time to pass, the device must not even be called with a length of 0.
TEST_F(SchedulerTest, ZeroLengthTicksNobody) {
    ticker_t t;
    make_ticker(t, 1, 1000000);
    periph_register(bus, &t.periph, 0, 0, "t");
    EXPECT_EQ(periph_tick(bus, 0), 0u);
    EXPECT_TRUE(t.given.empty());
    EXPECT_EQ(bus->periph.now, 0u);
}

TEST_F(SchedulerTest, OvershootingDeviceIsCaughtUpInTwoSteps) {
    ticker_t t;
    make_ticker(t, 1, 1000000);
    // The first call asks for 57 and the device runs 60, so it is 3 ahead. In the second call it
    // needs only 114 - 60 = 54 more cycles, handed out as 51 and then 3, and both clocks meet at
    // 114.
    t.script = {60, 51, 3};
    periph_register(bus, &t.periph, 0, 0, "cpu");

    EXPECT_EQ(periph_tick(bus, 57), 57u);
    EXPECT_EQ(t.periph.now, 60u);
    EXPECT_EQ(bus->periph.now, 57u);

    EXPECT_EQ(periph_tick(bus, 57), 57u);
    EXPECT_EQ(t.given, (std::vector<uint32_t>{57, 51, 3}));
    EXPECT_EQ(t.periph.now, 114u);
}

TEST_F(SchedulerTest, FixedFrameDeviceRunsOnlyOnWholeFrames) {
    ticker_t frame, cpu;
    make_ticker(cpu, 1, 1000000);
    // Equal limits allow no length but a whole frame.
    make_ticker(frame, 14934, 14934);
    periph_register(bus, &cpu.periph, 0, 0, "cpu");
    periph_register(bus, &frame.periph, 0, 0, "frame");
    // Six frames end at 89604 and a seventh would need 104538, past the 100000 cycles given. The
    // cpu must not be held back meanwhile.
    for (int i = 0; i < 100; i++) periph_tick(bus, 1000);
    // 100000 cycles hold six whole frames; the seventh waits.
    EXPECT_EQ(frame.given, std::vector<uint32_t>(6, 14934));
    EXPECT_EQ(frame.periph.now, 6u * 14934);
    EXPECT_EQ(cpu.periph.now, 100000u);
}

TEST_F(SchedulerTest, StepIsBoundedByTheSmallestMaxTick) {
    ticker_t a, b;
    make_ticker(a, 1, 1000000);
    make_ticker(b, 1, 10);
    periph_register(bus, &a.periph, 0, 0, "a");
    periph_register(bus, &b.periph, 0, 0, "b");
    EXPECT_EQ(periph_tick(bus, 25), 25u);
    // Device a could take all 25 cycles at once, but b's limit of 10 cuts the step for both.
    EXPECT_EQ(a.given, (std::vector<uint32_t>{10, 10, 5}));
    EXPECT_EQ(b.given, (std::vector<uint32_t>{10, 10, 5}));
}

TEST_F(SchedulerTest, EveryDeviceIdleEndsEarlyButTheBusClockAdvances) {
    ticker_t a;
    make_ticker(a, 1, 10);
    a.script = {0};
    periph_register(bus, &a.periph, 0, 0, "a");
    // The single step is capped at 10 by max_tick. As the device reports 0, the loop stops there
    // and returns 10, while the bus clock still moves the full 100.
    EXPECT_EQ(periph_tick(bus, 100), 10u);
    EXPECT_EQ(bus->periph.now, 100u);
    EXPECT_EQ(a.periph.now, 0u);
}

TEST_F(SchedulerTest, NegativeResultsAdvanceByTheirMagnitude) {
    ticker_t a;
    make_ticker(a, 1, 1000);
    // The sign doesn't turn the clock back: -40 counts as 40 cycles run.
    a.script = {-40};
    periph_register(bus, &a.periph, 0, 0, "a");
    periph_tick(bus, 40);
    EXPECT_EQ(a.periph.now, 40u);
}

TEST_F(SchedulerTest, DevicesRunInRegistrationOrderWithinAStep) {
    static std::vector<char> order;
    order.clear();
    ticker_t a, b;
    make_ticker(a, 1, 100);
    make_ticker(b, 1, 100);
    a.periph.tick = [](periph_t *, uint32_t n) { order.push_back('a'); return (int32_t)n; };
    b.periph.tick = [](periph_t *, uint32_t n) { order.push_back('b'); return (int32_t)n; };
    periph_register(bus, &b.periph, 0, 0, "b");
    periph_register(bus, &a.periph, 0, 0, "a");
    // 150 cycles with a limit of 100 make two steps, and within both b goes first because it was
    // registered first.
    periph_tick(bus, 150);
    EXPECT_EQ(order, (std::vector<char>{'b', 'a', 'b', 'a'}));
}

} // namespace

// A mark that ticks every 100 cycles and asks for a stop, as the display
// and input marks do, among a processor that overshoots and a device that
// ticks short. A stop after the step leaves every step as it was: the slice
// taken up again from each stop gives every device the lengths of the run
// without stops. A plain stop ends the step at the mark's own time.
struct mark_t {
    periph_t periph;
    bool after_step;
    bool stops;
};

TEST_F(SchedulerTest, AStopAfterTheStepKeepsTheSliceAsItWouldHaveRun) {
    struct run_t {
        std::vector<uint32_t> cpu, other, stopped_at;
    };
    auto run = [](bool stops, bool after_step) {
        periph_bus_t *b = periph_new(16, 16, 4);
        ticker_t cpu, other;
        make_ticker(cpu, 1, 1000000);
        make_ticker(other, 1, 37);
        for (int i = 0; i < 40; i++) cpu.script.push_back(23 + i % 7);
        mark_t mark{};
        mark.periph.min_tick = mark.periph.max_tick = 100;
        mark.after_step = after_step;
        mark.stops = stops;
        mark.periph.tick = [](periph_t *p, uint32_t len) {
            auto *m = reinterpret_cast<mark_t *>(p);
            if (m->stops && m->after_step) periph_request_stop_after_step(p);
            if (m->stops && !m->after_step) periph_request_stop(p);
            return (int32_t)len;
        };
        periph_register(b, &cpu.periph, 0, 0, "cpu");
        periph_register(b, &mark.periph, 0, 0, "mark");
        periph_register(b, &other.periph, 0, 0, "other");
        run_t r;
        uint32_t left = 450;
        while (left) {
            const uint32_t done = periph_tick(b, left);
            if (!periph_take_stop(b)) break;
            r.stopped_at.push_back((uint32_t)b->periph.now);
            left -= done;
        }
        r.cpu = cpu.given;
        r.other = other.given;
        periph_delete(b);
        return r;
    };
    const run_t plain = run(false, false);
    const run_t after = run(true, true);
    EXPECT_EQ(after.cpu, plain.cpu);
    EXPECT_EQ(after.other, plain.other);
    ASSERT_EQ(after.stopped_at.size(), 4u);
    for (uint32_t at : after.stopped_at) EXPECT_NE(at % 100, 0u) << "the step's end: " << at;

    const run_t cut = run(true, false);
    ASSERT_FALSE(cut.stopped_at.empty());
    EXPECT_EQ(cut.stopped_at[0], 100u);
    EXPECT_NE(cut.cpu, plain.cpu);
}
