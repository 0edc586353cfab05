/*
 * Keeps a single microsecond counter behind both clock callbacks, which convert it to seconds or
 * whole milliseconds. Delays, explicit advances and the automatic step all add to that counter.
 */
#include "support/manual_clock.h"

#include "frontend/platform/platform.h"

namespace {

uint64_t manual_us = 0;
uint64_t manual_step_us = 0;

// The reading is taken before the automatic step.
uint64_t manual_read() {
    const uint64_t now = manual_us;
    manual_us += manual_step_us;
    return now;
}

double manual_wall_seconds() {
    return static_cast<double>(manual_read()) * 1e-6;
}
uint32_t manual_ticks_ms() {
    // The division truncates: 1999 us reads as 1 ms.
    return static_cast<uint32_t>(manual_read() / 1000);
}
void manual_delay_ms(uint32_t ms) {
    manual_us += static_cast<uint64_t>(ms) * 1000;
}

constexpr plat_clock_t manual_clock = {manual_wall_seconds, manual_ticks_ms, manual_delay_ms};

} // namespace

void plat_use_manual_clock(uint64_t start_us) {
    manual_us = start_us;
    // The step is a global, so one set by an earlier test would otherwise carry over.
    manual_step_us = 0;
    plat_set_clock(&manual_clock);
}

void plat_manual_auto_advance_us(uint64_t step_us) {
    manual_step_us = step_us;
}

void plat_manual_advance_us(uint64_t us) {
    manual_us += us;
}
uint64_t plat_manual_now_us() {
    return manual_us;
}
