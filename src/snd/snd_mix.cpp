// Mixing core: the buffer contract with the sources, the mix, and the
// output queue with its resampler. Every change to the queue happens under
// the audio lock, so the audio callback never sees it half-way.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "snd/snd.h"
#include "notes/notes.h"

namespace {

constexpr uint64_t snd_unit = 1ULL << 32; // 1.0 in the resampler's 32.32

int snd_default_volume() {
    return 50;
}
int snd_default_enabled() {
    return 1;
}

void snd_lock(const snd_t *snd) {
    if (snd->ops) snd->ops->lock();
}

void snd_unlock(const snd_t *snd) {
    if (snd->ops) snd->ops->unlock();
}

// Buffers 0..n-1 of a source's dirty list go back to its free stack in order;
// the rest move down.
void snd_recycle(snd_buf_t *buf, int n) {
    for (int i = 0; i < n; i++) buf->free[buf->num_free++] = buf->dirty[i];
    for (int i = n; i < buf->num_dirty; i++) buf->dirty[i - n] = buf->dirty[i];
    buf->num_dirty -= n;
}

// Sums buffer i of every source into buffer i of the first, clamped: that
// buffer goes back to its source once it has been queued.
void snd_mix_sources(snd_t *snd, int i) {
    int32_t *mixbuf = snd->mixbuf;
    const int size = snd->buf_size;
    std::fill(mixbuf, mixbuf + size, 0);
    for (int s = 0; s < snd->src_cnt; s++) {
        const int16_t *in = snd->src[s]->dirty[i];
        for (int k = 0; k < size; k++) mixbuf[k] += in[k];
    }
    int16_t *out = snd->src[0]->dirty[i];
    for (int k = 0; k < size; k++)
        out[k] = static_cast<int16_t>(std::clamp<int32_t>(mixbuf[k], -32768, 32767));
}

// Resamples one mixed buffer into the queue: each output lies `pos` past the
// previous input, interpolated towards the current one. At the steady rate
// (step 1, pos 1) every input gives exactly itself, and the buffer is
// copied in. A full queue drops what does not fit.
void snd_queue(snd_t *snd, const int16_t *in, int size) {
    snd_resample_t &rs = snd->rs;
    int16_t *const ring = snd->ring;
    const uint64_t mask = snd->ring_size - 1, limit = snd->ring_out + snd->ring_size;
    uint64_t at = snd->ring_in;
    if (rs.step == snd_unit && rs.pos == snd_unit && size > 0) {
        const uint64_t room = limit - at;
        const int take = room < static_cast<uint64_t>(size) ? static_cast<int>(room) : size;
        const int first = std::min<int>(take, static_cast<int>(snd->ring_size - (at & mask)));
        if (take > 0) {
            std::memcpy(ring + (at & mask), in, sizeof(int16_t) * static_cast<size_t>(first));
            std::memcpy(ring, in + first, sizeof(int16_t) * static_cast<size_t>(take - first));
        }
        snd->ring_in = at + static_cast<uint64_t>(take);
        snd->dropped += static_cast<uint64_t>(size - take);
        rs.prev = in[size - 1];
        return;
    }
    uint64_t dropped = 0;
    for (int k = 0; k < size; k++) {
        const int32_t x = in[k];
        for (; rs.pos <= snd_unit; rs.pos += rs.step) {
            const int64_t d = static_cast<int64_t>(x - rs.prev) * static_cast<int64_t>(rs.pos);
            if (at < limit)
                ring[at++ & mask] = static_cast<int16_t>(rs.prev + static_cast<int32_t>(d >> 32));
            else
                dropped++;
        }
        rs.pos -= snd_unit;
        rs.prev = x;
    }
    snd->ring_in = at;
    snd->dropped += dropped;
}

// The queue keeper's step, once per tick in which the device played: the
// learned clock integrates the level's error at a bounded rate (faster while
// the device drains the queue far below its target), the trim answers the
// error at once.
void snd_steer(snd_t *snd, uint32_t level, uint64_t played) {
    snd_steer_t &st = snd->steer;
    if (played == st.seen_played) return;
    st.seen_played = played;
    st.level += (static_cast<double>(level) - st.level) / 8;
    const double target = snd->target;
    const double err = (st.level - target) / target;
    const double learn = err < -0.25 ? 0.012 : 0.001;
    st.clock = std::clamp(st.clock - learn * std::clamp(err, -0.25, 0.25), 0.94, 1.06);
    const double most = std::fabs(err) > 0.25 ? 0.02 : 0.005;
    st.trim = std::clamp(-0.1 * err, -most, most);
    snd->rs.step = static_cast<uint64_t>(
        std::llround(static_cast<double>(snd_unit) / (st.clock * (1 + st.trim))));
}

// A burst far above the target is cut back to it, oldest samples first.
void snd_cut_burst(snd_t *snd) {
    const uint32_t q = snd_queued(snd);
    if (q <= 3 * snd->target) return;
    snd->dropped += q - snd->target;
    snd->ring_out = snd->ring_in - snd->target;
}

// A device that plays in emulated time takes the samples as they are; the
// host's device gets them through the queue.
void snd_output(snd_t *snd, const int16_t *buf, int n) {
    if (snd->wav && snd->ops && snd->ops->record) snd->ops->record(snd, buf, n);
    if (snd->ops && snd->ops->play) {
        snd->ops->play(snd, buf, n);
        return;
    }
    snd_lock(snd);
    snd_queue(snd, buf, n);
    snd_unlock(snd);
}

// The device's care after each tick's output: the volume the callback plays
// at, playing started once the queue holds its target, and while playing a
// burst cut back and the queue keeper's step.
void snd_settle(snd_t *snd) {
    const int volume = snd_volume(snd);
    snd_lock(snd);
    snd->volume = volume;
    if (snd_queued(snd) >= snd->target && snd_enabled(snd) && snd->ops && snd->ops->pause) {
        snd->ops->pause(0);
        snd->playing = 1;
    }
    const bool keep = snd->playing && !snd->ops->play;
    if (keep) snd_cut_burst(snd);
    const uint32_t level = snd_queued(snd);
    const uint64_t played = snd->played;
    snd_unlock(snd);
    if (keep) snd_steer(snd, level, played);
}

} // namespace

