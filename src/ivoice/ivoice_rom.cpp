// The speech ROM built into the emulator: page 1 (bytes 0x1000-0x1FFF of the
// speech processor's address space), written here in the bit order the
// microsequencer reads, so it is used exactly like a page loaded from a file.
//
// It is this emulator's own data, a handful of test utterances:
//
//   address  utterance
//   0x00     a short silence
//   0x01     "ah": a vowel at 123 Hz with formants near 700, 1200 and 2500 Hz
//   0x02     "sh": filtered noise
//   0x03     a vowel whose pitch falls (the period grows one sample per pulse)
//   0x04     "ah" then "sh", calling the two as subroutines
//   0x05     speak from the FIFO: the game supplies the instructions
//   0x06     "hello": breath, then the vowels and the lateral of the word
//   0x07     "vireo": a voiced onset, ee, r, ee, oh
//
// The word sounds are vowel-like frames of three resonators at the formants
// of each sound (bandwidths 100-250 Hz), their amplitudes set so that one
// pitch period peaks near 90 of the output's 127, at 125 Hz.
//
// Writing address A starts the microsequencer at byte 0x1000 + 2A, where a
// jump leads to the utterance's code. Every utterance sets its data format
// first and ends with a pause, which zeroes the amplitude, so the chip falls
// silent once it idles.
#include <array>

#include "ivoice/ivoice.h"

namespace {

constexpr uint32_t rev4(uint32_t v) {
    return ((v & 1) << 3) | ((v & 2) << 1) | ((v & 4) >> 1) | ((v & 8) >> 3);
}

constexpr uint32_t rev8(uint32_t v) {
    return (rev4(v & 15) << 4) | rev4(v >> 4);
}

// Opcodes as the microsequencer decodes them.
enum : uint32_t {
    op_ret = 0,
    op_mode = 1,
    op_load_all = 8,
    op_call = 13,
    op_jump = 14,
    op_pause = 15
};

// One filter frame: amplitude byte (3-bit exponent, 5-bit mantissa), pitch
// period in samples (0: noise), and per section the coefficient bytes
// (back, forward); bytes of 128 and up are positive coefficients.
struct frame_t {
    uint8_t amp, period;
    uint8_t coef[12];
    uint8_t amp_step, period_step; // used with data format 1
};

// Resonators at 10 kHz: y = x + f*y1/256 + b*y2/512 per section.
constexpr frame_t vowel_ah = {0x74, 80, {0x53, 0xB6, 0x49, 0xCF, 0x42, 0x00}, 0, 0};
constexpr frame_t noise_sh = {0x58, 0, {0x37, 0x11}, 0, 0};
constexpr frame_t vowel_falling = {0x74, 60, {0x53, 0xB6, 0x49, 0xCF, 0x42, 0x00}, 0, 1};

// The word sounds, formants (Hz) in the comments.
constexpr frame_t breath_h = {0x50, 0, {0x37, 0x11}, 0, 0};
constexpr frame_t vowel_eh = {
    0xB1, 80, {0x61, 0xA5, 0x59, 0xE8, 0x52, 0xFF}, 0, 0}; // 530 1840 2480
constexpr frame_t vowel_ee = {
    0xB9, 80, {0x61, 0x97, 0x59, 0xF8, 0x52, 0x13}, 0, 0}; // 270 2290 3010
constexpr frame_t vowel_oh = {0x5C, 80, {0x61, 0xA7, 0x5E, 0xBB, 0x52, 0xFD}, 0, 0}; // 570 840 2410
constexpr frame_t lateral_l = {
    0x94, 80, {0x5E, 0x9F, 0x59, 0xD2, 0x4B, 0x07}, 0, 0}; // 360 1300 2700
constexpr frame_t liquid_r = {
    0x38, 80, {0x61, 0x99, 0x59, 0xC5, 0x59, 0xD6}, 0, 0}; // 310 1060 1380
constexpr frame_t voiced_v = {
    0x70, 80, {0x5E, 0x98, 0x52, 0xC9, 0x4B, 0xF1}, 0, 0}; // 220 1100 2100

class rom_builder {
  public:
    constexpr void at(uint32_t offset) { bit_ = offset * 8; }

