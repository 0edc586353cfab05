// The CRC-32 that save states carry (the zip and PNG one: reflected
// polynomial 0xEDB88320, initial and final XOR with all ones).
#pragma once

#include <cstddef>
#include <cstdint>

// Continues `crc` over `len` bytes at `data`; start a new CRC with 0. The
// same contract as zlib's crc32, so a CRC may be built up piece by piece:
// state_crc32(state_crc32(0, a, n), b, m) is the CRC of a followed by b.
uint32_t state_crc32(uint32_t crc, const void *data, size_t len);
