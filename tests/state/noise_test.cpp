// The RA-3-9600A's read noise is part of the machine's state: the reads that
// follow a load are those that followed the save.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "mem/mem.h"
#include "periph/periph.h"
#include "state/state_registry.h"

namespace {

TEST(StateNoise, ReadsAfterALoadRepeatThoseAfterTheSave) {
    periph_bus_t *bus = periph_new(16, 16, 4);
    mem_t ram;
    ASSERT_EQ(mem_make_9600a(&ram, 0x300, 8), 0);
    periph_register(bus, &ram.periph, 0x300, 0x3FF, "System RAM B");
    // Enough reads for a few flips, one in 2^17.
    auto reads = [&] {
        std::vector<uint16_t> v;
        for (int i = 0; i < 1 << 20; i++)
            v.push_back(periph_read(bus, nullptr, 0x300 + (i & 0xFF), 0));
        return v;
    };
    reads();
    const std::vector<uint8_t> saved = state_save_registry(bus->registry, state_header_t{});
    const std::vector<uint16_t> after_save = reads();
    state_image_t image;
    std::string error;
    ASSERT_TRUE(state_parse(saved.data(), saved.size(), &image, &error)) << error;
    ASSERT_TRUE(state_apply(bus->registry, image, &error)) << error;
    EXPECT_EQ(reads(), after_save);
    periph_delete(bus);
    free(ram.image); // devices never free their images: the machine lives until exit
}

} // namespace
