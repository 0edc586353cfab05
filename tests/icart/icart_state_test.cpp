// The Intellicart's save state on a real bus: its bank offsets, and the
// words a game can change, which through a writable bank-switched page are
// all of them.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "cp1600/cp1600.h"
#include "icart/icart.h"
#include "registry/ser.h"
#include "rom_writer.h"
#include "state/state_registry.h"

namespace {

// Each case saves after one write, then changes both the word and the bank selection, so the load
// has to undo both. Attribute slot 26 covers the tested range, since 0xD000 >> 11 is 26.
TEST(IcartState, KeepsBanksAndTheWordsAGameCanWrite) {
    struct {
        const char *what;
        uint8_t attr; // of 0xD000-0xD7FF
        // Image index behind bus address 0xD005: the same address for plain RAM, but 0x6005 once
        // page 0x60 is selected for the range.
        uint32_t stored_at;
    } cases[] = {{"plain RAM", 0x3, 0xD005}, {"banked RAM", 0xB, 0x6005}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        periph_bus_t *bus = periph_new(16, 16, 4);
        auto cpu = std::make_unique<cp1600_t>();
        auto icart = std::make_unique<icart_t>();
        memset(static_cast<void *>(icart.get()), 0, sizeof *icart);
        cp1600_init(cpu.get(), 0x1000, 0x1004);
        periph_register(bus, &cpu->periph, 0, 0, "CP-1610");
        rom_tables t;
        t.attr[26] = c.attr;
        const std::vector<uint8_t> img =
            make_rom({rom_pages(0x60, 0x67), rom_pages(0xD0, 0xD7)}, t);
        FILE *f = tmpfile();
        fwrite(img.data(), 1, img.size(), f);
        rewind(f);
        ASSERT_EQ(icart_init(icart.get(), f, nullptr), 0);
        fclose(f);
        ASSERT_EQ(icart_register(icart.get(), bus, cpu.get(), 0x8000A), 0);
        icart_ser_init(icart.get(), bus->registry);
        auto wr = [&](uint32_t a, uint32_t d) { periph_write(bus, nullptr, a, d); };

        if (c.attr & 0x8) wr(0x004D, 0x0060);
        wr(0xD005, 0x1234);
        const std::vector<uint8_t> saved = state_save_registry(bus->registry, state_header_t{});
        wr(0xD005, 0x5678);
        // Points the banked range away from page 0x60. If the load missed the bank offset, the
        // read of 0xD005 would find the untouched image word 0xD005 instead of 0x1234, even with
        // the word at 0x6005 restored.
        wr(0x004D, 0x00D0);
        state_image_t image;
        std::string error;
        ASSERT_TRUE(state_parse(saved.data(), saved.size(), &image, &error)) << error;
        ASSERT_TRUE(state_apply(bus->registry, image, &error)) << error;
        EXPECT_EQ(icart->rom.image[c.stored_at], 0x1234);
        EXPECT_EQ(periph_read(bus, nullptr, 0xD005, 0xFFFF), 0x1234u);
        icart_unregister(icart.get(), bus);
        // Unregistering must also take the device out of the registry. The lookup comes before
        // periph_delete because it goes through the bus.
        EXPECT_EQ(ser_find_hierarchy(bus->registry, icart_ser_name), nullptr);
        periph_delete(bus);
    }
}

} // namespace
