// SP0256 speech processor: microsequencer, excitation, 12-pole filter, and
// the resampling of its 10 kHz output into the mixer's buffers.
//
// The chip runs from a 3.12 MHz clock and makes one sample per 312 of its
// cycles, 179 half processor cycles; instruction fields are read least
// significant bit first, from the ROM pages or from the FIFO the game feeds.
#include "ivoice/ivoice.h"
#include "fileio/fileio.h"
#include "notes/notes.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr uint32_t iv_fifo_bitaddr = 0xC000; // byte 0x1800: "read from the FIFO"
// A stream that never reaches a parameter load (a jump to itself, say)
// would stall emulated time; after this many instructions without one the
// chip is taken to be stuck for one sample and outputs silence.
constexpr int iv_max_idle_instr = 1024;

ivoice_t *ivoice_of(periph_t *p) {
    return static_cast<ivoice_t *>(p->parent);
}

// Address fields are sent top bit first while ivoice_bits puts the first bit it reads lowest, so
// they are mirrored: 0001 becomes 1000.
constexpr uint32_t reverse4(uint32_t v) {
    return ((v & 1) << 3) | ((v & 2) << 1) | ((v & 4) >> 1) | ((v & 8) >> 3);
}

constexpr uint32_t reverse8(uint32_t v) {
    return (reverse4(v & 15) << 4) | reverse4(v >> 4);
}

uint32_t ivoice_queued(const ivoice_t *iv) {
    return iv->fifo_in - iv->fifo_out;
}

uint8_t ivoice_rom_byte(const ivoice_t *iv, uint32_t byte_addr) {
    const uint8_t *page = iv->rom_pages[(byte_addr >> 12) & 15];
    return page ? page[byte_addr & 0xFFF] : 0;
}

// Works for len up to 8: a ROM field starts at bit 0 to 7 of a 16-bit window, a FIFO field at bit
// 0 to 9 of two 10-bit words. With fifo_bit 7 and len 8, three bits come from this word and five
// from the next, where fifo_bit then stands at 5.
uint32_t ivoice_bits(ivoice_t *iv, uint32_t len) {
    const uint32_t mask = (1U << len) - 1;
    if (iv->from_fifo) {
        const uint32_t w = iv->fifo_words[iv->fifo_out & 63] |
                           (static_cast<uint32_t>(iv->fifo_words[(iv->fifo_out + 1) & 63]) << 10);
        const uint32_t v = (w >> iv->fifo_bit) & mask;
        iv->fifo_bit += len;
        if (iv->fifo_bit > 9) {
            iv->fifo_out++;
            iv->fifo_bit -= 10;
            // Reading runs on past what the game wrote; the write position
            // follows so the FIFO reads as empty instead of wrapping to full.
            if (static_cast<int32_t>(iv->fifo_in - iv->fifo_out) < 0) iv->fifo_in = iv->fifo_out;
        }
        return v;
    }
    const uint32_t byte = iv->rom_bitaddr >> 3;
    const uint32_t w = ivoice_rom_byte(iv, byte) | (ivoice_rom_byte(iv, byte + 1) << 8);
    const uint32_t v = (w >> (iv->rom_bitaddr & 7)) & mask;
    iv->rom_bitaddr += len;
    return v;
}

// Bytes of 128 and up are positive and index the table backwards: 0xB6 takes qtbl[74], +435, while
// 0x53 takes qtbl[83] and gives -453. Both 0 and 128 give zero.
int16_t ivoice_coef(uint8_t x) {
    return x >= 128 ? static_cast<int16_t>(qtbl[(256 - x) & 0x7F])
                    : static_cast<int16_t>(-static_cast<int32_t>(qtbl[x]));
}

void ivoice_load_amp_period(ivoice_t *iv) {
    iv->amplitude = (iv->param[0] & 31) << (iv->param[0] >> 5);
    iv->period = iv->param[1];
}

