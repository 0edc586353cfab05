// ROM image readers on short, odd and over-long files.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "mem/mem.h"

namespace {

// The rewind puts the readers at byte 0, and C requires such a repositioning between writing and
// reading one stream. The temporary file disappears when the test closes it.
FILE *file_with(const std::vector<uint8_t> &bytes) {
    FILE *f = tmpfile();
    fwrite(bytes.data(), 1, bytes.size(), f);
    rewind(f);
    return f;
}

// Eight words are asked for and five bytes exist, so the result is 5 and the last three words keep
// the 0xDEAD they were filled with.
TEST(FileRom, Rom8WidensEveryByteReadEvenForOddCounts) {
    FILE *f = file_with({0x12, 0xFF, 0x00, 0x80, 0x7F});
    std::vector<uint16_t> buf(8, 0xDEAD);
    EXPECT_EQ(file_read_rom8(f, 8, buf.data()), 5);
    EXPECT_EQ(buf, (std::vector<uint16_t>{0x12, 0xFF, 0x00, 0x80, 0x7F, 0xDEAD, 0xDEAD, 0xDEAD}));
    fclose(f);
}

TEST(FileRom, Rom16IsBigEndianAndDropsATrailingOddByte) {
    // 0x12 and 0x34 make the word 0x1234; 0xAB has no partner, so the count is 1 word.
    FILE *f = file_with({0x12, 0x34, 0xAB});
    uint16_t buf[4] = {};
    EXPECT_EQ(file_read_rom16(f, 4, buf), 1);
    EXPECT_EQ(buf[0], 0x1234);
    fclose(f);
}

TEST(FileRom, ReadersStopAtTheirCount) {
    std::vector<uint8_t> bytes(100, 0x5A);
    FILE *f = file_with(bytes);
    uint16_t buf[10] = {};
    // The count is in words: 3 of them take 6 of the 100 bytes, and buf[3] stays zero.
    EXPECT_EQ(file_read_rom16(f, 3, buf), 3);
    EXPECT_EQ(buf[3], 0);
    EXPECT_EQ(file_read_rom8(f, 4, buf), 4);
    fclose(f);
}

// 65536 is the last length accepted; the table of bad parameters below refuses 65537.
TEST(FileRom, Rom8AcceptsTheLargestLength) {
    std::vector<uint8_t> bytes(65536, 1);
    FILE *f = file_with(bytes);
    std::vector<uint16_t> buf(65536);
    EXPECT_EQ(file_read_rom8(f, 65536, buf.data()), 65536);
    EXPECT_EQ(buf[65535], 1);
    fclose(f);
}

// Bad parameters are refused before anything is read: the buffer and the
// file position stay as they were, and the caller goes on.
TEST(FileRom, BadParametersReadNothing) {
    FILE *f = file_with({1, 2});
    uint16_t buf[2] = {0xDEAD, 0xDEAD};
    // Each row spoils one argument and keeps the others valid, so a -1 can only come from that
    // argument.
    struct {
        const char *what;
        int (*read)(FILE *, int, uint16_t *);
        FILE *file;
        int len;
        uint16_t *to;
    } cases[] = {
        {"rom8 too long", file_read_rom8, f, 65537, buf},
        {"rom8 negative", file_read_rom8, f, -1, buf},
        {"rom8 no file", file_read_rom8, nullptr, 1, buf},
        {"rom8 no buffer", file_read_rom8, f, 1, nullptr},
        {"rom16 too long", file_read_rom16, f, 65537, buf},
        {"rom16 negative", file_read_rom16, f, -1, buf},
        {"rom16 no file", file_read_rom16, nullptr, 1, buf},
        {"rom16 no buffer", file_read_rom16, f, 1, nullptr},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.read(c.file, c.len, c.to), -1) << c.what;
        // All rows share `f` and `buf`, so these checks also prove that no earlier row moved the
        // position or wrote the first word.
        EXPECT_EQ(ftell(f), 0) << c.what;
        EXPECT_EQ(buf[0], 0xDEAD) << c.what;
    }
    fclose(f);
}

TEST(FileRom, ExistsOnlyForReadableFiles) {
    EXPECT_TRUE(file_exists(VIREO_SOURCE_DIR "/CMakeLists.txt"));
    EXPECT_FALSE(file_exists(VIREO_SOURCE_DIR "/no-such-file"));
    // A null path counts as a missing file.
    EXPECT_FALSE(file_exists(nullptr));
}

} // namespace
