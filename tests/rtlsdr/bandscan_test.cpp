// The fast band scan on the synthetic band: every station found at its frequency and nothing
// else, in layouts that are hard for it (neighbours 200 kHz apart, a weak station beside strong
// ones, carriers off the grid, an empty band), then the RDS names of the stations found.

#include <cards/rtlsdr/bandscan.h>
#include <cards/rtlsdr/syntheticband.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace
{

struct TStation {
    std::uint32_t kHz;
    double levelDb = 0;
    double offsetHz = 0;
};

struct ScanCase {
    const char *name;
    double cnrDb; // of a station at 0 dB
    std::vector<TStation> stations;
    std::optional<std::vector<std::uint32_t>> expected; // none: the stations' own frequencies
    double dcOffset = 0;
    double iqGainError = 0, iqPhaseDegrees = 0; // a stick whose Q rail is not quite its I rail
};

std::string caseName(const ::testing::TestParamInfo<ScanCase> &info)
{
    return info.param.name;
}

std::vector<TSynthStation> synthesised(const std::vector<TStation> &stations)
{
    std::vector<TSynthStation> out;
    for (std::size_t i = 0; i < stations.size(); ++i) {
        TSynthStation s;
        s.kHz = stations[i].kHz;
        s.levelDb = stations[i].levelDb;
        s.offsetHz = stations[i].offsetHz;
        s.leftHz = TSyntheticBand::toneHz(i);
        s.rightHz = s.leftHz + 500;
        s.stereo = i % 2 == 0;
        out.push_back(s);
    }
    return out;
}

std::vector<std::uint32_t> frequencies(const std::vector<TFoundStation> &found)
{
    std::vector<std::uint32_t> kHz;
    for (const TFoundStation &f : found)
        kHz.push_back(f.kHz);
    return kHz;
}

class BandScan : public ::testing::TestWithParam<ScanCase>
{
};

TEST_P(BandScan, FindsEveryStationAndNoPhantom)
{
    const ScanCase &c = GetParam();
    TSyntheticSource source(synthesised(c.stations), c.cnrDb, false);
    source.setDcOffset(c.dcOffset, c.dcOffset / 2);
    source.setIqImbalance(c.iqGainError, c.iqPhaseDegrees);
    std::vector<TFoundStation> found;
    ASSERT_TRUE(sweepBand(source, 87000, 108000, {}, found));
    std::vector<std::uint32_t> expected;
    if (c.expected)
        expected = *c.expected;
    else
        for (const TStation &s : c.stations)
            expected.push_back(s.kHz);
    EXPECT_EQ(frequencies(found), expected);
}

// Levels are of the carrier; the noise is given as the carrier-to-noise ratio of a station at
// 0 dB in 200 kHz, so a station at -25 dB in a band of CNR 45 dB stands 20 dB over the noise.
INSTANTIATE_TEST_SUITE_P(
    SyntheticBand, BandScan,
    ::testing::Values(
        ScanCase{"DefaultStations",
                 40,
                 {{87500}, {91200}, {95000}, {100100}, {101700}, {104300}, {107400}},
                 {}},
        ScanCase{"AtTheBandEdges", 40, {{87000}, {108000}}, {}},
        ScanCase{"NeighboursTwoHundredKilohertzApart",
                 40,
                 {{99800}, {100000, -6}, {100200}, {100400, -3}},
                 {}},
        ScanCase{"WeakBetweenTwoStrong", 45, {{99800}, {100000, -25}, {100200}}, {}},
        ScanCase{"WeakBesideStrong", 45, {{100000}, {100300, -28}}, {}},
        ScanCase{"WeakAlone", 45, {{90000, -30}, {103000, -30}}, {}},
        ScanCase{"CarriersOffTheGrid",
                 40,
                 {{89000, 0, 12000}, {96500, 0, -18000}, {104000, 0, 4000}},
                 {}},
        ScanCase{"FiftyKilohertzGrid", 40, {{98050}, {98350}, {101950}}, {}},
        ScanCase{"StrongDcSpike", 40, {{92000}, {100000}}, {}, 0.1},
        // Images 33 dB down, 12 dB over the noise, mirrored around every centre of the sweep.
        ScanCase{"MirrorImagesOfStrongStations",
                 45,
                 {{88100}, {93700}, {99900}, {104500}},
                 {},
                 0,
                 0.03,
                 2},
        ScanCase{"EmptyBandNoisy", 20, {}, {}},
        ScanCase{"BelowTheThreshold", 30, {{95000, -25}}, std::vector<std::uint32_t>{}},
        ScanCase{"ManyStations",
                 40,
                 {{87900},
                  {88300},
                  {88700},
                  {89100},
                  {89500, -10},
                  {90000},
                  {90300, -15},
                  {90700},
                  {91100},
                  {91500},
                  {92000, -20},
                  {106200},
                  {106600},
                  {107000}},
                 {}}),
    caseName);

/// The synthetic band that stops delivering after a number of reads, as a pulled stick.
class TEndingSource final : public TIqSource
{
public:
    TEndingSource(std::vector<TSynthStation> stations, int aReads)
        : inner(std::move(stations), 40, false), reads(aReads)
    {
    }
    bool tune(std::uint32_t centreHz, std::uint32_t sampleRate) override
    {
        return inner.tune(centreHz, sampleRate);
    }
    std::size_t read(std::uint8_t *buffer, std::size_t size) override
    {
        if (reads-- <= 0)
            inner.unplug();
        return inner.read(buffer, size);
    }
    void cancel() override { inner.cancel(); }
    TSourceReport problem() const override { return inner.problem(); }
    void stopAfter(int more) { reads = more; }

private:
    TSyntheticSource inner;
    int reads;
};

TEST(BandScanNames, EachStationWithRdsGetsItsNameTheOthersNone)
{
    std::vector<TSynthStation> stations = synthesised({{91200}, {95000}, {104300}});
    stations[0].ps = "MAYAK";
    stations[2].ps = "RECORD";
    stations[2].stereo = false;
    TSyntheticSource source(stations, 30, false);
    std::vector<TFoundStation> found;
    const TBandScanLimits limits;
    ASSERT_TRUE(sweepBand(source, 87000, 108000, limits, found));
    ASSERT_TRUE(listenForNames(source, limits, 50, found));
    ASSERT_EQ(frequencies(found), (std::vector<std::uint32_t>{91200, 95000, 104300}));
    EXPECT_EQ(found[0].name, "MAYAK");
    EXPECT_EQ(found[1].name, "");
    EXPECT_EQ(found[2].name, "RECORD");
}

TEST(BandScanNames, TheListenLastsAsLongAsTheNameTakesWithinBounds)
{
    // The name in one group of four (RadioText between): its cycle is 1.4 s, and each part
    // counts at its second reception, so the name takes up to 2.8 s; a station without RDS is
    // left after 0.5 s without a block.
    std::vector<TSynthStation> stations = synthesised({{91200}, {95000}, {104300}});
    stations[0].ps = "MAYAK";
    stations[0].order = "0222";
    stations[2].ps = "RECORD";
    stations[2].order = "0222";
    TSyntheticSource source(stations, 40, false);
    std::vector<TFoundStation> found;
    const TBandScanLimits limits;
    ASSERT_TRUE(sweepBand(source, 87000, 108000, limits, found));
    ASSERT_EQ(frequencies(found), (std::vector<std::uint32_t>{91200, 95000, 104300}));
    ASSERT_TRUE(listenForNames(source, limits, 50, found));
    EXPECT_EQ(found[0].name, "MAYAK");
    EXPECT_EQ(found[1].name, "");
    EXPECT_EQ(found[2].name, "RECORD");
}

TEST(BandScanNames, ASourceThatStopsEndsTheScanWithFalse)
{
    for (int reads : {0, 3, 40}) {
        SCOPED_TRACE(reads);
        TEndingSource source(synthesised({{91200}}), reads);
        std::vector<TFoundStation> found;
        EXPECT_FALSE(sweepBand(source, 87000, 108000, {}, found));
    }
    // Gone while listening for names.
    std::vector<TSynthStation> stations = synthesised({{91200}});
    stations[0].ps = "MAYAK";
    TEndingSource source(stations, 1000000);
    std::vector<TFoundStation> found;
    ASSERT_TRUE(sweepBand(source, 87000, 108000, {}, found));
    ASSERT_EQ(found.size(), 1u);
    source.stopAfter(20); // long before the name is in
    EXPECT_FALSE(listenForNames(source, {}, 50, found));
    EXPECT_EQ(found[0].name, "");
}

} // namespace
