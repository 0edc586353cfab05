/*
 * Checks the handheld's clock registers and joystick numbering without needing the hardware. The
 * clock tests lend the platform a plain vector as its register window, request a frequency and
 * compare the words found at fixed offsets. The window is a global pointer into the fixture, so it
 * is detached before the vector is destroyed. The remaining tests look for an unwanted device
 * mapping and read back buttons from joystick events.
 */
#include "frontend/platform/gp2x_regs.h"
#include "frontend/platform/platform.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

// Register values as 16-bit words at byte offsets of the 64 KiB window.
class Gp2xClock : public ::testing::Test {
  protected:
    // The non-zero starting words make kept bits visible: clearing bits 0-1 and 6-8 of 0xFFFF must
    // leave 0xFE3C.
    void SetUp() override {
        regs.assign(GP2X_REG_WINDOW / 2, 0);
        at(0x91C) = 0xFFFF;
        at(0x924) = 0x12AB;
        gp2x_use_register_window(regs.data());
    }
    void TearDown() override { gp2x_use_register_window(nullptr); }
    // Takes a byte offset below GP2X_REG_WINDOW and halves it, so 0x910 is word 0x488.
    uint16_t &at(uint32_t offset) { return regs[offset / 2]; }
    std::vector<uint16_t> regs;
};

struct ClockCase {
    int mhz;
    uint16_t pll;     // (M - 8) << 8 | 4, M = mhz * 3000000 / 7372800
    uint16_t display; // 0x40 | min(63, mhz * 14 / 200) in the high byte
};

// For 200 MHz, M is 81, and 81 - 8 = 0x49 gives 0x4904; the display field is 200 * 14 / 200 = 14,
// so 0x40 | 14 = 0x4E above the kept 0xAB.
constexpr ClockCase clock_table[] = {
    {33, 0x0504, 0x42AB},  // M = 13
    {60, 0x1004, 0x44AB},  // M = 24
    {200, 0x4904, 0x4EAB}, // M = 81
    {266, 0x6404, 0x52AB}, // M = 108
};

TEST_F(Gp2xClock, ProgramsPllDisplayClockAndDividers) {
    for (const ClockCase &c : clock_table) {
        SCOPED_TRACE(c.mhz);
        // Restores the starting words for each row, so a value left by the previous row cannot
        // stand in for a missing write.
        SetUp();
        gp2xPowerSetClockFrequency(c.mhz);
        EXPECT_EQ(at(0x910), c.pll);
        EXPECT_EQ(at(0x924), c.display) << "the low byte is kept";
        EXPECT_EQ(at(0x91C), 0xFE3C) << "bits 6-8 and 0-1 cleared, the rest kept";
    }
}

TEST_F(Gp2xClock, DisplayClockFieldSaturatesAt63) {
    // 1000 * 14 / 200 is 70, which is capped at 63. The programming function is called directly
    // because the public request ignores frequencies above 266.
    gp2x_clock_program(regs.data(), 1000);
    EXPECT_EQ(at(0x924) >> 8, 0x40 | 63);
}

TEST_F(Gp2xClock, RequestsOutsideTheRangeChangeNothing) {
    const std::vector<uint16_t> before = regs;
    for (int mhz : {0, 20, 32, 267, 300, -200}) gp2xPowerSetClockFrequency(mhz);
    EXPECT_EQ(regs, before);
}

TEST_F(Gp2xClock, WithoutMappedRegistersNothingIsWritten) {
    gp2x_use_register_window(nullptr);
    const std::vector<uint16_t> before = regs;
    set_speed_clock(200);
    gp2xPowerSetClockFrequency(150);
    EXPECT_EQ(regs, before);
    EXPECT_EQ(cpulcd_deinit(), 0);
}

// The handheld program runs its tests under an ARM emulator on other
// machines, often as root: /dev/mem there is the host's memory.
TEST(Gp2xRegisters, StayUnmappedWhereTheHandheldsLauncherIsMissing) {
    if (access(GP2X_LAUNCHER, F_OK) == 0) GTEST_SKIP() << "this is the handheld";
    cpulcd_init(0, nullptr);
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) EXPECT_EQ(line.find("/dev/mem"), std::string::npos) << line;
    EXPECT_EQ(cpulcd_deinit(), 0);
}

TEST(Gp2xButtons, JoystickButtonEventsUseTheHandheldsNumbers) {
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK), 0) << SDL_GetError();
    SDL_Event drained;
    while (SDL_PollEvent(&drained)) {
    }
    plat_set_input_source(nullptr);
    plat_reset_buttons();
    // The rows build on one another, and `bits` is the held word after each. One diagonal button
    // sets two direction bits, and the key event must change nothing.
    const struct {
        Uint8 type, button;
        uint32_t bits;
    } steps[] = {
        {SDL_JOYBUTTONDOWN, GP2X_BTN_A, GP2X_A},
        {SDL_JOYBUTTONDOWN, GP2X_BTN_DOWNRIGHT, GP2X_A | GP2X_DOWN | GP2X_RIGHT},
        {SDL_JOYBUTTONUP, GP2X_BTN_A, GP2X_DOWN | GP2X_RIGHT},
        {SDL_KEYDOWN, 0, GP2X_DOWN | GP2X_RIGHT},
        {SDL_JOYBUTTONUP, GP2X_BTN_DOWNRIGHT, 0},
    };
    for (const auto &s : steps) {
        SDL_Event e{};
        e.type = s.type;
        e.jbutton.button = s.button;
        ASSERT_EQ(SDL_PushEvent(&e), 0);
        gp2x_ctrl_t c;
        gp2xCtrlPeekBufferPositive(&c);
        EXPECT_EQ(c.buttons, s.bits);
    }
    SDL_Quit();
}

} // namespace
