// AY-3-8914 register interface, lazy synthesis and resampling.
//
// The chip runs on the 3579545 Hz master clock; its tone and noise dividers
// advance once per 16 master clocks, i.e. every 4 processor cycles ("steps").
// Synthesis jumps from one counter expiry to the next, so a quiet chip costs
// little; the sliding window still averages over steps, a run of equal steps
// longer than the window being accounted for in one go.
#include "ay8910/ay8910.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "notes/notes.h"
#include "registry/ser.h"

namespace {

constexpr uint32_t ay8910_master_hz = 3579545;
constexpr int32_t ay8910_soft_knee = 0x6000;

// The bits each register holds, the same whether the chip makes sound or
// only keeps its registers: a game that reads them back sees what the chip
// would give it.
constexpr uint16_t ay8910_kept[14] = {0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0x0F, 0x0F,
                                      0xFF, 0xFF, 0x1F, 0x0F, 0x3F, 0x3F, 0x3F};

ay8910_t *ay8910_of(periph_t *p) {
    return static_cast<ay8910_t *>(p->parent);
}

uint64_t ay8910_write_time(const ay8910_t *psg, const periph_t *bus) {
    if (bus && bus->requester) return bus->requester->now + 4;
    return psg->sound_time;
}

// Where a synthesis run puts its samples: the free part of the current
// buffer, held as two pointers; empty while the spill is in use or there
// is no buffer. A run that runs out of buffers part-way goes on into the
// spill, so the time it accounts for is never missing from the output. The
// record's index is brought up to date around every change of buffer and
// when the run ends.
struct ay8910_out {
    explicit ay8910_out(ay8910_t *psg) : psg(psg) { load(); }
    void load() {
        if (psg->src.spill_cnt == 0 && psg->src.cur_buf) {
            at = psg->src.cur_buf + psg->src.cur_idx;
            end = psg->src.cur_buf + psg->src.sndbuf.size;
        } else {
            at = end = nullptr;
        }
    }
    void store() const {
        if (at) psg->src.cur_idx = static_cast<int32_t>(at - psg->src.cur_buf);
    }
    // A full buffer is handed over before the next run, not when its next
    // sample comes.
    void refill() {
        if (at != end) return;
        store();
        if (!psg->src.spill_cnt) snd_source_room(&psg->src);
        load();
    }
    static int16_t knee(int32_t v) {
        return static_cast<int16_t>(
            v > ay8910_soft_knee ? ay8910_soft_knee + (v - ay8910_soft_knee) / 6 : v);
    }
    void emit(int32_t v) {
        if (at != end) {
            *at++ = knee(v);
            return;
        }
        store();
        snd_source_emit(&psg->src, knee(v));
        load();
    }
    // k samples of one value, filled in bulk where the buffer has room.
    void emit_n(int32_t v, uint32_t k) {
        const int16_t x = knee(v);
        while (k) {
            if (at != end) {
                const uint32_t c = std::min<uint32_t>(k, static_cast<uint32_t>(end - at));
                std::fill(at, at + c, x);
                at += c;
                k -= c;
                continue;
            }
            store();
            snd_source_emit(&psg->src, x);
            load();
            k--;
        }
    }
    ay8910_t *psg;
    int16_t *at, *end;
};

void ay8910_step_envelope(ay8910_t *psg) {
    int32_t &pos = psg->cnt[5];
    if (pos == -1) return;
    pos = (pos + 1) & 31;
    const bool atak = psg->env_atak != 0;
    if (pos == 0) {
        psg->env_vol = atak ? ay8910_vol[0] : ay8910_vol[15];
    } else if (pos < 16) {
        psg->env_vol = atak ? ay8910_vol[pos] : ay8910_vol[15 - pos];
    } else if (pos == 16) {
        if (!psg->env_cont) {
            psg->env_vol = 0;
            pos = -1;
        } else if (psg->env_hold) {
            psg->env_vol = psg->env_atak != psg->env_altr ? ay8910_vol[15] : 0;
            pos = -1;
        } else if (psg->env_altr) {
            psg->env_vol = atak ? ay8910_vol[15] : 0;
        } else {
            pos = 0;
            psg->env_vol = atak ? ay8910_vol[0] : ay8910_vol[15];
        }
    } else {
        psg->env_vol = atak ? ay8910_vol[(15 - pos) & 15] : ay8910_vol[pos & 15];
    }
}

// window_sum / window_size without a divide at every output sample: for
// windows up to 256 entries and sums of at most 32766 per entry,
// multiplying by ceil(2^32 / size) is exact (checked exhaustively).
struct ay8910_divider {
    explicit ay8910_divider(int32_t size)
        : size(size),
          recip(size <= 256
                    ? ((1ULL << 32) + static_cast<uint64_t>(size) - 1) / static_cast<uint64_t>(size)
                    : 0) {}
    int32_t operator()(int32_t sum) const {
        if (!recip) return sum / size;
        return static_cast<int32_t>((static_cast<uint64_t>(sum) * recip) >> 32);
    }
    int32_t size;
    uint64_t recip;
};

// The sliding window and resampler state, held in locals while a synthesis
// run goes on and written back when it ends.
struct ay8910_win {
    explicit ay8910_win(const ay8910_t *psg)
        : window(psg->window), end(psg->window + psg->window_size), next(window + psg->window_idx),
          size(psg->window_size), sum(psg->window_sum), phase(psg->phase),
          step(static_cast<uint32_t>(psg->rate) * 16), div(psg->window_size) {}
    void store(ay8910_t *psg) const {
        psg->window_idx = static_cast<int32_t>(next - window);
        psg->window_sum = sum;
        psg->phase = phase;
    }
    int32_t *window, *end;
    int32_t *next; // the entry to replace
    int32_t size, sum;
    uint32_t phase, step;
    ay8910_divider div;
    bool uniform = false; // every entry holds `held` (known from a run in this synthesis)
    int32_t held = 0;
};

// Feeds `n` steps of one sample value through the window and resampler
// (inlined at both of its calls: it is the inner loop of synthesis).
// Once the window has seen `size` of them it holds nothing else, so the
// rest of the run only needs the resampler's arithmetic, and so does all of
// a run of the value the window already holds throughout (silence, a held
// level): the entries it replaces are equal to it. The phase stays within
// 32 bits: at most the master clock plus 256 steps of 16 x 48000.
[[gnu::always_inline]] inline void ay8910_window_run(ay8910_out &out, ay8910_win &w, int32_t value,
                                                     int32_t n) {
    int32_t *const window = w.window;
    int32_t *const end = w.end;
    int32_t *next = w.next;
    int32_t sum = w.sum;
    uint32_t phase = w.phase;
    const uint32_t step = w.step;
    const ay8910_divider div = w.div;
    const int32_t slow = std::min(n, w.size);
    if (w.uniform && w.held == value) {
        // Where the replacing would have left off, so the state is the same.
        next = window + (next - window + slow) % w.size;
        phase += static_cast<uint32_t>(slow) * step;
    } else {
        for (int32_t k = slow; k > 0; k--) {
            sum += value - *next;
            *next = value;
            if (++next == end) next = window;
            phase += step;
            if (phase > ay8910_master_hz) {
                phase -= ay8910_master_hz;
                out.emit(div(sum));
            }
        }
        w.uniform = n >= w.size;
        w.held = value;
    }
    if (w.uniform) {
        // Every entry holds `value`: which one is next to go makes no
        // difference, and every sample until the run ends is the same.
        phase += static_cast<uint32_t>(n - slow) * step;
        if (phase > ay8910_master_hz) {
            const uint32_t k = (phase - 1) / ay8910_master_hz;
            phase -= k * ay8910_master_hz;
            out.emit_n(div(sum), k);
        }
    }
    w.next = next;
    w.sum = sum;
    w.phase = phase;
}

// The channels' part of a synthesis run: which are silenced and what each
// plays, folded into the sample value for every set of sounding channels
// (bit c set: channel c's output is high). Only an envelope step changes
// the amplitudes within a run.
struct ay8910_voices {
    // Per channel: a fixed amplitude, or a shift applied to the live
    // envelope (a mask of 0 turns the envelope off).
    explicit ay8910_voices(const ay8910_t *psg) {
        const uint16_t enables = psg->reg[8];
        tone_off = enables & 7;
        noise_off = (enables >> 3) & 7;
        for (int c = 0; c < 3; c++) {
            const uint16_t r = psg->reg[11 + c];
            const bool env = (r & 0x30) != 0;
            fixed[c] = env ? 0 : ay8910_vol[r & 15];
            env_mask[c] = env ? -1 : 0;
            shift[c] = ay8910_eshift[(r >> 4) & 3];
            on_env |= env;
        }
        remix(psg->env_vol);
    }
    void remix(int32_t env_vol) {
        const int32_t a = fixed[0] + ((env_vol >> shift[0]) & env_mask[0]);
        const int32_t b = fixed[1] + ((env_vol >> shift[1]) & env_mask[1]);
        const int32_t c = fixed[2] + ((env_vol >> shift[2]) & env_mask[2]);
        mix[0] = 0;
        mix[1] = a;
        mix[2] = b;
        mix[3] = a + b;
        mix[4] = c;
        mix[5] = a + c;
        mix[6] = b + c;
        mix[7] = a + b + c;
    }
    // The flip-flops (bit per channel) and the noise bit decide which
    // channels sound: a disabled tone or noise counts as high.
    int32_t value(uint32_t chan, uint32_t noise) const {
        return mix[(chan | tone_off) & (noise_off | (7U & (0U - noise)))];
    }
    uint32_t tone_off = 0, noise_off = 0;
    int32_t fixed[3], env_mask[3];
    int shift[3];
    bool on_env = false;
    int32_t mix[8];
};

// Counts one counter down by n steps; on expiry (0 or below) it reloads
// with its period and sets `bit` in `expired`. The body is short enough for
// ARM compilers to execute it conditionally instead of branching.
inline void ay8910_count(int32_t &cnt, uint32_t period, int32_t n, uint32_t bit,
                         uint32_t &expired) {
    cnt -= n;
    if (cnt <= 0) {
        cnt += static_cast<int32_t>(period);
        expired |= bit;
    }
}

// Advances the sound up to `until` in whole steps; the part of a step left
// over is made up by the next run.
void ay8910_synth(ay8910_t *psg, uint64_t until) {
    if (psg->sound_time + 3 >= until) return;
    snd_source_unspill(&psg->src);
    if (psg->src.spill_cnt == 0) snd_source_room(&psg->src);

    ay8910_voices voices(psg);
    ay8910_win w(psg);
    ay8910_out out(psg);
    int32_t c0 = psg->cnt[0], c1 = psg->cnt[1], c2 = psg->cnt[2], ce = psg->cnt[3],
            cn = psg->cnt[4];
    const uint32_t m0 = psg->max[0], m1 = psg->max[1], m2 = psg->max[2], me = psg->max[3],
                   mn = psg->max[4];
    uint32_t chan = 0;
    for (int c = 0; c < 3; c++) chan |= (static_cast<uint32_t>(psg->chan[c]) & 1) << c;
    uint32_t lfsr = psg->noise_lfsr;
    // Whole steps left before `until`; the run goes on while one remains.
    uint64_t steps = (until - psg->sound_time) / 4;
    uint64_t done = 0;

    // The sample value depends on the noise bit, which changes at random:
    // the loop is kept free of branches on it.
    while (steps) {
        out.refill();
        const int32_t most = steps < 256 ? static_cast<int32_t>(steps) : 256;
        const int32_t others = std::min(std::min(std::min(c0, c1), std::min(c2, ce)), most);
        if (cn > 0 && cn < others) {
            // Noise edges before anything else expires: runs that differ
            // only in the noise bit, one of two values each.
            const uint32_t sounding = chan | voices.tone_off;
            const int32_t quiet = voices.mix[sounding & voices.noise_off];
            const int32_t loud = voices.mix[sounding];
            int32_t left = others;
            for (;;) {
                const int32_t run = cn;
                left -= run;
                lfsr = (lfsr >> 1) ^ (0x10004U & (0U - (lfsr & 1)));
                ay8910_window_run(out, w, lfsr & 1 ? loud : quiet, run);
                cn = static_cast<int32_t>(mn);
                if (cn >= left) break;
                out.refill();
            }
            const int32_t used = others - left;
            c0 -= used;
            c1 -= used;
            c2 -= used;
            ce -= used;
            steps -= static_cast<uint64_t>(used);
            done += static_cast<uint64_t>(used);
            continue;
        }
        int32_t n = std::min(others, cn);
        n = n < 0 ? 0 : n;
        steps -= static_cast<uint64_t>(n);
        done += static_cast<uint64_t>(n);

        uint32_t expired = 0;
        ay8910_count(c0, m0, n, 1, expired);
        ay8910_count(c1, m1, n, 2, expired);
        ay8910_count(c2, m2, n, 4, expired);
        ay8910_count(ce, me, n, 8, expired);
        ay8910_count(cn, mn, n, 16, expired);
        lfsr = expired & 16 ? (lfsr >> 1) ^ (0x10004U & (0U - (lfsr & 1))) : lfsr;
        if (expired & 8) {
            ay8910_step_envelope(psg);
            if (voices.on_env) voices.remix(psg->env_vol);
        }

        const int32_t value = voices.value(chan, lfsr & 1);
        chan ^= expired & 7;
        ay8910_window_run(out, w, value, n);
    }

    w.store(psg);
    out.store();
    psg->cnt[0] = c0;
    psg->cnt[1] = c1;
    psg->cnt[2] = c2;
    psg->cnt[3] = ce;
    psg->cnt[4] = cn;
    for (int c = 0; c < 3; c++) psg->chan[c] = static_cast<int32_t>((chan >> c) & 1);
    psg->noise_lfsr = lfsr;
    psg->sound_time += 4 * done;
}

void ay8910_update_tone(ay8910_t *psg, int ch) {
    const uint32_t p = (static_cast<uint32_t>(psg->reg[ch + 4]) << 8) | psg->reg[ch];
    psg->max[ch] = p ? p : 4096;
}

void ay8910_store(ay8910_t *psg, uint32_t offset, uint32_t data) {
    psg->reg[offset] = static_cast<uint16_t>(data & ay8910_kept[offset]);
    switch (offset) {
    case 0:
    case 1:
    case 2:
        ay8910_update_tone(psg, static_cast<int>(offset));
        break;
    case 4:
    case 5:
    case 6:
        ay8910_update_tone(psg, static_cast<int>(offset) - 4);
        break;
    case 3:
    case 7: {
        const uint32_t p = (static_cast<uint32_t>(psg->reg[7]) << 8) | psg->reg[3];
        psg->max[3] = p ? 2 * p : 0x20000;
        break;
    }
    case 9:
        psg->max[4] = psg->reg[9] ? 2U * psg->reg[9] : 64;
        break;
    case 10:
        psg->env_hold = data & 1;
        psg->env_altr = (data >> 1) & 1;
        psg->env_atak = (data >> 2) & 1;
        psg->env_cont = (data >> 3) & 1;
        psg->env_vol = psg->env_atak ? 0 : ay8910_vol[15];
        psg->cnt[5] = 0;
        psg->cnt[3] = static_cast<int32_t>(psg->max[3]);
        break;
    default:
        break;
    }
}

int ay8910_open_trace(ay8910_t *psg, const char *name, uint32_t base) {
    std::string path = name;
    char tag[8];
    snprintf(tag, sizeof(tag), "%.4X", base & 0xFFFF);
    // Only a dot in the last path component starts an extension.
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        path.insert(dot, tag);
    else
        path += tag;
    psg->trace = fopen(path.c_str(), "w");
    if (!psg->trace) {
        note_errno("ay8910: fopen()", errno);
        note(NOTE_ERROR, "ay8910:  Could not open trace file '%s' for writing\n", path.c_str());
        return -1;
    }
    note(NOTE_INFO, "ay8910:  Writing trace file to '%s'.\n", path.c_str());
    psg->periph.write = ay8910_trace;
    psg->periph.poke = ay8910_trace;
    return 0;
}

} // namespace

