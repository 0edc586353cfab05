#include <unistd.h>

#include "mem/mem.h"

int file_exists(const char *path) { return path && access(path, R_OK) == 0; }

int file_read_rom8(FILE *f, int len, uint16_t *buf) {
    if (!f || !buf || len < 0 || len > 65536) return -1;
    // Read into the front of the word buffer, then widen from the end so no
    // byte is overwritten before it has moved.
    auto *bytes = reinterpret_cast<uint8_t *>(buf);
    int n = (int)fread(bytes, 1, (size_t)len, f);
    for (int i = n - 1; i >= 0; i--) buf[i] = bytes[i];
    return n;
}

int file_read_rom16(FILE *f, int count, uint16_t *buf) {
    if (!f || !buf || count < 0 || count > 65536) return -1;
    auto *bytes = reinterpret_cast<uint8_t *>(buf);
    int n = (int)(fread(bytes, 1, (size_t)count * 2, f) / 2);
    for (int i = 0; i < n; i++) {
        uint8_t hi = bytes[2 * i], lo = bytes[2 * i + 1];
        buf[i] = (uint16_t)(hi << 8 | lo);
    }
    return n;
}
