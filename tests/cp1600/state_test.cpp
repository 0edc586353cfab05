// The processor through a save state: a processor that a game stopped is
// saved stopped, and comes back stopped where it was.
#include <gtest/gtest.h>

#include "cp1600/cp1600.h"
#include "cpu_fixture.h"
#include "registry/ser.h"
#include "state/state_registry.h"

namespace {

TEST(ProcessorState, AStoppedProcessorComesBackStopped) {
    cpu_fixture f;
    f.load("NOP\nHLT\nMVII #1, R1");
    f.run(100);
    ASSERT_TRUE(f.cpu->halted);
    const uint16_t pc = f.cpu->r[7];

    cp1600_ser_init(&f.cpu->periph);
    state_header_t header;
    header.version = "test";
    const std::vector<uint8_t> bytes = state_save_registry(f.bus->registry, header);
    cp1600_reset(f.cpu.get());
    ASSERT_FALSE(f.cpu->halted);

    state_image_t image;
    std::string error;
    ASSERT_TRUE(state_parse(bytes.data(), bytes.size(), &image, &error)) << error;
    ASSERT_TRUE(state_apply(f.bus->registry, image, &error)) << error;
    EXPECT_TRUE(f.cpu->halted);
    EXPECT_EQ(f.cpu->r[7], pc);
    EXPECT_EQ(f.run(1000), 1000u);
    EXPECT_EQ(f.cpu->r[1], 0u) << "nothing after the stop runs";
}

} // namespace
