// The handheld's clock registers, kept apart from the /dev/mem mapping so
// that the register arithmetic can be exercised on an ordinary buffer.
#pragma once

#include <cstdint>

// Size of the system-on-chip register window mapped from 0xC0000000.
inline constexpr uint32_t GP2X_REG_WINDOW = 0x10000;

// Programs the PLL, display clock and system clock divider registers for mhz
// inside a register window of 16-bit registers (byte offsets halved).
void gp2x_clock_program(volatile uint16_t *regs, int mhz);

// Points the clock operations at a register window (tests); nullptr leaves
// them without registers, as when /dev/mem could not be mapped.
void gp2x_use_register_window(volatile uint16_t *regs);
