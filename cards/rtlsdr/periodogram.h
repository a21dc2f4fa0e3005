#pragma once
// Averaged periodograms of IQ samples (Welch's method, FFTW): the power spectrum behind the
// receiver's channel measurement and the band scan.

#include <complex>
#include <cstddef>
#include <vector>

class TPeriodogram
{
public:
    /// size: the FFT length, a power of two.
    explicit TPeriodogram(unsigned size);
    ~TPeriodogram();
    TPeriodogram(const TPeriodogram &) = delete;
    TPeriodogram &operator=(const TPeriodogram &) = delete;

    unsigned size() const { return length; }
    /// Adds the periodogram of size samples (Hann window).
    void add(const std::complex<float> *samples);
    unsigned windows() const { return count; }
    /// The mean power per bin, ordered from -rate/2 up to just below +rate/2.
    std::vector<float> power() const;
    void clear();

private:
    unsigned length;
    unsigned count = 0;
    void *plan;
    std::complex<float> *in, *out;
    std::vector<float> window, sum;
};

/// The share of the floor bins below the level taken as the floor by default: low enough to
/// stay under a neighbouring station that shares the span, high enough to be steady.
inline constexpr double defaultFloorQuantile = 0.3;

/// The noise floor around centre in a spectrum ordered as TPeriodogram gives it: the quantile of
/// the bins farther than floorGap from centre and within floorSpan (all in bins), skipping the
/// bins listed in skip (inclusive pairs). 0 when there are none.
double floorLevel(const std::vector<float> &power, double centre, double floorGap, double floorSpan,
                  double quantile = defaultFloorQuantile,
                  const std::vector<std::pair<double, double>> &skip = {});

/// Channel power over the noise floor around it: the mean of the bins within halfWidth of
/// centre over floorLevel. Bins listed in skip count for neither. 0 when either is empty.
double channelOverFloorDb(const std::vector<float> &power, double centre, double halfWidth,
                          double floorGap, double floorSpan,
                          const std::vector<std::pair<double, double>> &skip = {},
                          double quantile = defaultFloorQuantile);
