// The speech device's entries in the state registry: the synthesis ring and
// resampler, the excitation and filter, the microsequencer with its FIFO.
// The ROM pages come from the machine's images.
#include <cstdint>
#include <iterator>

#include "ivoice/ivoice.h"
#include "registry/ser.h"

namespace {

// The loudest excitation a parameter byte gives: mantissa 31, exponent 7.
constexpr int32_t ivoice_amplitude_max = 31 << 7;
// The last entry of qtbl, the largest magnitude ivoice_coef can return.
constexpr int32_t ivoice_coef_max = 511;

template <class T, size_t N>
bool ivoice_all_within(const T (&a)[N], int32_t lo, int32_t hi) {
    for (const T &v : a)
        if (v < lo || v > hi) return false;
    return true;
}

// The resampler's window holds output-range samples and their sum.
bool ivoice_window_ok(const ivoice_t *iv) {
    int64_t sum = 0;
    for (int32_t i = 0; i < iv->window_size; i++) {
        if (iv->window[i] < INT16_MIN || iv->window[i] > INT16_MAX) return false;
        sum += iv->window[i];
    }
    // ivoice_resample only adjusts the sum by differences, so a mismatch would offset every later
    // output.
    return sum == iv->window_sum;
}

// Synthesis has run to the end of the device's last tick, rounded up to a
// whole sample.
bool ivoice_time_ok(const ivoice_t *iv) {
    const uint64_t now = iv->periph.now;
    // Keeps 2 * now, with a sample added to it, within 64 bits.
    if (now > (UINT64_MAX - iv_half_cycles_per_sample) / 2) return false;
    // ivoice_tk rounds up to whole samples: for a target of 200 half cycles it stops at 358, which
    // is 158 ahead and still within one sample.
    return iv->half_time >= 2 * now && iv->half_time - 2 * now < iv_half_cycles_per_sample;
}

// Values the microsequencer, the filter and the resampler can hold, each
// bounded where the synthesis uses it without a mask or a clamp.
const char *ivoice_check(const void *opaque) {
    const auto *iv = static_cast<const ivoice_t *>(opaque);
    if (iv->src.spill_cnt < 0 || iv->src.spill_cnt > (int32_t)std::size(iv->src.spill))
        return "spill_cnt";
    // ivoice_resample lowers both counters once the ring is empty, so ring_out does not rest above
    // the ring size, while ring_in may be up to one ring ahead of it.
    if (iv->ring_out > iv_ring_size) return "ring_out";
    if (iv->ring_in < iv->ring_out || iv->ring_in - iv->ring_out > iv_ring_size)
        return "ring_in and ring_out";
    if (!ivoice_time_ok(iv)) return "half_time and periph/now";
    // Equality is allowed, because the resampler takes iv_master_hz off only while phase is above
    // it.
    if (iv->phase > iv_master_hz) return "phase";
    if (!ivoice_window_ok(iv)) return "window and window_sum";
    // window_size is not registered below, so the index is held against the size this device was
    // set up with.
    if (iv->window_idx < 0 || iv->window_idx >= iv->window_size) return "window_idx";
    // -1 comes from a reset; the top is the largest repeat, 15 + 48, plus the one
    // ivoice_load_params adds.
    if (iv->repeat_left < -1 || iv->repeat_left > 64) return "repeat_left";
    if (iv->period_left < 0 || iv->period_left > 255) return "period_left";
    if (iv->period < 0 || iv->period > 255) return "period";
    // The register is 15 bits wide, and from 0 it would never move again.
    if (iv->noise_lfsr < 1 || iv->noise_lfsr > 0x7FFF) return "noise_lfsr";
    if (iv->amplitude < 0 || iv->amplitude > ivoice_amplitude_max) return "amplitude";
    if (!ivoice_all_within(iv->fwd_coef, -ivoice_coef_max, ivoice_coef_max)) return "fwd_coef";
    if (!ivoice_all_within(iv->back_coef, -ivoice_coef_max, ivoice_coef_max)) return "back_coef";
    if (iv->ramping & ~1) return "ramping";
    if (iv->addr_ready != 0 && iv->addr_ready != 0x8000) return "addr_ready";
    // ivoice_wr stores a byte times 16, so the largest value is 0xFF0.
    if (iv->pending_addr & ~0xFF0u) return "pending_addr";
    if (iv->from_fifo & ~1) return "from_fifo";
    if (iv->idle & ~1) return "idle";
    // Only the format bits 1 and 2 and the repeat bits 4 and 5 are ever set.
    if (iv->fmt_mode & ~0x36u) return "fmt_mode";
    if (iv->page_base % 0x8000 || iv->page_base > 15 * 0x8000u) return "page_base";
    // The difference is unsigned, so a write position behind the read position comes out huge and
    // fails too.
    if (iv->fifo_in - iv->fifo_out > 64) return "fifo_in and fifo_out";
    // ivoice_bits shifts by this and steps to the next word once it passes 9.
    if (iv->fifo_bit > 9) return "fifo_bit";
    // Bits above the tenth would be ORed into the following word by ivoice_bits.
    if (!ivoice_all_within(iv->fifo_words, 0, 0x3FF)) return "fifo_words";
    return nullptr;
}

} // namespace

