// The browser build's own inflate and CRC-32 against zlib's, on streams that
// zlib itself made: every block kind, whole and cut short, damaged, and
// larger than allowed.
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include "web/zlib/inflate.h"

namespace {

// Holds inflate_whole and crc_update to zlib's results. sample makes repeatable data from a seed,
// deflate_raw packs it with zlib, and the tests then decode the stream whole, cut short, damaged
// or under a tight output limit. The CRC test needs no stream and compares checksums directly.
std::vector<uint8_t> deflate_raw(const std::vector<uint8_t> &data, int level, int strategy) {
    z_stream zs{};
    // Negative window bits ask zlib for a raw deflate stream, without its header and trailing
    // checksum.
    EXPECT_EQ(deflateInit2(&zs, level, Z_DEFLATED, -MAX_WBITS, 8, strategy), Z_OK);
    // Sized by deflateBound, so a single Z_FINISH call can complete the stream.
    std::vector<uint8_t> out(deflateBound(&zs, uLong(data.size())) + 16);
    zs.next_in = const_cast<Bytef *>(data.data());
    zs.avail_in = uInt(data.size());
    zs.next_out = out.data();
    zs.avail_out = uInt(out.size());
    EXPECT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

// Game-like data: runs, repeats at many distances, and noise.
std::vector<uint8_t> sample(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v;
    while (v.size() < n) {
        switch (rng() % 3) {
        case 0: v.insert(v.end(), rng() % 300, uint8_t(rng())); break;
        case 1:
            if (!v.empty()) {
                // Distances reach up to 40000, beyond deflate's 32768-byte window, so some repeats
                // cannot be coded as matches.
                const size_t back = 1 + rng() % std::min<size_t>(v.size(), 40000);
                // back stays fixed while v grows, so a copy may read bytes it has just written:
                // back 1 repeats the last byte up to 257 times.
                for (size_t k = rng() % 258; k > 0; k--) v.push_back(v[v.size() - back]);
            }
            break;
        default:
            for (size_t k = rng() % 200; k > 0; k--) v.push_back(uint8_t(rng()));
        }
    }
    // The last piece may overshoot n and is cut here.
    v.resize(n);
    return v;
}

TEST(WebInflate, DecodesWhatZlibMakesAtEveryLevelAndStrategy) {
    struct kind {
        int level, strategy;
    };
    // Level 0 gives stored blocks and Z_FIXED the fixed Huffman codes; the other settings let zlib
    // choose its blocks.
    const kind kinds[] = {{0, Z_DEFAULT_STRATEGY}, {1, Z_DEFAULT_STRATEGY}, {6, Z_DEFAULT_STRATEGY},
                          {9, Z_DEFAULT_STRATEGY}, {6, Z_FIXED},            {6, Z_HUFFMAN_ONLY},
                          {6, Z_RLE},              {9, Z_FILTERED}};
    // 70000 bytes do not fit one stored block, which holds at most 65535, so level 0 has to chain
    // several.
    for (size_t n : {size_t(0), size_t(1), size_t(70000), size_t(300000)}) {
        const std::vector<uint8_t> data = sample(n, unsigned(n));
        for (const kind &k : kinds) {
            SCOPED_TRACE("size " + std::to_string(n) + " level " + std::to_string(k.level) + " strategy " +
                         std::to_string(k.strategy));
            std::vector<uint8_t> packed = deflate_raw(data, k.level, k.strategy);
            const size_t stream = packed.size();
            packed.insert(packed.end(), {0xAA, 0xBB}); // what follows the stream in an archive
            std::vector<uint8_t> out;
            size_t used = 0;
            ASSERT_EQ(inflate_whole(packed.data(), packed.size(), 1u << 20, out, &used), INFLATE_DONE);
            EXPECT_EQ(out, data);
            // The two bytes appended above must not be counted as part of the stream.
            EXPECT_EQ(used, stream);
            // Cut anywhere before its end, the stream asks for more.
            for (size_t cut : {size_t(0), stream / 3, stream - 1}) {
                // A cut must leave at least one byte off, or the stream would be complete.
                if (cut >= stream) continue;
                EXPECT_EQ(inflate_whole(packed.data(), cut, 1u << 20, out, nullptr), INFLATE_NEED_MORE) << cut;
            }
        }
    }
}

TEST(WebInflate, RefusesBadStreamsAndOutputPastItsLimit) {
    const std::vector<uint8_t> data = sample(50000, 7);
    const std::vector<uint8_t> packed = deflate_raw(data, 6, Z_DEFAULT_STRATEGY);
    std::vector<uint8_t> out;
    // The limit is inclusive: 49999 bytes are too few for this data, exactly 50000 are enough.
    EXPECT_EQ(inflate_whole(packed.data(), packed.size(), data.size() - 1, out, nullptr), INFLATE_BAD);
    EXPECT_EQ(inflate_whole(packed.data(), packed.size(), data.size(), out, nullptr), INFLATE_DONE);

    // These streams are very short, yet must be called bad rather than unfinished. A failure
    // prints the first byte to tell them apart: 7, 1, 3 or 237.
    const std::vector<std::vector<uint8_t>> bad = {
        {0x07},                               // block type 3
        {0x01, 0x05, 0x00, 0xFF, 0xFF},       // stored, length and its complement disagree
        {0x03, 0x3A, 0x00},                   // fixed: a distance before the start
        {0xED, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, // dynamic: over-full code lengths
    };
    for (const auto &b : bad)
        EXPECT_EQ(inflate_whole(b.data(), b.size(), 1u << 20, out, nullptr), INFLATE_BAD) << int(b[0]);

    // Damage inside the stream: refused, or at worst different bytes that
    // the archive's CRC then catches.
    std::mt19937 rng(3);
    for (int i = 0; i < 200; i++) {
        std::vector<uint8_t> damaged = packed;
        // The xor value lies in 1 to 255, never 0, so the chosen byte really changes.
        damaged[rng() % damaged.size()] ^= uint8_t(1 + rng() % 255);
        const inflate_result r = inflate_whole(damaged.data(), damaged.size(), 1u << 20, out, nullptr);
        if (r == INFLATE_DONE) {
            EXPECT_NE(crc_update(0, out.data(), out.size()), crc32(0, data.data(), uInt(data.size())));
        }
    }
}

TEST(WebInflate, CrcEqualsZlibsAlsoPieceByPiece) {
    const std::vector<uint8_t> data = sample(10000, 11);
    EXPECT_EQ(crc_update(0, nullptr, 0), crc32(0, nullptr, 0));
    // 0xCBF43926 is the well-known check value of CRC-32 for these nine digits.
    EXPECT_EQ(crc_update(0, "123456789", 9), 0xCBF43926u);
    for (size_t split : {size_t(0), size_t(1), size_t(4097), data.size()}) {
        // The first part's CRC is the start value for the second. Splits at 0 and at the full size
        // leave one part empty, which must not change the result.
        const uint32_t mine = crc_update(crc_update(0, data.data(), split), data.data() + split, data.size() - split);
        EXPECT_EQ(mine, crc32(0, data.data(), uInt(data.size()))) << split;
    }
}

} // namespace
