// Rate control: once per console frame, between slices, it sleeps while the
// emulation is ahead of the wall clock and makes the display drop frames when
// it falls behind. Its periph_t is its own count of the machine's time (off
// the bus): the time of the last pacing, as far as the wall clock had got.
#pragma once

#include <cstdint>

#include "periph/periph.h"

struct gfx_t;

struct speed_t {
    periph_t periph;
    double last_time; // wall time at the end of the previous tick
    double slack;     // smoothed lateness, taken off every sleep
    int warmup;       // ticks still to pass without pacing
    int busywait;     // spin out waits shorter than a millisecond
    gfx_t *gfx;
    int free_run;       // fast forward
    double fast_factor; // its pace, times the console's speed; 0: no pacing at all
};

int speed_init(speed_t *speed, gfx_t *gfx, int busywait);
void speed_resync(speed_t *speed);
// Fast forward: with `on` the ticks pace at fast_factor times the console's
// speed, or not at all when it is 0 (the default); turned off, pacing starts
// over from the wall clock's present instead of making up the time.
void speed_set_free_run(speed_t *speed, int on);
int32_t speed_tk(periph_t *speed, uint32_t len);
// Paces the machine at its time `now`, between slices: a tick once a frame
// has passed since the count's time.
void speed_pace(speed_t *speed, uint64_t now);