int ay8910_init(ay8910_t *psg, uint32_t base, snd_t *snd, int rate, int window, int accutick) {
    memset(psg, 0, sizeof(*psg));
    if (window <= 0 && window != -1) {
        note(NOTE_ERROR, "ay8910:  Window size of %d is invalid.  Must be at least 1.\n", window);
        return -1;
    }
    if (rate != 0 && (rate < 4000 || rate > 48000)) {
        note(NOTE_ERROR,
             "ay8910:  Sampling rate of %d is invalid.  Must be between 4000 and 48000.\n", rate);
        return -1;
    }
    periph_t *p = &psg->periph;
    p->read = ay8910_read;
    p->peek = ay8910_read;
    p->write = ay8910_write;
    p->poke = ay8910_write;
    p->tick = ay8910_tick;
    p->reset = ay8910_reset;
    p->ser_init = ay8910_ser_init;
    p->addr_base = base;
    p->addr_mask = 15;
    p->min_tick = SND_TICK_CYCLES;
    p->max_tick = SND_TICK_CYCLES;
    p->parent = psg;

    if (rate == 0) {
        p->write = ay8910_d_wr;
        p->poke = ay8910_d_wr;
        p->tick = nullptr;
        return 0;
    }
    if (window == -1) window = std::max(1, static_cast<int>((ay8910_master_hz / rate) >> 3));
    psg->accutick = accutick;
    psg->rate = rate;
    psg->window_size = window;
    psg->noise_lfsr = 1;
    psg->window = static_cast<int32_t *>(calloc(static_cast<size_t>(window), sizeof(int32_t)));
    if (!psg->window) {
        note(NOTE_ERROR, "ay8910:  Out of memory allocating sliding window.\n");
        return -1;
    }
    for (uint32_t r = 0; r < 14; r++) p->write(p, nullptr, r, 0);

    if (const char *trace = getenv("VIREO_PSG_TRACE"); trace && *trace)
        if (ay8910_open_trace(psg, trace, base) < 0) return -1;

    if (snd_register(snd, &psg->src.sndbuf) < 0) return -1;
    psg->src.cur_buf = psg->src.sndbuf.free[--psg->src.sndbuf.num_free];
    psg->src.cur_idx = 0;
    return 0;
}

