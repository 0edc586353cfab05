#include "snd/snd.h"
#include "support/sound_records.h"

#include <gtest/gtest.h>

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

const snd_audio_ops_t fake_ops = {fake_lock, fake_unlock, fake_pause, nullptr};

class Mixer : public ::testing::Test {
  protected:
    void SetUp() override {
        pauses.clear();
        enabled = 1;
        snd_set_enable_source(fake_enabled);
        ASSERT_EQ(snd_setup(&snd, 44100), 0);
        snd.ops = &fake_ops;
    }
    void TearDown() override {
        snd_set_enable_source(nullptr);
        EXPECT_EQ(lock_depth, 0);
    }

    // A source fills `n` buffers with a constant value, as a PSG would.
    static void fill(snd_buf_t &b, int n, int16_t value) {
        for (int i = 0; i < n; i++) {
            int16_t *buf = b.free[--b.num_free];
            std::fill(buf, buf + snd_buf_size, value);
            b.dirty[b.num_dirty++] = buf;
        }
    }

    int32_t tick(uint32_t len) {
        const int32_t r = snd.periph.tick(&snd.periph, len);
        snd.periph.now += static_cast<uint64_t>(r);
        return r;
    }

    test_snd snd;
};

TEST_F(Mixer, LimitsFollowBufferSizeAndRate) {
    EXPECT_EQ(snd.periph.min_tick, 5194U);
    EXPECT_EQ(snd.periph.max_tick, 3 * 5194U);
    EXPECT_EQ(snd.num_free, 3);
    EXPECT_EQ(snd.num_inflight, 0);
}

TEST_F(Mixer, NoSourceLetsTimePass) {
    EXPECT_EQ(tick(5194), 5194);
}

TEST_F(Mixer, OneSourceExchangesBuffersWithoutCopying) {
    test_buf src;
    ASSERT_EQ(snd_register(&snd, &src), 0);
    EXPECT_EQ(src.num_free, 3);
    fill(src, 3, 1234);
    const std::vector<int16_t *> filled(src.dirty, src.dirty + 3);
    const std::vector<int16_t *> outputs(snd.free, snd.free + 3);

    EXPECT_EQ(tick(5194), 31168); // 1536 samples: 1536 * 894886 / 44100
    ASSERT_EQ(snd.num_inflight, 3);
    EXPECT_EQ(snd.num_free, 0);
    EXPECT_EQ(std::vector<int16_t *>(snd.inflight, snd.inflight + 3), filled);
    EXPECT_EQ(src.num_dirty, 0);
    ASSERT_EQ(src.num_free, 3);
    for (int i = 0; i < 3; i++) {
        EXPECT_NE(std::find(outputs.begin(), outputs.end(), src.free[i]), outputs.end());
    }
    EXPECT_EQ(snd.inflight[0][0], 1234);
}

TEST_F(Mixer, SeveralSourcesMixOnlyWhatAllHaveAndClamp) {
    test_buf a, b;
    ASSERT_EQ(snd_register(&snd, &a), 0);
    ASSERT_EQ(snd_register(&snd, &b), 0);
    fill(a, 1, 30000);
    fill(a, 1, -30000);
    fill(b, 1, 10000);

    tick(5194);
    ASSERT_EQ(snd.num_inflight, 1);
    EXPECT_EQ(snd.inflight[0][0], 32767);
    EXPECT_EQ(snd.inflight[0][snd_buf_size - 1], 32767);
    EXPECT_EQ(a.num_dirty, 1); // the second buffer waits for b
    EXPECT_EQ(b.num_dirty, 0);

    fill(b, 1, -10000);
    tick(5194);
    ASSERT_EQ(snd.num_inflight, 2);
    EXPECT_EQ(snd.inflight[1][0], -32768);

    fill(a, 1, 1000);
    fill(b, 1, -250);
    tick(5194);
    ASSERT_EQ(snd.num_inflight, 3);
    EXPECT_EQ(snd.inflight[2][7], 750);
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

    EXPECT_EQ(tick(5194), 31168); // skipped audio still counts as time spent
    ASSERT_EQ(snd.num_inflight, 1);
    EXPECT_EQ(snd.inflight[0][0], 3);
    EXPECT_EQ(src.drop, 0);
    EXPECT_EQ(src.tot_drop, 2);
    EXPECT_EQ(src.num_free, 3);
    EXPECT_EQ(snd.num_free, 2);
}

TEST_F(Mixer, FullQueueStopsTheClock) {
    test_buf src;
    ASSERT_EQ(snd_register(&snd, &src), 0);
    fill(src, 3, 5);
    tick(5194);
    fill(src, 1, 6);
    EXPECT_EQ(tick(5194), 0);
    EXPECT_EQ(src.num_dirty, 1);
}

TEST_F(Mixer, ClockAdvancesToTheMixedAudio) {
    test_buf src;
    ASSERT_EQ(snd_register(&snd, &src), 0);
    fill(src, 1, 0);
    EXPECT_EQ(tick(5194), 10389);
    EXPECT_EQ(snd.mixed_samples, 512U);
    EXPECT_EQ(tick(5194), 0); // nothing new to mix: time waits
}

TEST_F(Mixer, EmulationAheadOfAudioIsReported) {
    test_buf src;
    ASSERT_EQ(snd_register(&snd, &src), 0);
    fill(src, 1, 0);
    snd.periph.now = 20000;
    testing::internal::CaptureStderr();
    EXPECT_EQ(tick(5194), 5194);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "snd_t:  Too slow...\n");
}

TEST_F(Mixer, PlaybackStartsOnceMoreQueuedThanFree) {
    test_buf src;
    ASSERT_EQ(snd_register(&snd, &src), 0);
    fill(src, 1, 0);
    tick(5194);
    EXPECT_TRUE(pauses.empty()); // 1 queued, 2 free
    fill(src, 1, 0);
    tick(5194);
    EXPECT_EQ(pauses, std::vector<int>{0});
}

TEST_F(Mixer, DisabledSoundNeverUnpauses) {
    enabled = 0;
    test_buf src;
    ASSERT_EQ(snd_register(&snd, &src), 0);
    fill(src, 3, 0);
    tick(5194);
    EXPECT_TRUE(pauses.empty());
    fill(src, 1, 0);
    EXPECT_EQ(tick(5194), 0);
}

TEST_F(Mixer, PlayedBuffersReturnInOrder) {
    test_buf src;
    ASSERT_EQ(snd_register(&snd, &src), 0);
    fill(src, 1, 1);
    fill(src, 1, 2);
    tick(5194);
    int16_t *first = snd_take_inflight(&snd);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first[0], 1);
    snd_release(&snd, first);
    EXPECT_EQ(snd.num_inflight, 1);
    EXPECT_EQ(snd.inflight[0][0], 2);
    EXPECT_EQ(snd.num_free, 2);
    snd_release(&snd, snd_take_inflight(&snd));
    EXPECT_EQ(snd_take_inflight(&snd), nullptr);
}

} // namespace
