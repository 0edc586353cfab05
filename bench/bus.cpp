// Bus dispatch: reads and writes per second through the bus with one device
// on a block (a RAM) and with two (the sound generator's and the controllers'
// shared block works this way).
#include <benchmark/benchmark.h>

#include "mem/mem.h"

namespace {

struct bench_bus {
    periph_bus_t *bus = periph_new(16, 16, 4);
    mem_t ram{}, shadow{};
    explicit bench_bus(bool two) {
        mem_make_ram(&ram, 16, 0x200, 9);
        periph_register(bus, &ram.periph, 0x200, 0x3FF, "bench RAM");
        if (two) {
            mem_make_ram(&shadow, 16, 0x200, 9);
            periph_register(bus, &shadow.periph, 0x200, 0x3FF, "bench RAM 2");
        }
    }
    ~bench_bus() { periph_delete(bus); }
};

void BM_BusRead(benchmark::State &state) {
    bench_bus b(state.range(0) == 2);
    uint32_t a = 0, sum = 0;
    for (auto _ : state) {
        sum += periph_read(b.bus, nullptr, 0x200 + (a++ & 0x1FF), 0xFFFF);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_BusWrite(benchmark::State &state) {
    bench_bus b(state.range(0) == 2);
    uint32_t a = 0;
    for (auto _ : state) {
        periph_write(b.bus, nullptr, 0x200 + (a & 0x1FF), a);
        a++;
    }
    benchmark::ClobberMemory();
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_BusRead)->Arg(1)->Arg(2)->ArgName("devices");
BENCHMARK(BM_BusWrite)->Arg(1)->Arg(2)->ArgName("devices");

} // namespace

BENCHMARK_MAIN();
