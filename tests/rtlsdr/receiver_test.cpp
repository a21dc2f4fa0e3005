// The FM receiver on the synthetic band, in 8-bit IQ as a stick delivers it: what comes out is
// the station's sound, measured (its tone, the noise beside it, the other channel), and what
// the receiver says about the channel.

#include <cards/rtlsdr/fmreceiver.h>
#include <cards/rtlsdr/syntheticband.h>

#include "signal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{

constexpr std::uint32_t stationKHz = 100000;
constexpr std::size_t readBytes = 16384; // one read of a stick: 8 ms
constexpr double readSeconds = readBytes / 2.0 / TFmReceiver::iqRate;

/// Receives seconds of the band tuned to kHz, in reads of the size a stick delivers.
struct TReception {
    TSyntheticBand &band;
    TFmReceiver receiver;
    std::vector<std::int16_t> sound;
    double seconds = 0; ///< of signal received

    TReception(TSyntheticBand &aBand, std::uint32_t kHz, double deemphasis = 50)
        : band(aBand), receiver(deemphasis)
    {
        band.tune(kHz * 1000 - TFmReceiver::stationOffsetHz, TFmReceiver::iqRate);
    }
    TReception(TSyntheticBand &aBand, std::uint32_t kHz, double forSeconds, double deemphasis)
        : TReception(aBand, kHz, deemphasis)
    {
        run(forSeconds);
    }
    /// Receives until done holds after a read, at most forSeconds; whether done held.
    template <class F> bool runUntil(double forSeconds, F done)
    {
        std::vector<std::uint8_t> iq(readBytes);
        const double end = seconds + forSeconds;
        while (seconds + readSeconds / 2 < end) {
            band.generate(iq.data(), iq.size() / 2);
            receiver.process(iq.data(), iq.size(), sound);
            seconds += readSeconds;
            if (done())
                return true;
        }
        return false;
    }
    void run(double forSeconds)
    {
        runUntil(forSeconds, [] { return false; });
    }
    std::vector<double> left(std::size_t from) const { return sdrtest::channel(sound, 0, from); }
    std::vector<double> right(std::size_t from) const { return sdrtest::channel(sound, 1, from); }
};

TSynthStation station(std::uint32_t kHz, double left, double right, bool stereo = true)
{
    TSynthStation s;
    s.kHz = kHz;
    s.stereo = stereo;
    s.leftHz = left;
    s.rightHz = right;
    return s;
}

// Half a second of settling (filters, pilot lock) is left out of every measurement.
constexpr std::size_t settled = TFmReceiver::audioRate / 2;

double levelDb(const std::vector<double> &x, double hz)
{
    return 20 * std::log10(std::abs(sdrtest::amplitudeAt(x, hz)) + 1e-9);
}

struct MonoCase {
    const char *name;
    double cnrDb;
    double toneHz;
    double carrierOffsetHz; // the station's carrier off its frequency
    double dcOffset;        // the stick's converter offset, share of full scale
    double neighbourDb;     // stations 200 kHz either side, this strong (NAN: none)
    double emphasisUs;
};

std::string caseName(const ::testing::TestParamInfo<MonoCase> &info)
{
    return info.param.name;
}

class MonoReception : public ::testing::TestWithParam<MonoCase>
{
};

