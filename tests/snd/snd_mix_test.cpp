#include "snd/snd.h"
#include "support/sound_records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// A pretend audio device: the lock is checked for balance, pause calls are
// recorded.
int lock_depth = 0;
std::vector<int> pauses;
int enabled = 1;

void fake_lock() {
    lock_depth++;
}
void fake_unlock() {
    lock_depth--;
}
void fake_pause(int on) {
    EXPECT_EQ(lock_depth, 1) << "pause outside the audio lock";
    pauses.push_back(on);
}
int fake_enabled() {
    return enabled;
}

const snd_audio_ops_t fake_ops = {fake_lock, fake_unlock, fake_pause, nullptr, nullptr};

class Mixer : public ::testing::Test {
  protected:
    void SetUp() override {
        pauses.clear();
        enabled = 1;
        snd_set_enable_source(&snd, fake_enabled);
        ASSERT_EQ(snd_setup(&snd, 44100), 0);
        snd.ops = &fake_ops;
    }
    void TearDown() override { EXPECT_EQ(lock_depth, 0); }

    // A source fills `n` buffers with a constant value, as a PSG would.
    static void fill(snd_buf_t &b, int n, int16_t value) {
        for (int i = 0; i < n; i++) {
            int16_t *buf = b.free[--b.num_free];
            std::fill(buf, buf + b.size, value);
            b.dirty[b.num_dirty++] = buf;
        }
    }

    int32_t tick(uint32_t len) {
        const int32_t r = snd.periph.tick(&snd.periph, len);
        snd.periph.now += static_cast<uint64_t>(r);
        return r;
    }

    // Everything queued, oldest first.
    std::vector<int16_t> queued() {
        std::vector<int16_t> q(snd_queued(&snd));
        q.resize(static_cast<size_t>(snd_pull(&snd, q.data(), static_cast<int>(q.size()))));
        return q;
    }

    test_snd snd;
};

TEST_F(Mixer, TicksOnTheSoundDevicesScheduleAndTakesTheWholeSpan) {
    EXPECT_EQ(snd.periph.min_tick, 7457U);
    EXPECT_EQ(snd.periph.max_tick, 7457U);
    EXPECT_EQ(tick(7457), 7457); // no source yet
    test_buf src;
    ASSERT_EQ(snd_register(&snd, &src), 0);
    EXPECT_EQ(tick(7457), 7457); // nothing to mix: time still goes on
    fill(src, 3, 0);
    EXPECT_EQ(tick(7457), 7457);
    EXPECT_EQ(snd.mixed_samples, 1536U);
}

TEST_F(Mixer, OneSourceQueuesItsBuffersAndGetsThemBack) {
    test_buf src;
    ASSERT_EQ(snd_register(&snd, &src), 0);
    EXPECT_EQ(src.num_free, 3);
    fill(src, 1, 1234);
    fill(src, 1, -7);
    tick(7457);
    EXPECT_EQ(src.num_dirty, 0);
    EXPECT_EQ(src.num_free, 3);
    const std::vector<int16_t> q = queued();
    ASSERT_EQ(q.size(), 2U * snd.buf_size);
    EXPECT_EQ(q.front(), 1234);
    EXPECT_EQ(q[snd.buf_size - 1], 1234);
    EXPECT_EQ(q[snd.buf_size], -7);
    EXPECT_EQ(q.back(), -7);
}

TEST_F(Mixer, SeveralSourcesMixOnlyWhatAllHaveAndClamp) {
    test_buf a, b;
    ASSERT_EQ(snd_register(&snd, &a), 0);
    ASSERT_EQ(snd_register(&snd, &b), 0);
    fill(a, 1, 30000);
    fill(a, 1, -30000);
    fill(b, 1, 10000);

    tick(7457);
    std::vector<int16_t> q = queued();
    ASSERT_EQ(q.size(), static_cast<size_t>(snd.buf_size));
    EXPECT_EQ(q.front(), 32767);
    EXPECT_EQ(q.back(), 32767);
    EXPECT_EQ(a.num_dirty, 1); // the second buffer waits for b
    EXPECT_EQ(b.num_dirty, 0);

    fill(b, 1, -10000);
    tick(7457);
    q = queued();
    ASSERT_EQ(q.size(), static_cast<size_t>(snd.buf_size));
    EXPECT_EQ(q.front(), -32768);

    fill(a, 1, 1000);
    fill(b, 1, -250);
    tick(7457);
    q = queued();
    ASSERT_EQ(q.size(), static_cast<size_t>(snd.buf_size));
    EXPECT_EQ(q[7], 750);
    EXPECT_EQ(a.num_free, 3);
    EXPECT_EQ(b.num_free, 3);
}

