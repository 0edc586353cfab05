// The processor benchmarks' machine: a CPU-bound loop of mixed register,
// memory, branch and subroutine instructions from cacheable ROM, with its
// data in snooped RAM, on a bus of its own.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "asm/asm.h"
#include "cp1600/cp1600.h"
#include "mem/mem.h"
#include "periph/machine_timing.h"

inline constexpr double console_hz = MACHINE_CYCLES_PER_SECOND;
inline constexpr uint32_t frame_cycles = MACHINE_FRAME_CYCLES;

// Each pass runs 64 turns, storing at 0x0200 to 0x023F through R4, then branches back to start, so
// the program never ends by itself. The breakpoint benchmark looks up the label loop by name.
inline const char *const cpu_loop_program = R"(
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

struct cpu_loop_machine {
    periph_bus_t *bus = periph_new(16, 16, 4);
    std::unique_ptr<cp1600_t> cpu = std::make_unique<cp1600_t>();
    std::vector<uint16_t> rom_image = std::vector<uint16_t>(0x1000, 0);
    mem_t rom{}, ram{};

    cpu_loop_machine() {
        const asm_result_t res = asm_assemble(cpu_loop_program, 0x5000);
        // Either failure ends the process, so a constructed machine always holds the assembled
        // program.
        if (!res.ok() || asm_copy(res, rom_image.data(), 0x5000, 0x1000) < 0) {
            fputs(asm_error_text(res).c_str(), stderr);
            exit(1);
        }
        cp1600_init(cpu.get(), 0x5000, 0x1004);
        // The largest 64-bit value keeps the next interrupt and bus request out of reach.
        cpu->req_bus.next_intrq = ~uint64_t{0};
        cpu->req_bus.next_busrq = ~uint64_t{0};
        periph_register(bus, &cpu->periph, 0, 0, "CP-1610");
        // Sizes are powers of two: 12 gives 0x1000 words, 0x5000 to 0x5FFF.
        mem_make_rom(&rom, 16, 0x5000, 12, rom_image.data());
        mem_make_ram(&ram, 16, 0x0200, 9);
        rom.periph.ser_init = nullptr;
        ram.periph.ser_init = nullptr;
        periph_register(bus, &rom.periph, 0x5000, 0x5FFF, "ROM");
        periph_register(bus, &ram.periph, 0x0200, 0x03FF, "RAM");
        cp1600_cacheable(cpu.get(), 0x5000, 0x5FFF, 0);
        // Covers both places the loop writes, the table and 0x0300.
        cp1600_cacheable(cpu.get(), 0x0200, 0x035F, 1);
    }
    // The cp1600_t itself outlives this body, because members are destroyed after it.
    ~cpu_loop_machine() {
        cp1600_free(cpu.get());
        free(ram.image);
        periph_delete(bus);
    }
};
