// SIN with the EMU_LINK signature calls the service numbered by R1.
#include <gtest/gtest.h>

#include "cpu_fixture.h"
#include "registry/emu_link.h"

namespace {

// Doubles R2 into R0; fails (carry) when R2 is odd.
int service_double(cp1600_t *cpu, int *fail, void *) {
    *fail = cpu->r[2] & 1;
    return cpu->r[2] * 2;
}

TEST(EmuLinkSin, DispatchesByNumber) {
    struct sc {
        uint16_t r0, r1, r2;
        int c_in;
        uint16_t r0_out;
        int c_out;
    };
    const sc cases[] = {
        {0x1234, 0, 0, 1, 0x1234, 1},      // no signature: nothing happens
        {0x5652, 0, 0, 1, 0x0000, 0},      // ping
        {0x5652, 5, 0, 0, 0xFFFF, 1},      // empty entry
        {0x5652, 99, 0, 0, 0xFFFF, 1},     // beyond the highest number
        {0x5652, 9, 0x9000, 1, 0x2000, 0}, // result kept to 16 bits
        {0x5652, 9, 3, 0, 6, 1},           // the service reports failure
    };
    for (const sc &c : cases) {
        SCOPED_TRACE(c.r1);
        cpu_fixture f;
        ASSERT_EQ(emu_link_init(f.bus->emu_link, nullptr), 0);
        ASSERT_EQ(emu_link_register(f.bus->emu_link, service_double, 9, nullptr), 0);
        f.load("SIN");
        f.cpu->r[0] = c.r0;
        f.cpu->r[1] = c.r1;
        f.cpu->r[2] = c.r2;
        f.cpu->C = c.c_in;
        EXPECT_EQ(f.step(), 6);
        EXPECT_EQ(f.cpu->r[0], c.r0_out);
        EXPECT_EQ(f.cpu->C, c.c_out);
        EXPECT_EQ(f.cpu->r[1], c.r1);
        EXPECT_EQ(f.cpu->r[7], 0x5001);
    }
}

// Finds itself in the table it is handed, at the number the game called.
void *seen_table;
int service_lookup(cp1600_t *cpu, int *fail, void *table) {
    seen_table = table;
    const auto *services = static_cast<const emu_link_api_t *>(table);
    *fail = !services || services[cpu->r[1]] != service_lookup;
    return 0x77;
}

TEST(EmuLinkSin, ServicesAreHandedTheTable) {
    cpu_fixture f;
    ASSERT_EQ(emu_link_init(f.bus->emu_link, nullptr), 0);
    ASSERT_EQ(emu_link_register(f.bus->emu_link, service_lookup, 40, nullptr), 0); // it moves
    f.load("SIN");
    f.cpu->r[0] = 0x5652;
    f.cpu->r[1] = 40;
    f.cpu->C = 1;
    f.step();
    EXPECT_EQ(seen_table, emu_link_table(f.bus->emu_link));
    EXPECT_EQ(f.cpu->r[0], 0x77);
    EXPECT_EQ(f.cpu->C, 0);
}

int service_one(cp1600_t *, int *, void *) {
    return 1;
}
int service_two(cp1600_t *, int *, void *) {
    return 2;
}

// Each processor reaches the services of the bus it is on.
TEST(EmuLinkSin, TwoMachinesCallTheirOwnServices) {
    cpu_fixture a, b;
    ASSERT_EQ(emu_link_init(a.bus->emu_link, nullptr), 0);
    ASSERT_EQ(emu_link_init(b.bus->emu_link, nullptr), 0);
    ASSERT_EQ(emu_link_register(a.bus->emu_link, service_one, 9, nullptr), 0);
    ASSERT_EQ(emu_link_register(b.bus->emu_link, service_two, 9, nullptr), 0);
    for (cpu_fixture *f : {&a, &b}) {
        f->load("SIN");
        f->cpu->r[0] = 0x5652;
        f->cpu->r[1] = 9;
        f->step();
    }
    EXPECT_EQ(a.cpu->r[0], 1);
    EXPECT_EQ(b.cpu->r[0], 2);
}

} // namespace
