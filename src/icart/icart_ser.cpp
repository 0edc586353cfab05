// The Intellicart's entries in the state registry: the bank-switch offsets
// and the words a game can change. A writable page that is not bank-switched
// writes only itself; through a writable bank-switched page a game can reach
// any word of the image, so then the whole image is state. The attributes
// come with the image and are part of the game's identity.
#include <cstdio>

#include "icart/icart.h"
#include "registry/ser.h"

namespace {

bool page_bit(const uint32_t *bits, uint32_t page) {
    return (bits[page >> 5] >> (page & 31)) & 1;
}

bool page_writable(const icartrom_t &rom, uint32_t page) {
    return page_bit(rom.writable, page);
}

// A game's bank switch leaves a 16-bit offset.
const char *icart_check(const void *opaque) {
    for (uint32_t ofs : static_cast<const icart_t *>(opaque)->bank_ofs)
        if (ofs > 0xFFFF) return "bank_ofs";
    return nullptr;
}

} // namespace

const char icart_ser_name[] = "Intellicart";

void icart_ser_init(icart_t *icart, ser_registry_t *registry) {
    const icartrom_t &rom = icart->rom;
    ser_hier_t *h = ser_new_hierarchy(registry, icart_ser_name);
    ser_register(h, "bank_ofs", icart->bank_ofs, ser_u32, 32, 0);
    ser_set_hooks(h, {nullptr, icart_check, nullptr, icart});
    bool banked_write = false;
    for (uint32_t p = 0; p < 256; p++)
        banked_write |= page_writable(rom, p) && page_bit(rom.bankswitched, p);
    if (banked_write) {
        ser_register(h, "image", icart->rom.image, ser_u16, 65536, 0);
        return;
    }
    for (uint32_t p = 0; p < 256;) {
        if (!page_writable(rom, p)) {
            p++;
            continue;
        }
        uint32_t q = p;
        while (q + 1 < 256 && page_writable(rom, q + 1)) q++;
        char name[16];
        snprintf(name, sizeof name, "ram_%04X", (unsigned)(p * 256));
        ser_register(h, name, &icart->rom.image[p * 256], ser_u16, (int)((q - p + 1) * 256), 0);
        p = q + 1;
    }
}
