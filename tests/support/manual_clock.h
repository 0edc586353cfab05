// A manual clock for tests, installed through plat_set_clock: time stands
// still except through plat_manual_advance_us and plat_delay, which advances
// it by the delay instead of sleeping.
#pragma once

#include <cstdint>

// Installs the manual clock and sets its time to start_us.
void plat_use_manual_clock(uint64_t start_us);
void plat_manual_advance_us(uint64_t us);
uint64_t plat_manual_now_us();
// Makes every reading of the manual clock (wall time or ticks) advance it by
// step_us afterwards, for loops that poll the time without ever sleeping;
// 0 (the default on installing it) turns this off.
void plat_manual_auto_advance_us(uint64_t step_us);
