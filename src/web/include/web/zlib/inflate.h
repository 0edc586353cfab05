// A small raw-deflate decoder and CRC-32 of our own, for builds without
// zlib (the browser's): the whole compressed member in, the whole member
// out. Untrusted input: every length and distance is checked, and the
// output never grows past `max`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

enum inflate_result {
    INFLATE_DONE = 0,      // a whole stream, ended by its last block
    INFLATE_NEED_MORE = 1, // the data stops inside the stream
    INFLATE_BAD = 2,       // not a deflate stream, or larger than `max`
};

// Decodes the raw deflate stream at the start of data[0, size) into `out`
// (replaced); *used gets the bytes the stream took.
inflate_result inflate_whole(const uint8_t *data, size_t size, size_t max, std::vector<uint8_t> &out,
                             size_t *used);

// zlib's CRC-32 (the zip and PNG one), built up piece by piece as zlib's:
// crc_update(crc_update(0, a), b) is the CRC of a followed by b.
uint32_t crc_update(uint32_t crc, const void *data, size_t len);