void ivoice_load_filter(ivoice_t *iv) {
    ivoice_load_amp_period(iv);
    // With no time left in the period, the next ivoice_synth step opens a new one at once.
    iv->period_left = 0;
    for (int k = 0; k < 6; k++) {
        iv->back_coef[k] = ivoice_coef(iv->param[2 + 2 * k]);
        iv->fwd_coef[k] = ivoice_coef(iv->param[3 + 2 * k]);
    }
    iv->ramping = iv->param[14] || iv->param[15];
}

void ivoice_load_params(ivoice_t *iv, uint32_t opcode, uint32_t imm) {
    const uint32_t repeat = imm | (iv->fmt_mode & 0x30);
    // A zero count skips the load without reading its fields, so the next instruction follows
    // right after the opcode.
    if (repeat == 0) return;
    // One extra, because the step that opens the first period already counts down. The step that
    // would open one period too many then reaches 0 and makes no sample, so a repeat of 24 gives
    // 24 full periods.
    iv->repeat_left = static_cast<int32_t>(repeat + 1);
    const int16_t *range = sp0256_df_idx[opcode][(iv->fmt_mode >> 1) & 3];
    const int idx0 = range[0], idx1 = range[1];
    assert(idx0 >= 0 && idx1 >= 0 && idx1 >= idx0);
    for (int i = idx0; i <= idx1; i++) {
        const uint16_t d = sp0256_datafmt[i];
        const uint32_t len = d & 15, shift = (d >> 4) & 15, p = (d >> 8) & 15;
        // param keeps its values between loads, and the delta and partial fields build on them, so
        // some layouts clear it first.
        if (d & 0x8000) memset(iv->param, 0, sizeof(iv->param));
        if (d & 0x4000) iv->param[12] = iv->param[13] = 0;
        if (len == 0) continue;
        uint32_t v = ivoice_bits(iv, len);
        // Sign extension for deltas: descriptor 0x1024 with field 15 gives 0xFC after the shift by
        // 2, so parameter 0 drops by 4, modulo 256.
        if ((d & 0x1000) && (v & (1U << (len - 1)))) v |= 0xFFU << len;
        v = (v << shift) & 0xFF;
        if (d & 0x2000)
            iv->param[p] = static_cast<uint8_t>(v | (iv->param[p] & ((1U << shift) - 1)));
        else if (d & 0x1000)
            iv->param[p] = static_cast<uint8_t>(iv->param[p] + v);
        else
            iv->param[p] = static_cast<uint8_t>(v);
    }
    // The pause layout only clears param, so the amplitude is 0 and each repeat is 65 silent
    // samples.
    if (opcode == 15) iv->param[1] = 64;
    ivoice_load_filter(iv);
}

// Must follow each jump, call or return that sets rom_bitaddr. Entering the FIFO drops the rest of
// a partly read word, so instructions resume on a word boundary.
void ivoice_enter_fifo_if_there(ivoice_t *iv) {
    iv->from_fifo = iv->rom_bitaddr == iv_fifo_bitaddr;
    if (iv->from_fifo && iv->fifo_bit != 0) {
        if (ivoice_queued(iv) > 0) iv->fifo_out++;
        iv->fifo_bit = 0;
    }
}