// A mono station: the tone at its frequency on both channels, 40 dB over everything else
// (noise, distortion, what neighbours and the DC spike leave), the channel said to be tuned,
// no stereo.
TEST_P(MonoReception, HoldsTheToneFortyDecibelsOverTheRest)
{
    const MonoCase &c = GetParam();
    TSynthStation s = station(stationKHz, c.toneHz, c.toneHz, false);
    s.offsetHz = c.carrierOffsetHz;
    s.emphasisUs = c.emphasisUs;
    std::vector<TSynthStation> stations = {s};
    if (!std::isnan(c.neighbourDb))
        for (std::uint32_t kHz : {stationKHz - 200, stationKHz + 200}) {
            TSynthStation n = station(kHz, 1700, 2300);
            n.levelDb = c.neighbourDb;
            stations.push_back(n);
        }
    TSyntheticBand band(stations, c.cnrDb);
    band.setDcOffset(c.dcOffset, -c.dcOffset);
    TReception rx(band, stationKHz, 1.6, c.emphasisUs);
    ASSERT_GE(rx.sound.size(), 2 * (settled + TFmReceiver::audioRate));
    const auto left = rx.left(settled), right = rx.right(settled);
    EXPECT_NEAR(sdrtest::strongestNear(left, c.toneHz), c.toneHz, 1.0);
    EXPECT_GE(sdrtest::sinadDb(left, {c.toneHz}), 40);
    EXPECT_GE(sdrtest::sinadDb(right, {c.toneHz}), 40);
    EXPECT_NEAR(levelDb(left, c.toneHz), levelDb(right, c.toneHz), 0.1);
    // The sound carries no constant from the carrier's offset.
    double mean = 0;
    for (double v : left)
        mean += v / double(left.size());
    EXPECT_LT(std::fabs(mean), 30);
    EXPECT_TRUE(rx.receiver.tuned());
    EXPECT_NEAR(rx.receiver.measurement().offsetHz, c.carrierOffsetHz, 500);
    EXPECT_FALSE(rx.receiver.stereo());
}

INSTANTIATE_TEST_SUITE_P(
    FmReceiver, MonoReception,
    ::testing::Values(MonoCase{"Clean", 45, 1000, 0, 0, NAN, 50},
                      MonoCase{"ModerateNoise", 25, 1000, 0, 0, NAN, 50},
                      MonoCase{"HighTone", 30, 7300, 0, 0, NAN, 50},
                      MonoCase{"CarrierThreeKilohertzHigh", 30, 1000, 3000, 0, NAN, 50},
                      MonoCase{"CarrierEightKilohertzLow", 30, 1000, -8000, 0, NAN, 50},
                      MonoCase{"StrongDcSpike", 30, 1000, 0, 0.1, NAN, 50},
                      MonoCase{"NeighboursAsStrong", 40, 1000, 0, 0, 0, 50},
                      MonoCase{"NeighboursTenDecibelsStronger", 40, 1000, 0, 0, 10, 50},
                      MonoCase{"Americas75us", 30, 1000, 0, 0, NAN, 75}),
    caseName);

struct StereoCase {
    const char *name;
    double cnrDb;
    double leftHz, rightHz; // 0: that channel silent
};

std::string stereoName(const ::testing::TestParamInfo<StereoCase> &info)
{
    return info.param.name;
}

class StereoReception : public ::testing::TestWithParam<StereoCase>
{
};

// Each channel's tone 25 dB or more over what of it leaks into the other channel, both ways.
TEST_P(StereoReception, KeepsLeftAndRightTwentyFiveDecibelsApart)
{
    const StereoCase &c = GetParam();
    TSyntheticBand band({station(stationKHz, c.leftHz, c.rightHz)}, c.cnrDb);
    TReception rx(band, stationKHz, 1.6, 50);
    const auto left = rx.left(settled), right = rx.right(settled);
    for (auto [hz, own, other] :
         {std::tuple{c.leftHz, &left, &right}, {c.rightHz, &right, &left}}) {
        if (hz == 0)
            continue;
        SCOPED_TRACE(hz);
        EXPECT_NEAR(sdrtest::strongestNear(*own, hz), hz, 1.0);
        EXPECT_GT(std::abs(sdrtest::amplitudeAt(*own, hz)), 10000);
        EXPECT_GE(levelDb(*own, hz) - levelDb(*other, hz), 25);
    }
    EXPECT_TRUE(rx.receiver.stereo());
    EXPECT_TRUE(rx.receiver.tuned());
}

INSTANTIATE_TEST_SUITE_P(FmReceiver, StereoReception,
                         ::testing::Values(StereoCase{"LeftOnlyClean", 45, 1000, 0},
                                           StereoCase{"RightOnlyClean", 45, 0, 1000},
                                           StereoCase{"LeftOnlyModerateNoise", 30, 1000, 0},
                                           StereoCase{"RightOnlyModerateNoise", 30, 0, 2500},
                                           StereoCase{"BothDifferentTones", 40, 1000, 1500}),
                         stereoName);

