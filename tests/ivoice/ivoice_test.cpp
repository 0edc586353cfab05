/*
 * Drives the speech device without a bus: tests call its read, write and tick functions directly
 * and advance its clock themselves. Bits assembles sequencer code, which reaches the device either
 * as ROM page 1 or as words through the FIFO. The Speech fixture then ticks the device, takes its
 * finished sound buffers and collects the synthesis samples from its ring, so a test can check
 * registers, decoded parameters and the samples produced. Port 0 takes a start address; port 1
 * takes FIFO words, and bit 10 written there resets the device.
 */
#include "ivoice/ivoice.h"
#include "support/sound_records.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

// Writes microsequencer fields least significant bit first, as the chip
// reads them.
class Bits {
  public:
    // Appends the low n bits of v at the current bit position, which need not be on a byte
    // boundary. The vector grows with zero bytes, so only the one bits have to be set.
    void put(uint32_t v, uint32_t n) {
        for (uint32_t i = 0; i < n; i++, bit_++) {
            if (bit_ / 8 >= bytes_.size()) bytes_.resize(bit_ / 8 + 1);
            if ((v >> i) & 1) bytes_[bit_ / 8] |= static_cast<uint8_t>(1U << (bit_ % 8));
        }
    }
    // The immediate goes first and so lands in the low half: on a byte boundary, instr(8, 15)
    // makes the byte 0x8F.
    void instr(uint32_t opcode, uint32_t imm) {
        put(imm, 4);
        put(opcode, 4);
    }
    // Opcode 8 in data format 0: amplitude, period, 12 coefficient bytes.
    void load_all(uint32_t repeat, uint8_t amp, uint8_t period, std::array<uint8_t, 12> coef = {}) {
        // The whole instruction takes 8 + 16 + 96 = 120 bits, which is 15 bytes or 12 FIFO words.
        instr(8, repeat);
        put(amp, 8);
        put(period, 8);
        for (uint8_t c : coef) put(c, 8);
    }
    const std::vector<uint8_t> &bytes() const { return bytes_; }
    // The stream as 10-bit FIFO words.
    std::vector<uint16_t> words() const {
        // Rounds up, so a last word that is only partly used is kept and padded with zero bits:
        // 136 bits make 14 words.
        std::vector<uint16_t> w((bit_ + 9) / 10);
        for (uint32_t b = 0; b < bit_; b++)
            if ((bytes_[b / 8] >> (b % 8)) & 1) w[b / 10] |= static_cast<uint16_t>(1U << (b % 10));
        return w;
    }

  private:
    std::vector<uint8_t> bytes_;
    uint32_t bit_ = 0;
};

class Speech : public ::testing::Test {
  protected:
    // The sound side must be set up before the device, which attaches its source to it. The -1
    // asks for an automatic window size; the message that reports it is captured for a test to
    // compare.
    void SetUp() override {
        ASSERT_EQ(snd_setup(&snd, 44100), 0);
        testing::internal::CaptureStdout();
        ASSERT_EQ(ivoice_init(&iv, 0x80, &snd, 44100, -1, nullptr), 0);
        init_out = testing::internal::GetCapturedStdout();
    }

    // Offsets count from the device's own base, since no bus is there to subtract 0x80.
    uint32_t rd(uint32_t off) { return iv.periph.read(&iv.periph, nullptr, off, 0xFFFF); }
    void wr(uint32_t off, uint32_t data) { iv.periph.write(&iv.periph, nullptr, off, data); }

    // Replaces page 1 with `code` placed at byte `offset` of the page.
    void page1(const Bits &code, uint32_t offset) {
        // The device keeps a pointer to page, not a copy, so later changes to the array are seen
        // at once. Each call clears the page first, so it can hold only one piece of code. The
        // code must fit between offset and the end of the 4096 bytes.
        std::fill(page.begin(), page.end(), 0);
        std::copy(code.bytes().begin(), code.bytes().end(), page.begin() + offset);
        iv.rom_pages[1] = page.data();
    }

    // Plays the mixer's part: it copies each full buffer to out and returns it to the free list.
    // Without this the device would run out of buffers.
    void drain() {
        snd_buf_t &b = iv.src.sndbuf;
        for (int i = 0; i < b.num_dirty; i++) {
            out.insert(out.end(), b.dirty[i], b.dirty[i] + b.size);
            b.free[b.num_free++] = b.dirty[i];
        }
        b.num_dirty = 0;
    }

