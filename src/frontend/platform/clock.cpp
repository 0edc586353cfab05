// The processor clock request shared by every platform.
#include "frontend/platform/platform.h"

namespace {
// The range the handheld's PLL settings are known to run at.
constexpr int min_clock_mhz = 33;
constexpr int max_clock_mhz = 266;
} // namespace

void gp2xPowerSetClockFrequency(int mhz) {
    if (mhz >= min_clock_mhz && mhz <= max_clock_mhz) set_speed_clock(mhz);
}
