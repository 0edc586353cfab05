#include "ay8910/ay8910.h"
#include "periph/machine_timing.h"
#include "registry/ser.h"
#include "support/sound_records.h"
#include "support/tone.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr double cpu_hz = MACHINE_CYCLES_PER_SECOND;

// A PSG at 44100 Hz on a mixer without an audio device. The fixture plays
// the mixer's part by hand: filled buffers are collected and handed back.
class Psg : public ::testing::Test {
  protected:
    // A fatal failure here keeps the test body from running on a half-built chip. The window of -1
    // lets the chip choose its size, and the final 1 is the accutick that the lazy synthesis test
    // counts with.
    void SetUp() override {
        ASSERT_EQ(snd_setup(&snd, 44100), 0);
        ASSERT_EQ(ay8910_init(&psg, 0x1F0, &snd, 44100, -1, 1), 0);
    }

    // With no bus there is no writer's clock, so the change takes effect wherever the last tick
    // left the sound.
    void wr(uint32_t reg, uint32_t data) { psg.periph.write(&psg.periph, nullptr, reg, data); }

    // Ticks the PSG the way the bus does and returns the cycles it reported.
    int32_t tick(uint32_t len) {
        const int32_t r = psg.periph.tick(&psg.periph, len);
        // The chip reports the cycles but leaves its clock to the caller, so now has to be
        // advanced here. Taking the absolute value keeps a negative report from wrapping to a huge
        // unsigned step.
        psg.periph.now += static_cast<uint64_t>(std::abs(r));
        return r;
    }

    void drain() {
        snd_buf_t &b = psg.src.sndbuf;
        for (int i = 0; i < b.num_dirty; i++) {
            out.insert(out.end(), b.dirty[i], b.dirty[i] + b.size);
            b.free[b.num_free++] = b.dirty[i];
        }
        b.num_dirty = 0;
    }

    // Runs for `cycles`, keeping buffers flowing; returns the samples made.
    std::vector<int16_t> run(uint64_t cycles) {
        const uint64_t end = psg.periph.now + cycles;
        // Time moves in whole ticks, so a run overshoots its target by up to one tick: with 7457
        // cycles a tick, 30000 cycles take five ticks, or 37285.
        while (psg.periph.now < end) {
            tick(psg.periph.max_tick);
            drain();
        }
        // Hands back a copy of everything collected since out was last cleared, earlier runs
        // included. A test that wants just the new samples clears out first.
        return out;
    }

    // Declared before psg so that the mixer outlives the chip that was given its address.
    test_snd snd;
    test_psg psg;
    // Holds full buffers only; samples in the chip's current buffer or its carry are not here yet.
    std::vector<int16_t> out;
};

TEST_F(Psg, RegisterMasksAndPeriods) {
    // Rows share one chip and run in order. Row two writes register 4 alone and gets 0xF00 because
    // row one left register 0 at zero. A max_idx of -1 marks a register without a period. Tone
    // periods join two registers, so 0x34 and 0x12 give 0x234 once the high part is masked to 2.
    // Noise and envelope periods are doubled: 31 gives 62, and 0x8000 gives 0x10000. Zero counts
    // as the full range: 4096, 64 or 0x20000.
    struct Case {
        std::vector<std::pair<uint32_t, uint32_t>> writes;
        uint32_t reg;
        uint16_t value;
        int max_idx;
        uint32_t period;
    } cases[] = {
        {{{0, 0}, {4, 0}}, 0, 0x00, 0, 4096},
        {{{4, 0xFF}}, 4, 0x0F, 0, 0xF00},
        {{{1, 0x34}, {5, 0x12}}, 5, 0x02, 1, 0x234},
        {{{2, 0x01}, {6, 0}}, 2, 0x01, 2, 1},
        {{{9, 0}}, 9, 0, 4, 64},
        {{{9, 1}}, 9, 1, 4, 2},
        {{{9, 0xFF}}, 9, 31, 4, 62},
        {{{3, 0}, {7, 0}}, 3, 0, 3, 0x20000},
        {{{3, 1}, {7, 0}}, 3, 1, 3, 2},
        {{{3, 0}, {7, 0x80}}, 7, 0x80, 3, 0x10000},
        {{{8, 0xFF}}, 8, 0xFF, -1, 0},
        {{{10, 0xFF}}, 10, 0x0F, -1, 0},
        {{{11, 0xFF}}, 11, 0x3F, -1, 0},
        {{{13, 0x5A}}, 13, 0x1A, -1, 0},
    };
    for (const Case &c : cases) {
        for (auto [r, d] : c.writes) wr(r, d);
        EXPECT_EQ(ay8910_read(&psg.periph, nullptr, c.reg, 0xFFFF), c.value) << "reg " << c.reg;
        if (c.max_idx >= 0) {
            EXPECT_EQ(psg.max[c.max_idx], c.period) << "reg " << c.reg;
        }
    }
    // Offsets 14 and 15 hand back the value passed in, so another device on the bus can answer.
    EXPECT_EQ(ay8910_read(&psg.periph, nullptr, 14, 0xFFFF), 0xFFFFU);
    EXPECT_EQ(ay8910_read(&psg.periph, nullptr, 15, 0xFFFF), 0xFFFFU);
    wr(14, 0x12); // the ports are the pad device's; the PSG ignores them
    EXPECT_EQ(ay8910_read(&psg.periph, nullptr, 14, 0xFFFF), 0xFFFFU);
}

