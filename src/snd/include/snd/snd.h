// Sound output: the mixer that gathers fixed-size sample buffers from the
// sound sources and queues the mixed samples for the audio device.
//
// The sound devices listen to emulated time; they never pace it. Every tick
// takes its whole span: the sources make all the samples the span covers
// (keeping the ones that find no buffer for the next tick), the mixer mixes
// every buffer all sources have filled, and samples that find the output
// queue full are dropped there and counted. Which cycles the processor and
// the STIC run on is therefore the same with sound on, off, or on any audio
// device; only the output's resampling follows the device's own clock.
//
// This header pulls in no SDL: the sources (chips) include it for the buffer
// contract. The mixing core lives in vireo_snd_mix (a chip library); the audio
// device, its callback and the menu pause/resume live in vireo_snd (host).
#pragma once

#include <cstdint>
#include <cstdio>

#include "periph/machine_timing.h"
#include "periph/periph.h"

// Samples per buffer unless the audio device grants another size, and
// buffers per source.
inline constexpr int SND_BUF_SIZE = 512;
inline constexpr int snd_buf_cnt = 3;

// The sound devices' tick: twice a frame, on the input-event device's
// schedule (the same limits from the same start, always the whole span). A
// device that repeats a schedule the machine already keeps adds no step of
// its own to the scheduler, so the other devices are sliced the same whether
// the sound devices are there or not.
inline constexpr uint32_t SND_TICK_CYCLES = MACHINE_INPUT_POLL_CYCLES;

// One per source, embedded in the source's record. A buffer is always in
// exactly one of `dirty` (filled, oldest first), `free` (a stack) or held by
// the source; the mixer moves buffers by pointer.
struct snd_buf_t {
    int16_t *storage;
    int16_t **dirty;
    int16_t **free;
    int32_t num_dirty;
    int32_t num_free;
    int32_t lost;     // samples the source had no room to keep at all
    int32_t drop;     // "late" events since the last mix
    int32_t tot_drop; // running total of drop
    int32_t size;     // samples per buffer: the mixer's buf_size when the source joined
};

// The audio device as the mixing core sees it: a lock that excludes the
// callback, and the pause switch. Absent (null) when no device is open.
struct snd_audio_ops_t {
    void (*lock)();
    void (*unlock)();
    void (*pause)(int on);
    // Called with every mixed output buffer while a recording is open.
    void (*record)(struct snd_t *snd, const int16_t *buf, int n);
    // Set for a device that plays in emulated time (the headless runner's
    // sink): it is handed every mixed buffer as the mixer makes it, and the
    // output queue is not used.
    void (*play)(struct snd_t *snd, const int16_t *buf, int n);
};

// The output's resampler: mixed samples at the nominal rate in, samples for
// the device out, by linear interpolation. At a step of exactly 1.0 every
// input sample comes out unchanged.
struct snd_resample_t {
    uint64_t step; // input samples per output sample, 32.32
    uint64_t pos;  // position of the next output past `prev`, 32.32, in (0, 1]
    int32_t prev;  // the last input sample
};

// The queue keeper: it holds the device's queue near its target by small
// changes of the resampler's ratio, so a device whose clock runs a little
// fast or slow plays without gaps and without the queue piling up. It learns
// the device's clock from the queue's drift (within 6 %) and trims around
// it, by at most 0.5 %, or 2 % while the queue is far from its target. A
// burst that leaves the queue three times above its target (rate control
// catching up after a pause) is cut back to the target at once, the oldest
// samples dropped and counted. It only changes the output: emulated time
// never sees it. It holds still while the device plays nothing (paused) and
// is not used for a device that plays in emulated time.
struct snd_steer_t {
    double level;         // the queue level, smoothed over ticks
    double clock;         // learned: device samples per mixed sample
    double trim;          // the correction that holds the target
    uint64_t seen_played; // the device's count of played samples when last looked at
};

struct snd_t {
    periph_t periph;
    snd_buf_t **src;
    int32_t src_cnt;
    // Output queue: a ring of mixed samples for the audio callback. The
    // counts run on; a position is the count AND (ring_size - 1).
    int16_t *ring;
    uint32_t ring_size; // a power of two
    uint32_t target;    // queue level the keeper steers toward; playing starts there
    uint64_t ring_in, ring_out;
    uint64_t played; // samples the callback took from the queue
    uint64_t mixed_samples;
    uint64_t dropped; // samples that found the queue full
    uint64_t starved; // samples of silence the callback played for want of queued ones
    uint32_t gaps;    // callbacks that found the queue short while playing
    int32_t playing;  // the device has been un-paused once the queue reached its target
    snd_resample_t rs;
    snd_steer_t steer;
    uint32_t rate;
    FILE *wav;
    int32_t wav_started;
    const snd_audio_ops_t *ops;
    // The handheld's volume as the callback plays it: taken from the front
    // end on the emulation thread at every tick, under the audio lock.
    int32_t volume;
    void *sink; // the owner of an ops->play that is no device (the machine's output)
    // Samples per buffer, of the mixer and of every source that joins it
    // (0 until snd_setup: SND_BUF_SIZE), and the accumulators for mixing
    // several sources, buf_size entries. It is the machine's, saved in its
    // states: whatever the audio device grants is kept apart (device_size).
    int32_t buf_size;
    // Samples per callback of the audio device (0: none, or buf_size).
    int32_t device_size;
    int32_t *mixbuf;
    // Front-end settings the mixer consults, on the emulation thread only
    // (null: volume 50, the handheld's power-up level, and sound enabled).
    int (*volume_src)();
    int (*enable_src)();
};