    // Ticks as the bus would; collects the output and the 10 kHz synthesis
    // samples (the ring's indexes drop by 4096 now and then).
    void tick(uint32_t len) {
        // The device reports the time it covered, and the sign is dropped before its clock is
        // advanced.
        const int32_t r = iv.periph.tick(&iv.periph, len);
        iv.periph.now += static_cast<uint64_t>(std::abs(r));
        drain();
        // Taking 4096 off seen leaves seen & 4095 unchanged, so reading goes on at the same slot.
        // This works as long as a tick adds fewer samples than the ring holds.
        if (iv.ring_in < seen) seen -= 4096;
        for (; seen < iv.ring_in; seen++) synth.push_back(iv.ring[seen & 4095]);
    }

    // Runs for at least n console frames.
    void frames(int n) {
        // Time moves in whole ticks, so the run may go past the end by part of one.
        const uint64_t end = iv.periph.now + static_cast<uint64_t>(n) * MACHINE_FRAME_CYCLES;
        while (iv.periph.now < end) tick(iv.periph.max_tick);
    }

    const std::vector<int16_t> &ring() const { return synth; }
    // Moves seen up to the device's write index as well; clearing synth alone would let samples
    // not yet collected into the next capture.
    void restart_capture() {
        synth.clear();
        seen = iv.ring_in;
    }

    test_snd snd;
    test_iv iv;
    std::string init_out;
    std::array<uint8_t, 4096> page{};
    std::vector<int16_t> out;
    std::vector<int16_t> synth;
    uint32_t seen = 0;
};

TEST_F(Speech, InitialisesForTheMachine) {
    EXPECT_EQ(init_out, "ivoice:  Automatic sliding-window setting: 9\n");
    EXPECT_EQ(iv.window_size, 9);
    EXPECT_EQ(iv.periph.min_tick, 7457U);
    EXPECT_EQ(iv.periph.max_tick, 7457U);
    EXPECT_EQ(snd.src_cnt, 1);
    EXPECT_NE(iv.src.cur_buf, nullptr);
}

// Both limits are inclusive, so each is tested with the value on it and the one just outside.
TEST(SpeechInit, RateLimits) {
    struct Case {
        int rate;
        int result;
        std::string err;
    } cases[] = {
        {9999, -1,
         "ivoice:  Sampling rate of 9999 is invalid.  Must be between 10000 and 48000.\n"},
        {48001, -1,
         "ivoice:  Sampling rate of 48001 is invalid.  Must be between 10000 and 48000.\n"},
        {10000, 0, ""},
        {48000, 0, ""},
    };
    for (const Case &c : cases) {
        // A fresh sound object per case, because a device that initialises attaches a source to
        // it.
        test_snd snd;
        ASSERT_EQ(snd_setup(&snd, 44100), 0);
        test_iv iv;
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        EXPECT_EQ(ivoice_init(&iv, 0x80, &snd, c.rate, 3, nullptr), c.result) << c.rate;
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
    }
}

// The low byte counts in units of two bytes within page 1: 0x25 is byte 0x4A, and the pending
// address is kept in bits, 0x25 * 16 = 0x250. Port 0 reads 0x8000 when it can take an address and
// 0 while one is waiting.
TEST_F(Speech, AddressRegisterTakesOneAddressAtATime) {
    EXPECT_EQ(rd(0), 0x8000U);
    EXPECT_EQ(rd(1), 0U);
    for (uint32_t off = 2; off < 16; off++) EXPECT_EQ(rd(off), 0x00FFU) << off;

    Bits code; // at byte 0x104A: a load of amplitude 0x21 (2 << 1)
    code.load_all(15, 0x21, 50);
    page1(code, 0x4A);
    wr(0, 0x125); // only the low byte counts
    EXPECT_EQ(rd(0), 0U);
    wr(0, 0x30); // dropped: an address is already pending
    EXPECT_EQ(iv.pending_addr, 0x250U);
    // The sequencer only picks the address up when time passes, which frees the register for the
    // next one.
    frames(1);
    EXPECT_EQ(rd(0), 0x8000U);
    EXPECT_EQ(iv.param[0], 0x21);
    EXPECT_EQ(iv.param[1], 50);
}

