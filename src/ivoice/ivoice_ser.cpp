// The speech device's entries in the state registry: the synthesis ring and
// resampler, the excitation and filter, the microsequencer with its FIFO.
// The ROM pages come from the machine's images.
#include "ivoice/ivoice.h"
#include "registry/ser.h"

namespace {

// Bit positions and indexes the synthesis code uses without a mask.
bool ivoice_after_load(void *opaque) {
    const ivoice_t *iv = static_cast<ivoice_t *>(opaque);
    if (iv->fifo_bit > 9 || iv->fifo_in - iv->fifo_out > 64) return false;
    if (iv->ring_in - iv->ring_out > 4096) return false;
    if (iv->spill_cnt < 0 || iv->spill_cnt > 512) return false;
    return iv->window_idx >= 0 && iv->window_idx < iv->window_size;
}

} // namespace

void ivoice_ser_init(periph_t *p) {
    auto *iv = static_cast<ivoice_t *>(p->parent);
    ser_hier_t *h = ser_new_hierarchy(p->bus->registry, p->name);
    periph_ser_register(p, ser_new_hierarchy(h, "periph"));
    ser_register(h, "spill", iv->spill, ser_s16, 512, 0);
    ser_register(h, "spill_cnt", &iv->spill_cnt, ser_s32, 1, 0);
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
    snd_buf_ser_register(h, &iv->sndbuf, &iv->cur_buf, &iv->cur_idx);
    ser_set_hooks(h, {nullptr, ivoice_after_load, iv});
}
