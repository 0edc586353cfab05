/*
 * Tests the sound output on SDL's own audio drivers, following samples from a source's buffers
 * through the mixer's tick into the queue and on to the device or a WAV file. Sources hand over
 * dirty buffers, the tick mixes them into the queue, and snd_fill or SDL's audio thread drains it.
 * Volume and the on/off setting reach the record through callback functions. SDL reads
 * SDL_AUDIODRIVER when its audio subsystem starts, so a test must set it before snd_init, and the
 * subsystem must be quit before another driver can take effect.
 */
#include "support/sound_records.h"
#include "support/tone.h"
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ay8910/ay8910.h"
#include "periph/periph.h"
#include "snd/snd.h"

namespace {

namespace fs = std::filesystem;

int volume = 50;
int get_volume() {
    return volume;
}
int sound_off() {
    return 0;
}

class Audio : public ::testing::Test {
  protected:
    void SetUp() override {
        // Headless: the dummy driver unless the runner picked one.
        if (const char *d = getenv("SDL_AUDIODRIVER"); !d || !*d)
            setenv("SDL_AUDIODRIVER", "dummy", 1);
        fs::create_directories(dir);
        volume = 50;
        snd_set_volume_source(&snd, get_volume);
    }
    // The device is closed before its subsystem quits, and quitting lets the next test's driver
    // choice count. The directory goes last, once nothing writes into it.
    void TearDown() override {
        audio_shutdown();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        fs::remove_all(dir);
    }

    // Plays the part of a sound source: takes the top buffer off the free stack, fills it and
    // appends it to the dirty list, so buffers are mixed in the order of the calls. The source
    // must be registered and have a free buffer left, as num_free is not checked.
    static void fill(snd_buf_t &b, int16_t value) {
        int16_t *buf = b.free[--b.num_free];
        std::fill(buf, buf + b.size, value);
        b.dirty[b.num_dirty++] = buf;
    }

