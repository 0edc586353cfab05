#include "frontend/files/key_values.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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
    FILE *f = std::fopen(path, "r");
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