    constexpr void put(uint32_t v, uint32_t n) {
        for (uint32_t i = 0; i < n; i++, bit_++)
            if ((v >> i) & 1) img_[bit_ >> 3] |= static_cast<uint8_t>(1U << (bit_ & 7));
    }

    constexpr void instr(uint32_t op, uint32_t imm) {
        put(imm, 4);
        put(op, 4);
    }

    // Jump or call to a byte offset within this page.
    constexpr void go(uint32_t op, uint32_t offset) {
        instr(op, rev4(offset >> 8));
        put(rev8(offset & 0xFF), 8);
    }

    // Data format for the loads that follow; repeat_hi adds 16 x repeat_hi
    // to the next load's repeat count.
    constexpr void mode(uint32_t format, uint32_t repeat_hi) {
        instr(op_mode, ((format & 1) << 3) | ((format & 2) << 1) | (repeat_hi & 3));
    }

    constexpr void load(uint32_t repeat, const frame_t &f, bool with_steps) {
        instr(op_load_all, repeat & 15);
        put(f.amp, 8);
        put(f.period, 8);
        for (uint8_t c : f.coef) put(c, 8);
        if (with_steps) {
            put(f.amp_step, 8);
            put(f.period_step, 8);
        }
    }

    constexpr const std::array<uint8_t, 4096> &image() const { return img_; }

  private:
    std::array<uint8_t, 4096> img_{};
    uint32_t bit_ = 0;
};

constexpr uint32_t code_silence = 0x100, code_ah = 0x200, code_sh = 0x300;
constexpr uint32_t code_falling = 0x400, code_ah_sh = 0x500, code_hello = 0x600;
constexpr uint32_t code_vireo = 0x700, code_fifo = 0x800;

constexpr std::array<uint8_t, 4096> build_image() {
    rom_builder r;
    const uint32_t entries[] = {code_silence, code_ah,   code_sh,    code_falling,
                                code_ah_sh,   code_fifo, code_hello, code_vireo};
    for (uint32_t a = 0; a < std::size(entries); a++) {
        r.at(2 * a);
        r.go(op_jump, entries[a]);
    }

    r.at(code_silence);
    r.instr(op_pause, 4);
    r.instr(op_ret, 0);

    r.at(code_ah); // 24 pitch periods
    r.mode(0, 1);
    r.load(8, vowel_ah, false);
    r.instr(op_pause, 1);
    r.instr(op_ret, 0);

    r.at(code_sh); // 16 noise periods of 64 samples
    r.mode(0, 1);
    r.load(0, noise_sh, false);
    r.instr(op_pause, 1);
    r.instr(op_ret, 0);

    r.at(code_falling); // 30 pitch periods, from 61 to 90 samples
    r.mode(1, 1);
    r.load(14, vowel_falling, true);
    r.mode(0, 0);
    r.instr(op_pause, 1);
    r.instr(op_ret, 0);

    r.at(code_ah_sh);
    r.go(op_call, code_ah);
    r.go(op_call, code_sh);
    r.instr(op_pause, 1);
    r.instr(op_ret, 0);

    r.at(code_hello); // repeats: noise periods of 64 samples, pitch periods of 80
    r.mode(0, 0);
    r.load(3, breath_h, false);
    r.load(10, vowel_eh, false);
    r.load(6, lateral_l, false);
    r.mode(0, 1);
    r.load(4, vowel_oh, false);
    r.instr(op_pause, 1);
    r.instr(op_ret, 0);

    r.at(code_vireo);
    r.mode(0, 0);
    r.load(4, voiced_v, false);
    r.load(10, vowel_ee, false);
    r.load(6, liquid_r, false);
    r.load(6, vowel_ee, false);
    r.mode(0, 1);
    r.load(2, vowel_oh, false);
    r.instr(op_pause, 1);
    r.instr(op_ret, 0);
    return r.image();
}

} // namespace

constexpr std::array<uint8_t, 4096> ivoice_mask = build_image();
