// The C interface's debugging functions on a console running a program of
// its own: breakpoints, steps, watchpoints and the instruction hook.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "asm/asm.h"
#include "vireo/vireo.h"

namespace {

// Started by the free boot ROM; counts in RAM for ever.
constexpr const char *program = R"(
        ORG $5000
        DECLE $5649, start, 0
start:  CLRR R0
loop:   INCR R0
        MVO R0, $0102
        JSR R5, sub
        B loop
sub:    ADDR R0, R2
        JR R5
)";

struct console_deleter {
    void operator()(vireo *m) const { vireo_destroy(m); }
};
using console_ptr = std::unique_ptr<vireo, console_deleter>;

// Each test gets a newly assembled program on its own console. SetUp has to fill res before it
// calls load, which takes the image, its configuration and the symbols' program from there; if
// assembling fails, GoogleTest skips the test body.
struct VireoDebug : ::testing::Test {
    asm_result_t res;
    console_ptr m;
    void SetUp() override {
        res = asm_assemble(program, 0x5000);
        ASSERT_TRUE(res.ok()) << asm_error_text(res);
        m = load();
    }
    console_ptr load() const {
        char error[256] = "";
        console_ptr c(vireo_create(nullptr, error, sizeof error));
        EXPECT_TRUE(c) << error;
        const std::string image = asm_bin(res);
        EXPECT_EQ(vireo_load_memory(c.get(), image.data(), image.size(), asm_cfg(res).c_str(),
                                    error, sizeof error),
                  0)
            << error;
        return c;
    }
    // Returns a copy of the registers as they are now, so each check calls it again after the
    // console has moved.
    vireo_cpu cpu() const {
        vireo_cpu c;
        vireo_get_cpu(m.get(), &c);
        return c;
    }
};

TEST_F(VireoDebug, BreakpointsStopBeforeTheInstruction) {
    const uint16_t at = res.sym("sub");
    vireo_set_breakpoints(m.get(), &at, 1);
    vireo_stop stop;
    ASSERT_EQ(vireo_run_until_break(m.get(), 10, &stop), 1);
    // The first pass has set R0 to 1 and jumped, but the ADDR at the breakpoint has not run, so R2
    // is still 0.
    EXPECT_EQ(stop.pc, at);
    EXPECT_EQ(cpu().r[7], at);
    EXPECT_EQ(cpu().r[0], 1);
    EXPECT_EQ(cpu().r[2], 0);
    // Going on from a breakpoint must run the instruction there instead of stopping at once: ADDR
    // makes R2 1, and the next pass brings R0 to 2.
    ASSERT_EQ(vireo_run_until_break(m.get(), 10, &stop), 1);
    EXPECT_EQ(cpu().r[0], 2);
    EXPECT_EQ(cpu().r[2], 1);

    // vireo_run_frame stops there too, without counting a frame.
    const uint64_t frames = vireo_frame_count(m.get());
    EXPECT_EQ(vireo_run_frame(m.get()), 0);
    EXPECT_EQ(vireo_frame_count(m.get()), frames);
    EXPECT_EQ(cpu().r[0], 3);

    // Stopped at every pass, the console still counts its frames.
    int stops = 0;
    while (vireo_frame_count(m.get()) < frames + 3)
        stops += vireo_run_until_break(m.get(), 1, &stop) == 1;
    EXPECT_GT(stops, 100);
    EXPECT_EQ(cpu().frame, frames + 3);
}