// Needs a device that ivoice_init has set up and that is attached to a bus: the window must be
// allocated and its size known, and the registry is reached through p->bus.
void ivoice_ser_init(periph_t *p) {
    auto *iv = static_cast<ivoice_t *>(p->parent);
    ser_hier_t *h = ser_new_hierarchy(p->bus->registry, p->name);
    periph_ser_register(p, ser_new_hierarchy(h, "periph"));
    ser_register(h, "spill", iv->src.spill, ser_s16, 512, 0);
    ser_register(h, "spill_cnt", &iv->src.spill_cnt, ser_s32, 1, 0);
    ser_register(h, "ring", iv->ring, ser_s16, 4096, 0);
    ser_register(h, "ring_in", &iv->ring_in, ser_u32, 1, 0);
    ser_register(h, "ring_out", &iv->ring_out, ser_u32, 1, 0);
    ser_register(h, "half_time", &iv->half_time, ser_u64, 1, 0);
    ser_register(h, "phase", &iv->phase, ser_u32, 1, 0);
    ser_register(h, "window", iv->window, ser_s32, iv->window_size, 0);
    ser_register(h, "window_sum", &iv->window_sum, ser_s32, 1, 0);
    ser_register(h, "window_idx", &iv->window_idx, ser_s32, 1, 0);
    ser_register(h, "repeat_left", &iv->repeat_left, ser_s32, 1, 0);
    ser_register(h, "period_left", &iv->period_left, ser_s32, 1, 0);
    ser_register(h, "period", &iv->period, ser_s32, 1, 0);
    ser_register(h, "noise_lfsr", &iv->noise_lfsr, ser_u32, 1, 0);
    ser_register(h, "amplitude", &iv->amplitude, ser_s32, 1, 0);
    ser_register(h, "fwd_coef", iv->fwd_coef, ser_s16, 6, 0);
    ser_register(h, "back_coef", iv->back_coef, ser_s16, 6, 0);
    // The six sections' pairs as one row: for each section the newest output, then the one before
    // it.
    ser_register(h, "delay", iv->delay, ser_s16, 12, 0);
    ser_register(h, "param", iv->param, ser_u8, 16, 0);
    ser_register(h, "ramping", &iv->ramping, ser_s32, 1, 0);
    ser_register(h, "addr_ready", &iv->addr_ready, ser_u32, 1, 0);
    ser_register(h, "pending_addr", &iv->pending_addr, ser_u32, 1, 0);
    ser_register(h, "rom_bitaddr", &iv->rom_bitaddr, ser_u32, 1, 0);
    ser_register(h, "return_addr", &iv->return_addr, ser_u32, 1, 0);
    ser_register(h, "from_fifo", &iv->from_fifo, ser_s32, 1, 0);
    ser_register(h, "idle", &iv->idle, ser_s32, 1, 0);
    ser_register(h, "fmt_mode", &iv->fmt_mode, ser_u32, 1, 0);
    ser_register(h, "page_base", &iv->page_base, ser_u32, 1, 0);
    ser_register(h, "fifo_in", &iv->fifo_in, ser_u32, 1, 0);
    ser_register(h, "fifo_out", &iv->fifo_out, ser_u32, 1, 0);
    ser_register(h, "fifo_bit", &iv->fifo_bit, ser_u32, 1, 0);
    ser_register(h, "fifo_words", iv->fifo_words, ser_u16, 64, 0);
    snd_buf_ser_register(h, &iv->src.sndbuf, &iv->src.cur_buf, &iv->src.cur_idx);
    // iv is passed along as the opaque pointer that ivoice_check casts back.
    ser_set_hooks(h, {nullptr, ivoice_check, nullptr, iv});
}