uint32_t ay8910_read(periph_t *p, periph_t *, uint32_t offset, uint32_t) {
    if (offset >= 14) return 0xFFFF; // the ports belong to the pad device
    return ay8910_of(p)->reg[offset];
}

void ay8910_write(periph_t *p, periph_t *bus, uint32_t offset, uint32_t data) {
    if (offset >= 14) return;
    ay8910_t *psg = ay8910_of(p);
    const uint64_t when = ay8910_write_time(psg, bus);
    if (psg->sound_time + static_cast<uint64_t>(psg->accutick) < when) {
        const uint64_t from = psg->sound_time;
        ay8910_synth(psg, when);
        psg->produced += psg->sound_time - from;
    } else if (when < psg->sound_time) {
        note(NOTE_INFO, "sound ahead: %.8X vs %.8X\n", static_cast<uint32_t>(when),
             static_cast<uint32_t>(psg->sound_time));
    }
    ay8910_store(psg, offset, data);
}

void ay8910_trace(periph_t *p, periph_t *bus, uint32_t offset, uint32_t data) {
    ay8910_t *psg = ay8910_of(p);
    const uint64_t when = bus && bus->requester ? bus->requester->now + 4 : 0;
    fprintf(psg->trace, "%.8X%.8X: %.1X %.2X\n", static_cast<uint32_t>(when >> 32),
            static_cast<uint32_t>(when), offset & 15, data & 0xFF);
    ay8910_write(p, bus, offset, data);
}

