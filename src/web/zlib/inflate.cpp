// Raw deflate (RFC 1951) decoded with canonical Huffman codes, one symbol a
// bit at a time: small and plain rather than fast, for game images of a few
// hundred KiB at most.
#include "web/zlib/inflate.h"

#include <array>

namespace {

// Control runs from inflate_whole through one block decoder per block, all reading from a shared
// bit_reader and appending to one output vector, which is also the history that matches copy from.
// Failure at any depth is thrown as one of these two types, and inflate_whole turns it into a
// result code. They must stay distinct: need_more means a longer input may still decode,
// bad_stream that more bytes cannot help. No position is kept between calls, so a retry starts
// again from the first byte.
struct need_more {};
struct bad_stream {};

struct bit_reader {
    const uint8_t *data;
    size_t size;
    size_t pos = 0;
    uint32_t bits = 0;
    int count = 0;

    // Bits leave each byte lowest first. A byte is fetched only when a bit of it is wanted, so pos
    // is one past the last byte touched; align and the final used count rely on that.
    int bit() {
        if (count == 0) {
            if (pos == size) throw need_more{};
            bits = data[pos++];
            count = 8;
        }
        const int b = int(bits & 1);
        bits >>= 1;
        count--;
        return b;
    }

    // The first bit read is the lowest: 1, 1, 0 gives 3. With n of 0 nothing is read, as the
    // symbols without extra bits need.
    uint32_t take(int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; i++) v |= uint32_t(bit()) << i;
        return v;
    }

    void align() {
        bits = 0;
        count = 0;
    }
};

constexpr int MAX_BITS = 15;

// A canonical code: how many codes of each length, and the symbols in code
// order.
struct huffman {
    std::array<uint16_t, MAX_BITS + 1> count{};
    std::array<uint16_t, 288> symbol{};

    // Lengths of n symbols (0: unused). An over-full set is refused; an
    // incomplete one only where `single` allows it: a lone code of one bit
    // (or none at all), as deflate writes a single distance, and as zlib
    // accepts.
    void build(const uint8_t *lengths, int n, bool single) {
        count.fill(0);
        for (int s = 0; s < n; s++) count[lengths[s]]++;
        int left = 1;
        for (int len = 1; len <= MAX_BITS; len++) {
            // left is the number of codes still free at this length, doubling with each added bit.
            // Lengths 1, 2, 2 give 1 then 0, a complete set; 1, 1, 1 gives -1, more codes than
            // exist.
            left = (left << 1) - count[len];
            if (left < 0) throw bad_stream{};
        }
        if (left > 0 && !(single && n - count[0] == count[1])) throw bad_stream{};
        // offs[len] is where the symbols of that length start in symbol; the loop below writes up
        // to offs[MAX_BITS + 1], hence the extra slot.
        std::array<uint16_t, MAX_BITS + 2> offs{};
        for (int len = 1; len <= MAX_BITS; len++) offs[len + 1] = uint16_t(offs[len] + count[len]);
        for (int s = 0; s < n; s++)
            if (lengths[s]) symbol[offs[lengths[s]]++] = uint16_t(s);
        count[0] = 0;
    }

    // Huffman codes arrive highest bit first, unlike take's numbers. first is the lowest code of
    // the current length and index the place of its symbol. With lengths 1, 2, 2 for symbols 0, 1,
    // 2, the bits 1, 1 miss at length 1, then code 3 against first 2 and index 1 gives symbol[2].
    int decode(bit_reader &in) const {
        int code = 0, first = 0, index = 0;
        for (int len = 1; len <= MAX_BITS; len++) {
            code |= in.bit();
            const int n = count[len];
            if (code - n < first) return symbol[index + (code - first)];
            index += n;
            first = (first + n) << 1;
            code <<= 1;
        }
        // Only an incomplete code gets here, such as a lone one-bit code met with a 1.
        throw bad_stream{};
    }
};

