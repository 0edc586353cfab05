// Mixing core: the buffer contract with the sources, the mix and the audio
// clock. Every change to the output queue happens under the audio lock, so
// the audio callback never sees a buffer half-way between two lists.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "periph/machine_timing.h"
#include "snd/snd.h"

int snd_buf_size = 512;
int snd_buf_cnt = 3;
int32_t *mixbuf = nullptr;

namespace {

constexpr double snd_cpu_rate = MACHINE_CYCLES_PER_SECOND_WHOLE;

int snd_default_volume() {
    return 50;
}
int snd_default_enabled() {
    return 1;
}

int (*snd_volume_src)() = snd_default_volume;
int (*snd_enable_src)() = snd_default_enabled;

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

void snd_mix_sources(snd_t *snd, int i, int16_t *out) {
    std::fill(mixbuf, mixbuf + snd_buf_size, 0);
    for (int s = 0; s < snd->src_cnt; s++) {
        const int16_t *in = snd->src[s]->dirty[i];
        for (int k = 0; k < snd_buf_size; k++) mixbuf[k] += in[k];
    }
    for (int k = 0; k < snd_buf_size; k++)
        out[k] = static_cast<int16_t>(std::clamp<int32_t>(mixbuf[k], -32768, 32767));
}

} // namespace

void snd_set_volume_source(int (*volume)()) {
    snd_volume_src = volume ? volume : snd_default_volume;
}

void snd_set_enable_source(int (*enabled)()) {
    snd_enable_src = enabled ? enabled : snd_default_enabled;
}

int snd_volume() {
    return snd_volume_src();
}
int snd_enabled() {
    return snd_enable_src();
}

int snd_setup(snd_t *snd, uint32_t rate) {
    snd->rate = rate;
    snd->periph.tick = snd_tick;
    snd->periph.addr_base = ~0U;
    snd->periph.addr_mask = ~0U;
    snd->periph.min_tick =
        static_cast<uint32_t>(static_cast<uint64_t>(snd_buf_size) *
                              MACHINE_CYCLES_PER_SECOND_WHOLE / (2 * static_cast<uint64_t>(rate)));
    snd->periph.max_tick = 3 * snd->periph.min_tick;
    snd->periph.parent = snd;

    const size_t cnt = static_cast<size_t>(snd_buf_cnt);
    const size_t size = static_cast<size_t>(snd_buf_size);
    snd->storage = static_cast<int16_t *>(calloc(cnt * size, sizeof(int16_t)));
    snd->inflight = static_cast<int16_t **>(calloc(cnt, sizeof(int16_t *)));
    snd->free = static_cast<int16_t **>(calloc(cnt, sizeof(int16_t *)));
    free(mixbuf);
    mixbuf = static_cast<int32_t *>(calloc(size, sizeof(int32_t)));
    if (!snd->storage || !snd->inflight || !snd->free || !mixbuf) {
        fprintf(stderr, "snd_init: Out of memory allocating mixbuf.\n");
        return -1;
    }
    for (size_t i = 0; i < cnt; i++) snd->free[i] = snd->storage + i * size;
    snd->num_free = snd_buf_cnt;
    snd->num_inflight = 0;
    snd->volume = snd_volume();
    return 0;
}

int snd_register(snd_t *snd, snd_buf_t *buf) {
    memset(buf, 0, sizeof(*buf));
    const size_t cnt = static_cast<size_t>(snd_buf_cnt);
    const size_t size = static_cast<size_t>(snd_buf_size);
    buf->storage = static_cast<int16_t *>(calloc(cnt * size, sizeof(int16_t)));
    buf->dirty = static_cast<int16_t **>(calloc(cnt, sizeof(int16_t *)));
    buf->free = static_cast<int16_t **>(calloc(cnt, sizeof(int16_t *)));
    if (!buf->storage || !buf->dirty || !buf->free) {
        fprintf(stderr, "snd_register: Out of memory allocating sndbuf.\n");
        return -1;
    }
    for (size_t i = 0; i < cnt; i++) buf->free[i] = buf->storage + i * size;
    buf->num_free = snd_buf_cnt;
    buf->num_dirty = 0;

    auto **src = static_cast<snd_buf_t **>(
        realloc(snd->src, (static_cast<size_t>(snd->src_cnt) + 1) * sizeof(snd_buf_t *)));
    if (!src) {
        fprintf(stderr, "Error:  Out of memory in snd_register()\n");
        return -1;
    }
    snd->src = src;
    snd->src[snd->src_cnt++] = buf;
    return 0;
}

