/*
 * Averages the power spectra of windowed sample blocks and measures how far a channel stands above
 * the noise floor. Each add transforms one block and sums its bin powers; power returns their
 * mean, and clear begins a new average with the same plan. channelOverFloorDb takes such a
 * spectrum, with its positions and widths counted in bins.
 */
#include <sdr/spectrum.h>

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace
{

// FFTW's planner is not thread-safe; only the plans' execution is.
std::mutex plannerLock;

/// The share of floor bins below the level taken as the floor: low enough to stay under a
/// neighbouring station that shares the span, high enough to be steady.
constexpr double floorQuantile = 0.3;

} // namespace

TSpectrum::TSpectrum(unsigned size) : length(size), window(size), sum(size, 0.0f)
{
    std::lock_guard<std::mutex> hold(plannerLock);
    in = reinterpret_cast<std::complex<float> *>(fftwf_malloc(sizeof(fftwf_complex) * size));
    out = reinterpret_cast<std::complex<float> *>(fftwf_malloc(sizeof(fftwf_complex) * size));
    // The plan is tied to these two buffers, so add has to copy its samples into in.
    plan = fftwf_plan_dft_1d(int(size), reinterpret_cast<fftwf_complex *>(in),
                             reinterpret_cast<fftwf_complex *>(out), FFTW_FORWARD, FFTW_ESTIMATE);
    double energy = 0;
    for (unsigned n = 0; n < size; ++n) {
        // A Hann window of period size: for 4 points 0, 0.5, 1, 0.5, with an energy of 1.5.
        window[n] = float(0.5 - 0.5 * std::cos(2 * M_PI * n / size));
        energy += double(window[n]) * window[n];
    }
    // With the squares summing to one, white noise gives the same mean bin power at any size.
    for (float &w : window)
        w = float(w / std::sqrt(energy));
}

TSpectrum::~TSpectrum()
{
    // Destroying a plan touches the planner's shared state too, hence the same lock.
    std::lock_guard<std::mutex> hold(plannerLock);
    fftwf_destroy_plan(static_cast<fftwf_plan>(plan));
    fftwf_free(in);
    fftwf_free(out);
}

// Reads exactly length samples.
void TSpectrum::add(const std::complex<float> *samples)
{
    for (unsigned n = 0; n < length; ++n)
        in[n] = samples[n] * window[n];
    fftwf_execute(static_cast<fftwf_plan>(plan));
    for (unsigned k = 0; k < length; ++k)
        sum[k] += std::norm(out[k]);
    ++count;
}

std::vector<float> TSpectrum::power() const
{
    std::vector<float> shifted(length);
    // Before the first add the result is all zeros instead of a division by zero.
    const float scale = count ? 1.0f / float(count) : 0.0f;
    // Moves zero frequency to the middle: with 8 bins, bin 0 goes to 4 and bin 4 to 0.
    for (unsigned k = 0; k < length; ++k)
        shifted[(k + length / 2) % length] = sum[k] * scale;
    return shifted;
}

void TSpectrum::clear()
{
    std::fill(sum.begin(), sum.end(), 0.0f);
    count = 0;
}

double channelOverFloorDb(const std::vector<float> &power, double centre, double halfWidth,
                          double floorGap, double floorSpan,
                          const std::vector<std::pair<double, double>> &skip)
{
    double channel = 0;
    unsigned channelBins = 0;
    std::vector<float> floor;
    for (std::size_t k = 0; k < power.size(); ++k) {
        const double bin = double(k);
        // Skipped bins, both ends included, count for neither channel nor floor.
        if (std::any_of(skip.begin(), skip.end(), [bin](const auto &range) {
                return bin >= range.first && bin <= range.second;
            }))
            continue;
        const double distance = std::fabs(bin - centre);
        if (distance <= halfWidth) {
            // Bins between halfWidth and floorGap are left out. With centre 50, halfWidth 2,
            // floorGap 5 and floorSpan 10, the channel is 48 to 52 and the floor 40 to 44 and 56
            // to 60.
            channel += power[k];
            ++channelBins;
        } else if (distance > floorGap && distance <= floorSpan) {
            floor.push_back(power[k]);
        }
    }
    if (channelBins == 0 || floor.empty())
        return 0;
    // Of 10 floor bins this takes index 3, the fourth smallest.
    const std::size_t at = std::size_t(double(floor.size()) * floorQuantile);
    std::nth_element(floor.begin(), floor.begin() + std::ptrdiff_t(at), floor.end());
    // The lower limits keep the division and logarithm finite when bins are zero.
    const double level = std::max<double>(floor[at], 1e-20);
    return 10 * std::log10(std::max(channel / channelBins, 1e-20) / level);
}
