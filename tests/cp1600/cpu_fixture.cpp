/*
 * Builds a bus with one processor, a ROM and three RAMs, then lets a test assemble code into that
 * memory and run it. Words from the assembler go through poke, which picks the route into ROM or
 * RAM. The fixture calls the processor directly and not through the bus, so it keeps the
 * processor's clock itself.
 */
#include "cpu_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

void attach(periph_bus_t *bus, mem_t &m, uint16_t base, const char *name) {
    // The end address is inclusive: with size_log2 of 12, base 0x5000 covers 0x5000 to 0x5FFF.
    periph_register(bus, &m.periph, base, base + (1u << cpu_fixture::size_log2) - 1, name);
}

} // namespace

cpu_fixture::cpu_fixture()
    : bus(periph_new(16, 16, 4)), cpu(std::make_unique<cp1600_t>()), rom_image(1u << size_log2, 0) {
    cp1600_init(cpu.get(), rom_base, 0x1004);
    // Diagnostics on standard error, as the program prints them.
    cp1600_set_warn(
        cpu.get(), [](void *, const char *text) { fputs(text, stderr); }, nullptr);
    // The largest 64-bit time keeps either request from falling due during a test.
    cpu->req_bus.next_intrq = ~uint64_t{0};
    cpu->req_bus.next_busrq = ~uint64_t{0};
    periph_register(bus, &cpu->periph, 0, 0, "CP-1610");
    // The ROM reads straight from this vector's storage, so rom_image must not be resized
    // afterwards.
    mem_make_rom(&rom, 16, rom_base, size_log2, rom_image.data());
    mem_make_ram(&ram, 16, ram_base, size_log2);
    mem_make_ram(&plain, 16, plain_base, size_log2);
    mem_make_ram(&exec, 16, exec_base, size_log2);
    attach(bus, rom, rom_base, "ROM");
    attach(bus, ram, ram_base, "RAM");
    attach(bus, plain, plain_base, "Plain RAM");
    attach(bus, exec, exec_base, "Exec RAM");
    cp1600_cacheable(cpu.get(), rom_base, rom_base + 0xFFF, 0);
    cp1600_cacheable(cpu.get(), ram_base, ram_base + 0xFFF, 1);
}

cpu_fixture::~cpu_fixture() {
    cp1600_free(cpu.get());
    // Only the RAM images are freed here; the ROM's belongs to rom_image.
    free(ram.image);
    free(plain.image);
    free(exec.image);
    periph_delete(bus);
}

asm_result_t cpu_fixture::load(const std::string &src, uint16_t org) {
    asm_result_t res = asm_assemble(src, org);
    EXPECT_TRUE(res.ok()) << asm_error_text(res);
    for (const asm_segment_t &seg : res.segments)
        for (size_t i = 0; i < seg.words.size(); i++)
            poke(static_cast<uint16_t>(seg.addr + i), seg.words[i]);
    return res;
}

uint32_t cpu_fixture::run(uint32_t len) {
    const int32_t n = cp1600_run(cpu.get(), len);
    cpu->periph.now += static_cast<uint32_t>(n);
    return static_cast<uint32_t>(n);
}

int32_t cpu_fixture::step() {
    // A budget of one cycle still runs a whole instruction, so the count returned is usually
    // larger.
    return static_cast<int32_t>(run(1));
}

uint16_t cpu_fixture::peek(uint16_t addr) {
    return static_cast<uint16_t>(periph_peek(bus, nullptr, addr, 0xFFFF));
}

// The ROM takes no writes, not even pokes, so its image is written directly.
void cpu_fixture::poke(uint16_t addr, uint16_t data) {
    if (addr >= rom_base && addr < rom_base + rom_image.size())
        rom_image[addr - rom_base] = data;
    else
        periph_poke(bus, nullptr, addr, data);
}

void cpu_fixture::set_flags(const std::string &f) {
    cpu->S = f.find('S') != std::string::npos;
    cpu->Z = f.find('Z') != std::string::npos;
    cpu->O = f.find('O') != std::string::npos;
    cpu->C = f.find('C') != std::string::npos;
}

std::string cpu_fixture::flags() const {
    std::string f;
    if (cpu->S) f += 'S';
    if (cpu->Z) f += 'Z';
    if (cpu->O) f += 'O';
    if (cpu->C) f += 'C';
    return f;
}
