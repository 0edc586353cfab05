// The reader of "key=value" files, the format of the settings and the
// button-mapping files.
#pragma once

#include <functional>

// Reads a file of "key=value" lines: lines of at most 511 characters, cut at
// the first line feed and carriage return; lines beginning with "#" or without
// "=" are skipped; the key is everything before the first "=", unchanged, and
// the value its decimal conversion (0 without digits). Returns false when the
// file cannot be opened.
bool intel_read_key_values(const char *path,
                           const std::function<void(const char *key, int value)> &apply);