// One microsequencer instruction.
void ivoice_micro(ivoice_t *iv) {
    if (iv->idle) {
        memset(iv->param, 0, sizeof(iv->param));
        if (iv->addr_ready) {
            // Nothing to say: idle on with the current filter settings.
            iv->repeat_left = 1;
            iv->pending_addr = 0;
            return;
        }
        // Page 1 starts at bit 0x8000: address 5 was stored as 0x50, so reading starts at byte
        // 0x100A. Setting addr_ready again lets the game queue the next address while this one
        // speaks.
        iv->rom_bitaddr = iv->pending_addr | 0x8000;
        iv->addr_ready = 0x8000;
        iv->pending_addr = 0;
        iv->from_fifo = 0;
        iv->idle = 0;
    }
    const uint32_t imm = ivoice_bits(iv, 4);
    const uint32_t opcode = ivoice_bits(iv, 4);
    switch (opcode) {
    case 0:
        if (imm) {
            iv->page_base = reverse4(imm) * 0x8000;
        } else {
            iv->rom_bitaddr = iv->return_addr;
            // Without a return address the outermost code has ended. The address is cleared below,
            // so it serves for one return only.
            if (iv->return_addr == 0) iv->idle = 1;
            iv->return_addr = 0;
            ivoice_enter_fifo_if_there(iv);
        }
        break;
    case 1:
        // Bits 1 and 2 hold the data format, bits 4 and 5 the high repeat bits: imm 9 gives 0x12,
        // which is format 1 and 16 more repeats.
        iv->fmt_mode = (imm & 4) | ((imm & 8) >> 2) | ((imm & 3) << 4);
        return; // the repeat prefix survives for the next instruction
    case 13:
    case 14: {
        const uint32_t b = ivoice_bits(iv, 8);
        // A bit address: with page 1, imm 1 and b 0 it is 0x8000 | 0x4000, the FIFO's address.
        const uint32_t target = iv->page_base | (reverse8(b) << 3) | (reverse4(imm) << 11);
        // Rounded up to the byte where the code after the call begins. FIFO reads leave
        // rom_bitaddr at 0xC000, so a call made from the FIFO returns to it. There is one slot, so
        // a nested call overwrites it.
        if (opcode == 13) iv->return_addr = (iv->rom_bitaddr + 7) & ~7U;
        iv->rom_bitaddr = target;
        ivoice_enter_fifo_if_there(iv);
        break;
    }
    default:
        ivoice_load_params(iv, opcode, imm);
        break;
    }
    iv->fmt_mode &= ~0x30U;
}

// One excitation and filter step; false when the instruction ran out and
// no sample is made.
bool ivoice_synth(ivoice_t *iv, int16_t *out) {
    int32_t exc = 0;
    bool ramp = false;
    if (iv->period) {
        if (iv->period_left > 0) {
            iv->period_left--;
        } else {
            // Counting down to 0 before the next pulse puts pulses period + 1 samples apart: 80
            // gives 81 samples, about 123 Hz at 10 kHz.
            iv->period_left += iv->period;
            exc = iv->amplitude;
            iv->repeat_left--;
            ramp = true;
        }
    } else {
        if (--iv->period_left <= 0) {
            iv->repeat_left--;
            iv->period_left = 64;
            ramp = true;
        }
        const bool bit = iv->noise_lfsr & 1;
        // A nonzero register never becomes 0, since a set low bit brings in 0x4000. At 0 it would
        // stick and the noise would turn into a constant.
        iv->noise_lfsr = bit ? (iv->noise_lfsr >> 1) ^ 0x4001 : iv->noise_lfsr >> 1;
        exc = bit ? iv->amplitude : -iv->amplitude;
    }
    if (ramp) {
        // Each period starts the filter from rest. A voiced period has already taken its amplitude
        // and length above, so a ramp step shows from the next pulse on.
        memset(iv->delay, 0, sizeof(iv->delay));
        if (iv->ramping) {
            iv->param[0] = static_cast<uint8_t>(iv->param[0] + iv->param[14]);
            iv->param[1] = static_cast<uint8_t>(iv->param[1] + iv->param[15]);
            ivoice_load_amp_period(iv);
        }
    }
    if (iv->repeat_left <= 0) return false;

    int32_t x = exc;
    for (int k = 0; k < 6; k++) {
        // delay[k] holds the section's last two outputs, newest first, so both coefficients feed
        // back. With fwd +435 and back -453, a pulse of 160 gives 160, 271, 318. The output, cut
        // to 16 bits, drives the next section.
        const int32_t y = x + ((iv->back_coef[k] * iv->delay[k][1]) >> 9) +
                          ((iv->fwd_coef[k] * iv->delay[k][0]) >> 8);
        iv->delay[k][1] = iv->delay[k][0];
        iv->delay[k][0] = static_cast<int16_t>(y);
        x = iv->delay[k][0];
    }
    *out = static_cast<int16_t>(std::clamp(x >> 4, -128, 127) * 256);
    return true;
}

