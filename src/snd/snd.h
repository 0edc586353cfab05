// Sound output: the mixer that gathers fixed-size sample buffers from the
// sound sources and queues them for the audio device, and the audio clock
// that paces the emulation by what has actually been mixed.
//
// This header pulls in no SDL: the sources (chips) include it for the buffer
// contract. The mixing core lives in vireo_snd_mix (a chip library); the audio
// device, its callback and the menu pause/resume live in vireo_snd (host).
#pragma once

#include <cstdint>
#include <cstdio>

#include "periph/periph.h"

// Samples per buffer (replaced by what the audio device grants) and buffers
// per source and in the output queue.
extern int snd_buf_size;
extern int snd_buf_cnt;
// Accumulators for mixing several sources, snd_buf_size entries.
extern int32_t *mixbuf;

// One per source, embedded in the source's record. A buffer is always in
// exactly one of `dirty` (filled, oldest first), `free` (a stack) or held by
// the source; the mixer moves buffers by pointer.
struct snd_buf_t {
    int16_t *storage;
    int16_t **dirty;
    int16_t **free;
    int32_t num_dirty;
    int32_t num_free;
    int32_t reserved0;
    int32_t drop;     // "late" events since the last mix
    int32_t tot_drop; // running total of drop
    int32_t reserved1;
};

// The audio device as the mixing core sees it: a lock that excludes the
// callback, and the pause switch. Absent (null) when no device is open.
struct snd_audio_ops_t {
    void (*lock)();
    void (*unlock)();
    void (*pause)(int on);
    // Called with every mixed output buffer while a recording is open.
    void (*record)(struct snd_t *snd, const int16_t *buf);
};

struct snd_t {
    periph_t periph;
    snd_buf_t **src;
    int32_t src_cnt;
    int16_t *storage;
    int16_t **inflight; // queued for the audio callback, oldest first
    int32_t num_inflight;
    int16_t **free; // available for mixing (a stack)
    int32_t num_free;
    uint64_t mixed_samples;
    uint32_t rate;
    FILE *wav;
    int32_t wav_started;
    const snd_audio_ops_t *ops;
    // The handheld's volume as the callback plays it: taken from the front
    // end on the emulation thread at every tick, under the audio lock.
    int32_t volume;
};

// Front-end settings the mixer consults, on the emulation thread only. The
// machine's assembler points them at the handheld's volume (0-100) and at the
// sound-enable setting; until then the volume is 50 (the handheld's power-up
// level) and sound is enabled.
void snd_set_volume_source(int (*volume)());
void snd_set_enable_source(int (*enabled)());
int snd_volume();
int snd_enabled();

// Mixing core (chip side). snd_setup zeroes nothing: it sizes the record for
// `rate` with the current snd_buf_size (tick limits, output buffers, mixbuf).
int snd_setup(snd_t *snd, uint32_t rate);
int snd_register(snd_t *snd, snd_buf_t *buf);
// A source's room for its next sample: while the buffer it fills (*cur, at
// *idx) has space, nothing happens; a full one goes to the mixer's dirty list
// and the next free buffer is taken. False when no buffer is free.
bool snd_buf_room(snd_buf_t *buf, int16_t **cur, int32_t *idx);
int32_t snd_tick(periph_t *snd, uint32_t len);
// Moves the oldest queued buffer out of the output queue and returns it, or
// null when nothing is queued. Call with the audio lock held.
int16_t *snd_take_inflight(snd_t *snd);
// Returns a played buffer to the free stack. Call with the audio lock held.
void snd_release(snd_t *snd, int16_t *buf);

// Audio device (host side).
int snd_init(snd_t *snd, int rate, const char *wav_name);
void snd_fill(void *snd, uint8_t *stream, int len);
void audio_pause();
void audio_resume();
void audio_shutdown();
