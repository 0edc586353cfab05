// Any bytes as a .rom file: loading must refuse bad files with a message,
// and a good one must register on a bus and come off it again cleanly.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "cp1600/cp1600.h"
#include "icart/icart.h"
#include "periph/periph.h"

namespace {

void put_crc(std::vector<uint8_t> &b, size_t from, size_t len) {
    uint16_t c = crc16_block(0xFFFF, b.data() + from, (int)len);
    b[from + len] = (uint8_t)(c >> 8);
    b[from + len + 1] = (uint8_t)c;
}

// Most mutations break a CRC and stop at the decoder; repairing the CRCs of
// half the inputs lets the rest reach registration and bank switching.
void repair_crcs(std::vector<uint8_t> &b) {
    if (b.size() < 3) return;
    size_t ofs = 3;
    for (int seg = 0; seg < b[1]; seg++) {
        if (ofs + 2 > b.size() || b[ofs] > b[ofs + 1] + 1) return;
        size_t body = 2 + 512 * (size_t)(b[ofs + 1] + 1 - b[ofs]);
        if (ofs + body + 2 > b.size()) return;
        put_crc(b, ofs, body);
        ofs += body + 2;
    }
    if (ofs + 50 <= b.size()) put_crc(b, ofs, 48);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static periph_bus_t *bus = periph_new(16, 16, 4);
    static cp1600_t cpu;
    static icart_t icart;
    static bool ready = false;
    if (!ready) {
        cp1600_init(&cpu, 0x1000, 0x1004);
        periph_register(bus, &cpu.periph, 0, 0, "CP-1610");
        ready = true;
    }
    if (!size) return 0;
    std::vector<uint8_t> img(data, data + size);
    if (size & 1) repair_crcs(img);
    FILE *f = fmemopen(img.data(), img.size(), "rb");
    if (!f) return 0;
    int len = 0;
    int r = icart_init(&icart, f, &len);
    fclose(f);
    if (r != 0) return 0;
    if (len <= 52 || (size_t)len > size) __builtin_trap();
    icart_register(&icart, bus, &cpu, 0x8000A);
    for (uint32_t a = 0; a < 0x10000; a += 0x101) periph_write(bus, nullptr, a, a);
    for (uint32_t n = 0x40; n < 0x60; n++) periph_write(bus, nullptr, n, n * 7);
    for (uint32_t a = 0; a < 0x10000; a += 0x0FB) periph_read(bus, nullptr, a, 0xFFFF);
    icart_unregister(&icart, bus);
    if (periph_read(bus, nullptr, 0x5000, 0xFFFF) != 0xFFFF) __builtin_trap();
    return 0;
}
