// The STIC with the processor on one bus, sliced the way the main loop does:
// an interrupt handler that enables the display each frame, bus requests
// granted by running code, and the picture and collisions that result.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "asm/asm.h"
#include "cp1600/cp1600.h"
#include "gfx/gfx.h"
#include "mem/mem.h"
#include "stic/stic.h"

namespace {

constexpr const char *program = R"(
        ORG  $1000
        J    start
        ORG  $1004
isr:    MVO  R0, $0020      ; display enable: any value, every frame
        MVII #$0332, R0     ; MOB 0: visible, interacting, x = 50
        MVO  R0, $0000
        MVII #40, R0        ; half-line 80
        MVO  R0, $0008
        MVII #$000A, R0     ; GROM card 1, colour 2
        MVO  R0, $0010
        MVI  $0018, R0      ; MOB 0's collisions in the frame just drawn
        MVO  R0, $0340
        CLRR R0
        MVO  R0, $0018
        MVII #5, R0
        MVO  R0, $002C      ; border colour
        PULR R7

start:  MVII #$0300, R6     ; stack above the background table
        MVII #$0200, R4
        MVII #rows, R5
        MVII #12, R2
nrow:   MVI@ R5, R0         ; one solid card per row, colours 1-7, 1-5
        MVII #20, R1
ncard:  MVO@ R0, R4
        DECR R1
        BNEQ ncard
        DECR R2
        BNEQ nrow
        EIS
loop:   B    loop

rows:   DECLE $09, $0A, $0B, $0C, $0D, $0E, $0F, $09, $0A, $0B, $0C, $0D
)";

struct machine {
    periph_bus_t *bus = periph_new(16, 16, 4);
    std::unique_ptr<cp1600_t> cpu = std::make_unique<cp1600_t>();
    std::unique_ptr<stic_t> stic = std::make_unique<stic_t>();
    std::vector<uint8_t> vid = std::vector<uint8_t>(GFX_VID_W * GFX_VID_H);
    std::vector<uint16_t> rom = std::vector<uint16_t>(0x1000, 0xFFFF);
    gfx_t gfx{};
    mem_t ram{}, exec{};

    machine() {
        asm_result_t res = asm_assemble(program, 0x1000);
        EXPECT_TRUE(res.ok()) << asm_error_text(res);
        asm_copy(res, rom.data(), 0x1000, 0x1000);
        std::vector<uint16_t> grom(STIC_GROM_SIZE, 0);
        std::fill(grom.begin() + 8, grom.begin() + 16, 0xFF); // card 1 solid

        gfx.vid = vid.data();
        cp1600_init(cpu.get(), 0x1000, 0x1004);
        stic_init(stic.get(), grom.data(), &cpu->req_bus, &gfx, nullptr);
        mem_make_ram(&ram, 16, 0x0200, 9);
        mem_make_rom(&exec, 16, 0x1000, 12, rom.data());
        periph_register(bus, &cpu->periph, 0, 0, "CP-1610");
        periph_register(bus, &ram.periph, 0x0200, 0x035F, "STIC test RAM");
        periph_register(bus, &exec.periph, 0x1000, 0x1FFF, "STIC test ROM");
        periph_register(bus, &stic->ctrl_periph, 0x0000, 0x007F, "STIC");
        periph_register(bus, &stic->btab_periph, 0x0200, 0x02EF, "STIC (BTAB)");
        periph_register(bus, &stic->gmem_periph, 0x3000, 0x3FFF, "STIC (GRAM)");
    }
    ~machine() {
        cp1600_free(cpu.get());
        periph_delete(bus);
        std::free(ram.image);
    }

    // Slices that end at the STIC's next phase change, as the main loop cuts
    // them, until the phase 0 that many frames after the first (at cycle 57).
    void run_frames(int frames) {
        uint64_t until = 57 + uint64_t(frames) * GFX_FRAME_CYCLES;
        while (stic->ctrl_periph.now < until) {
            uint64_t sn = stic->ctrl_periph.now, cn = cpu->periph.now;
            uint64_t s = stic->next_phase - sn, k = cn > sn ? cn - sn : sn - cn;
            if (s > k) s -= k;
            if (s <= 4) s = 5;
            periph_tick(bus, uint32_t(s));
        }
    }
    int px(int col, int row) const { return vid[row * GFX_VID_W + col]; }
};

TEST(SticMachine, InterruptHandlerEnablesTheDisplayAndRowsAdvance) {
    machine m;
    m.run_frames(4);
    ASSERT_EQ(m.stic->phase, 1u) << "stopped just after a phase 0";
    EXPECT_EQ(m.stic->btab[239], 0x0D);
    // Border rows, then every card row in its own colour: each bus request
    // was granted in time, so no row repeats.
    const int colours[12] = {1, 2, 3, 4, 5, 6, 7, 1, 2, 3, 4, 5};
    for (int row = 0; row < 4; row++) EXPECT_EQ(m.px(80, row), 5) << row;
    for (int r = 0; r < 12; r++) {
        EXPECT_EQ(m.px(10, 4 + 16 * r), colours[r]) << "card row " << r;
        EXPECT_EQ(m.px(159, 19 + 16 * r), colours[r]) << "card row " << r;
    }
    for (int row = 196; row < 200; row++) EXPECT_EQ(m.px(80, row), 5) << row;
    // The MOB over card row 4, and its background collision read back by the
    // handler (own bit hidden, unused bits as ones).
    EXPECT_EQ(m.px(42, 68), 2);
    EXPECT_EQ(m.px(49, 75), 2);
    EXPECT_EQ(m.px(50, 68), 5);
    EXPECT_EQ(m.ram.image[0x140], 0x3D00);
}

} // namespace
