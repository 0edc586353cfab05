// What a call of the library hands back in place of printing and exiting:
// nothing on success, else the message exactly as the program prints it
// (its trailing newline included), so the caller can print it unchanged.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>

struct result_t {
    std::string error;

    bool ok() const { return error.empty(); }
    explicit operator bool() const { return ok(); }
};

// A failure with a printf-style message.
[[gnu::format(printf, 1, 2)]] inline result_t result_fail(const char *fmt, ...) {
    va_list ap, again;
    va_start(ap, fmt);
    va_copy(again, ap);
    const int n = std::vsnprintf(nullptr, 0, fmt, ap);
    va_end(ap);
    result_t r;
    r.error.resize(n > 0 ? (size_t)n : 0);
    if (n > 0) std::vsnprintf(r.error.data(), (size_t)n + 1, fmt, again);
    va_end(again);
    return r;
}
