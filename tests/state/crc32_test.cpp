// The built-in CRC-32 (this test compiles crc32.cpp without zlib) against
// zlib's own, on the buffers where a table or reflection slip shows.
#include "state/crc32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

// Checks state_crc32 against zlib's crc32, which one helper starts from zlib's own initial value
// and runs over the whole range in a single call. The tests go from a fixed check value and empty
// input, through short slices and whole buffers, to a running value carried from one call into the
// next.
uint32_t zlib_crc(const uint8_t *p, size_t n) {
    return (uint32_t)crc32(crc32(0, nullptr, 0), p, (uInt)n);
}

TEST(StateCrc32, CheckValueAndEmpty) {
    const char *check = "123456789";
    EXPECT_EQ(state_crc32(0, check, std::strlen(check)), 0xCBF43926u);
    EXPECT_EQ(state_crc32(0, nullptr, 0), 0u);
    // With no bytes to add, the value passed in comes back unchanged, so an empty piece cannot
    // disturb a chain.
    EXPECT_EQ(state_crc32(0x12345678u, check, 0), 0x12345678u);
}

TEST(StateCrc32, EqualsZlibOnVariedBuffers) {
    // The fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 rng(29);
    std::vector<uint8_t> random(70000);
    for (auto &b : random) b = (uint8_t)rng();
    const std::vector<uint8_t> zeros(4097, 0x00), ones(4097, 0xFF);
    std::vector<uint8_t> ramp(1024);
    for (size_t i = 0; i < ramp.size(); i++) ramp[i] = (uint8_t)i;

    struct buffer {
        const char *what;
        const std::vector<uint8_t> &bytes;
    };
    for (const buffer &b : {buffer{"random", random}, buffer{"zeros", zeros}, buffer{"ones", ones},
                            buffer{"ramp", ramp}}) {
        // Every short length and offset (odd alignment too), then the whole.
        for (size_t off = 0; off < 8; off++) {
            for (size_t len = 0; len <= 64 && off + len <= b.bytes.size(); len++) {
                EXPECT_EQ(state_crc32(0, b.bytes.data() + off, len),
                          zlib_crc(b.bytes.data() + off, len))
                    << b.what << " offset " << off << " length " << len;
            }
        }
        EXPECT_EQ(state_crc32(0, b.bytes.data(), b.bytes.size()),
                  zlib_crc(b.bytes.data(), b.bytes.size()))
            << b.what;
    }
}

TEST(StateCrc32, PiecesChainLikeOneBuffer) {
    std::vector<uint8_t> data(10000);
    // i * 7 alone repeats every 256 bytes; the shifted term sets the blocks apart, so byte 0 is 0
    // and byte 256 is 1.
    for (size_t i = 0; i < data.size(); i++) data[i] = (uint8_t)(i * 7 + (i >> 8));
    // The cuts at 0 and 10000 leave one of the two pieces empty.
    for (size_t cut : {0u, 1u, 3u, 255u, 4096u, 9999u, 10000u}) {
        const uint32_t first = state_crc32(0, data.data(), cut);
        EXPECT_EQ(state_crc32(first, data.data() + cut, data.size() - cut),
                  zlib_crc(data.data(), data.size()))
            << "cut at " << cut;
    }
}

} // namespace