void snd_set_volume_source(snd_t *snd, int (*volume)()) {
    snd->volume_src = volume;
}

void snd_set_enable_source(snd_t *snd, int (*enabled)()) {
    snd->enable_src = enabled;
}

int snd_volume(const snd_t *snd) {
    return snd->volume_src ? snd->volume_src() : snd_default_volume();
}
int snd_enabled(const snd_t *snd) {
    return snd->enable_src ? snd->enable_src() : snd_default_enabled();
}

int snd_setup(snd_t *snd, uint32_t rate) {
    if (snd->buf_size < 1) snd->buf_size = SND_BUF_SIZE;
    // The queue is kept for the device's pulls, however large they are.
    const int size = snd->device_size > snd->buf_size ? snd->device_size : snd->buf_size;
    snd->rate = rate;
    snd->periph.tick = snd_tick;
    snd->periph.addr_base = ~0U;
    snd->periph.addr_mask = ~0U;
    snd->periph.min_tick = SND_TICK_CYCLES;
    snd->periph.max_tick = SND_TICK_CYCLES;
    snd->periph.parent = snd;

    // Playing starts, and the level is held, at two device buffers and a
    // half: the callback takes one buffer at a time while the mixer adds
    // whole ones in the bursts of a paced frame, so the queue never runs dry
    // between them (two buffers do, now and then, on SDL's disk driver).
    snd->target = static_cast<uint32_t>(2 * size + size / 2);
    snd->ring_size = 4096;
    while (snd->ring_size < 4 * snd->target) snd->ring_size *= 2;
    free(snd->ring);
    snd->ring = static_cast<int16_t *>(calloc(snd->ring_size, sizeof(int16_t)));
    free(snd->mixbuf);
    snd->mixbuf = static_cast<int32_t *>(calloc(static_cast<size_t>(size), sizeof(int32_t)));
    if (!snd->ring || !snd->mixbuf) {
        note(NOTE_ERROR, "snd_init: Out of memory allocating mixbuf.\n");
        return -1;
    }
    snd->ring_in = snd->ring_out = 0;
    snd->rs.step = snd_unit;
    snd->rs.pos = snd_unit;
    snd->rs.prev = 0;
    snd->steer = snd_steer_t{static_cast<double>(snd->target), 1.0, 0.0, 0};
    snd->volume = snd_volume(snd);
    return 0;
}

void snd_release(snd_t *snd) {
    free(snd->ring);
    free(snd->src);
    free(snd->mixbuf);
    snd->ring = nullptr;
    snd->src = nullptr;
    snd->mixbuf = nullptr;
    snd->src_cnt = 0;
}