    // A file that can't be opened gives an empty vector, which the callers' size or content checks
    // then catch.
    static std::vector<uint8_t> slurp(const fs::path &p) {
        std::ifstream f(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    }

    // The process id keeps test runs going on at the same time out of each other's files.
    fs::path dir = fs::temp_directory_path() / ("sndtest." + std::to_string(getpid()));
    test_snd snd;
};

TEST_F(Audio, CallbackPlaysQueueAtHandheldVolume) {
    snd_set_enable_source(&snd, sound_off); // keep the device paused: the test is the callback
    ASSERT_EQ(snd_init(&snd, 44100, nullptr), 0);
    ASSERT_EQ(snd.buf_size, 512);
    test_buf src;
    ASSERT_EQ(snd_register(&snd, &src), 0);

    // The expected values fit a volume scaled to SDL's 0..128 range and cut to an integer: 30 %
    // gives 38, and 10000 * 38 / 128 = 2968.75 comes out as 2968, not 3000.
    struct Case {
        int volume;
        int16_t in, out;
    } cases[] = {{50, 10000, 5000},
                 {100, 10000, 10000},
                 {30, 10000, 2968},
                 {0, 10000, 0},
                 {50, -8000, -4000}};
    std::vector<int16_t> stream(static_cast<size_t>(snd.buf_size));
    for (const Case &c : cases) {
        volume = c.volume;
        fill(src, c.in);
        snd.periph.tick(&snd.periph, snd.periph.min_tick);
        // A nonzero pattern, so that samples the callback leaves alone or mixes onto old content
        // show up.
        std::fill(stream.begin(), stream.end(), 0x5555);
        snd_fill(&snd, reinterpret_cast<uint8_t *>(stream.data()), 2 * snd.buf_size);
        EXPECT_EQ(stream.front(), c.out) << "volume " << c.volume;
        EXPECT_EQ(stream.back(), c.out) << "volume " << c.volume;
        // One buffer went in and one callback took it out, so the next volume starts on an empty
        // queue.
        EXPECT_EQ(snd_queued(&snd), 0U);
    }
    EXPECT_EQ(snd.gaps, 0U);
    // An empty queue plays silence whatever the stream held, and counts it.
    std::fill(stream.begin(), stream.end(), 0x5555);
    snd_fill(&snd, reinterpret_cast<uint8_t *>(stream.data()), 2 * snd.buf_size);
    EXPECT_EQ(std::count(stream.begin(), stream.end(), 0), snd.buf_size);
    EXPECT_EQ(snd.gaps, 1U);
    // gaps counts callbacks that ran short, starved the samples they lacked: here one callback and
    // a whole buffer.
    EXPECT_EQ(snd.starved, static_cast<uint64_t>(snd.buf_size));
}

TEST_F(Audio, BufferSizeStaysUsableWhateverIsAsked) {
    // With 0 the choice is left to snd_init, so just the range is checked; the other sizes must be
    // kept as asked.
    for (int asked : {0, 256, 512}) {
        test_snd s;
        s.buf_size = asked;
        ASSERT_EQ(snd_init(&s, 44100, nullptr), 0) << asked;
        EXPECT_GE(s.buf_size, 1) << asked;
        EXPECT_LE(s.buf_size, 16384) << asked;
        if (asked) {
            EXPECT_EQ(s.buf_size, asked);
        }
        // The queue holds playing at two and a half device buffers, with
        // room for the mixer's bursts above that.
        EXPECT_EQ(s.target, static_cast<uint32_t>(s.buf_size) * 5 / 2);
        // For 512 samples the target is 1280, so the ring must hold at least 5120.
        EXPECT_GE(s.ring_size, 4 * s.target);
        audio_shutdown();
    }
}

int sound_on() {
    return 1;
}

TEST_F(Audio, MenusPauseAndResumeOnlyWithSoundEnabled) {
    ASSERT_EQ(snd_init(&snd, 44100, nullptr), 0);
    EXPECT_EQ(SDL_GetAudioStatus(), SDL_AUDIO_PAUSED);
    // The rows build on each other: each starts from the state the row before left. With sound off
    // both calls must change nothing, which is why the third row still expects PLAYING.
    struct Case {
        int (*enabled)();
        void (*call)();
        SDL_audiostatus after;
    } cases[] = {
        {sound_off, audio_resume, SDL_AUDIO_PAUSED},
        {sound_on, audio_resume, SDL_AUDIO_PLAYING},
        {sound_off, audio_pause, SDL_AUDIO_PLAYING},
        {sound_on, audio_pause, SDL_AUDIO_PAUSED},
    };
    for (const Case &c : cases) {
        snd_set_enable_source(&snd, c.enabled);
        c.call();
        EXPECT_EQ(SDL_GetAudioStatus(), c.after);
    }
}

TEST_F(Audio, MissingDeviceFailsWithItsReason) {
    const char *old = getenv("SDL_AUDIODRIVER");
    // Copied because the setenv below may invalidate the pointer getenv returned.
    const std::string saved = old ? old : "";
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(snd_init(&snd, 44100, nullptr), -1);
    const std::string err = testing::internal::GetCapturedStderr();
    setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
    EXPECT_EQ(err.rfind("snd:  Couldn't open audio: ", 0), 0U) << err;
    // Longer than the bare prefix and newline, so some reason must stand between them.
    EXPECT_GT(err.size(), std::string("snd:  Couldn't open audio: \n").size());
    EXPECT_EQ(err.back(), '\n');
}

TEST_F(Audio, RecordingStartsAtFirstSoundAndKeepsLengths) {
    snd_set_enable_source(&snd, sound_off);
    const fs::path wav = dir / "out.wav";
    std::ofstream(wav) << "an earlier recording";
    ASSERT_EQ(snd_init(&snd, 22050, wav.c_str()), 0);
    test_buf src;
    ASSERT_EQ(snd_register(&snd, &src), 0);
    // The silent buffer comes before the first sound and must not be recorded; the file then holds
    // one buffer, not two.
    fill(src, 0);
    fill(src, 0x1234);
    snd.periph.tick(&snd.periph, snd.periph.min_tick);
    // Until the recording is closed complete, the earlier file keeps its name.
    const std::vector<uint8_t> before = slurp(wav);
    EXPECT_EQ(std::string(before.begin(), before.end()), "an earlier recording");
    ASSERT_EQ(snd_close_wav(&snd), 0);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator{}), 1)
        << "no temporary file is left";

