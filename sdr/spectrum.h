#pragma once
// Power spectra of IQ samples by Welch's method (FFTW): the receiver's channel measurement and
// the band scan.

#include <complex>
#include <cstddef>
#include <vector>

class TSpectrum
{
public:
    /// size: the FFT length, a power of two.
    explicit TSpectrum(unsigned size);
    ~TSpectrum();
    TSpectrum(const TSpectrum &) = delete;
    TSpectrum &operator=(const TSpectrum &) = delete;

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

/// Channel power over the noise floor around it, from a spectrum ordered as TSpectrum gives it:
/// the mean of the bins within halfWidth of centre (both in bins, centre from the first bin)
/// over a low quantile of the bins outside floorGap of it, within floorSpan. Bins listed in
/// skip (inclusive pairs) count for neither.
double channelOverFloorDb(const std::vector<float> &power, double centre, double halfWidth,
                          double floorGap, double floorSpan,
                          const std::vector<std::pair<double, double>> &skip = {});
