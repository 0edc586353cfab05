// A small console for processor tests: a bus with a ROM, two RAMs and the
// processor, and helpers to assemble programs into it and run them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "asm/asm.h"
#include "cp1600/cp1600.h"
#include "mem/mem.h"

struct cpu_fixture {
    // Cartridge-style ROM, cacheable without snooping (writes reach it only
    // by poke).
    static constexpr uint16_t rom_base = 0x5000;
    // RAM that is cacheable and snooped, like the console's system RAM.
    static constexpr uint16_t ram_base = 0x8000;
    // RAM that is not cacheable: every execution decodes afresh.
    static constexpr uint16_t plain_base = 0x9000;
    // Plain RAM where the interrupt vector points (0x1004), for interrupt
    // handlers.
    static constexpr uint16_t exec_base = 0x1000;
    static constexpr int size_log2 = 12;

    cpu_fixture();
    ~cpu_fixture();
    cpu_fixture(const cpu_fixture &) = delete;
    cpu_fixture &operator=(const cpu_fixture &) = delete;

    // Assembles src at org (fatal test failure on an assembly error), pokes
    // the words into memory and returns the result for its labels.
    asm_result_t load(const std::string &src, uint16_t org = rom_base);

    // Runs len cycles as the bus would (advancing the processor's clock by
    // what the run reports) and returns the cycles run.
    uint32_t run(uint32_t len);
    // Runs exactly one instruction through the run loop; returns its cycles.
    int32_t step();

    uint16_t peek(uint16_t addr);
    void poke(uint16_t addr, uint16_t data);
    // Sets S, Z, O, C from a string of their letters ("" clears all four).
    void set_flags(const std::string &flags);
    // The set flags among S, Z, O, C, in that order.
    std::string flags() const;

    periph_bus_t *bus;
    std::unique_ptr<cp1600_t> cpu;
    std::vector<uint16_t> rom_image;
    mem_t rom{}, ram{}, plain{}, exec{};
};
