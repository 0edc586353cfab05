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

#include "asm/asm.h"
#include "cp1600/cp1600.h"
#include "mem/mem.h"
#include "periph/machine_timing.h"

namespace {

constexpr double console_hz = MACHINE_CYCLES_PER_SECOND;
constexpr uint32_t frame_cycles = MACHINE_FRAME_CYCLES;

const char *program = R"(
        ORG $5000
start:  MVII #$0200, R4
        MVII #64, R2
        CLRR R0
        MVII #1, R1
loop:   ADDR R1, R0
        MVO@ R0, R4         ; fill the table, post-incrementing
        SLL R1
        XORR R0, R1
        ANDI #$00FF, R1
        INCR R1
        MVI $0200, R3
        JSR R5, sub
        DECR R2
        BNEQ loop
        B start
sub:    SWAP R3
        CMPR R3, R0
        BC skip
        NEGR R3
skip:   MVO R3, $0300
        JR R5
)";

struct bench_machine {
    periph_bus_t *bus = periph_new(16, 16, 4);
    std::unique_ptr<cp1600_t> cpu = std::make_unique<cp1600_t>();
    std::vector<uint16_t> rom_image = std::vector<uint16_t>(0x1000, 0);
    mem_t rom{}, ram{};

    bench_machine() {
        const asm_result_t res = asm_assemble(program, 0x5000);
        if (!res.ok() || asm_copy(res, rom_image.data(), 0x5000, 0x1000) < 0) {
            fputs(asm_error_text(res).c_str(), stderr);
            exit(1);
        }
        cp1600_init(cpu.get(), 0x5000, 0x1004);
        cpu->req_bus.next_intrq = ~uint64_t{0};
        cpu->req_bus.next_busrq = ~uint64_t{0};
        periph_register(bus, &cpu->periph, 0, 0, "CP-1610");
        mem_make_rom(&rom, 16, 0x5000, 12, rom_image.data());
        mem_make_ram(&ram, 16, 0x0200, 9);
        rom.periph.ser_init = nullptr;
        ram.periph.ser_init = nullptr;
        periph_register(bus, &rom.periph, 0x5000, 0x5FFF, "ROM");
        periph_register(bus, &ram.periph, 0x0200, 0x03FF, "RAM");
        cp1600_cacheable(cpu.get(), 0x5000, 0x5FFF, 0);
        cp1600_cacheable(cpu.get(), 0x0200, 0x035F, 1);
    }
    ~bench_machine() {
        cp1600_free(cpu.get());
        free(ram.image);
        periph_delete(bus);
    }
};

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
    bench_machine m;
    const asm_result_t res = asm_assemble(program, 0x5000);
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
