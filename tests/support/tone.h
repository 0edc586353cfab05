// Frequency of a recorded square wave, for the tone tests of the sound path.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

// From the time between its first and last rising edge through the mid
// level (edges placed between samples by linear interpolation); 0 when the
// wave has fewer than two edges.
inline double measure_hz(const std::vector<int16_t> &s, int rate) {
    const int16_t hi = *std::max_element(s.begin(), s.end());
    const double mid = hi / 2.0;
    double first = -1, last = -1;
    int edges = 0;
    for (size_t i = 1; i < s.size(); i++) {
        if (s[i - 1] < mid && s[i] >= mid) {
            const double t = static_cast<double>(i - 1) + (mid - s[i - 1]) / (s[i] - s[i - 1]);
            if (first < 0) first = t;
            last = t;
            edges++;
        }
    }
    return edges < 2 ? 0 : (edges - 1) * rate / (last - first);
}