int snd_register(snd_t *snd, snd_buf_t *buf) {
    memset(buf, 0, sizeof(*buf));
    const size_t cnt = static_cast<size_t>(snd_buf_cnt);
    const size_t size = static_cast<size_t>(snd->buf_size);
    buf->size = snd->buf_size;
    buf->storage = static_cast<int16_t *>(calloc(cnt * size, sizeof(int16_t)));
    buf->dirty = static_cast<int16_t **>(calloc(cnt, sizeof(int16_t *)));
    buf->free = static_cast<int16_t **>(calloc(cnt, sizeof(int16_t *)));
    if (!buf->storage || !buf->dirty || !buf->free) {
        note(NOTE_ERROR, "snd_register: Out of memory allocating sndbuf.\n");
        return -1;
    }
    for (size_t i = 0; i < cnt; i++) buf->free[i] = buf->storage + i * size;
    buf->num_free = snd_buf_cnt;
    buf->num_dirty = 0;

    auto **src = static_cast<snd_buf_t **>(
        realloc(snd->src, (static_cast<size_t>(snd->src_cnt) + 1) * sizeof(snd_buf_t *)));
    if (!src) {
        note(NOTE_ERROR, "Error:  Out of memory in snd_register()\n");
        return -1;
    }
    snd->src = src;
    snd->src[snd->src_cnt++] = buf;
    return 0;
}

void snd_unregister(snd_t *snd, snd_buf_t *buf) {
    int kept = 0;
    for (int i = 0; i < snd->src_cnt; i++)
        if (snd->src[i] != buf) snd->src[kept++] = snd->src[i];
    snd->src_cnt = kept;
}

uint32_t snd_queued(const snd_t *snd) {
    return static_cast<uint32_t>(snd->ring_in - snd->ring_out);
}

int snd_pull(snd_t *snd, int16_t *out, int n) {
    const int take =
        static_cast<int>(std::min<uint64_t>(static_cast<uint64_t>(n), snd_queued(snd)));
    const uint32_t mask = snd->ring_size - 1;
    const uint32_t from = static_cast<uint32_t>(snd->ring_out) & mask;
    const int first = std::min<int>(take, static_cast<int>(snd->ring_size - from));
    if (take > 0) {
        std::memcpy(out, snd->ring + from, sizeof(int16_t) * static_cast<size_t>(first));
        std::memcpy(out + first, snd->ring, sizeof(int16_t) * static_cast<size_t>(take - first));
    }
    snd->ring_out += static_cast<uint64_t>(take);
    snd->played += static_cast<uint64_t>(take);
    return take;
}

int32_t snd_tick(periph_t *per, uint32_t len) {
    auto *snd = static_cast<snd_t *>(per->parent);
    if (snd->src_cnt == 0) return static_cast<int32_t>(len);

    // Every buffer that all sources have filled is mixed now; the sources'
    // lists belong to the emulation thread alone.
    int drop = 0;
    int n = snd->src[0]->num_dirty;
    for (int s = 0; s < snd->src_cnt; s++) {
        snd_buf_t *buf = snd->src[s];
        drop = std::max(drop, buf->drop);
        buf->tot_drop += buf->drop;
        buf->drop = 0;
        n = std::min(n, buf->num_dirty);
    }
    // The first `drop` buffers of every source are already late: skip them.
    for (int i = std::min(drop, n); i < n; i++) {
        if (snd->src_cnt > 1) snd_mix_sources(snd, i);
        snd_output(snd, snd->src[0]->dirty[i], snd->buf_size);
    }
    for (int s = 0; s < snd->src_cnt; s++) snd_recycle(snd->src[s], n);
    snd->mixed_samples += static_cast<uint64_t>(n) * static_cast<uint64_t>(snd->buf_size);
    snd_settle(snd);
    return static_cast<int32_t>(len);
}

void snd_play(snd_t *device, const int16_t *samples, int n) {
    if (n > 0) snd_output(device, samples, n);
    snd_settle(device);
}

bool snd_buf_room(snd_buf_t *b, int16_t **cur, int32_t *idx) {
    if (*cur && *idx < b->size) return true;
    if (*cur) {
        b->dirty[b->num_dirty++] = *cur;
        *cur = nullptr;
    }
    if (b->num_free == 0) return false;
    *cur = b->free[--b->num_free];
    *idx = 0;
    return true;
}

void snd_source_unspill(snd_source_t *src) {
    int32_t k = 0;
    while (k < src->spill_cnt && snd_source_room(src))
        src->cur_buf[src->cur_idx++] = src->spill[k++];
    std::copy(src->spill + k, src->spill + src->spill_cnt, src->spill);
    src->spill_cnt -= k;
}

void snd_source_hand_over(snd_source_t *src) {
    if (src->cur_buf && src->cur_idx == src->sndbuf.size) snd_source_room(src);
}