    const std::vector<uint8_t> f = slurp(wav);
    ASSERT_EQ(f.size(), 44U + 2U * static_cast<size_t>(snd.buf_size));
    // Reads a little-endian 32-bit header field. The size check above keeps the offsets in range.
    auto le32 = [&](size_t o) {
        return static_cast<uint32_t>(f[o] | f[o + 1] << 8 | f[o + 2] << 16 | f[o + 3] << 24);
    };
    EXPECT_EQ(std::string(f.begin(), f.begin() + 4), "RIFF");
    EXPECT_EQ(std::string(f.begin() + 8, f.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(le32(24), 22050U);
    // Bytes per second: 22050 samples of two bytes, one channel.
    EXPECT_EQ(le32(28), 44100U);
    EXPECT_EQ(std::string(f.begin() + 36, f.begin() + 40), "data");
    EXPECT_EQ(le32(40), 2U * snd.buf_size);
    // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36, plus the data.
    EXPECT_EQ(le32(4), 36U + 2U * snd.buf_size);
    EXPECT_EQ(f[44], 0x34);
    EXPECT_EQ(f[45], 0x12);
}

// The whole path as the machine runs it: PSG and mixer on a bus, the audio
// thread draining the queue into SDL's disk driver at its own pace, the
// emulation waiting while the queue is well above its target. The queue
// keeper resamples the mixed stream by the ratio the device's clock needs,
// so the file holds the chip's tone scaled by that ratio: on the device's
// own clock it plays at the chip's frequency.
TEST_F(Audio, ToneThroughTheDiskDriverHasTheChipFrequency) {
    const char *old = getenv("SDL_AUDIODRIVER");
    const std::string saved = old ? old : "";
    int n = 0;
    // Tones of about 2237, 440 and 112 Hz, by clock / (8 * period).
    for (uint32_t period : {50u, 254u, 1000u}) {
        const fs::path raw = dir / ("tone" + std::to_string(period) + ".raw");
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
        // Hides the fixture's record, so every round starts with an empty queue and fresh counters
        // for the ratio below.
        test_snd snd;
        ASSERT_EQ(snd_init(&snd, 44100, nullptr), 0);
        test_psg psg;
        ASSERT_EQ(ay8910_init(&psg, 0x1F0, &snd, 44100, -1, 1), 0);
        // Each round builds a fresh bus; the registry's names only need to differ.
        periph_bus_t *b = periph_new(16, 16, 4);
        const std::string psg_name = "PSG" + std::to_string(++n);
        periph_register(b, &psg.periph, 0x1F0, 0x1FF, psg_name.c_str());
        periph_register(b, &snd.periph, 0, 0, "[Sound]");

        // The mixer register's enable bits are active low: 0x3E turns on the tone of channel A
        // alone. Then come its full volume and its period, split into low and high bytes: 1000 is
        // written as 0xE8 and 3.
        periph_write(b, nullptr, 0x1F8, 0x3E);
        periph_write(b, nullptr, 0x1FB, 0x0F);
        periph_write(b, nullptr, 0x1F0, period & 0xFF);
        periph_write(b, nullptr, 0x1F4, period >> 8);
        // Bounds the waiting loops, so a stalled device ends in a failed length check instead of a
        // hang.
        const uint32_t deadline = SDL_GetTicks() + 10000;
        auto queued = [&] {
            // The audio thread pulls from the queue meanwhile, so its level is read under SDL's
            // lock.
            SDL_LockAudio();
            const uint32_t q = snd_queued(&snd);
            SDL_UnlockAudio();
            return q;
        };
        while (snd.mixed_samples < 30000 && SDL_GetTicks() < deadline) {
            periph_tick(b, 2000);
            while (queued() > 2 * snd.target && SDL_GetTicks() < deadline) SDL_Delay(1);
        }
        while (queued() && SDL_GetTicks() < deadline) SDL_Delay(5);
        // An empty queue means the callback has taken the last samples, not that the driver has
        // written them yet.
        SDL_Delay(30);
        audio_shutdown();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        periph_delete(b);

        const std::vector<uint8_t> bytes = slurp(raw);
        std::vector<int16_t> s(bytes.size() / 2);
        memcpy(s.data(), bytes.data(), s.size() * 2);
        // SDL may have widened our mono stream to the device's stereo.
        bool stereo = s.size() % 2 == 0;
        // Taken as stereo only if every pair matches; a single differing pair keeps the samples as
        // mono.
        for (size_t i = 0; stereo && i < s.size(); i += 2) stereo = s[i] == s[i + 1];
        if (stereo) {
            // Halving in place works because the read index 2 * i is never behind the write index.
            for (size_t i = 0; i < s.size() / 2; i++) s[i] = s[2 * i];
            s.resize(s.size() / 2);
        }
        // Below the 30000 samples mixed, since a ratio at the low end of the allowed band, 0.93,
        // leaves about 27900.
        ASSERT_GT(s.size(), 25000U) << period;
        // Samples queued per sample mixed. At 1.02 a wave is stretched over 2 % more samples, so a
        // 440.4 Hz tone measures about 431.8 Hz in the file; hence the division by the ratio
        // below.
        const double ratio = double(snd.ring_in) / double(snd.mixed_samples);
        EXPECT_NEAR(ratio, 1.0, 0.07);
        const double want = 894886.25 / (8.0 * period) / ratio;
        EXPECT_NEAR(measure_hz(s, 44100), want, want * 0.005) << "period " << period;
    }
    setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
}

} // namespace