// Makes `n` new ring samples.
void ivoice_produce(ivoice_t *iv, uint32_t n) {
    int idle_instr = 0;
    for (uint32_t made = 0; made < n;) {
        int16_t s = 0;
        if (iv->repeat_left <= 0) {
            ivoice_micro(iv);
            if (++idle_instr < iv_max_idle_instr) continue;
        } else if (!ivoice_synth(iv, &s)) {
            continue;
        }
        idle_instr = 0;
        iv->ring[iv->ring_in++ & (iv_ring_size - 1)] = s;
        made++;
    }
}

// Resamples the whole ring into the output buffers, spilled outputs first.
void ivoice_resample(ivoice_t *iv) {
    snd_source_unspill(&iv->src);

    // One ring sample is worth rate * 358 and one output costs iv_master_hz. The remainder stays
    // in phase, so no fraction is lost between calls.
    const uint32_t step = static_cast<uint32_t>(iv->rate) * 358;
    while (iv->ring_out != iv->ring_in) {
        const int16_t s = iv->ring[iv->ring_out++ & (iv_ring_size - 1)];
        iv->phase += step;
        while (iv->phase > iv_master_hz) {
            iv->phase -= iv_master_hz;
            int32_t &slot = iv->window[iv->window_idx];
            iv->window_sum += s - slot;
            slot = s;
            if (++iv->window_idx == iv->window_size) iv->window_idx = 0;
            snd_source_emit(&iv->src, static_cast<int16_t>(iv->window_sum / iv->window_size));
        }
    }
    // A buffer the last output filled goes to the mixer with this tick.
    snd_source_hand_over(&iv->src);
    // Lowering both by the ring size leaves their difference and masked positions unchanged and
    // keeps the counters from growing without end.
    while (iv->ring_in > iv_ring_size && iv->ring_out > iv_ring_size) {
        iv->ring_in -= iv_ring_size;
        iv->ring_out -= iv_ring_size;
    }
}

} // namespace

int ivoice_init(ivoice_t *iv, uint32_t base, snd_t *snd, int rate, int window, const char *) {
    memset(iv, 0, sizeof(*iv));
    if (rate < 10000 || rate > 48000) {
        note(NOTE_ERROR, "ivoice:  Sampling rate of %d is invalid.  Must be between 10000 and 48000.\n",
                rate);
        return -1;
    }
    if (window == -1) {
        window = std::max(1, rate > 10000 ? rate / 5000 + 1 : 20000 / rate + 1);
        note(NOTE_INFO, "ivoice:  Automatic sliding-window setting: %d\n", window);
    }
    window = std::max(1, window);

    periph_t *p = &iv->periph;
    p->read = ivoice_rd;
    p->peek = ivoice_rd;
    p->write = ivoice_wr;
    p->poke = ivoice_wr;
    p->tick = ivoice_tk;
    p->reset = ivoice_reset;
    p->addr_base = base;
    p->addr_mask = 0xFFFF;
    p->min_tick = SND_TICK_CYCLES;
    p->max_tick = SND_TICK_CYCLES;
    p->parent = iv;

    iv->rate = rate;
    iv->window_size = window;
    // The built-in page stays out of loaded_pages, whose entries are allocated here and freed when
    // replaced.
    iv->rom_pages[1] = ivoice_mask.data();
    iv->window = static_cast<int32_t *>(calloc(static_cast<size_t>(window), sizeof(int32_t)));
    if (!iv->window) {
        note(NOTE_ERROR, "ivoice:  Out of memory allocating sliding window.\n");
        return -1;
    }
    if (snd_register(snd, &iv->src.sndbuf) < 0) return -1;
    iv->src.cur_buf = iv->src.sndbuf.free[--iv->src.sndbuf.num_free];
    iv->src.cur_idx = 0;
    ivoice_reset(p);
    return 0;
}