// Points the mixer at the handheld's volume (0-100) and at the sound-enable
// setting; null restores the default.
void snd_set_volume_source(snd_t *snd, int (*volume)());
void snd_set_enable_source(snd_t *snd, int (*enabled)());
int snd_volume(const snd_t *snd);
int snd_enabled(const snd_t *snd);

// Mixing core (chip side). snd_setup zeroes nothing: it sizes the record for
// `rate` with its buf_size (tick limits, output queue, mixbuf).
int snd_setup(snd_t *snd, uint32_t rate);
// Frees what snd_setup and snd_register allocated for the mixer itself (not
// the sources' buffers); the record can be set up again afterwards.
void snd_release(snd_t *snd);
int snd_register(snd_t *snd, snd_buf_t *buf);
// Takes a source out of the mix (its buffers stay the caller's to free).
void snd_unregister(snd_t *snd, snd_buf_t *buf);
// A source's room for its next sample: while the buffer it fills (*cur, at
// *idx) has space, nothing happens; a full one goes to the mixer's dirty list
// and the next free buffer is taken. False when no buffer is free.
bool snd_buf_room(snd_buf_t *buf, int16_t **cur, int32_t *idx);

// Where a sound chip's samples go: its buffers, the one it fills, and the
// samples made while no buffer was free, kept in order and handed over first
// once the mixer returns buffers, so a tick's span is always made in full,
// room or not (a whole tick at 48 kHz makes about 400). With the spill full
// too (a mixer that has stopped taking buffers) a sample is counted as lost.
struct snd_source_t {
    snd_buf_t sndbuf;
    int16_t *cur_buf;
    int32_t cur_idx;
    int16_t spill[512];
    int32_t spill_cnt;
};
// snd_buf_room for the source's buffer.
inline bool snd_source_room(snd_source_t *src) {
    return snd_buf_room(&src->sndbuf, &src->cur_buf, &src->cur_idx);
}
// One sample: into the buffer when there is room and nothing waits before
// it, else into the spill, else lost. A buffer it fills stays held until the
// next sample needs room (or snd_source_hand_over).
inline void snd_source_emit(snd_source_t *src, int16_t v) {
    if (src->spill_cnt == 0 && snd_source_room(src))
        src->cur_buf[src->cur_idx++] = v;
    else if (src->spill_cnt < static_cast<int32_t>(sizeof src->spill / sizeof src->spill[0]))
        src->spill[src->spill_cnt++] = v;
    else
        src->sndbuf.lost++;
}
// Moves spilled samples into the buffers, as many as find room.
void snd_source_unspill(snd_source_t *src);
// Hands a full buffer to the mixer now, taking the next free one.
void snd_source_hand_over(snd_source_t *src);
int32_t snd_tick(periph_t *snd, uint32_t len);
// The audio device's half, for a record that only plays (snd_init, no
// sources, on no bus): the front end hands it `n` samples of the machine's
// output between slices, at each of the mixer's ticks. They go to a device
// that plays in emulated time as they are, else into the queue; then the
// device is looked after as a mixer that plays into it would be at its
// tick: the volume taken, playing started once the queue reaches its
// target, a burst cut back, the queue keeper's step.
void snd_play(snd_t *device, const int16_t *samples, int n);
// Copies up to n queued samples (oldest first) to out and returns how many.
// Call with the audio lock held.
int snd_pull(snd_t *snd, int16_t *out, int n);
// Samples queued for the device. Call with the audio lock held.
uint32_t snd_queued(const snd_t *snd);

// State registry: the mixer's entries (machine assembly installs it as the
// registration hook), and a source's pending samples, under `parent`.
struct ser_hier_t;
void snd_ser_init(periph_t *snd);
void snd_buf_ser_register(ser_hier_t *parent, snd_buf_t *buf, int16_t **cur, int32_t *idx);

// Audio device (host side). Clears the record except its settings (buf_size,
// volume_src, enable_src), asks the device for buf_size samples per callback
// (SND_BUF_SIZE when 0) and keeps what it grants.
int snd_init(snd_t *snd, int rate, const char *wav_name);
// Ends the recording snd_init opened: only now does the file take its name,
// replacing an earlier one. 0, or -1 when it could not be completed (the
// earlier file then stays as it was).
int snd_close_wav(snd_t *snd);
// Routes the output of the next snd_init to `dev` instead of the host's audio
// device (null: the host's again). The headless runner's sink plays this way.
void snd_set_device(const snd_audio_ops_t *dev);
void snd_fill(void *snd, uint8_t *stream, int len);
// The menus' pause and resume of the audio device: not while the mixer that
// opened it has sound disabled.
void audio_pause();
void audio_resume();
void audio_shutdown();
