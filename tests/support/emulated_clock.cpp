#include "support/emulated_clock.h"

#include <cstdint>

#include "core/cfg.h"
#include "frontend/game/machine.h"
#include "frontend/platform/platform.h"
#include "periph/machine_timing.h"

namespace {

constexpr double clock_base = 1.0e6; // an arbitrary time of day for the start

double waited = 0;
uint64_t start_cycle = 0;

double clock_wall() {
    // The bus's time runs to a slice's end as the slice starts: at a stop
    // within it the clock still reads the slice's end.
    const double emulated =
        intv.bus ? (double)(cfg_slice_end(&intv) - start_cycle) / MACHINE_CYCLES_PER_SECOND : 0;
    return clock_base + emulated + waited;
}
// Wraps after 49 days, as SDL's count of milliseconds does.
uint32_t clock_ticks_ms() {
    return (uint32_t)(uint64_t)(emulated_clock_seconds() * 1000);
}
void clock_delay(uint32_t ms) {
    waited += ms / 1000.0;
}
const plat_clock_t emulated_clock = {clock_wall, clock_ticks_ms, clock_delay};

} // namespace

void emulated_clock_use() {
    waited = 0;
    start_cycle = 0;
    plat_set_clock(&emulated_clock);
}

void emulated_clock_start_here() {
    start_cycle = intv.bus ? cfg_slice_end(&intv) : 0;
}

// Read off the wall time, so that every reading of the clock agrees to the bit.
double emulated_clock_seconds() {
    return clock_wall() - clock_base;
}