// Between stations, beside one and on an empty band: nothing is tuned and nothing is heard,
// though the receiver measures all the time.
TEST(FmReceiver, NothingBetweenStations)
{
    struct {
        const char *where;
        std::vector<std::uint32_t> stations;
        std::uint32_t tunedKHz;
    } cases[] = {
        {"400 kHz from the only station", {100000}, 100400},
        {"half-way between two stations", {99800, 100200}, 100000},
        {"one 50 kHz step beside a station", {100000}, 100050},
        {"two steps beside a station", {100000}, 99900},
        {"an empty band", {}, 100000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.where);
        std::vector<TSynthStation> stations;
        for (std::uint32_t kHz : c.stations)
            stations.push_back(station(kHz, 1000, 1500));
        TSyntheticBand band(stations, 30);
        TReception rx(band, c.tunedKHz, 0.5, 50);
        EXPECT_GT(rx.receiver.measurements(), 10u);
        EXPECT_FALSE(rx.receiver.tuned());
        EXPECT_FALSE(rx.receiver.stereo());
        EXPECT_LT(sdrtest::rms(rx.left(0)), 1.0);
        EXPECT_LT(sdrtest::rms(rx.right(0)), 1.0);
    }
}

// De-emphasis undoes the transmitter's pre-emphasis: a 10 kHz tone comes out as loud as a
// 1 kHz one when both use the same time constant, and clearly louder when the receiver's is
// the shorter.
TEST(FmReceiver, DeemphasisMatchesTheTransmitters)
{
    struct {
        double sentUs, receivedUs;
        double lowDb, highDb; // the 10 kHz tone's level over the 1 kHz tone's, allowed range
    } cases[] = {{50, 50, -0.5, 0.5}, {75, 75, -0.5, 0.5}, {75, 50, 2.0, 5.0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.sentUs << " us sent, " << c.receivedUs << " us");
        TSynthStation s = station(stationKHz, 1000, 10000, false);
        s.emphasisUs = c.sentUs;
        TSyntheticBand band({s}, 45);
        TReception rx(band, stationKHz, 1.2, c.receivedUs);
        const auto left = rx.left(settled);
        const double rise = levelDb(left, 10000) - levelDb(left, 1000);
        EXPECT_GE(rise, c.lowDb);
        EXPECT_LE(rise, c.highDb);
    }
}

