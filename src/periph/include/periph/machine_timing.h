// The console's clock, in which every device counts time: processor cycles
// at 3579545 Hz / 4, and the frame and polling periods built on it.
#pragma once

#include <cstdint>

// Processor cycles per second.
inline constexpr double MACHINE_CYCLES_PER_SECOND = 894886.25;

// The same rate cut to whole cycles, as the mixer counts it: its buffer period
// and the clock it reports are integer products of a sample count and this
// figure. The quarter cycle per second it leaves out (0.28 ppm) is far below
// anything heard, and whole numbers keep the mixer's arithmetic exact.
inline constexpr uint64_t MACHINE_CYCLES_PER_SECOND_WHOLE = 894886;

// One console frame: 262 lines of 57 cycles.
inline constexpr uint32_t MACHINE_FRAME_CYCLES = 14934;

// The period of the input devices (button handler, controller ports): twice
// per frame, a little under half of it.
inline constexpr uint32_t MACHINE_INPUT_POLL_CYCLES = 7457;
