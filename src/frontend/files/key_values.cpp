// The key=value reader of the settings and mapping files. The file is read
// whole, through the bounded opener, before a line is looked at: a FIFO or
// an endless device named in its place is refused at once, and a file of
// more than 64 KiB (far more than any file the program writes) is refused with
// a message instead of being read for ever.
#include "frontend/files/key_values.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fileio/fileio.h"

namespace {

enum { INTEL_LINE_MAX = 512 }; // 511 characters and the NUL

// Base-10 conversion as atoi does it, but clamped instead of overflowing.
int intel_parse_int(const char *text) {
    long v = std::strtol(text, nullptr, 10);
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return int(v);
}

} // namespace

bool intel_read_key_values(const char *path,
                           const std::function<void(const char *key, int value)> &apply) {
    std::vector<uint8_t> bytes;
    std::string reason;
    if (fileio_read_input(path, INTEL_KEY_VALUES_MAX, bytes, &reason) != 0) {
        // No file of that name (or no folder for it) is the ordinary case.
        if (errno != ENOENT && errno != ENOTDIR)
            std::fprintf(stderr, "cannot read %s: %s\n", path, reason.c_str());
        return false;
    }
    if (bytes.empty()) return true;
    FILE *f = fmemopen(bytes.data(), bytes.size(), "r");
    if (!f) return false;
    char line[INTEL_LINE_MAX];
    while (std::fgets(line, sizeof line, f)) {
        line[std::strcspn(line, "\n")] = '\0';
        line[std::strcspn(line, "\r")] = '\0';
        if (line[0] == '#') continue;
        char *eq = std::strchr(line, '=');
        if (!eq) continue;
        *eq = '\0';
        apply(line, intel_parse_int(eq + 1));
    }
    std::fclose(f);
    return true;
}
