// The BIN+CFG cartridge's entries in the state registry: the words of every
// writable run of addresses (the cartridge's RAM). Its paged ROMs enter
// their page selections themselves when they register.
#include <cstdio>

#include "bincfg/bincfg.h"
#include "registry/ser.h"

const char legacy_ser_name[] = "Legacy BIN+CFG";

void legacy_ser_init(legacy_t *legacy, ser_registry_t *registry) {
    if (!legacy->loc) return;
    ser_hier_t *h = ser_new_hierarchy(registry, legacy_ser_name);
    auto writable = [&](uint32_t a) { return (legacy->loc[a].flags & BC_SPAN_W) != 0; };
    for (uint32_t a = 0; a < 0x10000;) {
        if (!writable(a)) {
            a++;
            continue;
        }
        uint32_t e = a;
        while (e + 1 < 0x10000 && writable(e + 1)) e++;
        char name[16];
        snprintf(name, sizeof name, "ram_%04X", (unsigned)a);
        ser_register_strided(h, name, &legacy->loc[a].word, ser_u16, (int)(e - a + 1),
                             sizeof(legacy_loc_t), 0);
        a = e + 1;
    }
}