// The programme service name within three seconds of signal, at moderate noise, with and
// without a pilot to take the RDS carrier from.
TEST(FmReceiver, PsNameWithinThreeSeconds)
{
    struct {
        const char *what;
        double cnrDb;
        bool stereo;
        double carrierOffsetHz;
    } cases[] = {
        {"stereo, moderate noise", 25, true, 0},
        {"mono, moderate noise", 25, false, 0},
        {"stereo, carrier 3 kHz off", 30, true, 3000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TSynthStation s = station(stationKHz, 1000, 1500, c.stereo);
        s.ps = "MAYAK";
        s.offsetHz = c.carrierOffsetHz;
        TSyntheticBand band({s}, c.cnrDb);
        TReception rx(band, stationKHz);
        EXPECT_TRUE(rx.runUntil(3.0, [&] { return !rx.receiver.rdsName().empty(); }));
        EXPECT_EQ(rx.receiver.rdsName(), "MAYAK");
        // And it stays.
        rx.run(1.0);
        EXPECT_EQ(rx.receiver.rdsName(), "MAYAK");
    }
}

// A station in a broadcaster's order: the name, the RadioText, the programme type, and the
// clock time at the start of the band clock's next minute (2 s in), none before.
TEST(FmReceiver, TheBroadcastersOrderBringsNameTextTypeAndClock)
{
    TSynthStation s = station(stationKHz, 1000, 1500);
    s.ps = "MAYAK";
    s.text = "Now on air: the news at ten";
    s.pty = 1;
    s.clockOffsetHalfHours = -7;
    TSyntheticBand band({s}, 30);
    TReception rx(band, stationKHz);
    const TRdsDecoder &rds = rx.receiver.rdsDemodulator().decoder();
    rx.run(1.9);
    EXPECT_FALSE(rds.clock().valid) << "no clock time before the minute begins";
    EXPECT_TRUE(rx.runUntil(
        6.0, [&] { return rds.clock().valid && !rds.radioText().empty() && !rds.ps().empty(); }));
    EXPECT_EQ(rds.ps(), "MAYAK");
    EXPECT_EQ(rds.radioText(), s.text);
    EXPECT_EQ(rds.pty(), 1);
    EXPECT_EQ(rds.pi(), s.pi);
    const TRdsDecoder::TClock &c = rds.clock();
    EXPECT_EQ((std::vector<int>{c.year, c.month, c.day, c.hour, c.minute, c.offsetHalfHours}),
              (std::vector<int>{2027, 1, 3, 10, 0, -7}));
}

// The name comes as fast as the order sends it: back to back within half a second; one group
// in sixteen (the RadioText between) takes four of its cycles, 5.6 s.
TEST(FmReceiver, TheNameComesAsTheOrderSendsIt)
{
    const struct {
        const char *order;
        double notBefore, within;
    } cases[] = {
        {"0", 0, 0.6},
        {"0222222222222222", 3.5, 7.0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.order);
        TSynthStation s = station(stationKHz, 1000, 1500);
        s.ps = "MAYAK";
        s.text = "Sixty-four characters of RadioText between the name's groups...";
        s.order = c.order;
        s.clock = false;
        TSyntheticBand band({s}, 40);
        TReception rx(band, stationKHz);
        EXPECT_TRUE(rx.runUntil(c.within, [&] { return !rx.receiver.rdsName().empty(); }));
        EXPECT_GE(rx.seconds, c.notBefore);
        EXPECT_EQ(rx.receiver.rdsName(), "MAYAK");
    }
}

// From the first sample of a new tuning the station is heard within 40 ms of its signal: the
// first channel measurement (16 ms) opens the sound, the filters add their delay.
TEST(FmReceiver, SoundWithinFortyMillisecondsOfSignal)
{
    TSyntheticBand band({station(stationKHz, 1000, 1500)}, 40);
    TReception rx(band, stationKHz, 0.2, 50);
    std::size_t first = 0;
    while (first < rx.sound.size() && std::abs(rx.sound[first]) <= 1000)
        ++first;
    ASSERT_LT(first, rx.sound.size());
    EXPECT_LE(double(first / 2) / TFmReceiver::audioRate, 0.040);
}

// The stick's bytes may come in reads of any size; the I and Q of a sample split over two
// reads still belong together, so the sound is that of even reads. (Not to the bit: the
// channel measurements span whole reads, and the sound comes on with the read that brings the
// first one.)
TEST(FmReceiver, ReadsOfAnySizeGiveTheSameSound)
{
    const std::vector<TSynthStation> stations = {station(stationKHz, 1000, 1500)};
    TSyntheticBand band(stations, 40);
    band.tune(stationKHz * 1000 - TFmReceiver::stationOffsetHz, TFmReceiver::iqRate);
    std::vector<std::uint8_t> iq(2 * TFmReceiver::iqRate / 4);
    band.generate(iq.data(), iq.size() / 2);

    TFmReceiver even, odd;
    std::vector<std::int16_t> evenSound, oddSound;
    for (std::size_t at = 0; at < iq.size(); at += readBytes)
        even.process(iq.data() + at, std::min(readBytes, iq.size() - at), evenSound);
    const std::size_t sizes[] = {1, 7, 4097, 16383, 2, 333};
    std::size_t at = 0;
    for (std::size_t k = 0; at < iq.size(); ++k) {
        const std::size_t n = std::min(sizes[k % std::size(sizes)], iq.size() - at);
        odd.process(iq.data() + at, n, oddSound);
        at += n;
    }
    ASSERT_EQ(evenSound.size(), oddSound.size());
    const std::size_t on = TFmReceiver::audioRate / 10;
    for (int ch : {0, 1}) {
        const auto a = sdrtest::channel(evenSound, ch, on), b = sdrtest::channel(oddSound, ch, on);
        std::vector<double> difference(a.size());
        for (std::size_t n = 0; n < a.size(); ++n)
            difference[n] = a[n] - b[n];
        EXPECT_GT(sdrtest::rms(a), 3000);
        EXPECT_LT(sdrtest::rms(difference), 0.01 * sdrtest::rms(a));
    }
}

} // namespace

