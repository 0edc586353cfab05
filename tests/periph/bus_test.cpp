// Address decoding: blocks of 16, wired-AND of readers, slot limits, naming,
// reset order and unregistering.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "periph/periph.h"
#include "registry/ser.h"

namespace {

// A device that answers one fixed value and records every access it sees.
struct probe_t {
    // This must stay the first member. The callbacks receive only a periph_t pointer, and as_probe
    // casts it back to the whole probe, which works only while both share one address.
    periph_t periph;
    uint32_t answer = 0xFFFF;
    std::vector<uint32_t> reads, writes, pokes;
    int resets = 0;
    // Not owned. Several probes may point at one log to record the order of their resets, and null
    // means that only the count is kept.
    std::vector<std::string> *reset_log = nullptr;
};

probe_t *as_probe(periph_t *p) {
    return reinterpret_cast<probe_t *>(p);
}

uint32_t probe_read(periph_t *p, periph_t *, uint32_t a, uint32_t) {
    as_probe(p)->reads.push_back(a);
    return as_probe(p)->answer;
}
void probe_write(periph_t *p, periph_t *, uint32_t a, uint32_t d) {
    // Address and data are packed into one word so that a single comparison checks both: address 2
    // with data 7 is recorded as 0x20007. This relies on the data fitting in 16 bits.
    as_probe(p)->writes.push_back(a << 16 | d);
}
void probe_poke(periph_t *p, periph_t *, uint32_t a, uint32_t d) {
    as_probe(p)->pokes.push_back(a << 16 | d);
}
void probe_reset(periph_t *p) {
    as_probe(p)->resets++;
    if (as_probe(p)->reset_log) as_probe(p)->reset_log->push_back(p->name);
}

// Clears the whole header first, so a test's own changes to it, such as busy, tick, ser_init or a
// null callback, must come after this call. The recorded accesses and the reset count are left as
// they are.
void make_probe(probe_t &d, uint32_t base, uint32_t mask, uint32_t answer) {
    d.periph = periph_t{};
    d.periph.read = probe_read;
    // Peeks share the read callback, so they are recorded in reads as well.
    d.periph.peek = probe_read;
    d.periph.write = probe_write;
    d.periph.poke = probe_poke;
    d.periph.reset = probe_reset;
    d.periph.addr_base = base;
    d.periph.addr_mask = mask;
    d.answer = answer;
}

struct BusTest : ::testing::Test {
    // 16 address bits, 16 data bits and a decode shift of 4, so one block covers 1 << 4 = 16
    // addresses. The framework builds a new fixture for each test, so each starts with an empty
    // bus.
    periph_bus_t *bus = periph_new(16, 16, 4);
    void TearDown() override { periph_delete(bus); }
};

TEST_F(BusTest, NewBusHasItsDefaults) {
    EXPECT_STREQ(bus->periph.name, "Bus");
    EXPECT_EQ(bus->bus_addr_mask, 0xFFFFu);
    EXPECT_EQ(bus->bus_data_mask, 0xFFFFu);
    EXPECT_EQ(bus->decode_shift, 4u);
    EXPECT_EQ(bus->periph.min_tick, 1u);
    EXPECT_EQ(bus->periph.max_tick, 0xFFFFFFFFu);
}

TEST_F(BusTest, UndecodedAddressReadsAllOnesAndDropsWrites) {
    // With no reader in the block the result stays at all ones of the data width, the value that
    // leaves an AND unchanged.
    EXPECT_EQ(periph_read(bus, nullptr, 0x1234, 0), 0xFFFFu);
    periph_write(bus, nullptr, 0x1234, 0x5555); // nobody to crash into
    EXPECT_EQ(periph_peek(bus, nullptr, 0x1234, 0), 0xFFFFu);
}

TEST_F(BusTest, ReadersOnOneBlockAreAnded) {
    probe_t a, b;
    make_probe(a, 0x80, 0xF, 0x0F3C);
    make_probe(b, 0x80, 0xF, 0xFFFF);
    periph_register(bus, &a.periph, 0x80, 0x8F, "a");
    periph_register(bus, &b.periph, 0x80, 0x8F, "b");
    EXPECT_EQ(periph_read(bus, nullptr, 0x85, 0), 0x0F3Cu); // 0xFFFF leaves a's answer
    // Now each device clears bits that the other leaves set: 0x0F3C & 0x00FF = 0x003C.
    b.answer = 0x00FF;
    EXPECT_EQ(periph_read(bus, nullptr, 0x85, 0), 0x003Cu);
    EXPECT_EQ(periph_peek(bus, nullptr, 0x85, 0), 0x003Cu);
}

TEST_F(BusTest, DeviceSeesEveryAddressOfItsBlockRelativeToItsOwnBase) {
    probe_t d;
    // The mask keeps one address bit and the range below names two addresses, yet the device gets
    // the whole block 0x80 to 0x8F, because decoding goes no finer than 16.
    make_probe(d, 0x80, 0x1, 0x1234);
    periph_register(bus, &d.periph, 0x80, 0x81, "d");
    periph_read(bus, nullptr, 0x8F, 0);
    // (0x8E - 0x80) & 1 = 0, and 0x12345 loses its bits above 16 to become 0x2345.
    periph_write(bus, nullptr, 0x8E, 0x12345);
    ASSERT_EQ(d.reads.size(), 1u);
    EXPECT_EQ(d.reads[0], 1u); // (0x8F - 0x80) & 1
    ASSERT_EQ(d.writes.size(), 1u);
    EXPECT_EQ(d.writes[0], 0u << 16 | 0x2345); // data masked to the bus width
    // 0x90 >> 4 is block 9 while the device sits in block 8, so its callback is not reached and
    // the count stays at one.
    periph_read(bus, nullptr, 0x90, 0);
    EXPECT_EQ(d.reads.size(), 1u);
}

TEST_F(BusTest, UnalignedRangeIsEnteredFromItsStartInStepsOfSixteen) {
    probe_t d;
    make_probe(d, 0, 0xFFFF, 0);
    periph_register(bus, &d.periph, 0x88, 0x97, "d"); // steps 0x88 only: 0x98 > hi
    // 0x88 lies in block 8, so even 0x80, below the range, is answered. 0x90 is inside the range
    // but goes unanswered, since no step landed in block 9.
    EXPECT_EQ(periph_read(bus, nullptr, 0x80, 0), 0u);
    EXPECT_EQ(periph_read(bus, nullptr, 0x90, 0), 0xFFFFu);
}

TEST_F(BusTest, BusyDevicesAreSkipped) {
    probe_t d;
    make_probe(d, 0, 0xFFFF, 0x1111);
    periph_register(bus, &d.periph, 0, 0xF, "d");
    // Set by hand here, as if an access to the device were still under way. The bus then treats it
    // as absent: its answer stays out of the AND and the write is not delivered.
    d.periph.busy = 1;
    EXPECT_EQ(periph_read(bus, nullptr, 3, 0), 0xFFFFu);
    periph_write(bus, nullptr, 3, 1);
    EXPECT_TRUE(d.writes.empty());
}

TEST_F(BusTest, RequesterIsSetOnlyDuringTheAccess) {
    // Static, because a lambda converts to a plain callback pointer only if it captures nothing,
    // and a static can be used without capture.
    static periph_t *seen;
    periph_t req{};
    probe_t d;
    make_probe(d, 0, 0xFFFF, 0);
    d.periph.read = [](periph_t *, periph_t *b, uint32_t, uint32_t) -> uint32_t {
        seen = b->requester;
        return 0;
    };
    periph_register(bus, &d.periph, 0, 0xF, "d");
    periph_read(bus, &req, 0, 0);
    EXPECT_EQ(seen, &req);
    // A requester left behind would point to a local of this test and would be seen by later
    // accesses that pass none.
    EXPECT_EQ(bus->periph.requester, nullptr);
    EXPECT_EQ(bus->periph.busy, 0u);
}

TEST_F(BusTest, PokeReachesThePokeCallback) {
    probe_t d;
    make_probe(d, 0x100, 0xFF, 0);
    periph_register(bus, &d.periph, 0x100, 0x1FF, "d");
    periph_poke(bus, nullptr, 0x102, 7);
    ASSERT_EQ(d.pokes.size(), 1u);
    EXPECT_EQ(d.pokes[0], 2u << 16 | 7);
    EXPECT_TRUE(d.writes.empty());
}

TEST_F(BusTest, UnnamedDevicesAreNumberedWithATrailingNewline) {
    probe_t a, b, c;
    make_probe(a, 0, 0, 0);
    make_probe(b, 0, 0, 0);
    make_probe(c, 0, 0, 0);
    periph_register(bus, &a.periph, 0, 0, nullptr);
    periph_register(bus, &b.periph, 0, 0, nullptr);
    periph_register(bus, &c.periph, 0, 0, "a name longer than fifteen");
    // The newline is part of the stored name, so comparisons and lookups by name must include it.
    EXPECT_STREQ(a.periph.name, "Unnamed 1\n");
    EXPECT_STREQ(b.periph.name, "Unnamed 2\n");
    // Fifteen characters are kept, which with the terminator makes 16.
    EXPECT_STREQ(c.periph.name, "a name longer t");
}

TEST_F(BusTest, RegisteringAgainKeepsTheFirstNameAndAddsSlots) {
    probe_t d;
    make_probe(d, 0, 0xFFFF, 0x42);
    periph_register(bus, &d.periph, 0x200, 0x20F, "first");
    periph_register(bus, &d.periph, 0x300, 0x30F, "second");
    EXPECT_STREQ(d.periph.name, "first");
    // 0x305 lies in the second range, so its slots were added although the second name was
    // ignored.
    EXPECT_EQ(periph_read(bus, nullptr, 0x305, 0), 0x42u);
    int in_list = 0;
    // The device has a single next link, so it can be in the list only once. Putting it at the
    // head again would make it point to itself and this walk would not end.
    for (periph_t *p = bus->reset_list; p; p = p->next) in_list += p == &d.periph;
    EXPECT_EQ(in_list, 1);
}

TEST_F(BusTest, ResetRunsNewestRegistrationFirst) {
    std::vector<std::string> log;
    probe_t a, b, c;
    for (probe_t *p : {&a, &b, &c}) {
        make_probe(*p, 0, 0, 0);
        p->reset_log = &log;
    }
    // A device without a reset callback must be passed over without ending the walk, so "a" still
    // follows "c" in the log.
    b.periph.reset = nullptr;
    periph_register(bus, &a.periph, 0, 0, "a");
    periph_register(bus, &b.periph, 0, 0, "b");
    periph_register(bus, &c.periph, 0, 0, "c");
    periph_reset(bus);
    EXPECT_EQ(log, (std::vector<std::string>{"c", "a"}));
}

TEST_F(BusTest, SerInitRunsOnceAtFirstRegistrationAfterNaming) {
    static std::string named;
    static int calls;
    // Statics outlive the test body, so the count is cleared in case the test runs more than once
    // in one process.
    calls = 0;
    probe_t d;
    make_probe(d, 0, 0, 0);
    d.periph.ser_init = [](periph_t *p) {
        named = p->name;
        calls++;
    };
    periph_register(bus, &d.periph, 0x10, 0x1F, "dev");
    periph_register(bus, &d.periph, 0x20, 0x2F, "dev");
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(named, "dev");
    // The hook is cleared once it has run, so the second registration finds nothing to call.
    EXPECT_EQ(d.periph.ser_init, nullptr);
}

TEST_F(BusTest, UnregisterRemovesSlotsAndListEntriesKeepingOthersInOrder) {
    probe_t a, b, c;
    // Each answer clears a different hex digit, so a read shows who took part: a and c give 0xFFF0
    // & 0xF0FF = 0xF0F0, while b would have brought it down to 0xF000.
    make_probe(a, 0, 0xFFFF, 0xFFF0);
    make_probe(b, 0, 0xFFFF, 0xFF0F);
    make_probe(c, 0, 0xFFFF, 0xF0FF);
    for (probe_t *p : {&a, &b, &c})
        p->periph.tick = [](periph_t *, uint32_t n) { return (int32_t)n; };
    periph_register(bus, &a.periph, 0x5000, 0x501F, "a");
    periph_register(bus, &b.periph, 0x5000, 0x501F, "b");
    periph_register(bus, &c.periph, 0x5000, 0x500F, "c");
    periph_unregister(bus, &b.periph);

    EXPECT_EQ(periph_read(bus, nullptr, 0x5000, 0), 0xF0F0u);
    // The range of c ended at 0x500F, so with b gone only a answers in this block.
    EXPECT_EQ(periph_read(bus, nullptr, 0x5010, 0), 0xFFF0u);
    EXPECT_EQ(bus->rd_tbl[0][0x500], &a.periph);
    // c had the third slot, behind b, and moves down one so that the used slots stay without a
    // gap.
    EXPECT_EQ(bus->rd_tbl[1][0x500], &c.periph);
    EXPECT_EQ(bus->rd_tbl[2][0x500], nullptr);
    periph_write(bus, nullptr, 0x5001, 9);
    EXPECT_TRUE(b.writes.empty());

    std::vector<periph_t *> resets, ticks;
    for (periph_t *p = bus->reset_list; p; p = p->next) resets.push_back(p);
    for (periph_t *p = bus->tick_list; p; p = p->tick_next) ticks.push_back(p);
    // New devices enter the reset list at the head and the tick list at the tail, so the two run
    // in opposite orders, and taking out the middle device must keep both.
    EXPECT_EQ(resets, (std::vector<periph_t *>{&c.periph, &a.periph}));
    EXPECT_EQ(ticks, (std::vector<periph_t *>{&a.periph, &c.periph}));
    EXPECT_EQ(b.periph.bus, nullptr);

    // Once removed, the device may join again, as a new registration.
    periph_register(bus, &b.periph, 0x6000, 0x600F, "b again");
    // A device still registered would have kept its first name, so the new one shows that this
    // counts as a fresh registration.
    EXPECT_STREQ(b.periph.name, "b again");
    EXPECT_EQ(periph_read(bus, nullptr, 0x6000, 0), 0xFF0Fu);
    EXPECT_EQ(bus->reset_list, &b.periph);
}

// Registration failures come back with the message the machine stops with,
// and a device refused a ninth slot is not entered in the full block.
TEST_F(BusTest, NinthReaderOrWriterOnABlockIsRefused) {
    struct {
        bool reader;
        uint32_t lo, hi;
        // The message gives the bounds of the full block, not of the request: 0x85..0x85 is
        // reported as 80..8f.
        const char *msg;
    } cases[] = {
        {true, 0x80, 0x8F, "FATAL:  >8 read devices in address range 00000080..0000008f\n"},
        {false, 0x85, 0x85, "FATAL:  >8 write devices in address range 00000080..0000008f\n"},
    };
    for (const auto &c : cases) {
        periph_bus_t *b = periph_new(16, 16, 4);
        probe_t d[9];
        for (auto &p : d) make_probe(p, 0x80, 0xF, 0);
        // Each of these has both read and write callbacks, so the eight fill the block's slots in
        // both tables.
        for (int i = 0; i < 8; i++) ASSERT_TRUE(periph_register(b, &d[i].periph, 0x80, 0x8F, "d"));
        if (c.reader)
            d[8].periph.write = nullptr;
        else
            d[8].periph.read = nullptr;
        const result_t r = periph_register(b, &d[8].periph, c.lo, c.hi, "ninth");
        EXPECT_EQ(r.error, c.msg);
        for (int k = 0; k < PERIPH_MAX_SLOTS; k++) {
            EXPECT_NE(b->rd_tbl[k][0x80 >> 4], &d[8].periph);
            EXPECT_NE(b->wr_tbl[k][0x80 >> 4], &d[8].periph);
        }
        periph_delete(b);
    }
}

TEST_F(BusTest, LoopbackAndSecondBusAreRefused) {
    // The bus has a periph_t header of its own and so can be passed as a device, which would make
    // it decode to itself.
    EXPECT_EQ(periph_register(bus, &bus->periph, 0, 0, "loop").error,
              "FATAL:  Loopback peripheral registry not allowed!\n");
    probe_t d;
    make_probe(d, 0, 0, 0);
    ASSERT_TRUE(periph_register(bus, &d.periph, 0, 0, "d"));
    periph_bus_t *other = periph_new(16, 16, 4);
    EXPECT_EQ(periph_register(other, &d.periph, 0, 0, "d").error,
              "FATAL:  Registering a peripheral on multiple busses!\n");
    // The refusal comes before anything is linked: the device stays with its first bus and the
    // other bus stays empty.
    EXPECT_EQ(d.periph.bus, bus);
    EXPECT_EQ(other->reset_list, nullptr);
    periph_delete(other);
}

TEST(BusArgs, InvalidArgumentsAreRefused) {
    // Address width, data width and decode shift. The first two cases exceed 32 bits, and in the
    // last the width equals the shift, which would leave a single block.
    struct {
        int a, d, s;
        const char *msg;
    } cases[] = {
        {33, 16, 4, "FATAL:  invalid periph bus args: 33,16,4\n"},
        {16, 33, 4, "FATAL:  invalid periph bus args: 16,33,4\n"},
        {4, 16, 4, "FATAL:  invalid periph bus args: 4,16,4\n"},
    };
    for (const auto &c : cases) {
        std::string error;
        EXPECT_EQ(periph_new(c.a, c.d, c.s, &error), nullptr);
        EXPECT_EQ(error, c.msg);
    }
}

// A device whose state registration the registry refuses (two devices of one
// name) fails to register with the registry's message.
TEST_F(BusTest, ARefusedStateRegistrationFailsTheRegistration) {
    probe_t a, b;
    make_probe(a, 0x200, 0xF, 1);
    make_probe(b, 0x300, 0xF, 2);
    for (probe_t *p : {&a, &b})
        p->periph.ser_init = [](periph_t *dev) {
            // The hook uses both bus and name, so registration must set them before calling it.
            // For a duplicate name the hierarchy is null, which periph_ser_register accepts.
            periph_ser_register(dev, ser_new_hierarchy(dev->bus->registry, dev->name));
        };
    ASSERT_TRUE(periph_register(bus, &a.periph, 0x200, 0x20F, "twin"));
    EXPECT_EQ(periph_register(bus, &b.periph, 0x300, 0x30F, "twin").error,
              "Error: Duplicate hier 'twin' in serializer\n");
    // The device would have answered 2, so all ones shows that it was never entered in the block.
    EXPECT_EQ(periph_read(bus, nullptr, 0x300, 0), 0xFFFFu) << "no slot for the refused device";
}

// Each bus numbers its own unnamed devices and keeps its own registry, so two
// machines built alike in one process do not meet.
TEST(BusInstances, TwoBusesNumberAndRegisterApart) {
    periph_bus_t *one = periph_new(16, 16, 4), *two = periph_new(16, 16, 4);
    probe_t a, b;
    make_probe(a, 0x200, 0xF, 1);
    make_probe(b, 0x200, 0xF, 2);
    for (probe_t *p : {&a, &b})
        p->periph.ser_init = [](periph_t *dev) {
            // The same fixed name twice in one registry would be refused, so both registrations
            // succeed only if the registries are separate.
            periph_ser_register(dev, ser_new_hierarchy(dev->bus->registry, "Master Component"));
        };
    ASSERT_TRUE(periph_register(one, &a.periph, 0x200, 0x20F, nullptr));
    ASSERT_TRUE(periph_register(two, &b.periph, 0x200, 0x20F, nullptr));
    EXPECT_STREQ(a.periph.name, "Unnamed 1\n");
    EXPECT_STREQ(b.periph.name, "Unnamed 1\n");
    // An entry holds the address of the device's own field, so comparing pointers shows whose
    // entry was found even while both clocks read the same.
    EXPECT_EQ(ser_find_key(ser_find_hierarchy(one->registry, "Master Component"), "now")->data,
              &a.periph.now);
    EXPECT_EQ(ser_find_key(ser_find_hierarchy(two->registry, "Master Component"), "now")->data,
              &b.periph.now);
    EXPECT_EQ(periph_read(one, nullptr, 0x200, 0), 1u);
    EXPECT_EQ(periph_read(two, nullptr, 0x200, 0), 2u);
    periph_delete(one);
    periph_delete(two);
}

} // namespace