// A file for page 1 replaces the built-in image. Missing or unreadable files are skipped; only
// running out of memory fails the call. A short file leaves the rest of its page zero.
int ivoice_load_page_files(ivoice_t *iv) {
    for (int n = 0; n < 16; n++) {
        char name[32];
        snprintf(name, sizeof(name), "sp0256_%.1X.bin", n);
        std::string reason;
        FILE *f = fileio_open_input(name, FILEIO_ANY_SIZE, &reason);
        if (!f) {
            if (errno != ENOENT) note(NOTE_ERROR, "cannot read %s: %s\n", name, reason.c_str());
            continue;
        }
        auto *page = static_cast<uint8_t *>(calloc(4096, 1));
        if (!page) {
            fclose(f);
            note(NOTE_ERROR, "IVOICE:  Out of memory in rdrom\n");
            return -1;
        }
        const size_t got = fread(page, 1, 4096, f);
        fclose(f);
        // Files hold the bytes in the chip's bit order; store them in the
        // order the bit reader takes them.
        for (size_t i = 0; i < got; i++) page[i] = static_cast<uint8_t>(reverse8(page[i]));
        free(iv->loaded_pages[n]);
        iv->loaded_pages[n] = page;
        iv->rom_pages[n] = page;
        note(NOTE_INFO, "ivoice: added %s at SP0256 address $%.4X.0\n", name, n * 4096);
    }
    return 0;
}


uint32_t ivoice_rd(periph_t *p, periph_t *, uint32_t offset, uint32_t) {
    const ivoice_t *iv = ivoice_of(p);
    if (offset == 0) return iv->addr_ready;
    if (offset == 1) return ivoice_queued(iv) > 63 ? 0x8000 : 0;
    return 0x00FF;
}

// A write that finds an address still pending or the FIFO full is dropped, so the game has to poll
// ivoice_rd first. Bit 10 at offset 1 resets the chip, and the rest of that word is ignored.
void ivoice_wr(periph_t *p, periph_t *, uint32_t offset, uint32_t data) {
    ivoice_t *iv = ivoice_of(p);
    if (offset == 0) {
        if (iv->addr_ready) {
            iv->pending_addr = (data & 0xFF) * 16;
            iv->addr_ready = 0;
        }
    } else if (offset == 1) {
        if (data & 0x400) {
            ivoice_reset(p);
        } else if (ivoice_queued(iv) < 64) {
            iv->fifo_words[iv->fifo_in++ & 63] = static_cast<uint16_t>(data & 0x3FF);
        }
    }
}

// The ring, the resampler and half_time are left alone, so samples already made still play and the
// device's clock does not jump.
void ivoice_reset(periph_t *p) {
    ivoice_t *iv = ivoice_of(p);
    iv->fifo_in = iv->fifo_out = iv->fifo_bit = 0;
    iv->period_left = iv->period = iv->amplitude = iv->ramping = 0;
    memset(iv->fwd_coef, 0, sizeof(iv->fwd_coef));
    memset(iv->back_coef, 0, sizeof(iv->back_coef));
    memset(iv->delay, 0, sizeof(iv->delay));
    memset(iv->param, 0, sizeof(iv->param));
    iv->noise_lfsr = 1;
    iv->repeat_left = -1;
    iv->idle = 1;
    iv->fmt_mode = 0;
    iv->page_base = 0x8000;
    iv->addr_ready = 0x8000;
    iv->pending_addr = iv->rom_bitaddr = iv->return_addr = 0;
    iv->from_fifo = 0;
}

// Synthesis runs up to the end of the span, whatever the mixer did with the
// buffers, so the device's clock follows the common time.
int32_t ivoice_tk(periph_t *p, uint32_t len) {
    ivoice_t *iv = ivoice_of(p);
    const uint64_t target = (p->now + len) * 2;
    while (iv->half_time < target) {
        // Draining first frees the whole ring, so each pass makes at least one sample. What the
        // last pass makes waits in the ring for a later call.
        ivoice_resample(iv);
        // Rounded up, so half_time may end less than one sample past target and the next tick
        // makes fewer: 100 cycles from 0 take 2 samples and end at 358, the next 100 take 1.
        const uint64_t need =
            (target - iv->half_time + iv_half_cycles_per_sample - 1) / iv_half_cycles_per_sample;
        const uint32_t space = iv_ring_size - (iv->ring_in - iv->ring_out);
        const auto n = static_cast<uint32_t>(std::min<uint64_t>(need, space));
        ivoice_produce(iv, n);
        iv->half_time += static_cast<uint64_t>(iv_half_cycles_per_sample) * n;
    }
    return static_cast<int32_t>(len);
}
