// The channel filter's decimating FIR against the filter written out sample by sample: the same
// outputs whatever the taps' count and however the samples are split into calls, zeros before
// the first sample and after a reset.

#include <cards/rtlsdr/channelfilter.h>

#include <gtest/gtest.h>

#include <complex>
#include <random>
#include <vector>

namespace
{

/// y[m] = sum over k of taps[k] * x[m * decimation - k], with zeros before x[0].
std::vector<std::complex<double>> reference(const std::vector<float> &taps,
                                            const std::vector<std::complex<float>> &x,
                                            unsigned decimation)
{
    std::vector<std::complex<double>> y;
    for (std::size_t n = 0; n < x.size(); n += decimation) {
        std::complex<double> sum = 0;
        for (std::size_t k = 0; k < taps.size() && k <= n; ++k)
            sum += double(taps[k]) * std::complex<double>(x[n - k]);
        y.push_back(sum);
    }
    return y;
}

TEST(ChannelDecimator, GivesTheFilterWrittenOutWhateverTheSplit)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> value(-1, 1);
    struct {
        std::size_t taps;
        unsigned decimation;
        std::vector<std::size_t> calls; // outputs per call
    } cases[] = {
        {101, 4, {2048, 2048, 1000}}, // the receiver's: an odd count, made even inside
        {100, 4, {1, 3, 500, 7, 0, 600}},
        {7, 4, {300}},    // shorter than a group of four products
        {1, 1, {64, 64}}, // a single tap, no decimation
        {33, 3, {1, 1, 1, 200}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.taps);
        std::vector<float> taps(c.taps);
        for (float &t : taps)
            t = value(random);
        std::size_t total = 0;
        for (std::size_t n : c.calls)
            total += n;
        std::vector<std::complex<float>> x(total * c.decimation);
        for (auto &z : x)
            z = {value(random), value(random)};
        const auto wanted = reference(taps, x, c.decimation);
        TChannelDecimator filter(taps, c.decimation);
        for (int pass = 0; pass < 2; ++pass) { // the second after a reset
            std::vector<std::complex<float>> y(total);
            std::size_t at = 0;
            for (std::size_t n : c.calls) {
                filter.execute(x.data() + at * c.decimation, n, y.data() + at);
                at += n;
            }
            for (std::size_t m = 0; m < total; ++m) {
                ASSERT_NEAR(y[m].real(), wanted[m].real(), 1e-4) << m;
                ASSERT_NEAR(y[m].imag(), wanted[m].imag(), 1e-4) << m;
            }
            filter.reset();
        }
    }
}

} // namespace
