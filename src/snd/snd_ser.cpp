// The sound output's entries in the state registry: the mixer's count of
// mixed samples and, for every source, the samples it has made that the
// mixer has not taken yet (its filled buffers and the one it is filling).
// The output queue for the audio device is the host's, not the machine's:
// it plays on across a load.
#include <algorithm>
#include <cstring>
#include <vector>

#include "registry/ser.h"
#include "snd/snd.h"

namespace {

// What a source's buffers hold, in a form the registry can point at: the
// filled buffers oldest first, then the one being filled.
struct snd_buf_state_t {
    snd_buf_t *buf;
    int16_t **cur;
    int32_t *idx;
    std::vector<int16_t> samples;
    int32_t num_dirty = 0;
    int32_t cur_idx = -1; // -1: no buffer held
};

void snd_buf_before_save(void *opaque) {
    auto *st = static_cast<snd_buf_state_t *>(opaque);
    const size_t size = (size_t)st->buf->size;
    std::fill(st->samples.begin(), st->samples.end(), 0);
    st->num_dirty = st->buf->num_dirty;
    for (int i = 0; i < st->buf->num_dirty; i++)
        std::memcpy(&st->samples[i * size], st->buf->dirty[i], size * sizeof(int16_t));
    st->cur_idx = *st->cur ? *st->idx : -1;
    // Only the samples made so far: past them the buffer still holds what
    // it held the last time round, which is no part of the machine (a
    // console that loaded this state holds other leftovers there).
    if (*st->cur)
        std::memcpy(&st->samples[st->num_dirty * size], *st->cur,
                    (size_t)std::min(*st->idx, st->buf->size) * sizeof(int16_t));
}

// The source's own storage holds the filled buffers and the one being
// filled, which is at most full; the counters only ever grow from 0.
const char *snd_buf_check(const void *opaque) {
    const auto *st = static_cast<const snd_buf_state_t *>(opaque);
    if (st->num_dirty < 0 || st->num_dirty > snd_buf_cnt) return "num_dirty";
    if (st->cur_idx < -1 || st->cur_idx > st->buf->size) return "cur_idx";
    if (st->cur_idx >= 0 && st->num_dirty == snd_buf_cnt) return "num_dirty and cur_idx";
    if (st->buf->lost < 0) return "lost";
    if (st->buf->drop < 0) return "drop";
    if (st->buf->tot_drop < 0) return "tot_drop";
    return nullptr;
}

// Every buffer of the source's own storage is dealt out again: the filled
// ones first, then the one being filled, the rest free.
void snd_buf_after_load(void *opaque) {
    auto *st = static_cast<snd_buf_state_t *>(opaque);
    const int held = st->cur_idx >= 0 ? 1 : 0;
    snd_buf_t *b = st->buf;
    const size_t size = (size_t)st->buf->size;
    int next = 0;
    auto take = [&] {
        int16_t *p = b->storage + (size_t)next * size;
        std::memcpy(p, &st->samples[(size_t)next * size], size * sizeof(int16_t));
        next++;
        return p;
    };
    b->num_dirty = 0;
    for (int i = 0; i < st->num_dirty; i++) b->dirty[b->num_dirty++] = take();
    *st->cur = held ? take() : nullptr;
    *st->idx = held ? st->cur_idx : 0;
    b->num_free = 0;
    for (int i = snd_buf_cnt - 1; i >= next; i--) b->free[b->num_free++] = b->storage + i * size;
}

} // namespace

void snd_buf_ser_register(ser_hier_t *parent, snd_buf_t *buf, int16_t **cur, int32_t *idx) {
    auto *st = new snd_buf_state_t{buf, cur, idx, {}};
    st->samples.resize((size_t)snd_buf_cnt * (size_t)buf->size);
    ser_hier_t *h = ser_new_hierarchy(parent, "sndbuf");
    ser_register(h, "samples", st->samples.data(), ser_s16, (int)st->samples.size(), 0);
    ser_register(h, "num_dirty", &st->num_dirty, ser_s32, 1, 0);
    ser_register(h, "cur_idx", &st->cur_idx, ser_s32, 1, 0);
    ser_register(h, "lost", &buf->lost, ser_s32, 1, 0);
    ser_register(h, "drop", &buf->drop, ser_s32, 1, 0);
    ser_register(h, "tot_drop", &buf->tot_drop, ser_s32, 1, 0);
    ser_set_hooks(h, {snd_buf_before_save, snd_buf_check, snd_buf_after_load, st,
                     [](void *o) { delete static_cast<snd_buf_state_t *>(o); }});
}

void snd_ser_init(periph_t *p) {
    auto *snd = static_cast<snd_t *>(p->parent);
    ser_hier_t *h = ser_new_hierarchy(p->bus->registry, p->name);
    periph_ser_register(p, ser_new_hierarchy(h, "periph"));
    ser_register(h, "mixed_samples", &snd->mixed_samples, ser_u64, 1, 0);
}