TEST_F(Psg, ShapeWriteRestartsEnvelope) {
    wr(10, 0x04); // attack starts from silence
    EXPECT_EQ(psg.env_vol, 0);
    EXPECT_EQ(psg.cnt[5], 0);
    EXPECT_EQ(psg.env_atak, 1);
    // 0x0B is binary 1011: continue, alternate and hold are set and attack is clear, so the level
    // starts at the top, 10922.
    wr(10, 0x0B); // decay starts from the top
    EXPECT_EQ(psg.env_vol, 10922);
    EXPECT_EQ(psg.env_cont, 1);
    EXPECT_EQ(psg.env_altr, 1);
    EXPECT_EQ(psg.env_hold, 1);
}

// Envelope levels (indexes into the volume table) seen after each envelope
// period, starting with the value the shape write sets.
std::vector<int> up() {
    return {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
}
std::vector<int> down() {
    return {15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
}
// Gives a held level: the value v repeated n times.
std::vector<int> level(int v, int n) {
    return std::vector<int>(static_cast<size_t>(n), v);
}
std::vector<int> cat(std::initializer_list<std::vector<int>> parts) {
    std::vector<int> all;
    for (const auto &p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

TEST_F(Psg, EnvelopeShapes) {
    // Shapes that stop list 20 further levels to prove that they stay put, and repeating ones run
    // through three or four ramps. 0x0A alternates down and up, 0x0B holds at 15 after its fall,
    // and 0x0F drops to 0 after its rise.
    struct Case {
        uint32_t shape;
        std::vector<int> levels;
    } cases[] = {
        {0x00, cat({down(), level(0, 20)})},       {0x03, cat({down(), level(0, 20)})},
        {0x04, cat({up(), level(0, 20)})},         {0x07, cat({up(), level(0, 20)})},
        {0x08, cat({down(), down(), down()})},     {0x09, cat({down(), level(0, 20)})},
        {0x0A, cat({down(), up(), down(), up()})}, {0x0B, cat({down(), level(15, 20)})},
        {0x0C, cat({up(), up(), up()})},           {0x0D, cat({up(), level(15, 20)})},
        {0x0E, cat({up(), down(), up(), down()})}, {0x0F, cat({up(), level(0, 20)})},
    };
    for (const Case &c : cases) {
        // Tone and noise periods far longer than the envelope's 2 steps.
        for (uint32_t r : {0u, 1u, 2u}) {
            wr(r, 0xFF);
            wr(r + 4, 0x0F);
        }
        wr(9, 31);
        // The envelope period becomes 2 chip steps of 4 cycles, so each tick of 8 cycles below
        // moves the envelope by exactly one level.
        wr(3, 1);
        wr(7, 0);
        // Written last because the shape write restarts the envelope; the period must already be
        // in place. The level it sets is the first one recorded.
        wr(10, c.shape);
        std::vector<int> seen{psg.env_vol};
        while (seen.size() < c.levels.size()) {
            // A shorter tick would put the recorded levels out of step with the table, so the full
            // 8 cycles are required.
            ASSERT_EQ(tick(8), 8);
            drain();
            seen.push_back(psg.env_vol);
        }
        std::vector<int> want;
        // The table lists indexes while the chip holds volumes, so each index is looked up before
        // comparing.
        for (int l : c.levels) want.push_back(ay8910_vol[l]);
        EXPECT_EQ(seen, want) << "shape " << c.shape;
    }
}

TEST_F(Psg, NoiseRegisterIsMaximalLength17Bit) {
    for (uint32_t r : {0u, 1u, 2u}) {
        wr(r, 0xFF);
        wr(r + 4, 0x0F);
    }
    wr(9, 1); // a noise step every 2 chip steps = 8 cycles
    tick(4);  // the power-up round reloads the counters
    std::vector<uint32_t> first;
    uint32_t period = 0;
    const uint32_t start = psg.noise_lfsr;
    // The cap lies above the expected 131071 steps. If the start value never returns, period stays
    // 0 and the check after the loop fails.
    for (uint32_t i = 1; i <= 140000; i++) {
        ASSERT_EQ(tick(8), 8);
        drain();
        if (first.size() < 5) first.push_back(psg.noise_lfsr);
        // Zero would shift to zero for ever and silence the noise, so the register must never
        // reach it.
        ASSERT_NE(psg.noise_lfsr, 0U);
        if (psg.noise_lfsr == start) {
            period = i;
            break;
        }
    }
    EXPECT_EQ(start, 0x10004U); // 1, shifted once with the tap applied
    // Each step shifts right and, when a 1 falls out, applies 0x10004. 0x10004 gives 0x8002 and
    // then 0x4001; its low bit is 1, so the next value is 0x2000 with 0x10004 applied, 0x12004.
    EXPECT_EQ(first, (std::vector<uint32_t>{0x8002, 0x4001, 0x12004, 0x9002, 0x4801}));
    // 131071 is 2^17 - 1, so the register visits each nonzero 17-bit value once before repeating.
    EXPECT_EQ(period, 131071U);
}

TEST_F(Psg, SteadyLevelsThroughWindowAndSoftLimit) {
    // Values up to 0x0F set a fixed level. 0x1F, 0x2F and 0x3F follow the envelope at a quarter,
    // half and full volume, so from the top of 10922 they give 2730, 5461 and 10922. Two full
    // channels simply add up to 21844, but three would reach 32766 and are limited to 25941.
    struct Case {
        uint32_t a, b, c;
        int16_t sample;
    } cases[] = {
        {0x0F, 0x00, 0x00, 10922}, {0x05, 0x00, 0x00, 341},   {0x1F, 0x00, 0x00, 2730},
        {0x2F, 0x00, 0x00, 5461},  {0x3F, 0x00, 0x00, 10922}, {0x0F, 0x0F, 0x00, 21844},
        {0x0F, 0x0F, 0x0F, 25941}, {0x0F, 0x0F, 0x0E, 25407},
    };
    for (const Case &c : cases) {
        wr(8, 0x3F); // tone and noise off: every channel is a constant level
        wr(3, 0);
        wr(7, 0);
        wr(10, 0x00); // a decay from the top that lasts 0x20000 steps
        wr(11, c.a);
        wr(12, c.b);
        wr(13, c.c);
        run(30000); // flush the previous case and fill the window
        // What was made while the window still mixed old and new levels is dropped, so each sample
        // left must match exactly.
        out.clear();
        const std::vector<int16_t> s = run(50000);
        // Guards the loop below, which would pass without checking anything on an empty result.
        ASSERT_GT(s.size(), 1000U);
        for (size_t i = 0; i < s.size(); i++) ASSERT_EQ(s[i], c.sample) << "at " << i;
    }
}

TEST_F(Psg, FirstSamplesRampThroughTheWindow) {
    wr(8, 0x3F);
    wr(11, 0x0F);
    const std::vector<int16_t> s = run(30000);
    ASSERT_GT(s.size(), 500U);
    EXPECT_LT(s[0], 10922);
    // The window starts out silent and fills with the constant level, so its output may rise or
    // stand still but never fall until it reaches 10922.
    for (size_t i = 1; i < s.size(); i++) EXPECT_GE(s[i], s[i - 1]);
    EXPECT_EQ(s.back(), 10922);
}

TEST_F(Psg, ToneFrequencyOfChannelA) {
    for (uint32_t period : {20u, 64u, 254u, 1000u, 3000u}) {
        out.clear();
        // 0x3E clears bit 0 of the 0x3F that switches everything off, which lets tone A through.
        wr(8, 0x3E); // tone A on, noise off
        wr(11, 0x0F);
        // The period is split over two registers: 1000 is 0x3E8, so 0xE8 goes to register 0 and 3
        // to register 4.
        wr(0, period & 0xFF);
        wr(4, period >> 8);
        run(30000); // flush what the previous period left in the buffers
        out.clear();
        // About one second of sound gives even the longest period, 3000, enough waves to measure
        // within half a percent.
        const std::vector<int16_t> s = run(static_cast<uint64_t>(cpu_hz));
        // One wave is two half-waves of period steps at 4 cycles each, so period 254 takes 2032
        // cycles.
        const double want = cpu_hz / (8.0 * period);
        EXPECT_NEAR(measure_hz(s, 44100), want, want * 0.005) << "period " << period;
    }
}

// The mixer takes the buffers back only every fourth tick: what finds no
// buffer in between is carried, so no audio goes missing from the time the
// ticks covered and the pitch holds.
TEST_F(Psg, ToneKeepsItsPitchWhenBuffersRunOut) {
    wr(8, 0x3E);
    wr(11, 0x0F);
    wr(0, 254);
    wr(4, 0);
    const uint64_t end = static_cast<uint64_t>(cpu_hz / 2);
    int32_t most_carried = 0;
    for (int ticks = 1; psg.periph.now < end; ticks++) {
        ASSERT_EQ(tick(psg.periph.max_tick), static_cast<int32_t>(psg.periph.max_tick));
        most_carried = std::max(most_carried, psg.src.spill_cnt);
        if (ticks % 4 == 0) drain();
    }
    EXPECT_GT(most_carried, 0);
    EXPECT_EQ(psg.src.sndbuf.lost, 0);
    drain();
    const double want = cpu_hz / (8.0 * 254);
    EXPECT_NEAR(measure_hz(out, 44100), want, want * 0.005);
    const double expected_samples = static_cast<double>(psg.periph.now) * 44100 / cpu_hz;
    const double held = static_cast<double>(psg.src.cur_idx + psg.src.spill_cnt);
    EXPECT_NEAR(static_cast<double>(out.size()) + held, expected_samples, 2.0);
}

// Nobody takes the buffers at all: time still goes on at every tick, the
// carry fills, and only then are samples lost, counted. Once buffers come
// back the carried samples go first, in order.
TEST_F(Psg, NoFreeBufferNeverHoldsTimeBack) {
    wr(8, 0x3F);
    wr(11, 0x0F);
    for (int i = 0; i < 10; i++)
        ASSERT_EQ(tick(psg.periph.max_tick), static_cast<int32_t>(psg.periph.max_tick));
    EXPECT_EQ(psg.src.sndbuf.num_dirty, snd_buf_cnt);
    EXPECT_EQ(psg.src.spill_cnt, static_cast<int32_t>(std::size(psg.src.spill)));
    const double made = static_cast<double>(psg.periph.now) * 44100 / cpu_hz;
    const double kept = 3.0 * psg.src.sndbuf.size + static_cast<double>(std::size(psg.src.spill));
    EXPECT_NEAR(static_cast<double>(psg.src.sndbuf.lost), made - kept, 2.0);
    EXPECT_GE(psg.sound_time + 3, psg.periph.now);

    // A late write brings the sound up to its time as well.
    periph_t cpu{};
    periph_t bus{};
    bus.requester = &cpu;
    cpu.now = psg.sound_time + 5000;
    psg.periph.write(&psg.periph, &bus, 0, 0x10);
    EXPECT_GE(psg.sound_time + 3, cpu.now + 4);
    EXPECT_EQ(psg.src.sndbuf.drop, 0);
    EXPECT_EQ(psg.reg[0], 0x10);

    drain();
    const size_t drained = out.size();
    tick(psg.periph.max_tick);
    EXPECT_EQ(psg.src.spill_cnt, 0);
    drain();
    EXPECT_GT(out.size(), drained);
    EXPECT_EQ(out.back(), 10922);
}

TEST_F(Psg, LazySynthesisOnlyBeyondAccutick) {
    periph_t cpu{};
    periph_t bus{};
    bus.requester = &cpu;
    cpu.now = 100;
    // A write counts as landing 4 cycles after the requester's clock, so 100 brings the sound to
    // 104.
    psg.periph.write(&psg.periph, &bus, 0, 1);
    EXPECT_EQ(psg.sound_time, 104U);
    cpu.now = 101; // 105 is not beyond sound_time + accutick
    psg.periph.write(&psg.periph, &bus, 0, 2);
    EXPECT_EQ(psg.sound_time, 104U);
    cpu.now = 102;
    psg.periph.write(&psg.periph, &bus, 0, 3);
    EXPECT_EQ(psg.sound_time, 104U); // 106 is beyond, but not by a whole step
    EXPECT_EQ(psg.produced, 104U);   // what the writes made, until the next tick
    // The tick reports all 110 cycles while the sound stops at 108, the last whole step of 4. The
    // remaining 2 cycles are left for later, and produced starts again from zero.
    EXPECT_EQ(tick(110), 110);
    EXPECT_EQ(psg.sound_time, 108U);
    EXPECT_EQ(psg.produced, 0U);
}

TEST_F(Psg, WriteBehindSoundTimeIsReportedAndApplied) {
    tick(1000);
    periph_t cpu{};
    periph_t bus{};
    bus.requester = &cpu;
    cpu.now = 0x10;
    testing::internal::CaptureStdout();
    psg.periph.write(&psg.periph, &bus, 1, 0x55);
    // The write lands at 0x10 + 4 = 0x14, but the tick has already taken the sound to 1000, which
    // is 0x3E8. Sound already made cannot be changed, so the chip prints both times and still
    // stores the value.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "sound ahead: 00000014 vs 000003E8\n");
    EXPECT_EQ(psg.reg[1], 0x55);
}

// A music driver's worth of writes at odd times (every register, noise
// down to its shortest period, tones near their shortest, the envelope
// running), some of them while the buffers are not taken: the samples and
// the synthesis state after every write hash to what the step-by-step
// synthesis gave when these were recorded. Synthesis takes runs between
// counter edges in whatever way is quickest; the sound must not move.
TEST_F(Psg, BusyScriptSoundIsPinned) {
    periph_t cpu{};
    periph_t bus{};
    bus.requester = &cpu;
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        return seed;
    };
    uint64_t hash = 0xcbf29ce484222325ull;
    auto mix_in = [&hash](const void *p, size_t n) {
        for (size_t i = 0; i < n; i++)
            hash = (hash ^ static_cast<const uint8_t *>(p)[i]) * 0x100000001b3ull;
    };
    for (int i = 0; i < 20000; i++) {
        const uint32_t r = next();
        cpu.now += (r & 7) == 0 ? (r >> 8) % 3000 : (r >> 8) % 200;
        const uint32_t reg = next() % 14;
        uint32_t v = next() & 0xFF;
        if (reg == 9 && (next() & 1)) v = next() % 4;
        if (reg == 8 && (next() & 1)) v = next() & 0x3F;
        if (reg <= 2 && (next() & 3) == 0) v = next() % 4;
        psg.periph.write(&psg.periph, &bus, reg, v);
        while (psg.periph.now + psg.periph.min_tick < cpu.now) {
            tick(psg.periph.max_tick);
            if ((i / 500) % 4 != 3) drain();
        }
        mix_in(psg.cnt, sizeof psg.cnt);
        mix_in(&psg.noise_lfsr, sizeof psg.noise_lfsr);
        mix_in(psg.chan, sizeof psg.chan);
        mix_in(psg.window, sizeof psg.window[0] * static_cast<size_t>(psg.window_size));
        mix_in(&psg.window_sum, sizeof psg.window_sum);
        mix_in(&psg.window_idx, sizeof psg.window_idx);
        mix_in(&psg.phase, sizeof psg.phase);
        mix_in(&psg.sound_time, sizeof psg.sound_time);
        mix_in(&psg.src.spill_cnt, sizeof psg.src.spill_cnt);
    }
    drain();
    ASSERT_EQ(out.size(), 218112u);
    mix_in(out.data(), out.size() * sizeof out[0]);
    EXPECT_EQ(hash, 0x414FC786FBF51A57ull);
}

TEST_F(Psg, ResetRestoresPowerUpPeriodsButKeepsNoise) {
    wr(0, 0x12);
    wr(9, 3);
    wr(3, 5);
    wr(10, 0x04);
    wr(13, 0x0F);
    run(5000);
    // Taken after the run, when the noise has moved on from its power-up value, so a reset that
    // restarted it would show.
    const uint32_t lfsr = psg.noise_lfsr;
    psg.periph.reset(&psg.periph);
    for (int r = 0; r < 14; r++) EXPECT_EQ(psg.reg[r], 0) << r;
    // These are the periods that zeroed registers stand for, so reset has to recompute them as
    // well as clear the registers.
    EXPECT_EQ(psg.max[0], 4096U);
    EXPECT_EQ(psg.max[3], 0x20000U);
    EXPECT_EQ(psg.max[4], 64U);
    EXPECT_EQ(psg.env_vol, 10922);
    EXPECT_EQ(psg.noise_lfsr, lfsr);
}

TEST(PsgInit, RegistersItsStateUnderItsBusName) {
    test_snd snd;
    ASSERT_EQ(snd_setup(&snd, 44100), 0);
    test_psg psg;
    ASSERT_EQ(ay8910_init(&psg, 0xF0, &snd, 44100, -1, 1), 0);
    periph_bus_t *bus = periph_new(16, 16, 4);
    periph_register(bus, &psg.periph, 0xF0, 0xFF, "PSG1 AY8914");
    ser_hier_t *h = ser_find_hierarchy(bus->registry, "PSG1 AY8914");
    ASSERT_NE(h, nullptr);
    for (const char *key :
         {"reg", "max", "cnt", "env_cont", "env_atak", "env_altr", "env_hold", "env_vol", "chan"})
        EXPECT_NE(ser_find_key(h, key), nullptr) << key;
    ser_key_t *reg = ser_find_key(h, "reg");
    ASSERT_NE(reg, nullptr);
    EXPECT_EQ(reg->data, static_cast<void *>(psg.reg));
    EXPECT_EQ(reg->count, 14);
    EXPECT_NE(ser_find_hierarchy(h, "periph"), nullptr);
    // Through the bus, reads of the port offsets leave the answer to the pads.
    EXPECT_EQ(periph_read(bus, nullptr, 0xFE, 0xFFFF), 0xFFFFU);
    periph_write(bus, nullptr, 0xF1, 0x42);
    EXPECT_EQ(periph_read(bus, nullptr, 0xF1, 0xFFFF), 0x42U);
    periph_delete(bus);
}

// The limits themselves, 4000 and 48000, are accepted in WindowAndLimits, so these rows sit just
// outside them. A window of -1 means automatic, which makes -2 the first negative value to be
// refused.
TEST(PsgInit, RejectsBadRatesAndWindows) {
    struct Case {
        int rate, window;
        const char *msg;
    } cases[] = {
        {3999, -1, "ay8910:  Sampling rate of 3999 is invalid.  Must be between 4000 and 48000.\n"},
        {48001, -1,
         "ay8910:  Sampling rate of 48001 is invalid.  Must be between 4000 and 48000.\n"},
        {44100, 0, "ay8910:  Window size of 0 is invalid.  Must be at least 1.\n"},
        {44100, -2, "ay8910:  Window size of -2 is invalid.  Must be at least 1.\n"},
    };
    test_snd snd;
    ASSERT_EQ(snd_setup(&snd, 44100), 0);
    for (const Case &c : cases) {
        test_psg psg;
        testing::internal::CaptureStderr();
        EXPECT_EQ(ay8910_init(&psg, 0x1F0, &snd, c.rate, c.window, 1), -1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.msg);
    }
    // A refused init must not leave the mixer holding a source for a chip that was never set up.
    EXPECT_EQ(snd.src_cnt, 0);
}

TEST(PsgInit, WindowAndLimits) {
    struct Case {
        int rate, window, size;
    } cases[] = {{44100, -1, 10}, {4000, -1, 111}, {48000, -1, 9}, {22050, 3, 3}};
    for (const Case &c : cases) {
        test_snd snd;
        ASSERT_EQ(snd_setup(&snd, 44100), 0);
        test_psg psg;
        ASSERT_EQ(ay8910_init(&psg, 0xF0, &snd, c.rate, c.window, 1), 0);
        EXPECT_EQ(psg.window_size, c.size) << c.rate;
        EXPECT_EQ(psg.periph.min_tick, 7457U);
        EXPECT_EQ(psg.periph.max_tick, 7457U);
        EXPECT_EQ(psg.periph.addr_mask, 15U);
        EXPECT_EQ(snd.src_cnt, 1);
        EXPECT_EQ(psg.src.sndbuf.num_free, snd_buf_cnt - 1); // the PSG holds one
        EXPECT_NE(psg.src.cur_buf, nullptr);
    }
}

TEST(PsgInit, RateZeroHoldsRegistersOnly) {
    test_psg psg;
    // At rate 0 no mixer is needed, so null is passed and no tick function is installed.
    ASSERT_EQ(ay8910_init(&psg, 0x1F0, nullptr, 0, -1, 1), 0);
    EXPECT_EQ(psg.periph.tick, nullptr);
    psg.periph.write(&psg.periph, nullptr, 8, 0x40);
    EXPECT_EQ(ay8910_read(&psg.periph, nullptr, 8, 0xFFFF), 0x40U);
    EXPECT_EQ(psg.max[0], 0U); // nothing is synthesised, so no period is kept
}

// A game reading its registers back sees the same bits whether the sound
// output opened (a synthesising PSG) or not (registers only).
TEST(PsgInit, ReadBackKeepsTheSameBitsWithAndWithoutSound) {
    // The bits each register keeps, indexed by register number; the port offsets 14 and 15 are
    // left out.
    constexpr uint16_t kept[14] = {0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0x0F, 0x0F,
                                   0xFF, 0xFF, 0x1F, 0x0F, 0x3F, 0x3F, 0x3F};
    test_snd snd;
    ASSERT_EQ(snd_setup(&snd, 44100), 0);
    test_psg on, off;
    ASSERT_EQ(ay8910_init(&on, 0x1F0, &snd, 44100, -1, 1), 0);
    ASSERT_EQ(ay8910_init(&off, 0x1F0, nullptr, 0, -1, 1), 0);
    // 0xA5 and 0x5A are complements, so each kept bit is seen both set and clear. The bits above
    // the low byte, as in 0x015A, must be dropped.
    for (uint32_t data : {0xFFFFu, 0x00A5u, 0x015Au}) {
        for (uint32_t r = 0; r < 14; r++) {
            for (test_psg *psg : {&on, &off}) {
                psg->periph.write(&psg->periph, nullptr, r, data);
                EXPECT_EQ(ay8910_read(&psg->periph, nullptr, r, 0xFFFF), data & kept[r])
                    << "register " << r << " data " << data << (psg == &on ? " with" : " without")
                    << " sound";
            }
        }
    }
}

class PsgTrace : public ::testing::Test {
  protected:
    // Runs after a failed test too. If the variable stayed set, later chips in this process would
    // open trace files as well.
    void TearDown() override {
        unsetenv("VIREO_PSG_TRACE");
        std::filesystem::remove_all(dir);
    }
    std::string read(const std::filesystem::path &p) {
        std::ifstream f(p);
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }
    // The process id keeps test processes running side by side out of each other's directory.
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("psgtrace." + std::to_string(getpid()));
};

TEST_F(PsgTrace, FileNamesCarryTheBaseAddress) {
    struct Case {
        // The base address goes in as four hex digits before the last extension, or at the end if
        // there is none. A dot in a directory name, as in dir.d/psg, does not count as an
        // extension.
        std::string given, made;
        uint32_t base;
    } cases[] = {
        {"psg.txt", "psg01F0.txt", 0x1F0},
        {"psg.trace.log", "psg.trace00F0.log", 0xF0},
        {"psg", "psg01F0", 0x1F0},
        {"dir.d/psg", "dir.d/psg01F0", 0x1F0},
    };
    std::filesystem::create_directories(dir / "dir.d");
    for (const Case &c : cases) {
        // Set before init, because that is when the trace file is opened.
        setenv("VIREO_PSG_TRACE", (dir / c.given).c_str(), 1);
        test_snd snd;
        ASSERT_EQ(snd_setup(&snd, 44100), 0);
        test_psg psg;
        testing::internal::CaptureStdout();
        ASSERT_EQ(ay8910_init(&psg, c.base, &snd, 44100, -1, 1), 0);
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "ay8910:  Writing trace file to '" + (dir / c.made).string() + "'.\n");
        fclose(psg.trace);
        // Cleared so that nothing later uses the closed file.
        psg.trace = nullptr;
        EXPECT_TRUE(std::filesystem::exists(dir / c.made)) << c.made;
    }
}

TEST_F(PsgTrace, EveryWriteIsLoggedWithItsTime) {
    std::filesystem::create_directories(dir);
    setenv("VIREO_PSG_TRACE", (dir / "t.txt").c_str(), 1);
    test_snd snd;
    ASSERT_EQ(snd_setup(&snd, 44100), 0);
    test_psg psg;
    testing::internal::CaptureStdout();
    ASSERT_EQ(ay8910_init(&psg, 0x1F0, &snd, 44100, -1, 1), 0);
    testing::internal::GetCapturedStdout();
    periph_t cpu{};
    periph_t bus{};
    bus.requester = &cpu;
    // Needs more than 32 bits, so a log that cut the time short would lose the leading 1 in
    // 0000000100000014.
    cpu.now = 0x1'0000'0010ULL;
    psg.sound_time = cpu.now; // skip the four billion cycles of synthesis
    psg.periph.write(&psg.periph, &bus, 3, 0x1AB);
    // Without a bus there is no clock to log, so the time on this line is zero.
    psg.periph.write(&psg.periph, nullptr, 13, 0x0F);
    // Closing flushes the buffered lines, so the file is complete when it is read back.
    fclose(psg.trace);
    psg.trace = nullptr;
    EXPECT_EQ(read(dir / "t01F0.txt"), "0000000100000014: 3 AB\n0000000000000000: D 0F\n");
    EXPECT_EQ(psg.reg[3], 0xAB);
}

TEST_F(PsgTrace, UnwritableTraceFailsInit) {
    // The directory is never created, so opening the file fails and init has to fail with it.
    setenv("VIREO_PSG_TRACE", (dir / "missing" / "t.txt").c_str(), 1);
    test_snd snd;
    ASSERT_EQ(snd_setup(&snd, 44100), 0);
    test_psg psg;
    testing::internal::CaptureStderr();
    EXPECT_EQ(ay8910_init(&psg, 0x1F0, &snd, 44100, -1, 1), -1);
    const std::string err = testing::internal::GetCapturedStderr();
    // Matches just the start of this line, since the system's wording of the reason can differ.
    EXPECT_NE(err.find("ay8910: fopen(): "), std::string::npos) << err;
    EXPECT_NE(err.find("ay8910:  Could not open trace file '" +
                       (dir / "missing" / "t01F0.txt").string() + "' for writing\n"),
              std::string::npos)
        << err;
}

} // namespace