TEST_F(Mixer, LateBuffersAreSkipped) {
    test_buf src;
    ASSERT_EQ(snd_register(&snd, &src), 0);
    fill(src, 1, 1);
    fill(src, 1, 2);
    fill(src, 1, 3);
    src.drop = 2;

    tick(7457);
    const std::vector<int16_t> q = queued();
    ASSERT_EQ(q.size(), static_cast<size_t>(snd.buf_size));
    EXPECT_EQ(q.front(), 3);
    EXPECT_EQ(snd.mixed_samples, 1536U); // skipped audio still counts as time spent
    EXPECT_EQ(src.drop, 0);
    EXPECT_EQ(src.tot_drop, 2);
    EXPECT_EQ(src.num_free, 3);
}

// Nobody plays the queue (sound is off in the settings, so the device stays
// paused): it fills to its size, then every further sample is dropped at the
// output and counted, while the sources keep getting their buffers back and
// time keeps going.
TEST_F(Mixer, FullQueueDropsAndCountsWithoutHoldingTimeBack) {
    enabled = 0;
    test_buf src;
    ASSERT_EQ(snd_register(&snd, &src), 0);
    const uint64_t buffers = snd.ring_size / static_cast<uint64_t>(snd.buf_size) + 5;
    for (uint64_t i = 0; i < buffers; i++) {
        fill(src, 1, static_cast<int16_t>(i + 1));
        ASSERT_EQ(tick(7457), 7457);
        ASSERT_EQ(src.num_free, 3);
    }
    EXPECT_EQ(snd_queued(&snd), snd.ring_size);
    EXPECT_EQ(snd.dropped, 5U * static_cast<uint64_t>(snd.buf_size));
    EXPECT_EQ(snd.mixed_samples, buffers * static_cast<uint64_t>(snd.buf_size));
    // What is kept is the oldest audio, in order.
    const std::vector<int16_t> q = queued();
    EXPECT_EQ(q.front(), 1);
    EXPECT_EQ(q.back(), static_cast<int16_t>(snd.ring_size / static_cast<uint64_t>(snd.buf_size)));
}

// Buffers queued and pulls of other sizes meet the ring's end at every
// offset; what comes out is what went in, in order, and a buffer that finds
// only part of a free ring keeps its oldest part.
TEST_F(Mixer, QueueKeepsOrderAcrossTheRingsEnd) {
    enabled = 0;
    test_buf src;
    ASSERT_EQ(snd_register(&snd, &src), 0);
    int16_t next_in = 0;
    std::vector<int16_t> sent, got;
    auto send = [&](size_t keep) {
        int16_t *buf = src.free[--src.num_free];
        for (int k = 0; k < src.size; k++) buf[k] = next_in++;
        sent.insert(sent.end(), buf, buf + std::min<size_t>(keep, size_t(src.size)));
        src.dirty[src.num_dirty++] = buf;
        tick(7457);
    };
    auto pull = [&](int n) {
        std::vector<int16_t> out(static_cast<size_t>(n));
        out.resize(static_cast<size_t>(snd_pull(&snd, out.data(), n)));
        got.insert(got.end(), out.begin(), out.end());
    };
    // Fill up, then one buffer with room for a third of it: from then on
    // the buffers lie across the ring's end.
    while (snd_queued(&snd) + uint32_t(src.size) <= snd.ring_size) send(size_t(src.size));
    pull(int(snd_queued(&snd) + uint32_t(src.size) / 3 - snd.ring_size));
    send(size_t(src.size / 3));
    EXPECT_EQ(snd.dropped, uint64_t(src.size - src.size / 3));
    EXPECT_EQ(snd_queued(&snd), snd.ring_size);
    pull(int(snd.ring_size));
    const int pulls[] = {300, 700, 1000, 129};
    for (int i = 0; i < 60; i++) {
        send(size_t(src.size));
        pull(pulls[i % 4]);
    }
    pull(int(snd.ring_size));
    EXPECT_EQ(snd.dropped, uint64_t(src.size - src.size / 3));
    EXPECT_EQ(got, sent);
}

TEST_F(Mixer, PlaybackStartsOnceTheQueueReachesItsTarget) {
    test_buf src;
    ASSERT_EQ(snd_register(&snd, &src), 0);
    ASSERT_EQ(snd.target, 1280U); // two buffers and a half
    fill(src, 2, 0);
    tick(7457);
    EXPECT_TRUE(pauses.empty()); // 1024 queued
    fill(src, 1, 0);
    tick(7457);
    EXPECT_EQ(pauses, std::vector<int>{0});
}

