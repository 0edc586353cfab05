// Any bytes as the .cfg of a fixed image: loading, registering, running
// accesses over the whole address space and removing the cartridge must
// stay inside every table and image, and leave the bus empty.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bincfg/bincfg.h"
#include "periph/periph.h"

namespace {

std::string make_dir() {
    char tmpl[] = "/tmp/vireo-fuzz-bincfg-XXXXXX";
    if (!mkdtemp(tmpl)) abort();
    std::string dir = tmpl;
    FILE *f = fopen((dir + "/game.bin").c_str(), "wb");
    for (int i = 0; i < 0x4000; i++) {
        fputc(i >> 8, f);
        fputc(i & 0xFF, f);
    }
    fclose(f);
    return dir;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const std::string dir = make_dir();
    static periph_bus_t *bus = periph_new(16, 16, 4);
    static legacy_t legacy;
    FILE *f = fopen((dir + "/game.cfg").c_str(), "wb");
    fwrite(data, 1, size, f);
    fclose(f);
    std::string name = dir + "/game.bin";
    if (legacy_bincfg(&legacy, name.c_str(), true) != 0) return 0;
    legacy_register(&legacy, bus);
    for (uint32_t a = 0; a < 0x10000; a += 0x3F) periph_write(bus, nullptr, a, a);
    for (uint32_t s = 0; s < 16; s++) periph_write(bus, nullptr, s << 12 | 0xFFF, s << 12 | 0xA51);
    for (uint32_t a = 0; a < 0x10000; a += 0x11) periph_read(bus, nullptr, a, 0xFFFF);
    for (uint32_t a = 0; a < 0x10000; a += 0x101) periph_poke(bus, nullptr, a, a);
    legacy_unregister(&legacy, bus);
    if (bus->reset_list) __builtin_trap(); // the cartridge left something behind
    return 0;
}
