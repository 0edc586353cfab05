// zlib's CRC-32 where the build has zlib; otherwise a table-driven one of
// our own, for builds without it (the WebAssembly page has no zlib to link).
#include "state/crc32.h"

#ifdef VIREO_HAVE_ZLIB
#include <zlib.h>

uint32_t state_crc32(uint32_t crc, const void *data, size_t len) {
    const auto *p = static_cast<const Bytef *>(data);
    // zlib counts in uInt: feed a huge buffer in pieces that fit.
    while (len > 0) {
        const size_t n = len < 0x40000000u ? len : 0x40000000u;
        crc = (uint32_t)crc32(crc, p, (uInt)n);
        p += n;
        len -= n;
    }
    return crc;
}
#else
#include <array>

namespace {

constexpr std::array<uint32_t, 256> crc32_table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; i++) {
        uint32_t c = i;
        for (int k = 0; k < 8; k++) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[i] = c;
    }
    return t;
}();

} // namespace

uint32_t state_crc32(uint32_t crc, const void *data, size_t len) {
    const auto *p = static_cast<const uint8_t *>(data);
    crc = ~crc;
    for (size_t i = 0; i < len; i++) crc = crc32_table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}
#endif
