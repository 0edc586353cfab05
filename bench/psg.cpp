// PSG synthesis speed on a busy register script: all three tones playing
// notes, noise at periods down to 2 steps and the envelope running, with
// registers rewritten 16 times per frame as a game's music driver would. The figure "x_realtime" is
// emulated seconds per second of wall time.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "ay8910/ay8910.h"
#include "periph/machine_timing.h"

namespace {

constexpr uint32_t frame_cycles = MACHINE_FRAME_CYCLES;
constexpr double cpu_hz = MACHINE_CYCLES_PER_SECOND;

// Tone periods of one octave of the musical scale (C4..B4: 894886 / 8 / Hz),
// played an octave or two lower as well.
constexpr uint32_t note_period[12] = {428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226};

// Plays the audio device's part: everything mixed is consumed at once.
void consume(snd_t *snd) {
    snd->periph.now += static_cast<uint64_t>(snd_tick(&snd->periph, snd->periph.max_tick));
    int16_t played[1024];
    while (snd_pull(snd, played, 1024) > 0) {
    }
}

void psg_busy_script(benchmark::State &state) {
    static snd_t snd;
    static ay8910_t psg;
    snd = snd_t{}; // each run starts a fresh mixer with this PSG alone
    snd_setup(&snd, 44100);
    ay8910_init(&psg, 0x1F0, &snd, 44100, -1, 1);
    periph_t cpu{};
    periph_t bus{};
    bus.requester = &cpu;
    periph_t *p = &psg.periph;

    p->write(p, nullptr, 8, 0x00);  // tones and noise on everywhere
    p->write(p, nullptr, 11, 0x0C); // A fixed level
    p->write(p, nullptr, 12, 0x3F); // B on the envelope
    p->write(p, nullptr, 13, 0x1A); // C on the envelope at a quarter
    p->write(p, nullptr, 3, 0x40);
    p->write(p, nullptr, 10, 0x0E); // triangle

    uint64_t frames = 0;
    for (auto _ : state) {
        const uint64_t base = frames * frame_cycles;
        for (uint32_t k = 0; k < 16; k++) {
            cpu.now = base + k * (frame_cycles / 16);
            const uint32_t f = static_cast<uint32_t>(frames) + k;
            // Three voices of a chord, a fifth and an octave apart.
            const uint32_t root = note_period[(f * 5) % 12] << ((f / 12) % 3);
            const uint32_t voice[3] = {root, root * 2 / 3, root / 2};
            const uint32_t ch = k % 3;
            switch (k) {
            case 0:
            case 1:
            case 2:
                p->write(p, &bus, ch, voice[ch] & 0xFF);
                break;
            case 3:
            case 4:
            case 5:
                p->write(p, &bus, 4 + ch, voice[ch] >> 8);
                break;
            case 6:
            case 13:
                p->write(p, &bus, 9, 1 + (f & 31));
                break;
            case 7:
                p->write(p, &bus, 11, 8 + (f & 7));
                break;
            case 8:
                p->write(p, &bus, 3, 0x20 + (f & 0x3F));
                break;
            case 9:
                p->write(p, &bus, 10, (f & 0x40) ? 0x0E : 0x0A);
                break;
            case 10:
                p->write(p, &bus, 8, (f & 8) ? 0x30 : 0x00);
                break;
            default:
                p->write(p, &bus, 12 + (k & 1), 0x10 + (f & 0x2F));
                break;
            }
            while (p->now + p->min_tick < cpu.now) {
                p->now += static_cast<uint64_t>(p->tick(p, p->max_tick));
                consume(&snd);
            }
        }
        frames++;
    }
    state.counters["x_realtime"] = benchmark::Counter(
        static_cast<double>(frames) * frame_cycles / cpu_hz, benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(psg_busy_script);
BENCHMARK_MAIN();
