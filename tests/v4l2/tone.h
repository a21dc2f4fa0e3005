#pragma once
// The frequency of a test tone in the sound the V4L2 receivers' capture gives.

#include <cstddef>
#include <cstdint>
#include <vector>

/// The tone's frequency in one channel of interleaved stereo at rate frames a second, from its
/// rising zero crossings (first to last, interpolated between samples); 0 without two of them.
inline double toneHz(const std::vector<std::int16_t> &stereo, unsigned channel, double rate)
{
    double first = -1, last = -1;
    int crossings = 0;
    for (std::size_t i = 1; i < stereo.size() / 2; ++i) {
        const double a = stereo[2 * (i - 1) + channel], b = stereo[2 * i + channel];
        if (a < 0 && b >= 0) {
            const double at = double(i - 1) + (-a) / (b - a);
            if (first < 0)
                first = at;
            last = at;
            ++crossings;
        }
    }
    return crossings < 2 ? 0 : (crossings - 1) * rate / (last - first);
}