void ay8910_d_wr(periph_t *p, periph_t *, uint32_t offset, uint32_t data) {
    if (offset < 14) ay8910_of(p)->reg[offset] = data & ay8910_kept[offset];
}

// The sound is made up to the end of the span, so the PSG's clock follows
// the common time whatever the mixer did with its buffers.
int32_t ay8910_tick(periph_t *p, uint32_t len) {
    ay8910_t *psg = ay8910_of(p);
    psg->produced = 0;
    ay8910_synth(psg, p->now + len);
    return static_cast<int32_t>(len);
}

void ay8910_reset(periph_t *p) {
    ay8910_t *psg = ay8910_of(p);
    memset(psg->max, 0, sizeof(psg->max));
    memset(psg->cnt, 0, sizeof(psg->cnt));
    memset(psg->reg, 0, sizeof(psg->reg));
    psg->env_cont = psg->env_atak = psg->env_altr = psg->env_hold = 0;
    psg->env_vol = 0;
    for (uint32_t r = 0; r < 14; r++) p->write(p, nullptr, r, 0);
}

namespace {

// Values a running chip can hold: registers with only their kept bits,
// periods of at least one step (a zero period would never expire), counts,
// envelope levels and sample sums the synthesis arithmetic was made for,
// indexes inside their arrays, and sound made up to the chip's own time (in
// whole steps of 4 cycles) or at most a frame beyond it by register writes.
bool ay8910_window_ok(const ay8910_t *psg) {
    int64_t sum = 0;
    for (int32_t i = 0; i < psg->window_size; i++) {
        if (psg->window[i] < 0 || psg->window[i] > 3 * ay8910_vol[15]) return false;
        sum += psg->window[i];
    }
    return sum == psg->window_sum;
}

bool ay8910_time_ok(const ay8910_t *psg) {
    const uint64_t now = psg->periph.now, t = psg->sound_time;
    return t <= now ? now - t < 4 : t - now <= MACHINE_FRAME_CYCLES;
}

const char *ay8910_check(const void *opaque) {
    const ay8910_t *psg = static_cast<const ay8910_t *>(opaque);
    for (int i = 0; i < 14; i++)
        if (psg->reg[i] & ~ay8910_kept[i]) return "reg";
    for (uint32_t m : psg->max)
        if (m < 1 || m > 0x20000) return "max";
    for (int i = 0; i < 5; i++)
        if (psg->cnt[i] < 0 || psg->cnt[i] > 0x20000) return "cnt";
    if (psg->cnt[5] < -1 || psg->cnt[5] > 31) return "cnt";
    if (psg->env_cont & ~1) return "env_cont";
    if (psg->env_atak & ~1) return "env_atak";
    if (psg->env_altr & ~1) return "env_altr";
    if (psg->env_hold & ~1) return "env_hold";
    if (psg->env_vol < 0 || psg->env_vol > ay8910_vol[15]) return "env_vol";
    for (int32_t c : psg->chan)
        if (c & ~1) return "chan";
    if (psg->noise_lfsr < 1 || psg->noise_lfsr > 0x1FFFF) return "noise_lfsr";
    if (psg->phase > ay8910_master_hz) return "phase";
    if (!ay8910_time_ok(psg)) return "sound_time and periph/now";
    if (psg->src.spill_cnt < 0 || psg->src.spill_cnt > 512) return "spill_cnt";
    if (!psg->window) return nullptr;
    if (!ay8910_window_ok(psg)) return "window and window_sum";
    if (psg->window_idx < 0 || psg->window_idx >= psg->window_size) return "window_idx";
    return nullptr;
}

// A window whose entries are all equal has no first one (a long run of one
// value leaves it so, wherever the run was split): saved with the index at 0,
// the same moment gives the same file.
void ay8910_before_save(void *opaque) {
    ay8910_t *psg = static_cast<ay8910_t *>(opaque);
    if (!psg->window) return;
    for (int32_t i = 1; i < psg->window_size; i++)
        if (psg->window[i] != psg->window[0]) return;
    psg->window_idx = 0;
}

} // namespace

