// The handheld itself: its buttons are SDL joystick 0 with the handheld's own
// numbering, and its clocks are programmed through system-on-chip registers
// mapped from /dev/mem.
#include "frontend/platform/gp2x_regs.h"
#include "plat_internal.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr off_t reg_base = 0xC0000000;

// Byte offsets of the clock registers in the window.
constexpr uint32_t reg_pll = 0x910;
constexpr uint32_t reg_sys_divider = 0x91C;
constexpr uint32_t reg_display_clock = 0x924;

// The PLL runs from a 7.3728 MHz crystal: f = M * 7.3728 MHz / 3 with the
// pre-divider field at 1 and the scaler at 0; the main divider field holds
// M - 8.
constexpr uint64_t crystal_hz = 7372800;
constexpr uint16_t pll_fixed_fields = 0x0004;

// Memory and coprocessor clock dividers (bits 6-8 and 0-1): cleared so they
// follow the new PLL undivided.
constexpr uint16_t sys_divider_fields = (7u << 6) | 3u;

int gp2x_dev = -1;
volatile uint16_t *MEM_REG = nullptr;

volatile uint16_t &reg(volatile uint16_t *regs, uint32_t offset) {
    return regs[offset >> 1];
}

} // namespace

void gp2x_clock_program(volatile uint16_t *regs, int mhz) {
    const uint64_t m = static_cast<uint64_t>(mhz) * 3000000u / crystal_hz;
    reg(regs, reg_pll) = static_cast<uint16_t>((((m - 8) & 0xFF) << 8) | pll_fixed_fields);

    const unsigned display = std::min(63u, static_cast<unsigned>(mhz) * 14u / 200u);
    const uint16_t low = reg(regs, reg_display_clock) & 0x00FF;
    reg(regs, reg_display_clock) = static_cast<uint16_t>(((0x40u | display) << 8) | low);

    reg(regs, reg_sys_divider) = reg(regs, reg_sys_divider) & ~sys_divider_fields;
}

void gp2x_use_register_window(volatile uint16_t *regs) {
    MEM_REG = regs;
}

void set_speed_clock(int mhz) {
    if (MEM_REG) gp2x_clock_program(MEM_REG, mhz);
}

// The handheld program also runs under an ARM emulator on other machines
// (its tests, as root): there the same physical address is the host's, so
// the registers are mapped only where the handheld's launcher is installed.
void cpulcd_init(int, char **) {
    if (gp2x_dev >= 0 || access(GP2X_LAUNCHER, X_OK) != 0) return;
    gp2x_dev = open("/dev/mem", O_RDWR);
    if (gp2x_dev < 0) return;
    void *window =
        mmap(nullptr, GP2X_REG_WINDOW, PROT_READ | PROT_WRITE, MAP_SHARED, gp2x_dev, reg_base);
    if (window == MAP_FAILED) {
        close(gp2x_dev);
        gp2x_dev = -1;
        return;
    }
    MEM_REG = static_cast<volatile uint16_t *>(window);
}

int cpulcd_deinit() {
    if (gp2x_dev >= 0) {
        munmap(const_cast<uint16_t *>(MEM_REG), GP2X_REG_WINDOW);
        close(gp2x_dev);
        gp2x_dev = -1;
    }
    MEM_REG = nullptr;
    return 0;
}

bool plat_translate_event(const SDL_Event &event, plat_input_t *in) {
    if (event.type != SDL_JOYBUTTONDOWN && event.type != SDL_JOYBUTTONUP) return false;
    const uint32_t bits = gp2x_button_bits(event.jbutton.button);
    *in = event.type == SDL_JOYBUTTONDOWN ? plat_input_t{0, bits} : plat_input_t{bits, 0};
    return true;
}

// The handheld's waits poll without sleeping: nothing else needs the core. A
// replaced time source (headless runs, tests) moves only through delays, so
// there a wait lets a millisecond pass, as on the desktop.
int plat_screen_depth() {
    return 16;
}

void plat_poll_pause() {
    if (!plat_clock_is_real()) plat_delay(1);
}
