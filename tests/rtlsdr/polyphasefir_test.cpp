// The receiver's polyphase FIR against the filter written out sample by sample: the same
// outputs whatever the taps' count, the rates and however the samples are split into calls,
// zeros before the first sample and after a reset.

#include <cards/rtlsdr/polyphasefir.h>

#include <gtest/gtest.h>

#include <complex>
#include <random>
#include <vector>

namespace
{

/// The input interpolated with zeros by up, filtered and decimated by down:
/// y[m] = sum over k of taps[k] * u[m * down - k], u[j] = x[j / up] where up divides j, else 0,
/// with zeros before x[0].
std::vector<std::complex<double>> reference(const std::vector<float> &taps,
                                            const std::vector<std::complex<float>> &x, unsigned up,
                                            unsigned down)
{
    std::vector<std::complex<double>> y;
    for (std::size_t j = 0; j < x.size() * up; j += down) {
        std::complex<double> sum = 0;
        for (std::size_t k = 0; k < taps.size() && k <= j; ++k)
            if ((j - k) % up == 0)
                sum += double(taps[k]) * std::complex<double>(x[(j - k) / up]);
        y.push_back(sum);
    }
    return y;
}

TEST(PolyphaseFir, GivesTheFilterWrittenOutWhateverTheRatesAndTheSplit)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> value(-1, 1);
    struct {
        std::size_t taps;
        unsigned up, down;
        std::vector<std::size_t> calls; // steps per call
    } cases[] = {
        {101, 1, 4, {2048, 2048, 1000}}, // the channel filter's: an odd count, made even inside
        {100, 1, 4, {1, 3, 500, 7, 0, 600}},
        {7, 1, 4, {300}},    // shorter than a group of four products
        {1, 1, 1, {64, 64}}, // a single tap, no decimation
        {33, 1, 3, {1, 1, 1, 200}},
        {28, 1, 4, {1, 5, 333}},        // the sound's first stage
        {186, 3, 4, {1, 2, 7, 0, 401}}, // and its second: phases of 62 taps
        {161, 3, 4, {3, 100}},          // phases of unequal length
        {20, 3, 2, {9, 50}},            // more out than in
        {5, 4, 1, {13}},                // interpolation alone, phases shorter than four
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.taps << " taps, " << c.up << "/" << c.down);
        std::vector<float> taps(c.taps);
        for (float &t : taps)
            t = value(random);
        std::size_t total = 0;
        for (std::size_t n : c.calls)
            total += n;
        std::vector<std::complex<float>> x(total * c.down);
        for (auto &z : x)
            z = {value(random), value(random)};
        const auto wanted = reference(taps, x, c.up, c.down);
        ASSERT_EQ(wanted.size(), total * c.up);
        TPolyphaseFir filter(taps, c.up, c.down);
        for (int pass = 0; pass < 2; ++pass) { // the second after a reset
            std::vector<std::complex<float>> y(total * c.up);
            std::size_t at = 0;
            for (std::size_t n : c.calls) {
                filter.execute(x.data() + at * c.down, n, y.data() + at * c.up);
                at += n;
            }
            for (std::size_t m = 0; m < y.size(); ++m) {
                ASSERT_NEAR(y[m].real(), wanted[m].real(), 1e-4) << m;
                ASSERT_NEAR(y[m].imag(), wanted[m].imag(), 1e-4) << m;
            }
            filter.reset();
        }
    }
}

} // namespace
