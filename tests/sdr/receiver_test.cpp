// The FM receiver on the synthetic band: what comes out is the station's sound, measured.

#include <sdr/fmreceiver.h>
#include <sdr/syntheticband.h>

#include "signal.h"

#include <gtest/gtest.h>

namespace
{

// Measures the receiver on a generated band whose tones and noise are known. TReception does its
// work in the constructor: it tunes the band, passes blocks of IQ through the receiver and gathers
// the sound, so a test builds one and then examines the sound or asks the receiver for its state.
// It retunes and advances the band it is given.
constexpr std::uint32_t stationKHz = 100000;

/// Receives seconds of the band tuned to kHz, in reads of the size a stick delivers.
struct TReception {
    // Left and right samples alternate, and each process call adds to the end.
    std::vector<std::int16_t> sound;
    TFmReceiver receiver;
    TReception(TSyntheticBand &band, std::uint32_t kHz, double seconds, double deemphasis = 50)
        : receiver(deemphasis)
    {
        // The band is centred stationOffsetHz below the wanted station, so the station lies at
        // that offset and not in the middle.
        band.tune(kHz * 1000 - TFmReceiver::stationOffsetHz, TFmReceiver::iqRate);
        std::vector<std::uint8_t> iq(16384);
        // A read of 16384 bytes is 8192 IQ pairs; a remainder shorter than one read is dropped.
        const auto reads = std::size_t(seconds * TFmReceiver::iqRate / 8192);
        for (std::size_t r = 0; r < reads; ++r) {
            band.generate(iq.data(), iq.size() / 2);
            receiver.process(iq.data(), iq.size(), sound);
        }
    }
};

TSynthStation station(bool stereo, double left, double right, std::string ps = "")
{
    TSynthStation s;
    s.kHz = stationKHz;
    s.stereo = stereo;
    s.leftHz = left;
    s.rightHz = right;
    s.ps = std::move(ps);
    return s;
}

// Half a second of settling (filters, pilot lock) is left out of every measurement.
constexpr std::size_t settled = TFmReceiver::audioRate / 2;

TEST(FmReceiver, MonoToneAtItsFrequencyWellAboveTheNoise)
{
    for (double cnr : {45.0, 30.0}) {
        SCOPED_TRACE(cnr);
        TSyntheticBand band({station(false, 1000, 1000)}, cnr);
        TReception rx(band, stationKHz, 1.6);
        // Two samples make a frame, so this asks for the settling time plus 48000 frames to
        // measure.
        ASSERT_GE(rx.sound.size(), 2 * (settled + 48000));
        for (int ch : {0, 1}) {
            const auto x = sdrtest::channel(rx.sound, ch, settled);
            EXPECT_NEAR(sdrtest::strongestNear(x, 1000), 1000, 1.0);
            EXPECT_GE(sdrtest::sinadDb(x, {1000}), 40);
        }
        EXPECT_TRUE(rx.receiver.tuned());
        EXPECT_FALSE(rx.receiver.stereo());
    }
}
TEST(FmReceiver, StereoKeepsLeftAndRightApart)
{
    TSyntheticBand band({station(true, 1000, 0)}, 40);
    TReception rx(band, stationKHz, 1.6);
    const auto left = sdrtest::channel(rx.sound, 0, settled);
    const auto right = sdrtest::channel(rx.sound, 1, settled);
    const double inLeft = std::abs(sdrtest::amplitudeAt(left, 1000));
    const double inRight = std::abs(sdrtest::amplitudeAt(right, 1000));
    EXPECT_GT(inLeft, 10000);
    // Only the left channel carries the tone, so what the right one holds of it is leakage: with
    // 10000 on the left, 25 dB allows about 562.
    EXPECT_GE(20 * std::log10(inLeft / inRight), 25);
    EXPECT_TRUE(rx.receiver.stereo());
}

TEST(FmReceiver, NothingBetweenStations)
{
    TSyntheticBand band({station(true, 1000, 1500)}, 40);
    TReception rx(band, stationKHz + 400, 0.5);
    EXPECT_FALSE(rx.receiver.tuned());
    // Shows that the receiver did measure, so that "not tuned" is a verdict and not merely its
    // initial state.
    EXPECT_GT(rx.receiver.measurements(), 0u);
    EXPECT_LT(sdrtest::rms(sdrtest::channel(rx.sound, 0)), 1.0);
}

TEST(FmReceiver, PsNameWithinThreeSeconds)
{
    TSyntheticBand band({station(true, 1000, 1500, "MAYAK")}, 25);
    // The three seconds are counted in samples, so the speed of the machine does not matter.
    TReception rx(band, stationKHz, 3.0);
    EXPECT_EQ(rx.receiver.rdsName(), "MAYAK");
}

} // namespace
