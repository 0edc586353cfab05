// Breakpoints on the processor's mixed loop (the cpu benchmark's): none, 8
// beside the code that runs (what a debugging session mostly has: the
// program runs on until it reaches one), and 8 on the loop itself, each
// hit a stop and a resume. Reports the ratio to the console's speed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "cpu_loop.h"

namespace {

// Where the breakpoints go: not reached (the words after the program), or
// on eight instructions of the loop.
enum { none, beside, on_loop };

std::vector<uint16_t> breakpoints(int where, const asm_result_t &res) {
    std::vector<uint16_t> out;
    if (where == none) return out;
    const uint16_t from = where == beside ? 0x5100 : res.sym("loop");
    for (uint16_t a = from; out.size() < 8; a++) {
        if (where == beside) {
            out.push_back(a);
            continue;
        }
        // One breakpoint per instruction: the loop's first eight.
        static const int offsets[] = {0, 1, 2, 3, 4, 6, 8, 10};
        out.push_back(static_cast<uint16_t>(from + offsets[out.size()]));
    }
    return out;
}

void BM_Breakpoints(benchmark::State &state) {
    cpu_loop_machine m;
    const asm_result_t res = asm_assemble(cpu_loop_program, 0x5000);
    std::vector<uint32_t> map(2048, 0);
    for (uint16_t a : breakpoints(static_cast<int>(state.range(0)), res))
        map[a >> 5] |= 1u << (a & 31);
    if (state.range(0) != none) cp1600_set_breakpoints(m.cpu.get(), map.data());
    uint64_t cycles = 0, stops = 0;
    for (auto _ : state) {
        // A frame's worth of cycles, resuming after every stop as a
        // debugger that continues would.
        uint32_t left = frame_cycles;
        while (left) {
            const int32_t n = cp1600_run(m.cpu.get(), left);
            m.cpu->periph.now += static_cast<uint32_t>(n);
            cycles += static_cast<uint32_t>(n);
            left -= std::min<uint32_t>(left, static_cast<uint32_t>(n));
            if (m.cpu->brk) {
                stops++;
                cp1600_resume(m.cpu.get());
            }
        }
    }
    state.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(cycles) / console_hz, benchmark::Counter::kIsRate);
    state.counters["stops_per_s"] =
        benchmark::Counter(static_cast<double>(stops), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_Breakpoints)
    ->ArgName("where")
    ->Arg(none)
    ->Arg(beside)
    ->Arg(on_loop)
    ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