// 0xF800 sets the high bits but leaves out bit 10, which would reset the FIFO. The 65th word,
// 0x340, must be dropped; had it wrapped round, word 0 would no longer be 0x300.
TEST_F(Speech, FifoHoldsSixtyFourWordsAndResets) {
    for (uint32_t i = 0; i < 65; i++) wr(1, 0xF800 | 0x300 | i); // bits above 9 dropped
    EXPECT_EQ(iv.fifo_in, 64U);
    EXPECT_EQ(rd(1), 0x8000U);
    EXPECT_EQ(iv.fifo_words[0], 0x300);
    EXPECT_EQ(iv.fifo_words[63], 0x33F);
    wr(1, 0x400);
    EXPECT_EQ(rd(1), 0U);
    EXPECT_EQ(iv.fifo_in, 0U);
    wr(1, 0x155);
    EXPECT_EQ(iv.fifo_in, 1U);
}

TEST_F(Speech, ResetSilencesAnUtterance) {
    wr(0, 1); // "ah"
    frames(3);
    EXPECT_NE(iv.amplitude, 0);
    wr(1, 0x400);
    EXPECT_EQ(iv.amplitude, 0);
    EXPECT_EQ(iv.idle, 1);
    EXPECT_EQ(rd(0), 0x8000U);
    restart_capture();
    frames(3);
    for (int16_t v : ring()) ASSERT_EQ(v, 0);
}

// An amplitude byte is a five-bit value shifted left by its top three bits: 0xE3 is 3 << 7 = 384.
// For coefficients, the pairs 0x01 and 0xFF, and 0x45 and 0xBB, show that negating the byte
// negates the result.
TEST_F(Speech, CoefficientAndAmplitudeBytes) {
    struct Case {
        uint8_t byte;
        int16_t coef;
    } coefs[] = {{0x85, 507}, {0x05, -41},  {0x80, 0},   {0xFF, 9},   {0x00, 0},
                 {0x01, -9},  {0x7F, -511}, {0xBB, 425}, {0xC2, 397}, {0x45, -425}};
    struct Amp {
        uint8_t byte;
        int32_t amplitude;
    } amps[] = {{0xE3, 384}, {0x1F, 31}, {0xFF, 31 << 7}, {0x40, 0}, {0x21, 2}};
    for (const Case &c : coefs) {
        for (const Amp &a : amps) {
            Bits code;
            // The bytes come in pairs, backward coefficient before forward, so byte 0 is
            // back_coef[0] and byte 3 is fwd_coef[1]. The zero in byte 1 checks that the two are
            // not swapped.
            code.load_all(1, a.byte, 40, {c.byte, 0, 0, c.byte});
            page1(code, 0);
            // Ends the previous case's speech and frees the address register; otherwise the write
            // below could be dropped.
            ivoice_reset(&iv.periph);
            wr(0, 0);
            frames(1);
            EXPECT_EQ(iv.back_coef[0], c.coef) << int(c.byte);
            EXPECT_EQ(iv.fwd_coef[1], c.coef) << int(c.byte);
            EXPECT_EQ(iv.fwd_coef[0], 0);
            EXPECT_EQ(iv.amplitude, a.amplitude) << int(a.byte);
        }
    }
}

// The output is the excitation divided by 16, held to -128..127 and placed in the high byte. 0xF0
// means 16 << 7 = 2048, which gives 128 and is clamped to 127, while -2048 gives -128 and just
// fits. 0xDF means 31 << 6 = 1984, which gives 124 with no clamping. Period 0 selects noise; any
// other period here gives positive pulses with zeros between them, so the minimum is 0.
TEST_F(Speech, OutputClampsToEightBits) {
    struct Case {
        uint8_t amp, period;
        int16_t hi, lo;
    } cases[] = {
        {0xF0, 20, 0x7F00, 0},       // 2048 pulses
        {0xDF, 20, 124 * 256, 0},    // 1984 pulses
        {0xFF, 20, 0x7F00, 0},       // 3968 pulses
        {0xF0, 0, 0x7F00, -32768},   // noise of +-2048
        {0xDF, 0, 124 * 256, -31744} // noise of +-1984
    };
    for (const Case &c : cases) {
        Bits code; // no filter: the output is the excitation itself
        code.load_all(15, c.amp, c.period);
        page1(code, 0);
        ivoice_reset(&iv.periph);
        restart_capture();
        wr(0, 0);
        frames(1);
        const std::vector<int16_t> r = ring();
        ASSERT_FALSE(r.empty());
        EXPECT_EQ(*std::max_element(r.begin(), r.end()), c.hi)
            << int(c.amp) << "/" << int(c.period);
        EXPECT_EQ(*std::min_element(r.begin(), r.end()), c.lo)
            << int(c.amp) << "/" << int(c.period);
    }
}

