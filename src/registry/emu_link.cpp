/*
 * Keeps a growable table of service handlers indexed by service number. Initialisation installs
 * the ping service as number 0, registration fills or replaces entries, and lookup returns null
 * for numbers outside the table or without a handler.
 */
#include "registry/emu_link.h"

#include <cstdio>
#include <cstdlib>

int emu_link_api_alloc = 0;
int emu_link_api_cnt = 0;

namespace {
emu_link_api_t *emu_link_api = nullptr;
}

int emu_link_ping(cp1600_t *, int *fail, void *) {
    *fail = 0;
    return 0;
}

int emu_link_init() {
    // The new table is obtained before the old one is freed, so running out of memory leaves the
    // earlier services in place.
    auto *tbl = static_cast<emu_link_api_t *>(calloc(16, sizeof(emu_link_api_t)));
    if (!tbl) {
        fputs("emu_link: Out of memory\n", stderr);
        return -1;
    }
    free(emu_link_api);
    emu_link_api = tbl;
    emu_link_api_alloc = 16;
    emu_link_api[0] = emu_link_ping;
    emu_link_api_cnt = 1;
    return 0;
}

int emu_link_register(emu_link_api_t handler, int number) {
    if (number < 0) return -1;
    if (number >= emu_link_api_alloc) {
        // Doubling from the current size, number 40 takes a table of 16 to 64. Growth may move the
        // table, so a pointer from emu_link_table should not be kept across registrations.
        int size = emu_link_api_alloc > 0 ? emu_link_api_alloc : 16;
        while (size <= number) size *= 2;
        auto *tbl =
            static_cast<emu_link_api_t *>(realloc(emu_link_api, size * sizeof(emu_link_api_t)));
        if (!tbl) {
            fputs("emu_link: Out of memory\n", stderr);
            return -1;
        }
        // realloc leaves the added entries uninitialised, and lookup relies on null for an unused
        // number.
        for (int i = emu_link_api_alloc; i < size; i++) tbl[i] = nullptr;
        emu_link_api = tbl;
        emu_link_api_alloc = size;
    }
    if (emu_link_api[number]) fprintf(stderr, "emu_link: Warning: API %d reassigned\n", number);
    emu_link_api[number] = handler;
    if (number > emu_link_api_cnt) emu_link_api_cnt = number;
    return 0;
}

emu_link_api_t emu_link_service(int number) {
    if (number < 0 || number >= emu_link_api_alloc || !emu_link_api) return nullptr;
    return emu_link_api[number];
}

void *emu_link_table() {
    return emu_link_api;
}