int16_t *snd_take_inflight(snd_t *snd) {
    if (snd->num_inflight <= 0) return nullptr;
    int16_t *buf = snd->inflight[0];
    snd->num_inflight--;
    for (int i = 0; i < snd->num_inflight; i++) snd->inflight[i] = snd->inflight[i + 1];
    return buf;
}

void snd_release(snd_t *snd, int16_t *buf) {
    snd->free[snd->num_free++] = buf;
}

int32_t snd_tick(periph_t *per, uint32_t len) {
    auto *snd = static_cast<snd_t *>(per->parent);
    if (snd->src_cnt == 0) return static_cast<int32_t>(len);

    // The callback can only raise num_free, but reading it unlocked would
    // still race with it; the lock is cheap at one tick per buffer.
    snd_lock(snd);
    const int num_free = snd->num_free;
    int drop = 0;
    int n = 0;
    if (num_free > 0) {
        int min_dirty = snd->src[0]->num_dirty;
        for (int s = 0; s < snd->src_cnt; s++) {
            snd_buf_t *buf = snd->src[s];
            drop = std::max(drop, buf->drop);
            buf->tot_drop += buf->drop;
            buf->drop = 0;
            min_dirty = std::min(min_dirty, buf->num_dirty);
        }
        n = std::min(drop + num_free, min_dirty);
    }
    snd_unlock(snd);
    if (num_free == 0) return 0;

    // The first `drop` buffers of every source are already late: skip them.
    for (int i = drop; i < n; i++) {
        snd_lock(snd);
        int16_t *out = snd->free[--snd->num_free];
        snd_unlock(snd);
        if (snd->src_cnt == 1) {
            std::swap(out, snd->src[0]->dirty[i]);
        } else {
            snd_mix_sources(snd, i, out);
        }
        if (snd->wav && snd->ops && snd->ops->record) snd->ops->record(snd, out);
        snd_lock(snd);
        snd->inflight[snd->num_inflight++] = out;
        snd_unlock(snd);
    }
    for (int s = 0; s < snd->src_cnt; s++) snd_recycle(snd->src[s], n);

    const int volume = snd_volume();
    snd_lock(snd);
    snd->volume = volume;
    if (snd->num_inflight > snd->num_free && snd_enabled() && snd->ops) snd->ops->pause(0);
    snd_unlock(snd);

    // Skipped buffers count too: the sources have already spent that time.
    snd->mixed_samples += static_cast<uint64_t>(n) * static_cast<uint64_t>(snd_buf_size);
    const auto t = static_cast<uint64_t>(static_cast<double>(snd->mixed_samples) * snd_cpu_rate /
                                         static_cast<double>(snd->rate));
    if (per->now <= t) return static_cast<int32_t>(t - per->now);
    fprintf(stderr, "snd_t:  Too slow...\n");
    return static_cast<int32_t>(len);
}

bool snd_buf_room(snd_buf_t *b, int16_t **cur, int32_t *idx) {
    if (*cur && *idx < snd_buf_size) return true;
    if (*cur) {
        b->dirty[b->num_dirty++] = *cur;
        *cur = nullptr;
    }
    if (b->num_free == 0) return false;
    *cur = b->free[--b->num_free];
    *idx = 0;
    return true;
}
