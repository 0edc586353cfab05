// Frequency of a recorded square wave, for the tone tests of the sound path.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

// From the rising edges through the mid level (placed between samples by
// linear interpolation): whole periods over the time they take. A gap of
// silence (an audio device that ran dry on a loaded machine) is not a
// period, so intervals over one and a half times the typical one are left
// out; without gaps this is the time between the first and last edge. 0
// when the wave has fewer than two edges.
inline double measure_hz(const std::vector<int16_t> &s, int rate) {
    const int16_t hi = *std::max_element(s.begin(), s.end());
    const double mid = hi / 2.0;
    std::vector<double> edges;
    for (size_t i = 1; i < s.size(); i++) {
        if (s[i - 1] < mid && s[i] >= mid)
            edges.push_back(static_cast<double>(i - 1) + (mid - s[i - 1]) / (s[i] - s[i - 1]));
    }
    if (edges.size() < 2) return 0;
    std::vector<double> gaps(edges.size() - 1);
    for (size_t i = 1; i < edges.size(); i++) gaps[i - 1] = edges[i] - edges[i - 1];
    std::vector<double> sorted = gaps;
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    const double typical = sorted[sorted.size() / 2];
    double time = 0;
    int periods = 0;
    for (double g : gaps) {
        if (g > 1.5 * typical) continue;
        time += g;
        periods++;
    }
    return periods * rate / time;
}