void ay8910_ser_init(periph_t *p) {
    ay8910_t *psg = ay8910_of(p);
    ser_hier_t *h = ser_new_hierarchy(p->bus->registry, p->name);
    periph_ser_register(p, ser_new_hierarchy(h, "periph"));
    ser_register(h, "reg", psg->reg, ser_u16, 14, 0);
    ser_register(h, "max", psg->max, ser_u32, 5, 0);
    ser_register(h, "cnt", psg->cnt, ser_s32, 6, 0);
    ser_register(h, "env_cont", &psg->env_cont, ser_s32, 1, 0);
    ser_register(h, "env_atak", &psg->env_atak, ser_s32, 1, 0);
    ser_register(h, "env_altr", &psg->env_altr, ser_s32, 1, 0);
    ser_register(h, "env_hold", &psg->env_hold, ser_s32, 1, 0);
    ser_register(h, "env_vol", &psg->env_vol, ser_s32, 1, 0);
    ser_register(h, "chan", psg->chan, ser_s32, 3, 0);
    ser_register(h, "noise_lfsr", &psg->noise_lfsr, ser_u32, 1, 0);
    ser_register(h, "phase", &psg->phase, ser_u32, 1, 0);
    ser_register(h, "sound_time", &psg->sound_time, ser_u64, 1, 0);
    ser_register(h, "spill", psg->src.spill, ser_s16, 512, 0);
    ser_register(h, "spill_cnt", &psg->src.spill_cnt, ser_s32, 1, 0);
    if (psg->window) {
        ser_register(h, "window", psg->window, ser_s32, psg->window_size, 0);
        ser_register(h, "window_sum", &psg->window_sum, ser_s32, 1, 0);
        ser_register(h, "window_idx", &psg->window_idx, ser_s32, 1, 0);
    }
    if (psg->src.sndbuf.storage)
        snd_buf_ser_register(h, &psg->src.sndbuf, &psg->src.cur_buf, &psg->src.cur_idx);
    ser_set_hooks(h, {ay8910_before_save, ay8910_check, nullptr, psg});
}