// Rate control catching up after a pause delivers a burst of frames at
// once; while playing, a queue three times above its target is cut back to
// the target, the oldest samples dropped, so the latency is right again at
// once.
TEST_F(Mixer, BurstFarAboveTheTargetIsCutBackOldestFirst) {
    test_buf src;
    ASSERT_EQ(snd_register(&snd, &src), 0);
    for (int i = 0; i < 3; i++) {
        fill(src, 1, static_cast<int16_t>(i + 1));
        tick(7457);
    }
    ASSERT_EQ(pauses, std::vector<int>{0}); // playing
    for (int i = 3; i < 8; i++) {
        fill(src, 1, static_cast<int16_t>(i + 1));
        tick(7457);
    }
    // 8 buffers = 4096 samples came in, above three targets (3840): the
    // queue was cut to the newest 1280.
    EXPECT_EQ(snd_queued(&snd), 1280U);
    EXPECT_EQ(snd.dropped, 4096U - 1280U);
    const std::vector<int16_t> q = queued();
    EXPECT_EQ(q.front(), 6);
    EXPECT_EQ(q.back(), 8);
}

TEST_F(Mixer, DisabledSoundNeverUnpausesButTimeGoesOn) {
    enabled = 0;
    test_buf src;
    ASSERT_EQ(snd_register(&snd, &src), 0);
    for (int i = 0; i < 40; i++) {
        fill(src, 1, 0);
        ASSERT_EQ(tick(7457), 7457);
    }
    EXPECT_TRUE(pauses.empty());
    EXPECT_GT(snd.dropped, 0U);
}

// A pretend device whose clock runs at `speed` times its nominal rate pulls
// whole buffers from the queue, as SDL's callback does, while a source
// makes one buffer per 512 samples of emulated time; the mixer ticks every
// 7457 cycles. Returns the callbacks that found the queue short once
// playing had started, and the lowest and highest level seen after the
// first `settle` seconds.
struct device_run {
    int gaps = 0;
    uint32_t low = ~0u, high = 0;
};

device_run play_on_device(snd_t &snd, snd_buf_t &src, double speed, double seconds, double settle) {
    device_run r;
    const double tick_s = 7457 / 894886.25;
    uint64_t made = 0;
    double due = 0;
    std::vector<int16_t> chunk(static_cast<size_t>(snd.buf_size));
    bool playing = false;
    for (double t = tick_s; t < seconds; t += tick_s) {
        for (; made + static_cast<uint64_t>(snd.buf_size) <= static_cast<uint64_t>(t * 44100);
             made += static_cast<uint64_t>(snd.buf_size)) {
            int16_t *buf = src.free[--src.num_free];
            std::fill(buf, buf + src.size, 1000);
            src.dirty[src.num_dirty++] = buf;
        }
        snd.periph.now += static_cast<uint64_t>(snd.periph.tick(&snd.periph, 7457));
        playing = playing || !pauses.empty();
        if (!playing) continue;
        for (due += tick_s * 44100 * speed; due >= snd.buf_size; due -= snd.buf_size) {
            if (snd_pull(&snd, chunk.data(), snd.buf_size) < snd.buf_size) r.gaps++;
        }
        if (t > settle) {
            r.low = std::min(r.low, snd_queued(&snd));
            r.high = std::max(r.high, snd_queued(&snd));
        }
    }
    return r;
}

// A device within 5 % of its nominal rate plays a minute without a gap and
// without the queue piling up: the ratio follows the device's clock.
TEST_F(Mixer, QueueKeeperFollowsTheDeviceClock) {
    for (double speed : {0.95, 0.98, 1.0, 1.03, 1.05}) {
        SCOPED_TRACE(speed);
        test_snd s;
        ASSERT_EQ(snd_setup(&s, 44100), 0);
        s.ops = &fake_ops;
        pauses.clear();
        test_buf src;
        ASSERT_EQ(snd_register(&s, &src), 0);
        const device_run r = play_on_device(s, src, speed, 60, 10);
        EXPECT_EQ(r.gaps, 0);
        EXPECT_GE(r.low, 0U);
        EXPECT_LE(r.high, 2 * s.target);
        EXPECT_EQ(s.dropped, 0U);
        const double ratio = static_cast<double>(1ULL << 32) / static_cast<double>(s.rs.step);
        EXPECT_NEAR(ratio, speed, 0.006);
    }
}