TEST_F(Speech, SixteenBitFilterStateWraps) {
    // One section with a forward coefficient of +1.98 grows until it wraps.
    Bits code;
    // Amplitude 31 << 7 = 3968 gives the filter a large first pulse, and the second coefficient
    // byte is the forward one of the first section.
    code.load_all(15, 0xFF, 200, {0x00, 0x82});
    page1(code, 0);
    wr(0, 0);
    frames(1);
    const std::vector<int16_t> r = ring();
    // A saturating filter would stay pinned at 0x7F00 once there; a wrapping
    // one swings to the negative limit.
    EXPECT_NE(std::find(r.begin(), r.end(), 0x7F00), r.end());
    EXPECT_NE(std::find(r.begin(), r.end(), -32768), r.end());
}

// Autocorrelation peak of a stretch of 10 kHz samples, as a period in samples.
int pitch_period(const std::vector<int16_t> &s, size_t from, size_t len) {
    int best = 0;
    double best_sum = 0;
    // Only lags from 30 to 149 are tried, so shorter periods are not found. The caller must supply
    // at least from + len + 149 samples, as there is no bounds check.
    for (int lag = 30; lag < 150; lag++) {
        double sum = 0;
        for (size_t i = from; i < from + len; i++) sum += double(s[i]) * s[i + lag];
        // The strict comparison keeps the shortest lag on a tie. Silence never beats the starting
        // sum of 0, so it returns 0.
        if (sum > best_sum) best_sum = sum, best = lag;
    }
    return best;
}

TEST_F(Speech, BuiltInVowelSpeaksAtItsPitchThenFallsSilent) {
    wr(0, 1);
    frames(15); // 0.25 s: longer than the utterance
    const std::vector<int16_t> r = ring();
    ASSERT_GT(r.size(), 2500U);
    EXPECT_EQ(pitch_period(r, 200, 800), 81); // period 80 plus the pulse sample
    const auto loud = std::count_if(r.begin(), r.end(), [](int16_t v) { return v != 0; });
    EXPECT_GT(loud, 1500);
    // 24 pitch periods, then the pause and idling: nothing after ~2100 samples.
    for (size_t i = 2100; i < r.size(); i++) ASSERT_EQ(r[i], 0) << i;
    EXPECT_EQ(iv.idle, 1);
    // The output buffers carry it at 44.1 kHz.
    const auto peak = std::max_element(
        out.begin(), out.end(), [](int16_t a, int16_t b) { return std::abs(a) < std::abs(b); });
    ASSERT_NE(peak, out.end());
    EXPECT_GT(std::abs(*peak), 2000);
}

// Every entry must end idle with no return address left, so that nothing leaks into the next one.
// The reset comes before the capture restarts, which keeps the previous utterance out of the
// count.
TEST_F(Speech, BuiltInUtterancesDiffer) {
    struct Case {
        uint32_t addr;
        size_t min_loud, max_loud;
    } cases[] = {{0, 0, 0}, {1, 1500, 2000}, {2, 900, 1030}, {3, 1500, 2800}, {4, 2400, 3030}};
    for (const Case &c : cases) {
        wr(1, 0x400);
        restart_capture();
        wr(0, c.addr);
        frames(25);
        const std::vector<int16_t> r = ring();
        const auto loud = static_cast<size_t>(
            std::count_if(r.begin(), r.end(), [](int16_t v) { return v != 0; }));
        EXPECT_GE(loud, c.min_loud) << c.addr;
        EXPECT_LE(loud, c.max_loud) << c.addr;
        EXPECT_EQ(iv.idle, 1) << c.addr;
        EXPECT_EQ(iv.return_addr, 0U) << c.addr;
    }
}

// A falling pitch means a growing period, measured over two stretches of 300 samples. The later
// one reads up to index 1948, hence the size check.
TEST_F(Speech, FallingPitchRampsThePeriod) {
    wr(0, 3);
    frames(16);
    const std::vector<int16_t> r = ring();
    ASSERT_GT(r.size(), 2000U);
    const int early = pitch_period(r, 100, 300);
    const int late = pitch_period(r, 1500, 300);
    EXPECT_LT(early, 70);
    EXPECT_GT(late, early + 10);
}