namespace
{

TEST(FmReceiver, ThePilotMakesNoProductsWithTheSound)
{
    // Two tones, one on each channel: the pilot's products with them (19 kHz less their sum,
    // 19 kHz less twice one) stay 75 dB under the tones in both channels.
    struct {
        double f1, f2;
    } pairs[] = {{5000, 6500}, {4000, 7000}, {2500, 6000}};
    for (const auto &p : pairs) {
        TSynthStation s;
        s.kHz = stationKHz;
        s.leftHz = p.f1;
        s.rightHz = p.f2;
        // Within 75 kHz of deviation after pre-emphasis, as a broadcaster's limiter keeps them.
        s.toneLevel = 0.4;
        TSyntheticBand band({s}, 45);
        TReception rx(band, stationKHz, 3, 50);
        for (int which = 0; which < 2; ++which) {
            const auto x = sdrtest::channel(rx.sound, which, TFmReceiver::audioRate);
            const double tone = std::abs(sdrtest::amplitudeAt(x, which == 0 ? p.f1 : p.f2));
            for (double product : {19000 - (p.f1 + p.f2), 19000 - 2 * p.f1, 19000 - 2 * p.f2}) {
                const double db =
                    20 * std::log10(std::abs(sdrtest::amplitudeAt(x, product)) / tone);
                EXPECT_LT(db, -75) << p.f1 << " and " << p.f2 << " Hz, product at " << product
                                   << " Hz in channel " << which;
            }
        }
    }
}

} // namespace

namespace
{

TEST(FmReceiver, WithTheSoundOffOnlyTheSoundIsMissing)
{
    TSynthStation s;
    s.kHz = stationKHz;
    s.ps = "MAYAK";
    TSyntheticBand on({s}, 40), off({s}, 40);
    TReception heard(on, stationKHz), quiet(off, stationKHz);
    quiet.receiver.setSound(false);
    heard.run(2.5);
    quiet.run(2.5);
    EXPECT_TRUE(quiet.sound.empty());
    EXPECT_GT(heard.sound.size(), 2 * 100000u);
    EXPECT_EQ(quiet.receiver.measurements(), heard.receiver.measurements());
    EXPECT_EQ(quiet.receiver.measurement().snrDb, heard.receiver.measurement().snrDb);
    EXPECT_TRUE(quiet.receiver.tuned());
    EXPECT_TRUE(quiet.receiver.stereo());
    EXPECT_EQ(quiet.receiver.rdsName(), "MAYAK");
    // Back on, the sound is the station's.
    quiet.receiver.setSound(true);
    quiet.run(0.5);
    const auto left = sdrtest::channel(quiet.sound, 0, TFmReceiver::audioRate / 10);
    EXPECT_GT(std::abs(sdrtest::amplitudeAt(left, s.leftHz)), 10000);
}

} // namespace

namespace
{

TEST(FmReceiver, AWeakStereoStationIsBlendedToMono)
{
    // The same tone on both channels of a stereo station: weak, it is heard as clean as mono
    // would be, and stereo is not shown; strong, the channels stay apart.
    struct {
        double cnrDb;
        bool stereo;
        double sinadAtLeast, separationAtLeast;
    } cases[] = {{18, false, 40, 0}, {40, true, 40, 45}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.cnrDb);
        TSynthStation s;
        s.kHz = stationKHz;
        s.leftHz = s.rightHz = 1000;
        TSyntheticBand both({s}, c.cnrDb);
        TReception rx(both, stationKHz, 2.5, 50);
        EXPECT_GE(sdrtest::sinadDb(rx.left(TFmReceiver::audioRate / 2), {1000}), c.sinadAtLeast);
        EXPECT_EQ(rx.receiver.stereo(), c.stereo);
        if (c.separationAtLeast > 0) {
            s.rightHz = 0;
            TSyntheticBand left({s}, c.cnrDb);
            TReception apart(left, stationKHz, 2.5, 50);
            const auto l = apart.left(TFmReceiver::audioRate / 2);
            const auto r = apart.right(TFmReceiver::audioRate / 2);
            EXPECT_GE(20 * std::log10(std::abs(sdrtest::amplitudeAt(l, 1000)) /
                                      std::abs(sdrtest::amplitudeAt(r, 1000))),
                      c.separationAtLeast);
        }
    }
}

} // namespace
