#pragma once
// What the sdr tests measure in the sound: tones fitted at known frequencies, the rest as noise.

#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

namespace sdrtest
{

/// One channel (0 left, 1 right) of interleaved stereo sound, from frame first on.
inline std::vector<double> channel(const std::vector<std::int16_t> &sound, int which,
                                   std::size_t first = 0)
{
    std::vector<double> out;
    for (std::size_t n = 2 * first + std::size_t(which); n < sound.size(); n += 2)
        out.push_back(sound[n]);
    return out;
}

/// The complex amplitude of frequency hz in x (sampled at rate).
inline std::complex<double> amplitudeAt(const std::vector<double> &x, double hz,
                                        double rate = 48000)
{
    std::complex<double> sum = 0;
    const double step = 2 * M_PI * hz / rate;
    for (std::size_t n = 0; n < x.size(); ++n)
        sum += x[n] * std::polar(1.0, -step * double(n));
    return 2.0 * sum / double(x.size());
}

/// The frequency near guess (within +-span Hz, 0.1 Hz steps) where x is strongest.
inline double strongestNear(const std::vector<double> &x, double guess, double span = 2)
{
    double best = guess, bestLevel = -1;
    for (double f = guess - span; f <= guess + span; f += 0.1) {
        const double level = std::abs(amplitudeAt(x, f));
        if (level > bestLevel)
            bestLevel = level, best = f;
    }
    return best;
}

/// Signal to noise and distortion in dB: the power of the tones at the given frequencies over
/// everything else (the mean removed).
inline double sinadDb(std::vector<double> x, const std::vector<double> &tones, double rate = 48000)
{
    double mean = 0;
    for (double v : x)
        mean += v;
    mean /= double(x.size());
    for (double &v : x)
        v -= mean;
    double total = 0;
    for (double v : x)
        total += v * v;
    total /= double(x.size());
    double tonePower = 0;
    for (double f : tones) {
        const std::complex<double> a = amplitudeAt(x, f, rate);
        tonePower += std::norm(a) / 2;
        const double step = 2 * M_PI * f / rate;
        for (std::size_t n = 0; n < x.size(); ++n)
            x[n] -= std::real(a * std::polar(1.0, step * double(n)));
    }
    double rest = 0;
    for (double v : x)
        rest += v * v;
    rest /= double(x.size());
    return 10 * std::log10(tonePower / std::max(rest, 1e-12));
}

inline double rms(const std::vector<double> &x)
{
    double sum = 0;
    for (double v : x)
        sum += v * v;
    return std::sqrt(sum / double(std::max<std::size_t>(x.size(), 1)));
}

} // namespace sdrtest