constexpr uint16_t length_base[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t length_extra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t dist_base[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,
                                    33,  49,  65,  97,  129, 193,  257,  385,  513,  769,
                                    1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t dist_extra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6,
                                    6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

void put(std::vector<uint8_t> &out, size_t max, uint8_t b) {
    if (out.size() >= max) throw bad_stream{};
    out.push_back(b);
}

void stored(bit_reader &in, std::vector<uint8_t> &out, size_t max) {
    in.align();
    if (in.size - in.pos < 4) throw need_more{};
    const uint8_t *p = in.data + in.pos;
    const unsigned len = p[0] | (p[1] << 8), nlen = p[2] | (p[3] << 8);
    // The second count must be the complement of the first; the mask drops the high bits that ~
    // sets in the wider type.
    if (len != (~nlen & 0xFFFFu)) throw bad_stream{};
    in.pos += 4;
    if (in.size - in.pos < len) throw need_more{};
    if (out.size() + len > max) throw bad_stream{};
    out.insert(out.end(), in.data + in.pos, in.data + in.pos + len);
    in.pos += len;
}

void codes(bit_reader &in, std::vector<uint8_t> &out, size_t max, const huffman &lit, const huffman &dist) {
    for (;;) {
        const int sym = lit.decode(in);
        if (sym < 256) {
            put(out, max, uint8_t(sym));
        } else if (sym == 256) {
            return;
        } else {
            const int l = sym - 257;
            // The fixed code can yield 286 and 287, which have no table entry.
            if (l >= 29) throw bad_stream{};
            const size_t len = length_base[l] + in.take(length_extra[l]);
            const int d = dist.decode(in);
            if (d >= 30) throw bad_stream{};
            const size_t back = dist_base[d] + in.take(dist_extra[d]);
            if (back > out.size() || out.size() + len > max) throw bad_stream{};
            // The source may overlap what is being written, so bytes go one at a time: after "ab",
            // a distance of 2 and a length of 5 append "ababa". The index moves on because
            // out.size() grows with each push.
            for (size_t i = 0; i < len; i++) out.push_back(out[out.size() - back]);
        }
    }
}

void fixed(bit_reader &in, std::vector<uint8_t> &out, size_t max) {
    static const auto tables = [] {
        uint8_t lengths[288];
        int s = 0;
        for (; s < 144; s++) lengths[s] = 8;
        for (; s < 256; s++) lengths[s] = 9;
        for (; s < 280; s++) lengths[s] = 7;
        for (; s < 288; s++) lengths[s] = 8;
        std::array<huffman, 2> t;
        t[0].build(lengths, 288, false);
        // All 32 are needed for a complete set: 30 five-bit codes would leave 2 free, and build
        // would throw.
        for (s = 0; s < 32; s++) lengths[s] = 5; // 30 and 31 are codes of nothing
        t[1].build(lengths, 32, false);
        return t;
    }();
    codes(in, out, max, tables[0], tables[1]);
}

void dynamic(bit_reader &in, std::vector<uint8_t> &out, size_t max) {
    static constexpr uint8_t order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    const int nlen = int(in.take(5)) + 257, ndist = int(in.take(5)) + 1, ncode = int(in.take(4)) + 4;
    if (nlen > 286 || ndist > 30) throw bad_stream{};
    // The array first holds the 19 lengths of the code-length code, with those not sent left at 0,
    // then is overwritten from the start once lencode is built.
    uint8_t lengths[320] = {};
    for (int i = 0; i < ncode; i++) lengths[order[i]] = uint8_t(in.take(3));
    huffman lencode;
    lencode.build(lengths, 19, false);
    int i = 0;
    // Literal and distance lengths form one sequence, so a repeat may cross from the first set
    // into the second.
    while (i < nlen + ndist) {
        const int sym = lencode.decode(in);
        if (sym < 16) {
            lengths[i++] = uint8_t(sym);
            continue;
        }
        int repeat;
        uint8_t value = 0;
        if (sym == 16) {
            if (i == 0) throw bad_stream{};
            value = lengths[i - 1];
            repeat = 3 + int(in.take(2));
        } else if (sym == 17) {
            repeat = 3 + int(in.take(3));
        } else {
            repeat = 11 + int(in.take(7));
        }
        if (i + repeat > nlen + ndist) throw bad_stream{};
        while (repeat--) lengths[i++] = value;
    }
    if (lengths[256] == 0) throw bad_stream{}; // no end-of-block code
    huffman lit, dist;
    lit.build(lengths, nlen, true);
    dist.build(lengths + nlen, ndist, true);
    codes(in, out, max, lit, dist);
}

} // namespace

inflate_result inflate_whole(const uint8_t *data, size_t size, size_t max, std::vector<uint8_t> &out,
                             size_t *used) {
    out.clear();
    bit_reader in{data, size};
    try {
        int last;
        do {
            last = in.bit();
            switch (in.take(2)) {
            case 0: stored(in, out, max); break;
            case 1: fixed(in, out, max); break;
            case 2: dynamic(in, out, max); break;
            default: throw bad_stream{};
            }
        } while (!last);
    } catch (const need_more &) {
        return INFLATE_NEED_MORE;
    } catch (const bad_stream &) {
        return INFLATE_BAD;
    }
    // A partly read last byte counts as taken. On failure *used is left unset.
    if (used) *used = in.pos;
    return INFLATE_DONE;
}

uint32_t crc_update(uint32_t crc, const void *data, size_t len) {
    static const auto table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; i++) {
            uint32_t c = i;
            for (int k = 0; k < 8; k++) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    const auto *p = static_cast<const uint8_t *>(data);
    // Inverting here undoes the inversion of the previous return, which is what lets pieces chain;
    // a len of 0 returns crc unchanged.
    crc = ~crc;
    for (size_t i = 0; i < len; i++) crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}
