// Any bytes as an Intellicart image in memory: the decoder must stay inside
// the buffer it was given, with and without its CRC checks.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "icart/icart.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // An exact-size copy, so that any read past the end is caught.
    auto *copy = static_cast<uint8_t *>(malloc(size ? size : 1));
    for (size_t i = 0; i < size; i++) copy[i] = data[i];
    static icartrom_t rom;
    int checked = icartrom_decode(nullptr, copy, (long)size, 0);
    int decoded = icartrom_decode(&rom, copy, (long)size, 1);
    free(copy);
    if (checked > 0 && checked != decoded) __builtin_trap(); // a valid image measures the same
    if (checked > (long)size || decoded > (long)size) __builtin_trap();
    return 0;
}
