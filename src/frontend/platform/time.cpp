// The program's time source: time of day, SDL ticks and SDL_Delay, or a
// replacement installed by tests or the headless runner.
#include "plat_internal.h"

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
