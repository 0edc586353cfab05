// Intellivoice: an SP0256 speech processor. A microsequencer reads
// instructions and parameters from speech ROM pages or from a 64-word FIFO
// fed by the game, and drives a 12-pole filter excited by pitch pulses or
// noise at about 10 kHz; the samples are resampled into the mixer's buffers.
#pragma once

#include <array>
#include <cstdint>

#include "periph/periph.h"
#include "snd/snd.h"

// The synthesis clock: one sample every 179 half processor cycles, the
// resampler's phase counted against the 3579545 Hz master clock; the ring
// of synthesis samples.
inline constexpr uint32_t iv_master_hz = 3579545;
inline constexpr uint32_t iv_half_cycles_per_sample = 179;
inline constexpr uint32_t iv_ring_size = 4096;

struct ivoice_t {
    periph_t periph;
    snd_source_t src;

    int16_t ring[4096]; // 10 kHz synthesis samples
    uint32_t ring_in, ring_out;
    uint64_t half_time; // half cycles synthesised up to; 179 per sample
    uint32_t phase;
    int32_t *window;
    int32_t window_sum;
    int32_t window_idx;
    int32_t rate;
    int32_t window_size;

    // Excitation and filter.
    int32_t repeat_left;
    int32_t period_left;
    int32_t period;
    uint32_t noise_lfsr;
    int32_t amplitude;
    int16_t fwd_coef[6];
    int16_t back_coef[6];
    int16_t delay[6][2]; // per section: current, previous output
    uint8_t param[16];
    int32_t ramping;

    // Microsequencer.
    uint32_t addr_ready;
    uint32_t pending_addr;
    uint32_t rom_bitaddr;
    uint32_t return_addr;
    int32_t from_fifo;
    int32_t idle;
    uint32_t fmt_mode;
    uint32_t page_base;
    uint32_t fifo_in, fifo_out;
    uint32_t fifo_bit;
    uint16_t fifo_words[64];
    const uint8_t *rom_pages[16];
    uint8_t *loaded_pages[16]; // pages read from files, owned here
};

// Coefficient magnitudes and the per-opcode field descriptors.
extern const std::array<uint16_t, 128> qtbl;
extern const int16_t sp0256_df_idx[16][4][2];
extern const uint16_t sp0256_datafmt[177];
// The built-in page 1 image (4096 bytes, in the bit order of a loaded page).
extern const std::array<uint8_t, 4096> ivoice_mask;

int ivoice_init(ivoice_t *iv, uint32_t base, snd_t *snd, int rate, int window, const char *name);
// Adds the speech ROM pages found in the working directory (sp0256_0.bin to
// sp0256_F.bin, 4096 bytes each) to a built device; 0, or -1 out of memory.
int ivoice_load_page_files(ivoice_t *iv);
uint32_t ivoice_rd(periph_t *iv, periph_t *bus, uint32_t offset, uint32_t data);
void ivoice_wr(periph_t *iv, periph_t *bus, uint32_t offset, uint32_t data);
void ivoice_reset(periph_t *iv);
int32_t ivoice_tk(periph_t *iv, uint32_t len);
// Enters the speech device's state in the registry; machine assembly
// installs it as the registration hook.
void ivoice_ser_init(periph_t *iv);
