// Following a sound card's clock: the control loop on a model of a sound card whose clock runs
// off the sound's (simulated time, hours of it), and the resampler it drives.

#include <sound/clockdrift.h>

#include "../rtlsdr/signal.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

TEST(ClockDrift, TheDevicesBufferStaysAtItsMiddleWhateverItsClock)
{
    for (double ppm : {100.0, -100.0, 50.0, -20.0, 0.0}) {
        SCOPED_TRACE(ppm);
        const TDriftModelResult r = modelDrift(ppm, 30 * 60);
        EXPECT_EQ(r.underruns, 0u);
        EXPECT_EQ(r.overruns, 0u);
        EXPECT_NEAR(r.learntPpmAtMinute, ppm, 1.0);
        EXPECT_NEAR(r.learntPpmAtEnd, ppm, 1.0);
        // Within 3 ms of the middle of its 160 ms after three minutes, reads' jitter and all.
        EXPECT_GT(r.minFillMs, 77);
        EXPECT_LT(r.maxFillMs, 83);
        // Too slow to be heard: no step of the ratio over 5 ppm (a hundredth of a cent) from
        // one read to the next.
        EXPECT_LE(r.ratioSpreadPpm, 5.0);
    }
}

TEST(ClockDrift, WithoutTheLoopTheBufferRunsDryOrOver)
{
    // The loop's own check: a device 100 ppm off, its clock not followed, empties or fills
    // 40 ms of buffer in 400 s. The model with the loop never does (above); this is what it
    // does without, through the same resampler at a fixed ratio.
    for (double ppm : {100.0, -100.0}) {
        double fill = 1920;
        const double perSecond = -48000 * ppm * 1e-6;
        TDriftResampler resampler;
        double seconds = 0;
        while (fill > 0 && fill < 3840 && seconds < 3600) {
            fill += double(resampler.advance(48000, 1.0)) - 48000 + perSecond;
            seconds += 1;
        }
        EXPECT_LT(seconds, 500) << ppm;
    }
}

TEST(ClockDrift, TheResamplerKeepsTheSoundClean)
{
    struct {
        double hz, ratio;
    } cases[] = {{1000, 1.0001}, {1000, 0.9999}, {12000, 1.0001}, {5000, 1.0}, {440, 1.001}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.hz << " Hz at " << c.ratio);
        const std::size_t frames = 48000;
        std::vector<std::int16_t> in(2 * frames);
        for (std::size_t n = 0; n < frames; ++n) {
            in[2 * n] =
                std::int16_t(std::lround(20000 * std::sin(2 * M_PI * c.hz * double(n) / 48000)));
            in[2 * n + 1] = std::int16_t(-in[2 * n]);
        }
        TDriftResampler resampler;
        std::vector<std::int16_t> out;
        // In reads of a stick's size, the ratio the same throughout.
        for (std::size_t at = 0; at < frames; at += 384)
            resampler.process(in.data() + 2 * at, std::min<std::size_t>(384, frames - at), c.ratio,
                              out);
        EXPECT_NEAR(double(out.size() / 2), double(frames) * c.ratio, 2.0);
        // The tone, c.ratio times as many frames to each of its periods; measured over a whole
        // number of them.
        auto left = sdrtest::channel(out, 0, 1000);
        auto right = sdrtest::channel(out, 1, 1000);
        const double period = 48000 / (c.hz / c.ratio);
        const auto whole =
            std::size_t(std::lround(std::floor(double(left.size()) / period) * period));
        left.resize(whole);
        right.resize(whole);
        EXPECT_GT(sdrtest::sinadDb(left, {c.hz / c.ratio}), 80);
        EXPECT_GT(sdrtest::sinadDb(right, {c.hz / c.ratio}), 80);
    }
}

} // namespace
