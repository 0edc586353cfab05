// SIN with the EMU_LINK signature in R0 calls emulator service R1 with the
// service table; the service answers in R0 and reports failure through the
// carry flag. The services are those of the bus the processor is on.
#include "cp1600/cp1600.h"
#include "registry/emu_link.h"

void emu_link_dispatch(cp1600_t *cpu) {
    if (cpu->r[0] != EMU_LINK_SIGNATURE) return;
    emu_link_t *link = cpu->periph.bus ? cpu->periph.bus->emu_link : nullptr;
    const int n = cpu->r[1];
    const emu_link_api_t service = !link || n > link->cnt ? nullptr : emu_link_service(link, n);
    if (!service) {
        cpu->C = 1;
        cpu->r[0] = 0xFFFF;
        return;
    }
    int fail = 0;
    const int result = service(cpu, &fail, emu_link_table(link));
    cpu->r[0] = static_cast<uint16_t>(result);
    cpu->C = fail != 0;
}
