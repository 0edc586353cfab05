// EMU_LINK: numbered emulator services a game calls with SIN, R0 = 0x5652.
#pragma once

#include <cstdint>

struct cp1600_t;

enum { EMU_LINK_SIGNATURE = 0x5652 };

// A service reads and changes the processor's registers, returns the value
// for R0 and sets *fail non-zero to report an error through the carry flag.
typedef int (*emu_link_api_t)(cp1600_t *cpu, int *fail, void *table);

extern int emu_link_api_alloc;
extern int emu_link_api_cnt;

int emu_link_init();
int emu_link_register(emu_link_api_t handler, int number);
void emu_link_dispatch(cp1600_t *cpu);
int emu_link_ping(cp1600_t *cpu, int *fail, void *table);
// Looks up a service, or returns null (for callers and tests that inspect the table).
emu_link_api_t emu_link_service(int number);
// The service table itself, handed to every service as its third argument.
void *emu_link_table();
