// EMU_LINK: numbered emulator services a game calls with SIN, R0 = 0x5652.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct cp1600_t;

enum { EMU_LINK_SIGNATURE = 0x5652 };

// A service reads and changes the processor's registers, returns the value
// for R0 and sets *fail non-zero to report an error through the carry flag.
typedef int (*emu_link_api_t)(cp1600_t *cpu, int *fail, void *table);

// One machine's service table, indexed by service number. `cnt` is the
// highest number ever registered; the table's size is its allocation.
struct emu_link_t {
    std::vector<emu_link_api_t> api;
    int cnt = 0;
};

// 16 entries with the ping at 0. 0, or -1 with the message.
int emu_link_init(emu_link_t *link, std::string *message);
// Grows the table past `number` by doubling. 0, or -1 with the message; a
// service that replaces another is taken and leaves a warning in *message.
int emu_link_register(emu_link_t *link, emu_link_api_t handler, int number, std::string *message);
void emu_link_dispatch(cp1600_t *cpu);
int emu_link_ping(cp1600_t *cpu, int *fail, void *table);
// Looks up a service, or returns null.
emu_link_api_t emu_link_service(const emu_link_t *link, int number);
// The service table itself, handed to every service as its third argument.
void *emu_link_table(emu_link_t *link);
