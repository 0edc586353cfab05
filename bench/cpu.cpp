// Processor throughput: a CPU-bound loop of mixed register, memory, branch
// and subroutine instructions from cacheable ROM, with its data in snooped
// RAM, run a frame (14934 cycles) per call as the bus would. Reports
// emulated cycles per second and the ratio to the console's 894886.25.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "cpu_loop.h"

namespace {

void BM_CpuMixedLoop(benchmark::State &state) {
    cpu_loop_machine m;
    uint64_t cycles = 0;
    for (auto _ : state) {
        const int32_t n = cp1600_run(m.cpu.get(), frame_cycles);
        m.cpu->periph.now += static_cast<uint32_t>(n);
        cycles += static_cast<uint32_t>(n);
    }
    state.counters["cycles_per_s"] =
        benchmark::Counter(static_cast<double>(cycles), benchmark::Counter::kIsRate);
    state.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(cycles) / console_hz, benchmark::Counter::kIsRate);
    state.counters["instr_per_s"] =
        benchmark::Counter(static_cast<double>(m.cpu->tot_instr), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_CpuMixedLoop)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
