/*
 * Averages windowed FFT powers of complex samples and measures a channel against the noise around
 * it in the result. Blocks are summed bin by bin as they are added; reading the mean leaves the
 * sum alone, so averaging can go on until it is cleared. The measuring functions work on any such
 * vector, with positions and widths in bins, and take the floor as a quantile, which a few strong
 * bins hardly move.
 */
#include <cards/rtlsdr/periodogram.h>

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>

namespace
{

// FFTW's planner is not thread-safe; only the plans' execution is.
std::mutex plannerLock;

bool skipped(double bin, const std::vector<std::pair<double, double>> &skip)
{
    return std::any_of(skip.begin(), skip.end(), [bin](const auto &range) {
        return bin >= range.first && bin <= range.second;
    });
}

} // namespace

TPeriodogram::TPeriodogram(unsigned size) : length(size), window(size), sum(size, 0.0f)
{
    // Held to the end of the constructor, since planning touches state that all FFTW plans in the
    // process share.
    std::lock_guard<std::mutex> hold(plannerLock);
    in = reinterpret_cast<std::complex<float> *>(fftwf_malloc(sizeof(fftwf_complex) * size));
    out = reinterpret_cast<std::complex<float> *>(fftwf_malloc(sizeof(fftwf_complex) * size));
    // The plan is tied to these two buffers, so every block has to be copied into in before it is
    // executed.
    plan = fftwf_plan_dft_1d(int(size), reinterpret_cast<fftwf_complex *>(in),
                             reinterpret_cast<fftwf_complex *>(out), FFTW_FORWARD, FFTW_ESTIMATE);
    double energy = 0;
    for (unsigned n = 0; n < size; ++n) {
        window[n] = float(0.5 - 0.5 * std::cos(2 * M_PI * n / size));
        energy += double(window[n]) * window[n];
    }
    // Scaled to unit energy, the window keeps white noise at its mean power per sample in each
    // bin, whatever the size. For 1024 points the energy is 384.
    for (float &w : window)
        w = float(w / std::sqrt(energy));
}

TPeriodogram::~TPeriodogram()
{
    // Destroying a plan counts as planner work too, so it needs the same lock.
    std::lock_guard<std::mutex> hold(plannerLock);
    fftwf_destroy_plan(static_cast<fftwf_plan>(plan));
    fftwf_free(in);
    fftwf_free(out);
}

void TPeriodogram::add(const std::complex<float> *samples)
{
    for (unsigned n = 0; n < length; ++n)
        in[n] = samples[n] * window[n];
    fftwf_execute(static_cast<fftwf_plan>(plan));
    for (unsigned k = 0; k < length; ++k)
        sum[k] += std::norm(out[k]);
    ++count;
}

std::vector<float> TPeriodogram::power() const
{
    std::vector<float> shifted(length);
    const float scale = count ? 1.0f / float(count) : 0.0f;
    // Moves zero frequency to the middle: with 8 bins, bin 0 lands at 4 and bin 4, the lowest
    // frequency, at 0.
    for (unsigned k = 0; k < length; ++k)
        shifted[(k + length / 2) % length] = sum[k] * scale;
    return shifted;
}

void TPeriodogram::clear()
{
    std::fill(sum.begin(), sum.end(), 0.0f);
    count = 0;
}

namespace
{

/// floorLevel's value, or none when no bin lies in the floor's span.
std::optional<double> floorOf(const std::vector<float> &power, double centre, double floorGap,
                              double floorSpan, double quantile,
                              const std::vector<std::pair<double, double>> &skip)
{
    std::vector<float> floor;
    // Near an end of the spectrum the span is cut off, and the floor rests mostly on the other
    // side.
    const long from = std::max(0L, long(std::ceil(centre - floorSpan)));
    const long to = std::min(long(power.size()) - 1, long(std::floor(centre + floorSpan)));
    for (long k = from; k <= to; ++k) {
        const double distance = std::fabs(double(k) - centre);
        if (distance > floorGap && distance <= floorSpan && !skipped(double(k), skip))
            floor.push_back(power[std::size_t(k)]);
    }
    if (floor.empty())
        return std::nullopt;
    // Ten bins at 0.3 give index 3; a quantile of 1 would give 10, one past the end, hence the
    // minimum.
    const auto at = std::min(floor.size() - 1,
                             std::size_t(double(floor.size()) * std::clamp(quantile, 0.0, 1.0)));
    std::nth_element(floor.begin(), floor.begin() + std::ptrdiff_t(at), floor.end());
    return floor[at];
}

} // namespace

double floorLevel(const std::vector<float> &power, double centre, double floorGap, double floorSpan,
                  double quantile, const std::vector<std::pair<double, double>> &skip)
{
    return floorOf(power, centre, floorGap, floorSpan, quantile, skip).value_or(0);
}

double channelOverFloorDb(const std::vector<float> &power, double centre, double halfWidth,
                          double floorGap, double floorSpan,
                          const std::vector<std::pair<double, double>> &skip, double quantile)
{
    double channel = 0;
    unsigned channelBins = 0;
    const long from = std::max(0L, long(std::ceil(centre - halfWidth)));
    const long to = std::min(long(power.size()) - 1, long(std::floor(centre + halfWidth)));
    for (long k = from; k <= to; ++k) {
        if (!skipped(double(k), skip)) {
            channel += power[std::size_t(k)];
            ++channelBins;
        }
    }
    const std::optional<double> level = floorOf(power, centre, floorGap, floorSpan, quantile, skip);
    if (channelBins == 0 || !level)
        return 0;
    // The lower bounds keep the logarithm and the division finite when bins are all zero.
    return 10 * std::log10(std::max(channel / channelBins, 1e-20) / std::max(*level, 1e-20));
}
