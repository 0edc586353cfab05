// AY-3-8914 programmable sound generator: three square-wave tone channels,
// a noise generator and an envelope generator behind 14 registers. Output is
// synthesised lazily in emulated time, averaged over a sliding window and
// resampled into the mixer's buffers.
#pragma once

#include <cstdint>
#include <cstdio>

#include "periph/periph.h"
#include "snd/snd.h"

struct ay8910_t {
    periph_t periph;
    uint16_t reg[14];
    uint32_t max[5]; // periods in 4-cycle steps: tone A, B, C, envelope, noise
    int32_t cnt[6];  // steps left for the same five, then envelope position (-1: stopped)
    snd_source_t src;
    uint32_t noise_lfsr;
    int32_t env_cont, env_atak, env_altr, env_hold;
    int32_t env_vol;
    int32_t chan[3]; // tone flip-flops
    int32_t *window;
    int32_t window_sum;
    int32_t window_idx;
    int32_t rate;
    int32_t window_size;
    uint32_t phase;
    uint64_t sound_time; // cycle time synthesised up to
    uint64_t produced;   // cycles synthesised by writes since the last tick
    int64_t accutick;
    FILE *trace;
};

// Amplitudes of the 16 levels, 3 dB apart, and the envelope's right shift per
// envelope mode (0: fixed level instead).
inline constexpr int32_t ay8910_vol[16] = {0,   85,   121,  171,  241,  341,  483,  682,
                                           965, 1365, 1931, 2731, 3862, 5461, 7723, 10922};
inline constexpr int ay8910_eshift[4] = {31, 2, 1, 0};

int ay8910_init(ay8910_t *psg, uint32_t base, snd_t *snd, int rate, int window, int accutick);
uint32_t ay8910_read(periph_t *psg, periph_t *bus, uint32_t offset, uint32_t data);
void ay8910_write(periph_t *psg, periph_t *bus, uint32_t offset, uint32_t data);
void ay8910_trace(periph_t *psg, periph_t *bus, uint32_t offset, uint32_t data);
void ay8910_d_wr(periph_t *psg, periph_t *bus, uint32_t offset, uint32_t data);
int32_t ay8910_tick(periph_t *psg, uint32_t len);
void ay8910_reset(periph_t *psg);
void ay8910_ser_init(periph_t *psg);
