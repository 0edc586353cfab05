// The reader of "key=value" files, the format of the settings and the
// button-mapping files.
#pragma once

#include <cstdint>
#include <functional>

// Reads a file of "key=value" lines: lines of at most 511 characters, cut at
// the first line feed and carriage return; lines beginning with "#" or without
// "=" are skipped; the key is everything before the first "=", unchanged, and
// the value its decimal conversion (0 without digits). Only a regular file of
// at most INTEL_KEY_VALUES_MAX bytes is read; anything else is refused with
// "cannot read PATH: REASON" on standard error (but for a file that is not
// there, the ordinary case). Returns false when the file is not read.
constexpr uint64_t INTEL_KEY_VALUES_MAX = 64 * 1024;

bool intel_read_key_values(const char *path,
                           const std::function<void(const char *key, int value)> &apply);