TEST_F(VireoDebug, StepsRunOneInstructionAndSetRegistersTakeEffect) {
    const uint16_t at = res.sym("loop");
    vireo_set_breakpoints(m.get(), &at, 1);
    vireo_stop stop;
    ASSERT_EQ(vireo_run_until_break(m.get(), 10, &stop), 1);
    // Removed once the loop is reached, so the steps below run with no breakpoint set.
    vireo_set_breakpoints(m.get(), nullptr, 0);
    // Chosen so that the INCR gives 0x0100, a value only the changed register can lead to at this
    // point.
    vireo_set_cpu_reg(m.get(), 0, 0x00FF);
    const uint64_t before = cpu().cycle;
    const int cycles = vireo_step(m.get());
    EXPECT_GT(cycles, 0);
    EXPECT_EQ(cpu().cycle, before + static_cast<uint64_t>(cycles));
    EXPECT_EQ(cpu().r[0], 0x0100);
    // INCR is one word long. The MVO after it takes two and the JSR three.
    EXPECT_EQ(cpu().r[7], at + 1);
    vireo_step(m.get()); // MVO
    vireo_step(m.get()); // JSR
    EXPECT_EQ(cpu().r[7], res.sym("sub"));
    vireo_set_cpu_reg(m.get(), 'C', 1);
    EXPECT_EQ(cpu().c, 1);
}

TEST_F(VireoDebug, WatchpointsTellTheAccess) {
    const uint16_t addr = 0x0102;
    const int kind = VIREO_WATCH_WRITE;
    vireo_set_watchpoints(m.get(), &addr, &kind, 1);
    vireo_stop stop;
    ASSERT_EQ(vireo_run_until_break(m.get(), 10, &stop), 2);
    EXPECT_EQ(stop.address, addr);
    EXPECT_EQ(stop.kind, VIREO_WATCH_WRITE);
    EXPECT_EQ(stop.old, 0);
    EXPECT_EQ(stop.value, 1);
    // The write is made by the MVO at loop + 1, two words long. Unlike a breakpoint, the stop
    // comes after the instruction, so pc is already loop + 3.
    EXPECT_EQ(stop.instr_pc, res.sym("loop") + 1);
    EXPECT_EQ(stop.pc, res.sym("loop") + 3);
    ASSERT_EQ(vireo_run_until_break(m.get(), 10, &stop), 2);
    EXPECT_EQ(stop.old, 1);
    EXPECT_EQ(stop.value, 2);
    vireo_set_watchpoints(m.get(), nullptr, nullptr, 0);
    // The program never ends, so with the watchpoint gone the run reaches its limit and reports
    // that with another result.
    EXPECT_EQ(vireo_run_until_break(m.get(), 2, &stop), 4);
}

TEST_F(VireoDebug, TheHookSeesEveryInstruction) {
    struct seen {
        std::vector<uint16_t> pcs;
        int cycles = 0;
    } s;
    vireo_set_instruction_hook(
        m.get(),
        [](void *user, uint16_t pc, int cycles) {
            auto *k = static_cast<seen *>(user);
            k->pcs.push_back(pc);
            k->cycles += cycles;
        },
        &s);
    const uint16_t at = res.sym("sub");
    vireo_set_breakpoints(m.get(), &at, 1);
    vireo_stop stop;
    ASSERT_EQ(vireo_run_until_break(m.get(), 10, &stop), 1);
    // Drops what the hook recorded on the way to the breakpoint, so that only the four steps below
    // are counted.
    s.pcs.clear();
    s.cycles = 0;
    int stepped = 0;
    for (int i = 0; i < 4; i++) stepped += vireo_step(m.get());
    // The steps are ADDR, JR, B and INCR. The B lies at loop + 6, behind one word of INCR, two of
    // MVO and three of JSR.
    EXPECT_EQ(s.pcs,
              (std::vector<uint16_t>{at, static_cast<uint16_t>(at + 1),
                                     static_cast<uint16_t>(res.sym("loop") + 6), res.sym("loop")}));
    EXPECT_EQ(s.cycles, stepped);
    vireo_set_instruction_hook(m.get(), nullptr, nullptr);
    vireo_step(m.get());
    // One more step after the hook is removed must leave the list at its four entries.
    EXPECT_EQ(s.pcs.size(), 4u);
}

} // namespace
