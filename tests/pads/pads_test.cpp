// Hand-controller ports and the console input table that drives them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "pads/pads.h"
#include "periph/periph.h"

namespace {

int row_of(const std::string &name) {
    for (int i = 0; i < PAD_KEY_COUNT; i++)
        if (name == psp_intel_key_to_name[i].name) return i;
    ADD_FAILURE() << "no console input named " << name;
    return -1;
}

class PadTest : public ::testing::Test {
  protected:
    void SetUp() override {
        pad_init(&pad, 0x1F0, 0);
        pad_bind_inputs(&inputs, &pad, &reset_request);
    }

    void press(const std::string &name) { pad_input_press(&inputs, row_of(name)); }
    void release(const std::string &name) { pad_input_release(&inputs, row_of(name)); }
    void tick() { EXPECT_EQ(pad_tk_event(&pad.periph, 7457), 7457); }
    uint32_t rd(uint32_t offset) { return pad_read(&pad.periph, nullptr, offset, 0xFFFF); }
    void wr(uint32_t offset, uint32_t data) { pad_write(&pad.periph, nullptr, offset, data); }

    pad_inputs_t inputs{};
    pad_t pad;
    int reset_request = 0;
};

// The row numbers are the console key numbers of the button mapping files,
// so they must never move.
TEST(PadKeyTable, RowNumbersAndNames) {
    struct {
        int row;
        const char *name;
    } rows[] = {
        {0, "RESET"},       {1, "PD0L_KP1"},  {9, "PD0L_KP9"},    {10, "PD0L_KPC"},
        {11, "PD0L_KP0"},   {12, "PD0L_KPE"}, {13, "PD0L_A_T"},   {14, "PD0L_A_L"},
        {15, "PD0L_A_R"},   {16, "PD0L_D_E"}, {19, "PD0L_D_NNE"}, {20, "PD0L_D_N"},
        {24, "PD0L_D_W"},   {28, "PD0L_D_S"}, {30, "PD0L_D_SE"},  {31, "PD0L_J_E"},
        {35, "PD0L_J_N"},   {39, "PD0L_J_W"}, {43, "PD0L_J_S"},   {46, "PD0L_J_ESE"},
        {47, "PD0R_KP1"},   {61, "PD0R_A_R"}, {62, "PD0R_D_E"},   {77, "PD0R_J_E"},
        {92, "PD0R_J_ESE"},
    };
    for (const auto &r : rows) {
        const psp_intel_key_t &k = psp_intel_key_to_name[r.row];
        EXPECT_STREQ(k.name, r.name) << "row " << r.row;
        // NUL-padded to the full width.
        for (size_t i = strlen(k.name); i < sizeof k.name; i++) EXPECT_EQ(k.name[i], '\0');
    }
}

TEST(PadKeyTable, RightRowsAreTwinsOfLeftRows) {
    pad_t pad;
    pad_init(&pad, 0x1F0, 0);
    pad_inputs_t inputs{};
    pad_bind_inputs(&inputs, &pad, nullptr);
    for (int n = 0; n < PAD_KEY_SIDE_ROWS; n++) {
        const psp_intel_key_t &l = psp_intel_key_to_name[1 + n];
        const psp_intel_key_t &r = psp_intel_key_to_name[1 + n + 46];
        std::string twin = l.name;
        ASSERT_EQ(twin.substr(0, 5), "PD0L_");
        twin[3] = 'R';
        EXPECT_EQ(twin, r.name);
        EXPECT_EQ(l.and_release, r.and_release) << l.name;
        EXPECT_EQ(l.and_press, r.and_press) << l.name;
        EXPECT_EQ(l.or_release, r.or_release) << l.name;
        EXPECT_EQ(l.or_press, r.or_press) << l.name;
        const uint32_t *lw = inputs.word[1 + n], *rw = inputs.word[1 + n + 46];
        EXPECT_EQ(rw - pad.right_inputs, lw - pad.left_inputs) << l.name;
        EXPECT_TRUE(lw >= pad.left_inputs && lw < pad.left_inputs + PAD_WORDS);
    }
}

TEST_F(PadTest, ResetRowDrivesTheResetRequest) {
    press("RESET");
    EXPECT_NE(reset_request, 0);
    release("RESET");
    EXPECT_EQ(reset_request, 0);
}

TEST_F(PadTest, OnlyRowsWithATargetCountAsChanges) {
    uint32_t before = inputs.event_count;
    pad_input_press(&inputs, -1);
    pad_input_press(&inputs, PAD_KEY_COUNT);
    pad_input_release(&inputs, 1000);
    pad_input_press(nullptr, 1);
    EXPECT_EQ(inputs.event_count, before);

    pad_bind_inputs(&inputs, nullptr, nullptr);
    press("PD0L_KP1");
    press("RESET");
    EXPECT_EQ(inputs.event_count, before);
    EXPECT_EQ(reset_request, 0);
    EXPECT_EQ(pad.left_inputs[1], 0u);

    pad_bind_inputs(&inputs, &pad, &reset_request);
    press("PD0L_KP1");
    EXPECT_EQ(inputs.event_count, before + 1);
}

// Each console presses its own pads: a press through one table reaches only
// the pair bound to it, and only that pair's ports follow.
TEST(PadInputs, EachTableDrivesItsOwnPair) {
    pad_t a, b;
    pad_inputs_t ta{}, tb{};
    int reset_a = 0, reset_b = 0;
    pad_init(&a, 0x1F0, 0);
    pad_init(&b, 0x1F0, 0);
    pad_bind_inputs(&ta, &a, &reset_a);
    pad_bind_inputs(&tb, &b, &reset_b);
    pad_input_press(&ta, row_of("PD0L_KP1"));
    pad_input_press(&ta, row_of("RESET"));
    for (pad_t *p : {&a, &b}) pad_tk_event(&p->periph, 7457);
    EXPECT_EQ(pad_read(&a.periph, nullptr, 15, 0xFFFF), 0x7Eu);
    EXPECT_EQ(pad_read(&b.periph, nullptr, 15, 0xFFFF), 0xFFu);
    EXPECT_EQ(ta.event_count, 2u);
    EXPECT_EQ(tb.event_count, 0u);
    EXPECT_NE(reset_a, 0);
    EXPECT_EQ(reset_b, 0);
}

TEST_F(PadTest, InitialisedRecord) {
    EXPECT_EQ(pad.periph.read, pad_read);
    EXPECT_EQ(pad.periph.peek, pad_read);
    EXPECT_EQ(pad.periph.write, pad_write);
    EXPECT_EQ(pad.periph.poke, pad_write);
    EXPECT_EQ(pad.periph.tick, pad_tk_event);
    EXPECT_EQ(pad.periph.addr_base, 0x1F0u);
    EXPECT_EQ(pad.periph.addr_mask, 15u);
    EXPECT_EQ(pad.periph.min_tick, 7457u);
    EXPECT_EQ(pad.periph.max_tick, 14914u);
    EXPECT_EQ(rd(14), 0xFFu);
    EXPECT_EQ(rd(15), 0xFFu);
}

// Offsets 0-13 belong to the sound generator sharing the block.
TEST_F(PadTest, GeneratorRegistersReadAllOnes) {
    press("PD0L_KP1");
    tick();
    for (uint32_t ofs = 0; ofs < 14; ofs++) EXPECT_EQ(rd(ofs), 0xFFFFFFFFu) << ofs;
}

// Every disc direction alone, through both the J and (where one exists) the
// D row; the left controller appears on port B (offset 15).
TEST_F(PadTest, SixteenDiscCodes) {
    struct {
        const char *dir;
        uint8_t code;
    } discs[] = {
        {"E", 0x02},  {"ENE", 0x06}, {"NE", 0x16}, {"NNE", 0x14}, {"N", 0x04},  {"NNW", 0x0C},
        {"NW", 0x1C}, {"WNW", 0x18}, {"W", 0x08},  {"WSW", 0x09}, {"SW", 0x19}, {"SSW", 0x11},
        {"S", 0x01},  {"SSE", 0x03}, {"SE", 0x13}, {"ESE", 0x12},
    };
    for (const auto &d : discs) {
        std::string dir = d.dir;
        press("PD0L_J_" + dir);
        tick();
        EXPECT_EQ(rd(15), uint8_t(~d.code)) << "J " << dir;
        EXPECT_EQ(rd(14), 0xFFu) << "J " << dir;
        release("PD0L_J_" + dir);
        tick();
        EXPECT_EQ(rd(15), 0xFFu) << "J " << dir;
        if (dir == "ESE") continue;
        press("PD0R_D_" + dir);
        tick();
        EXPECT_EQ(rd(14), uint8_t(~d.code)) << "D " << dir;
        EXPECT_EQ(rd(15), 0xFFu) << "D " << dir;
        release("PD0R_D_" + dir);
        tick();
        EXPECT_EQ(rd(14), 0xFFu) << "D " << dir;
    }
}

TEST_F(PadTest, OverlappingInputs) {
    struct {
        std::vector<std::string> held;
        uint8_t port_b;
    } cases[] = {
        {{"PD0L_KP1"}, 0x7E},
        {{"PD0L_KP1", "PD0L_A_T"}, uint8_t(~(0x81 | 0xA0))},
        {{"PD0L_KPC", "PD0L_KPE"}, uint8_t(~(0x88 | 0x28))},
        {{"PD0L_A_L", "PD0L_A_R"}, uint8_t(~(0x60 | 0xC0))},
        {{"PD0L_D_E", "PD0L_D_N"}, uint8_t(~0x16)},  // two held directions: NE
        {{"PD0L_D_E", "PD0L_D_SE"}, uint8_t(~0x12)}, // ESE has no row of its own
        {{"PD0L_D_N", "PD0L_J_N"}, uint8_t(~0x04)},  // both words point N
        {{"PD0L_A_R", "PD0L_J_W"}, uint8_t(~(0xC0 | 0x08))},
        {{"PD0L_KP5", "PD0L_D_S"}, uint8_t(~(0x42 | 0x01))},
    };
    for (const auto &c : cases) {
        for (const auto &k : c.held) press(k);
        tick();
        EXPECT_EQ(rd(15), c.port_b) << c.held[0] << " + ...";
        EXPECT_EQ(rd(14), 0xFFu);
        for (const auto &k : c.held) release(k);
        tick();
        EXPECT_EQ(rd(15), 0xFFu) << c.held[0] << " + ... released";
    }
}

TEST_F(PadTest, JReleaseCentresDReleaseClearsOnlyItsBits) {
    press("PD0L_J_N");
    press("PD0L_J_E");
    release("PD0L_J_N");
    EXPECT_EQ(pad.left_inputs[PAD_DIR], 0u);

    press("PD0L_D_N");
    press("PD0L_D_E");
    release("PD0L_D_N");
    tick();
    EXPECT_EQ(pad.left_inputs[PAD_DISC], 0x01u);
    EXPECT_EQ(rd(15), uint8_t(~0x02));
}

// The ports follow the input words only at the pad's tick, and only when an
// input changed since the last computation.
TEST_F(PadTest, TickRecomputesOnlyAfterAnInputChange) {
    press("PD0L_KP1");
    EXPECT_EQ(rd(15), 0xFFu);
    tick();
    EXPECT_EQ(rd(15), 0x7Eu);

    pad.left_inputs[PAD_A_T] = 0xA0; // not through the table: no change counted
    tick();
    EXPECT_EQ(rd(15), 0x7Eu);
    press("PD0L_KP2");
    tick();
    EXPECT_EQ(rd(15), uint8_t(~(0x81 | 0x41 | 0xA0)));
}

TEST_F(PadTest, OutputPortsKeepTheGamesValue) {
    press("PD0R_KP3");
    tick();
    EXPECT_EQ(rd(14), uint8_t(~0x21));

    wr(14, 0x5A); // still an input: ignored
    EXPECT_EQ(rd(14), uint8_t(~0x21));

    wr(8, 0x40); // port A becomes an output
    wr(14, 0x1A5);
    EXPECT_EQ(rd(14), 0xA5u);
    press("PD0R_KP4");
    press("PD0L_KP1");
    tick();
    EXPECT_EQ(rd(14), 0xA5u);
    EXPECT_EQ(rd(15), 0x7Eu); // the input port still follows its controller

    wr(8, 0x00); // back to an input: recomputed at once, no tick needed
    EXPECT_EQ(rd(14), uint8_t(~(0x21 | 0x82)));
}

TEST_F(PadTest, PortBOutputAndDirectionChangesThatRecomputeNothing) {
    wr(8, 0x80);
    wr(15, 0x33);
    press("PD0L_KP1");
    wr(8, 0xC0); // port A also an output: nothing returns to input
    EXPECT_EQ(rd(15), 0x33u);
    wr(8, 0x40); // port B back to input
    EXPECT_EQ(rd(15), 0x7Eu);
}

TEST_F(PadTest, WritesToOtherOffsetsAreIgnored) {
    wr(8, 0xC0);
    for (uint32_t ofs = 0; ofs < 16; ofs++)
        if (ofs != 8 && ofs != 14 && ofs != 15) wr(ofs, 0x00);
    EXPECT_EQ(pad.port_is_output[0], 1);
    EXPECT_EQ(pad.port_is_output[1], 1);
    EXPECT_EQ(rd(14), 0xFFu);
    EXPECT_EQ(rd(15), 0xFFu);
}

// The whole road from a press to a processor read at 0x1FF, through the bus
// and its scheduler.
TEST_F(PadTest, PortsReadThroughTheBus) {
    periph_bus_t *bus = periph_new(16, 16, 4);
    periph_register(bus, &pad.periph, 0x1F0, 0x1FF, "Pad Pair 0");
    press("PD0L_KP1");
    periph_tick(bus, 14934);
    EXPECT_EQ(periph_read(bus, nullptr, 0x1FF, 0xFFFF), 0x7Eu);
    EXPECT_EQ(periph_peek(bus, nullptr, 0x1FE, 0xFFFF), 0xFFu);
    EXPECT_EQ(periph_read(bus, nullptr, 0x1F3, 0xFFFF), 0xFFFFu);
    periph_write(bus, nullptr, 0x1F8, 0x80);
    periph_write(bus, nullptr, 0x1FF, 0x12);
    EXPECT_EQ(periph_read(bus, nullptr, 0x1FF, 0xFFFF), 0x12u);
    periph_delete(bus);
}

} // namespace
