// The FM receiver's stages one at a time: a tone in, what the stage must make of it out.

#include <cards/rtlsdr/fmstages.h>
#include <cards/rtlsdr/rdsdemod.h>
#include <cards/rtlsdr/syntheticband.h>

#include "signal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

namespace
{

constexpr double iqRate = 1024000;
constexpr double mpxRate = 256000;
constexpr double audioRate = 48000;

double db(double ratio)
{
    return 20 * std::log10(ratio);
}

/// The level of hz in x after the first skip samples (the filters' settling).
double levelAt(const std::vector<double> &x, double hz, double rate, std::size_t skip)
{
    return std::abs(sdrtest::amplitudeAt(
        std::vector<double>(x.begin() + std::ptrdiff_t(skip), x.end()), hz, rate));
}

/// 8-bit IQ of a complex tone at hz (of amplitude 0.8) as a stick delivers it.
std::vector<std::uint8_t> iqTone(double hz, std::size_t samples)
{
    std::vector<std::uint8_t> bytes;
    for (std::size_t n = 0; n < samples; ++n) {
        const std::complex<double> z = std::polar(0.8, 2 * M_PI * hz / iqRate * double(n));
        bytes.push_back(std::uint8_t(std::lround(127.5 + 127.5 * z.real())));
        bytes.push_back(std::uint8_t(std::lround(127.5 + 127.5 * z.imag())));
    }
    return bytes;
}

TEST(QuarterShift, BringsAToneAQuarterOfTheRateUpToTheCentreInReadsOfAnySize)
{
    const std::vector<std::uint8_t> bytes = iqTone(iqRate / 4, 4000);
    std::vector<std::complex<float>> whole;
    TQuarterShift shift;
    shift.process(bytes.data(), bytes.size(), whole);
    ASSERT_EQ(whole.size(), 4000u);
    for (const std::complex<float> &z : whole) {
        EXPECT_NEAR(z.real(), 0.8, 0.01);
        EXPECT_NEAR(z.imag(), 0.0, 0.01);
    }
    // Reads that end inside a sample (odd sizes) give the same samples.
    for (std::size_t read : {1u, 3u, 7u, 16383u}) {
        TQuarterShift pieces;
        std::vector<std::complex<float>> out;
        for (std::size_t at = 0; at < bytes.size(); at += read)
            pieces.process(bytes.data() + at, std::min(read, bytes.size() - at), out);
        EXPECT_EQ(out, whole) << "reads of " << read << " bytes";
    }
}

/// The channel filter's gain at hz (a complex tone at 1.024 MS/s), in dB.
double channelGainDb(double hz)
{
    TChannelFilter filter;
    std::vector<std::complex<float>> in, out;
    for (std::size_t n = 0; n < 40000; ++n)
        in.push_back(std::complex<float>(std::polar(0.5, 2 * M_PI * hz / iqRate * double(n))));
    filter.process(in, out);
    // Whatever the tone folds to at 256 kHz, its power is what is left of it.
    double power = 0;
    for (std::size_t n = 200; n < out.size(); ++n)
        power += std::norm(out[n]);
    return 10 * std::log10(power / double(out.size() - 200) / 0.25);
}

TEST(ChannelFilter, DecimatesByFourKeepingTheRestForTheNextRead)
{
    TChannelFilter filter;
    std::vector<std::complex<float>> in(1003, {0.1f, 0}), out;
    filter.process(in, out);
    EXPECT_EQ(out.size(), 250u);
    EXPECT_EQ(in.size(), 3u);
    in.resize(in.size() + 5, {0.1f, 0});
    filter.process(in, out);
    EXPECT_EQ(out.size(), 2u);
    EXPECT_TRUE(in.empty());
}

TEST(ChannelFilter, PassesTheChannelAndStopsWhatWouldFoldIntoIt)
{
    struct TCase {
        double hz;
        double lowestDb, highestDb;
    } cases[] = {
        {0, -0.1, 0.1},      {50000, -0.1, 0.1},   {-100000, -0.5, 0.5}, {120000, -1, 0.5},
        {170000, -200, -60}, {-200000, -200, -60}, {300000, -200, -60},
    };
    for (const TCase &c : cases) {
        const double gain = channelGainDb(c.hz);
        EXPECT_GE(gain, c.lowestDb) << c.hz << " Hz";
        EXPECT_LE(gain, c.highestDb) << c.hz << " Hz";
    }
}

TEST(FmDiscriminator, GivesTheDeviationAsAShareOfSeventyFiveKilohertzAtAnyLevel)
{
    struct TCase {
        double deviationHz, amplitude;
    } cases[] = {{0, 1}, {10000, 1}, {-37500, 0.5}, {75000, 1}, {-75000, 0.01}, {22500, 0.003}};
    for (const TCase &c : cases) {
        TFmDiscriminator discriminator(mpxRate);
        float out = 0;
        for (std::size_t n = 0; n < 100; ++n)
            out = discriminator.step(std::complex<float>(
                std::polar(c.amplitude, 2 * M_PI * c.deviationHz / mpxRate * double(n))));
        EXPECT_NEAR(out, c.deviationHz / 75000, 1e-4) << c.deviationHz << " Hz at " << c.amplitude;
    }
}

/// A multiplex of a 1 kHz tone at 0.5 of full deviation and a pilot of amplitude at pilotHz,
/// of phase pilotPhase, through the loop for seconds; the loop's last phase error against the
/// pilot, in radians.
struct TPilotRun {
    TPilotPll pll;
    double phaseError = 0;
    TPilotRun(double amplitude, double pilotHz, double pilotPhase, double seconds)
    {
        const auto samples = std::size_t(seconds * mpxRate);
        for (std::size_t n = 0; n < samples; ++n) {
            const double t = double(n) / mpxRate;
            const double pilot = 2 * M_PI * pilotHz * t + pilotPhase;
            const double m = 0.5 * std::sin(2 * M_PI * 1000 * t) + amplitude * std::sin(pilot);
            double sine, cosine;
            pll.step(m, true, sine, cosine);
            phaseError = std::remainder(std::atan2(sine, cosine) - pilot, 2 * M_PI);
        }
    }
};

TEST(PilotPll, LocksToTheNineteenKilohertzPilotInItsPhase)
{
    struct TCase {
        double amplitude, hz, phase;
    } cases[] = {{0.09, 19000, 0}, {0.08, 19000, 2.5}, {0.10, 19001, -1}, {0.09, 18998, 1.2}};
    for (const TCase &c : cases) {
        TPilotRun run(c.amplitude, c.hz, c.phase, 0.5);
        EXPECT_TRUE(run.pll.locked()) << c.hz << " Hz, " << c.amplitude;
        EXPECT_NEAR(run.pll.frequencyHz(), c.hz, 0.5) << c.hz << " Hz, " << c.amplitude;
        EXPECT_NEAR(run.phaseError, 0, 0.05) << c.hz << " Hz, " << c.amplitude;
        // In phase, the product with the loop's sine averages to half the pilot.
        EXPECT_NEAR(run.pll.inPhase(), c.amplitude / 2, c.amplitude * 0.05);
        EXPECT_GT(run.pll.pilotToNoiseDb(), 43);
    }
}

TEST(PilotPll, DoesNotLockWithoutAPilotOrOnOneTooWeak)
{
    for (double amplitude : {0.0, 0.01, 0.02}) {
        TPilotRun run(amplitude, 19000, 0, 0.5);
        EXPECT_FALSE(run.pll.locked()) << amplitude;
    }
    // A reset forgets the lock.
    TPilotRun locked(0.09, 19000, 0, 0.5);
    ASSERT_TRUE(locked.pll.locked());
    locked.pll.reset();
    EXPECT_FALSE(locked.pll.locked());
    EXPECT_EQ(locked.pll.inPhase(), 0);
}

TEST(StereoDecoder, DemodulatesTheDifferenceWithTwiceThePilotsPhase)
{
    TStereoDecoder decoder;
    // A difference signal s on the 38 kHz subcarrier: the mean of what comes out is s, brought
    // up by the 3.6 % the discriminator takes off at 38 kHz.
    const double s = 0.3;
    double sum = 0, unlocked = 0;
    const std::size_t samples = 256000;
    for (std::size_t n = 0; n < samples; ++n) {
        const double theta = 2 * M_PI * 19000 / mpxRate * double(n);
        const double m = 0.4 + s * std::sin(2 * theta);
        sum += decoder.difference(m, std::sin(theta), std::cos(theta), true);
        unlocked += std::fabs(decoder.difference(m, std::sin(theta), std::cos(theta), false));
    }
    const double x = M_PI * 38000 / mpxRate;
    EXPECT_NEAR(sum / samples, s * x / std::sin(x), 1e-4);
    EXPECT_NEAR(sum / samples / s, 1.036, 0.002);
    EXPECT_EQ(unlocked, 0);
}

/// The blend after seconds of reads of 2048 samples at a pilot pnrDb over its noise, from
/// start (the tuning's hold over).
double blendAfter(TStereoDecoder &decoder, double pnrDb, double seconds, std::uint64_t &since)
{
    for (double t = 0; t < seconds; t += 2048 / mpxRate) {
        since += 2048;
        decoder.follow(pnrDb, 2048, since);
    }
    return decoder.stereoBlend();
}

TEST(StereoDecoder, BlendsAWeakStationToMonoAndBackAfterTheTuningsHold)
{
    TStereoDecoder decoder;
    std::uint64_t since = 0;
    // The first fifth of a second of a tuning is held in stereo, whatever the noise.
    EXPECT_EQ(blendAfter(decoder, 20, 0.19, since), 1);
    // Down over a third of a second, to nothing under 39 dB.
    EXPECT_LT(blendAfter(decoder, 30, 1, since), 0.05);
    // Back up in a tenth.
    EXPECT_GT(blendAfter(decoder, 50, 0.5, since), 0.99);
    // Halfway between 39 and 43 dB: half of the difference.
    EXPECT_NEAR(blendAfter(decoder, 41, 3, since), 0.5, 0.01);
    decoder.reset();
    EXPECT_EQ(decoder.stereoBlend(), 1);
}

TEST(Deemphasis, FollowsTheTransmittersTimeConstantAtOneAndTenKilohertz)
{
    struct TCase {
        double microseconds, hz;
    } cases[] = {{50, 1000}, {50, 10000}, {75, 1000}, {75, 10000}, {50, 15000}};
    for (const TCase &c : cases) {
        TDeemphasis deemphasis(c.microseconds, mpxRate);
        std::vector<double> out;
        for (std::size_t n = 0; n < std::size_t(mpxRate / 2); ++n)
            out.push_back(deemphasis.step(std::sin(2 * M_PI * c.hz / mpxRate * double(n))));
        const double wt = 2 * M_PI * c.hz * c.microseconds * 1e-6;
        const double expected = -10 * std::log10(1 + wt * wt);
        EXPECT_NEAR(db(levelAt(out, c.hz, mpxRate, 2560)), expected, 0.1)
            << c.microseconds << " us at " << c.hz << " Hz";
    }
}

/// Mono and side of the resampler's output.
struct TResampled {
    std::vector<double> mono, side;
};

/// The pairs of a tone of amplitude 0.5 at hz in the multiplex, in mono and (its sign turned)
/// in side, for seconds.
std::vector<std::complex<float>> tonePairs(double hz, double seconds)
{
    std::vector<std::complex<float>> in(std::size_t(seconds * mpxRate));
    for (std::size_t n = 0; n < in.size(); ++n) {
        const auto v = float(0.5 * std::sin(2 * M_PI * hz / mpxRate * double(n)));
        in[n] = {v, -v};
    }
    return in;
}

/// The resampler's output for in, given blocks at a time (all of it when none).
TResampled resampled(const std::vector<std::complex<float>> &in, std::size_t blocks = 0)
{
    TAudioResampler resampler;
    const std::size_t total = in.size() / TAudioResampler::decimation;
    std::vector<std::complex<float>> out(total * TAudioResampler::interpolation);
    const std::size_t step = blocks ? blocks : total;
    for (std::size_t b = 0; b < total; b += step)
        resampler.process(in.data() + b * TAudioResampler::decimation, std::min(step, total - b),
                          out.data() + b * TAudioResampler::interpolation);
    TResampled sound;
    for (const std::complex<float> &z : out) {
        sound.mono.push_back(z.real());
        sound.side.push_back(z.imag());
    }
    return sound;
}

TResampled resampled(double hz, double seconds)
{
    return resampled(tonePairs(hz, seconds));
}

TEST(AudioResampler, MakesThreeSamplesOfSixteenAndKeepsTheToneWhereItWas)
{
    static_assert(mpxRate * TAudioResampler::interpolation / TAudioResampler::decimation ==
                  audioRate);
    const TResampled sound = resampled(1000, 1);
    ASSERT_EQ(sound.mono.size(), 48000u);
    for (const std::vector<double> *channel : {&sound.mono, &sound.side}) {
        const std::vector<double> settled(channel->begin() + 480, channel->end());
        EXPECT_NEAR(sdrtest::strongestNear(settled, 1000), 1000, 0.15);
        EXPECT_NEAR(db(levelAt(*channel, 1000, audioRate, 480) / 0.5), 0, 0.1);
        EXPECT_GT(sdrtest::sinadDb(settled, {1000}), 60);
    }
}

TEST(AudioResampler, StopsThePilotTheSubcarrierAndWhatWouldFoldBackIntoTheSound)
{
    // A tone above 24 kHz comes out folded: 30 kHz at 18 kHz, 38 kHz at 10 kHz, 57 kHz at 9 kHz;
    // through the 64 kHz between the filters, 50 kHz would be at 14 kHz and 120 kHz at 8 kHz.
    struct TCase {
        double hz, foldedHz, lowestDb, highestDb;
    } cases[] = {{100, 100, -0.1, 0.1},     {10000, 10000, -0.1, 0.1}, {15000, 15000, -0.2, 0.1},
                 {19000, 19000, -300, -60}, {30000, 18000, -300, -60}, {38000, 10000, -300, -60},
                 {50000, 14000, -300, -60}, {57000, 9000, -300, -60},  {78000, 14000, -300, -60},
                 {120000, 8000, -300, -60}};
    for (const TCase &c : cases) {
        const TResampled sound = resampled(c.hz, 0.5);
        for (const std::vector<double> *channel : {&sound.mono, &sound.side}) {
            const double gain = db(levelAt(*channel, c.foldedHz, audioRate, 480) / 0.5 + 1e-15);
            EXPECT_GE(gain, c.lowestDb) << c.hz << " Hz";
            EXPECT_LE(gain, c.highestDb) << c.hz << " Hz";
        }
    }
}

TEST(AudioResampler, GivesTheSameSoundInBlocksOfAnyCount)
{
    // A wrong phase or a pair lost at a call's border would show as a difference of the
    // signal's size; the order of the additions, which depends on the call, only in the last
    // bits.
    std::vector<std::complex<float>> in = tonePairs(1234, 0.2);
    for (std::size_t n = 0; n < in.size(); ++n)
        in[n] += std::complex<float>(0, 0.3f * float(std::cos(0.01 * double(n * n % 7919))));
    const TResampled whole = resampled(in);
    for (std::size_t blocks : {1u, 3u, 7u, 128u, 333u}) {
        const TResampled pieces = resampled(in, blocks);
        ASSERT_EQ(pieces.mono.size(), whole.mono.size());
        for (std::size_t k = 0; k < whole.mono.size(); ++k) {
            ASSERT_NEAR(pieces.mono[k], whole.mono[k], 1e-6) << "blocks of " << blocks << ", " << k;
            ASSERT_NEAR(pieces.side[k], whole.side[k], 1e-6) << "blocks of " << blocks << ", " << k;
        }
    }
}

TEST(AudioResampler, HoldsTheSoundBackNoLongerThanTheFilterItReplacedAndForgetsItAtAReset)
{
    // The delay of the one filter at 768 kHz this resampler replaced was 0.546 ms: a tuning's
    // sound comes no later.
    EXPECT_LE(TAudioResampler::delaySeconds(), 0.546e-3);
    // The tone's phase lags by the delay, in both channels alike (a tone whose half period is
    // longer than any delay allowed, so that the lag is read without ambiguity).
    const double seconds = 0.5, hz = 500;
    const TResampled sound = resampled(hz, seconds);
    std::vector<double> ideal;
    for (std::size_t k = 0; k < sound.mono.size(); ++k)
        ideal.push_back(0.5 * std::sin(2 * M_PI * hz / audioRate * double(k)));
    const auto settled = [](const std::vector<double> &x) {
        return std::vector<double>(x.begin() + 480, x.end());
    };
    const double lag = std::remainder(std::arg(sdrtest::amplitudeAt(settled(ideal), hz)) -
                                          std::arg(sdrtest::amplitudeAt(settled(sound.mono), hz)),
                                      2 * M_PI);
    EXPECT_NEAR(lag / (2 * M_PI * hz), TAudioResampler::delaySeconds(), 2e-6);
    const double sideLag =
        std::remainder(std::arg(-sdrtest::amplitudeAt(settled(ideal), hz)) -
                           std::arg(sdrtest::amplitudeAt(settled(sound.side), hz)),
                       2 * M_PI);
    EXPECT_NEAR(sideLag, lag, 1e-6);

    // After a reset, the past tone is gone: silence in, silence out.
    TAudioResampler resampler;
    const std::vector<std::complex<float>> tone = tonePairs(hz, 0.01);
    std::vector<std::complex<float>> out(tone.size());
    resampler.process(tone.data(), tone.size() / TAudioResampler::decimation, out.data());
    resampler.reset();
    const std::vector<std::complex<float>> silence(TAudioResampler::decimation * 8);
    resampler.process(silence.data(), 8, out.data());
    for (std::size_t k = 0; k < 8 * TAudioResampler::interpolation; ++k)
        EXPECT_EQ(out[k], std::complex<float>(0, 0)) << k;
}

/// The multiplex of a station of the synthetic band as the stages before the RDS demodulator
/// make it, for seconds.
std::vector<float> multiplexOf(const TSynthStation &station, double seconds)
{
    TSyntheticBand band({station}, 40);
    band.tune(station.kHz * 1000 - std::uint32_t(iqRate / 4), std::uint32_t(iqRate));
    std::vector<std::uint8_t> bytes(2 * std::size_t(seconds * iqRate));
    band.generate(bytes.data(), bytes.size() / 2);
    TQuarterShift shift;
    TChannelFilter channel;
    TFmDiscriminator discriminator(mpxRate);
    std::vector<std::complex<float>> shifted, decimated;
    shift.process(bytes.data(), bytes.size(), shifted);
    channel.process(shifted, decimated);
    std::vector<float> mpx(decimated.size());
    discriminator.process(decimated.data(), decimated.size(), mpx.data());
    return mpx;
}

TEST(RdsDemodulator, HearsTheNameWithinFourGroupsOfAStereoOrAMonoStationInBlocksOfAnySize)
{
    // Four groups 0A back to back take 0.35 s; the loops have 0.1 s more to lock.
    for (bool stereo : {true, false}) {
        TSynthStation station;
        station.kHz = 100000;
        station.ps = "MAYAK";
        station.order = "0";
        station.clock = false;
        station.stereo = stereo;
        const std::vector<float> mpx = multiplexOf(station, 0.45);
        // The multiplex comes in the resampler's blocks of 16 samples, in any number of them.
        for (std::size_t read : {std::size_t(4096), std::size_t(336), std::size_t(16)}) {
            TRdsDemodulator rds(mpxRate);
            for (std::size_t at = 0; at < mpx.size(); at += read)
                rds.process(mpx.data() + at, std::min(read, mpx.size() - at));
            EXPECT_EQ(rds.decoder().ps(), "MAYAK")
                << (stereo ? "stereo" : "mono") << ", reads of " << read;
            // A reset forgets the station.
            rds.reset();
            EXPECT_EQ(rds.decoder().ps(), "");
        }
    }
}

} // namespace
