// The ECS keyboard scan of pad pair 1. No console input reaches the matrix
// rows, so the tests set them directly.
#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

#include "pads/pads.h"

namespace {

class KeyboardTest : public ::testing::Test {
  protected:
    void SetUp() override { pad_init(&pad, 0xF0, 1); }

    void hold(std::initializer_list<std::pair<int, int>> keys, bool shifted = false) {
        for (auto [row, col] : keys) pad.kbd_rows[row] |= 1u << (col + (shifted ? 8 : 0));
    }
    // The game drives the selected lines low on its output port.
    void select_rows(uint8_t rows) {
        wr(8, 0x40);
        wr(14, uint8_t(~rows));
    }
    void select_cols(uint8_t cols) {
        wr(8, 0x80);
        wr(15, uint8_t(~cols));
    }
    uint32_t rd(uint32_t offset) { return pad_read(&pad.periph, nullptr, offset, 0xFFFF); }
    void wr(uint32_t offset, uint32_t data) { pad_write(&pad.periph, nullptr, offset, data); }

    pad_t pad;
};

TEST_F(KeyboardTest, MatrixScan) {
    struct {
        const char *what;
        std::initializer_list<std::pair<int, int>> keys;
        bool by_rows; // the game selects rows on port A, else columns on port B
        uint8_t selected;
        uint8_t seen; // active-high lines the game should see on the other port
    } cases[] = {
        {"key on the selected row", {{2, 5}}, true, 0x04, 0x20},
        {"key on another row", {{2, 5}}, true, 0x08, 0x00},
        {"two keys on one row", {{2, 5}, {2, 1}}, true, 0x04, 0x22},
        {"keys on two selected rows", {{2, 5}, {4, 3}}, true, 0x14, 0x28},
        {"corner keys, every row", {{0, 0}, {7, 7}}, true, 0xFF, 0x81},
        {"unselected key hides its column", {{2, 5}, {4, 5}}, true, 0x04, 0x00},
        {"...unless its row is selected too", {{2, 5}, {4, 5}}, true, 0x14, 0x20},
        {"unselected key in another column", {{2, 5}, {4, 3}}, true, 0x04, 0x20},
        {"key on the selected column", {{2, 5}}, false, 0x20, 0x04},
        {"key on another column", {{2, 5}}, false, 0x10, 0x00},
        {"two keys in one column", {{2, 5}, {6, 5}}, false, 0x20, 0x44},
        {"unselected key hides its row", {{2, 5}, {2, 1}}, false, 0x20, 0x00},
        {"...unless its column is selected too", {{2, 5}, {2, 1}}, false, 0x22, 0x04},
    };
    for (const auto &c : cases) {
        pad_init(&pad, 0xF0, 1);
        hold(c.keys);
        if (c.by_rows) {
            select_rows(c.selected);
            EXPECT_EQ(rd(15), uint8_t(~c.seen)) << c.what;
        } else {
            select_cols(c.selected);
            EXPECT_EQ(rd(14), uint8_t(~c.seen)) << c.what;
        }
    }
}

TEST_F(KeyboardTest, TickScansWithoutARead) {
    hold({{3, 6}});
    select_rows(0x08);
    EXPECT_EQ(pad_tk_event(&pad.periph, 14914), 14914);
    EXPECT_EQ(pad.port_value[1], uint8_t(~0x40));
    EXPECT_EQ(pad.port_value[0], uint8_t(~0x08)); // the game's selection stays
}

TEST_F(KeyboardTest, PortsOfTheSameDirectionReadAllOnes) {
    hold({{2, 5}});
    EXPECT_EQ(rd(14), 0xFFu);
    EXPECT_EQ(rd(15), 0xFFu);
    wr(8, 0xC0);
    wr(14, 0x00);
    wr(15, 0x12);
    EXPECT_EQ(rd(14), 0xFFu); // even what the game wrote
    EXPECT_EQ(rd(15), 0xFFu);
}

// A shifted key stays invisible until the game has been shown SHIFT, which
// then shows on every scan of its line for as long as shifted keys are held.
TEST_F(KeyboardTest, ShiftedKeyAppearsAfterShiftWasSeenRowScan) {
    hold({{1, 3}}, true);
    select_rows(0x02);
    EXPECT_EQ(rd(15), 0xFFu) << "before SHIFT was seen";
    select_rows(0x40);
    EXPECT_EQ(rd(15), uint8_t(~0x80)) << "SHIFT at row 6, column 7";
    select_rows(0x02);
    EXPECT_EQ(rd(15), uint8_t(~0x08)) << "the key itself";
    select_rows(0x40);
    EXPECT_EQ(rd(15), uint8_t(~0x80)) << "SHIFT again";

    pad.kbd_rows[1] = 0; // released
    EXPECT_EQ(rd(15), 0xFFu);
    pad.kbd_rows[1] = 1u << (8 + 3);
    select_rows(0x02);
    EXPECT_EQ(rd(15), 0xFFu) << "a new press waits for SHIFT again";
}

TEST_F(KeyboardTest, ShiftedKeyAppearsAfterShiftWasSeenColumnScan) {
    hold({{1, 3}}, true);
    select_cols(0x08);
    EXPECT_EQ(rd(14), 0xFFu);
    select_cols(0x80);
    EXPECT_EQ(rd(14), uint8_t(~0x40));
    select_cols(0x08);
    EXPECT_EQ(rd(14), uint8_t(~0x02));
}

TEST_F(KeyboardTest, UnshiftedKeysNeverShowShift) {
    hold({{1, 3}});
    select_rows(0x42);
    EXPECT_EQ(rd(15), uint8_t(~0x08));
}

// A direction other than 0 or 1 (a corrupted state) drives nothing: with no
// port selecting lines, both read as idle and the scan goes on working once
// the game sets the directions again.
TEST_F(KeyboardTest, CorruptedDirectionSelectsNothing) {
    hold({{1, 3}});
    for (auto dirs : {std::pair<uint8_t, uint8_t>{2, 0}, {0, 2}, {2, 3}}) {
        pad.port_is_output[0] = dirs.first;
        pad.port_is_output[1] = dirs.second;
        EXPECT_EQ(rd(14), 0xFFu) << int(dirs.first) << "," << int(dirs.second);
        EXPECT_EQ(rd(15), 0xFFu) << int(dirs.first) << "," << int(dirs.second);
    }
    select_rows(0x02);
    EXPECT_EQ(rd(15), uint8_t(~0x08));
}

} // namespace
