/*
 * Keeps a table of service handlers that grows as numbers are registered, and answers a lookup
 * outside it with null instead of reading past the end.
 */
#include "registry/emu_link.h"

#include <new>

#include "registry/result.h"

namespace {

int emu_link_out_of_memory(std::string *message) {
    if (message) *message = "emu_link: Out of memory\n";
    return -1;
}

} // namespace

int emu_link_ping(cp1600_t *, int *fail, void *) {
    *fail = 0;
    return 0;
}

int emu_link_init(emu_link_t *link, std::string *message) {
    try {
        link->api.assign(16, nullptr);
    } catch (const std::bad_alloc &) {
        return emu_link_out_of_memory(message);
    }
    link->api[0] = emu_link_ping;
    link->cnt = 1;
    return 0;
}

int emu_link_register(emu_link_t *link, emu_link_api_t handler, int number, std::string *message) {
    if (number < 0) return -1;
    const size_t wanted = (size_t)number;
    if (wanted >= link->api.size()) {
        // Doubles until the number fits: with 16 entries, number 40 takes the size through 32 to
        // 64. The new entries are null, so gaps look up as no service.
        size_t size = link->api.empty() ? 16 : link->api.size();
        while (size <= wanted) size *= 2;
        try {
            link->api.resize(size, nullptr);
        } catch (const std::bad_alloc &) {
            return emu_link_out_of_memory(message);
        }
    }
    if (link->api[wanted] && message)
        *message = result_fail("emu_link: Warning: API %d reassigned\n", number).error;
    link->api[wanted] = handler;
    if (number > link->cnt) link->cnt = number;
    return 0;
}

emu_link_api_t emu_link_service(const emu_link_t *link, int number) {
    if (number < 0 || (size_t)number >= link->api.size()) return nullptr;
    return link->api[(size_t)number];
}

// The pointer goes stale when a later registration makes the table grow, so it should be fetched
// afresh for each use.
void *emu_link_table(emu_link_t *link) {
    return link->api.empty() ? nullptr : link->api.data();
}