TEST_F(Speech, GameSpeaksThroughTheFifo) {
    Bits code;
    code.load_all(12, 0x74, 40, {0x53, 0xB6});
    code.instr(15, 1);
    code.instr(0, 0);
    // The words are queued before the start address is written, so the sequencer finds the whole
    // program when it jumps to the FIFO.
    for (uint16_t w : code.words()) wr(1, w);
    wr(0, 5); // the built-in entry that jumps to the FIFO
    frames(5);
    const std::vector<int16_t> r = ring();
    EXPECT_EQ(pitch_period(r, 50, 300), 41);
    EXPECT_EQ(rd(1), 0U);
    EXPECT_EQ(iv.idle, 1);
}

TEST_F(Speech, ReadingPastTheFifoLeavesItUsable) {
    wr(1, 0x081); // one word: a full parameter load whose 112 data bits were never written
    wr(0, 5);
    frames(2);
    // The load needs far more bits than one word holds, so the read index runs ahead of the write
    // index.
    EXPECT_GT(iv.fifo_out, 10U);
    EXPECT_EQ(rd(1), 0U); // empty, not full
    wr(1, 0x123);
    // The next write has to line the write index up with the read index again. If it did not, the
    // unsigned difference would be huge and the FIFO would look full.
    EXPECT_EQ(iv.fifo_in - iv.fifo_out, 1U);
    EXPECT_EQ(iv.fifo_words[(iv.fifo_in - 1) & 63], 0x123);
}

// A jump to itself never produces parameters, so a sequencer that ran until it had some would
// never return from tick. Each tick must still cover its full span and fill it with silence.
TEST_F(Speech, CodeThatNeverLoadsDoesNotStopTime) {
    Bits code;
    code.instr(14, 0); // jump to this very byte
    code.put(0, 8);
    page1(code, 0);
    wr(0, 0);
    for (int i = 0; i < 6; i++) {
        const uint64_t before = iv.periph.now;
        tick(iv.periph.max_tick);
        EXPECT_EQ(iv.periph.now - before, iv.periph.max_tick);
    }
    EXPECT_GT(ring().size(), 400U);
    for (int16_t v : ring()) ASSERT_EQ(v, 0);
}

TEST_F(Speech, CallsReturnToTheByteAfterTheCall) {
    Bits code;
    code.instr(13, 0); // call byte 0x80 of the page: imm 0, b = reverse8(0x80) = 1
    code.put(0x01, 8);
    code.load_all(1, 0x30, 90); // after the return
    code.instr(0, 0);
    Bits sub;
    sub.load_all(1, 0x21, 30);
    sub.instr(0, 0);
    // Both pieces are placed by hand because page1 would clear the first when placing the second.
    std::fill(page.begin(), page.end(), 0);
    std::copy(code.bytes().begin(), code.bytes().end(), page.begin());
    std::copy(sub.bytes().begin(), sub.bytes().end(), page.begin() + 0x80);
    iv.rom_pages[1] = page.data();
    wr(0, 0);
    std::vector<int> periods;
    // Ticks of 100 cycles are short enough to catch each change of period, and only changes are
    // recorded. The subroutine's 30 must come before the 90 that follows the call.
    for (int i = 0; i < 400; i++) {
        tick(100);
        if (periods.empty() || periods.back() != iv.period) periods.push_back(iv.period);
    }
    EXPECT_EQ(periods, (std::vector<int>{30, 90}));
}

// Arbitrary speech data, as a damaged page file or a confused game would
// supply it: time must keep moving and every sample must be one the filter
// can make.
TEST_F(Speech, ArbitraryCodeKeepsTimeMoving) {
    // The fixed seed makes a failing round repeatable.
    std::mt19937 rng(1234);
    for (int round = 0; round < 150; round++) {
        for (uint8_t &b : page) b = static_cast<uint8_t>(rng());
        iv.rom_pages[1] = page.data();
        // Pages set in earlier rounds stay in place, so more of the address space fills up as the
        // rounds go on, all of it showing the same random bytes.
        iv.rom_pages[rng() & 15] = page.data();
        // Seventy words are more than the FIFO holds, so overflow is part of the test.
        for (int w = 0; w < 70; w++) wr(1, rng() & 0x3FF);
        wr(0, rng());
        restart_capture();
        const uint64_t before = iv.periph.now;
        for (int t = 0; t < 6; t++) tick(iv.periph.max_tick);
        EXPECT_EQ(iv.periph.now - before, 6U * iv.periph.max_tick) << "round " << round;
        for (int16_t v : ring()) ASSERT_EQ(v & 0xFF, 0) << "round " << round;
        EXPECT_LE(iv.fifo_in - iv.fifo_out, 64U) << "round " << round;
        // About half of the rounds leave the device as it is, so the next round starts in the
        // middle of whatever it was doing.
        if (rng() & 1) wr(1, 0x400);
    }
}