// The trim never moves the ratio more than 0.5 % from the learned clock while
// the queue is near its target, and a device that plays nothing (paused)
// leaves the ratio where it was.
TEST_F(Mixer, QueueKeeperTrimsGentlyAndHoldsWhilePaused) {
    test_buf src;
    ASSERT_EQ(snd_register(&snd, &src), 0);
    play_on_device(snd, src, 1.02, 30, 0);
    EXPECT_LE(std::fabs(snd.steer.trim), 0.005);
    fill(src, 1, 0);
    tick(7457); // the keeper sees what the device played last
    const uint64_t step = snd.rs.step;
    for (int i = 0; i < 200; i++) {
        fill(src, 1, 0);
        tick(7457);
    }
    EXPECT_EQ(snd.rs.step, step);
}

// Two consoles' mixers, set up one after the other with different buffer
// sizes, each mix with their own accumulators and hand their sources buffers
// of their own size.
TEST(Mixers, EachKeepsItsBufferSizeAndAccumulators) {
    struct console {
        int size;
        int16_t a, b, sum;
        test_snd snd;
        test_buf src[2];
    } consoles[] = {{1024, -100, 40, -60, {}, {}}, {256, 20000, 20000, 32767, {}, {}}};
    for (console &c : consoles) {
        c.snd.buf_size = c.size;
        ASSERT_EQ(snd_setup(&c.snd, 44100), 0);
        c.snd.ops = &fake_ops;
        for (test_buf &b : c.src) ASSERT_EQ(snd_register(&c.snd, &b), 0);
    }
    for (console &c : consoles) {
        for (int i = 0; i < 2; i++) {
            snd_buf_t &b = c.src[i];
            ASSERT_EQ(b.size, c.size);
            int16_t *buf = b.free[--b.num_free];
            std::fill(buf, buf + b.size, i ? c.b : c.a);
            b.dirty[b.num_dirty++] = buf;
        }
        c.snd.periph.tick(&c.snd.periph, 7457);
        std::vector<int16_t> q(snd_queued(&c.snd));
        q.resize(static_cast<size_t>(snd_pull(&c.snd, q.data(), static_cast<int>(q.size()))));
        ASSERT_EQ(q.size(), static_cast<size_t>(c.size));
        EXPECT_EQ(std::count(q.begin(), q.end(), c.sum), c.size) << c.size;
    }
}

// A device that plays in emulated time is handed each mixed buffer as it is
// made, and the queue stays empty.
std::vector<int16_t> played;
void fake_play(snd_t *, const int16_t *buf, int n) {
    played.insert(played.end(), buf, buf + n);
}
const snd_audio_ops_t clocked_ops = {fake_lock, fake_unlock, fake_pause, nullptr, fake_play};

TEST_F(Mixer, ClockedDeviceIsHandedEveryMixedBuffer) {
    snd.ops = &clocked_ops;
    played.clear();
    test_buf a, b;
    ASSERT_EQ(snd_register(&snd, &a), 0);
    ASSERT_EQ(snd_register(&snd, &b), 0);
    fill(a, 2, 100);
    fill(b, 2, 23);
    tick(7457);
    ASSERT_EQ(played.size(), 2U * snd.buf_size);
    EXPECT_EQ(std::count(played.begin(), played.end(), 123), 2 * snd.buf_size);
    EXPECT_EQ(snd_queued(&snd), 0U);
    EXPECT_EQ(snd.rs.step, 1ULL << 32); // nothing to keep: the ratio stays exact
}

} // namespace

namespace {

// A record that only plays, as the programs' audio device: the machine's
// output handed to it between slices is queued in order (or handed straight
// to a clocked device), and playing starts once the queue holds its target.
TEST_F(Mixer, ADeviceFedBetweenSlicesQueuesAndStartsAtItsTarget) {
    std::vector<int16_t> samples(1000);
    for (size_t i = 0; i < samples.size(); i++) samples[i] = static_cast<int16_t>(i);
    snd_play(&snd, samples.data(), 1000);
    EXPECT_TRUE(pauses.empty()); // 1000 of a target of 1280
    snd_play(&snd, nullptr, 0);  // a tick that made nothing
    EXPECT_TRUE(pauses.empty());
    snd_play(&snd, samples.data(), 300);
    EXPECT_EQ(pauses, std::vector<int>{0});
    const std::vector<int16_t> q = queued();
    ASSERT_EQ(q.size(), 1300U);
    EXPECT_EQ(q[999], 999);
    EXPECT_EQ(q[1000], 0);
    EXPECT_EQ(q[1299], 299);

    snd.ops = &clocked_ops;
    played.clear();
    snd_play(&snd, samples.data(), 7);
    EXPECT_EQ(played, std::vector<int16_t>(samples.begin(), samples.begin() + 7));
    EXPECT_EQ(snd_queued(&snd), 0U);
}

} // namespace
