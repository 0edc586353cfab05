// STIC frame drawing of a busy scene: Colour Stack cards with coloured
// squares and stack advances, both delays, and all eight MOBs visible,
// interacting and overlapping in several sizes. Figure: frames drawn per
// second, and as a ratio to the console's 59.92 frames per second.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "stic/stic.h"

namespace {

struct busy_scene {
    std::vector<uint8_t> vid = std::vector<uint8_t>(GFX_VID_W * GFX_VID_H);
    gfx_t gfx{};
    req_bus_t req{};
    std::unique_ptr<stic_t> s = std::make_unique<stic_t>();

    busy_scene() {
        std::vector<uint16_t> grom(STIC_GROM_SIZE);
        uint32_t seed = 12345;
        for (auto &b : grom) b = (seed = seed * 1103515245 + 12345) >> 16 & 0xFF;
        gfx.vid = vid.data();
        stic_init(s.get(), grom.data(), &req, &gfx, nullptr);
        for (int i = 0; i < 512; i++) s->gmem[STIC_GROM_SIZE + i] = uint8_t(i * 37);
        for (int i = 0; i < STIC_CARDS; i++) {
            uint16_t card = uint16_t((i * 8) & 0x7F8) | (i & 7);
            if (i % 7 == 3) card = 0x1000 | (i * 73 & 0x07FF) | (i & 1) << 13; // squares
            if (i % 11 == 5) card |= 0x2000;                                   // stack advance
            if (i % 13 == 0) card = 0x0800 | (i & 0x3F) << 3 | 0x1000 | 5;     // GRAM
            s->bt[i] = card;
        }
        for (int i = 0; i < 4; i++) s->reg[0x28 + i] = 0x3FF0 | (3 * i + 1);
        s->reg[0x2C] = 0x3FF0 | 9;
        s->reg[0x30] = 3;
        s->reg[0x31] = 2;
        for (int n = 0; n < 8; n++) {
            s->reg[n] = 0x300 | (n & 1) << 10 | (30 + 12 * n); // visible, interacting
            s->reg[8 + n] = uint32_t(n % 3) << 8 | (n & 2) << 6 | (20 + 6 * n); // sizes, 16 rows
            s->reg[16 + n] = uint32_t(n * 8 + 16) << 3 | (n & 7) | (n == 3 ? 0x2000 : 0);
        }
    }
};

void BM_SticDrawFrame(benchmark::State &state) {
    busy_scene b;
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // Games clear the collision registers every frame.
        for (int n = 0; n < 8; n++) b.s->reg[0x18 + n] = 0;
        stic_draw_frame(b.s.get());
        benchmark::DoNotOptimize(b.vid.data());
    }
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    double fps = double(state.iterations()) / secs;
    uint32_t hits = 0;
    for (int n = 0; n < 8; n++) hits |= b.s->reg[0x18 + n];
    state.counters["collision_bits"] = hits;
    state.counters["frames_per_s"] = fps;
    state.counters["x_real_time"] = fps / 59.92;
}

BENCHMARK(BM_SticDrawFrame);

} // namespace

BENCHMARK_MAIN();
