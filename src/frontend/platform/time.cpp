// The program's time source: time of day, SDL ticks and SDL_Delay, or a
// replacement installed by tests.
#include "frontend/platform/plat_internal.h"

#include <SDL.h>
#include <sys/time.h>

namespace {

double real_wall_seconds() {
    timeval tv;
    gettimeofday(&tv, nullptr);
    return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) * 1e-6;
}

uint32_t real_ticks_ms() {
    return SDL_GetTicks();
}
void real_delay_ms(uint32_t ms) {
    SDL_Delay(ms);
}

constexpr plat_clock_t real_clock = {real_wall_seconds, real_ticks_ms, real_delay_ms};
const plat_clock_t *current_clock = &real_clock;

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
    return static_cast<uint32_t>(manual_read() / 1000);
}
void manual_delay_ms(uint32_t ms) {
    manual_us += static_cast<uint64_t>(ms) * 1000;
}

constexpr plat_clock_t manual_clock = {manual_wall_seconds, manual_ticks_ms, manual_delay_ms};

} // namespace

double get_time() {
    return current_clock->wall_seconds();
}
void plat_delay(uint32_t ms) {
    current_clock->delay_ms(ms);
}
uint32_t plat_ticks_ms() {
    return current_clock->ticks_ms();
}

void plat_set_clock(const plat_clock_t *clock) {
    current_clock = clock ? clock : &real_clock;
}

bool plat_clock_is_real() {
    return current_clock == &real_clock;
}

void plat_use_manual_clock(uint64_t start_us) {
    manual_us = start_us;
    manual_step_us = 0;
    current_clock = &manual_clock;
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