// Nobody takes the buffers: every tick still covers its whole span, the
// outputs that find no buffer are carried (and past the carry, counted as
// lost), and once buffers come back the carried ones go first.
TEST_F(Speech, NoFreeBufferNeverHoldsTimeBack) {
    wr(0, 0x25);
    for (int i = 0; i < 12; i++) {
        // Calls the device directly, because the fixture's tick would drain the buffers.
        const int32_t r = iv.periph.tick(&iv.periph, iv.periph.max_tick);
        ASSERT_EQ(r, static_cast<int32_t>(iv.periph.max_tick));
        iv.periph.now += static_cast<uint64_t>(r);
    }
    EXPECT_EQ(iv.src.sndbuf.num_dirty, snd_buf_cnt);
    EXPECT_EQ(iv.src.spill_cnt, static_cast<int32_t>(std::size(iv.src.spill)));
    EXPECT_GT(iv.src.sndbuf.lost, 0);
    // half_time counts half cycles, hence the factor of two: synthesis must have kept up with the
    // clock even though samples were lost.
    EXPECT_GE(iv.half_time, 2 * iv.periph.now);
    const std::vector<int16_t> carried(iv.src.spill, iv.src.spill + iv.src.spill_cnt);
    drain();
    // Throws away the older buffers just drained, so that out begins with whatever the next tick
    // delivers, which must be the carried samples.
    out.clear();
    tick(iv.periph.max_tick);
    EXPECT_EQ(iv.src.spill_cnt, 0);
    ASSERT_GE(out.size(), carried.size());
    EXPECT_EQ(std::vector<int16_t>(out.begin(), out.begin() + static_cast<long>(carried.size())),
              carried);
}

class SpeechPages : public Speech {
  protected:
    // Replaces the base SetUp, so the device is not yet initialised here and the test does it
    // itself. Page files are opened by bare name, hence the change to a private directory, whose
    // name includes the process id so that parallel runs do not collide.
    void SetUp() override {
        old = std::filesystem::current_path();
        std::filesystem::create_directories(dir);
        std::filesystem::current_path(dir);
    }
    void TearDown() override {
        // The directory is left before it is removed, so the process does not stay in a deleted
        // one.
        std::filesystem::current_path(old);
        std::filesystem::remove_all(dir);
    }
    std::filesystem::path old;
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("ivpages." + std::to_string(getpid()));
};

// Files hold each byte with its bits in the opposite order: 0x01 becomes 0x80, and 0xC4, binary
// 11000100, becomes 0x23. A file for page 1 takes the place of the built-in data, and a page
// without a file stays null.
TEST_F(SpeechPages, PageFilesAreBitReversedIntoPlace) {
    std::vector<char> data(4096, 0);
    data[0] = 0x01;
    data[1] = static_cast<char>(0xC4);
    std::ofstream("sp0256_2.bin", std::ios::binary).write(data.data(), 4096);
    std::ofstream("sp0256_1.bin", std::ios::binary).write(data.data(), 4096);
    ASSERT_EQ(snd_setup(&snd, 44100), 0);
    testing::internal::CaptureStdout();
    ASSERT_EQ(ivoice_init(&iv, 0x80, &snd, 44100, 5, nullptr), 0);
    EXPECT_EQ(iv.rom_pages[2], nullptr); // building the device reads no file
    ASSERT_EQ(ivoice_load_page_files(&iv), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "ivoice: added sp0256_1.bin at SP0256 address $1000.0\n"
              "ivoice: added sp0256_2.bin at SP0256 address $2000.0\n");
    ASSERT_NE(iv.rom_pages[2], nullptr);
    EXPECT_EQ(iv.rom_pages[2][0], 0x80);
    EXPECT_EQ(iv.rom_pages[2][1], 0x23);
    EXPECT_NE(iv.rom_pages[1], ivoice_mask.data());
    EXPECT_EQ(iv.rom_pages[1][1], 0x23);
    EXPECT_EQ(iv.rom_pages[3], nullptr);
}

} // namespace
