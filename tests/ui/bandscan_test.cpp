// TBandScan on its own, over a card that tells all it can: the runs of positions that report a
// station, the names, a scan cut short, the card's sound and frequency afterwards, and a card
// with a fast scan of its own.

#include "../port/virtualclock.h"
#include "fakecard.h"

#include <ui/bandscan.h>

#include <tvision/tv.h>

#include <gtest/gtest.h>

namespace
{

struct Found {
    std::uint32_t kHz;
    std::string name; ///< UTF-8
    friend bool operator==(const Found &, const Found &) = default;
    friend std::ostream &operator<<(std::ostream &os, const Found &f)
    {
        return os << f.kHz << " '" << f.name << "'";
    }
};

std::vector<Found> found(const TBandScan &scan)
{
    std::vector<Found> out;
    for (const TFoundStation &s : scan.found())
        out.push_back({s.kHz, cp866::toUtf8(s.name.c_str())});
    return out;
}

/// Steps until the band is done, or at most limit steps.
int run(TBandScan &scan, int limit = 10000)
{
    int steps = 0;
    while (steps < limit && scan.step())
        ++steps;
    return steps;
}

TEST(BandScanTest, EachRunOfStationsIsOneStationAtItsMiddle)
{
    TFakeCard card;
    card.stations = {
        {87000, 87100},   // at the bottom edge: 87.00 to 87.10
        {90000, 90050},   // two positions: the lower one
        {95000, 95000},   // one position
        {100000, 100200}, // five positions
        {107900, 108000}, // at the top edge
    };
    TBandScan scan(card, 100000, true);
    scan.start();
    run(scan);
    EXPECT_TRUE(scan.done());
    scan.finish();
    EXPECT_EQ(found(scan), (std::vector<Found>{
                               {87050, ""}, {90000, ""}, {95000, ""}, {100100, ""}, {107950, ""}}));
    EXPECT_EQ(scan.positions(), 421);
    EXPECT_EQ(card.tunings, 421 + 1) << "each position once, then back";
    // The seek's test at every position: three reports of a station, or the first that is not.
    int stationSteps = 3 + 2 + 1 + 5 + 3;
    EXPECT_EQ(card.tests, stationSteps * 3 + (421 - stationSteps));
}

TEST(BandScanTest, OfTwoMiddlePositionsTheStrongerSignalTells)
{
    // Neighbouring ranges with their own signal make one run over positions of other signals.
    TFakeCard card;
    card.stations = {
        // 90.00 and 90.05 with the same signal: the lower.
        {90000, 90050, 30},
        // 95.00 to 95.15, four positions: 95.10 is stronger than 95.05.
        {95000, 95000, 30},
        {95050, 95050, 60},
        {95100, 95100, 80},
        {95150, 95150, 40},
        // 100.00 to 100.10: the middle of three, whatever its signal.
        {100000, 100000, 90},
        {100050, 100050, 10},
        {100100, 100100, 90},
        // A card that does not grade its signal: the lower.
        {104000, 104050, -1},
    };
    TBandScan scan(card, 95000, true);
    scan.start();
    run(scan);
    scan.finish();
    EXPECT_EQ(found(scan),
              (std::vector<Found>{{90000, ""}, {95100, ""}, {100050, ""}, {104000, ""}}));
}

TEST(BandScanTest, NamesEachStationWithTheFirstRdsNameOfItsRun)
{
    TFakeCard card;
    card.stations = {{91000, 91050, -1, -1, ""},
                     {91100, 91150, -1, -1, "Маяк"_cp866},
                     {101700, 101700, -1, -1, "Ретро"_cp866}};
    TBandScan scan(card, 95000, true);
    scan.start();
    run(scan);
    scan.finish();
    EXPECT_EQ(found(scan), (std::vector<Found>{{91050, "Маяк"}, {101700, "Ретро"}}))
        << "91.00 to 91.15 is one run";
}

TEST(BandScanTest, SoundOffWhileItRunsThenBackToTheFrequencyAndTheSoundItHad)
{
    struct Case {
        const char *name;
        std::uint32_t returnKHz;
        bool soundOn;
        int stepsBeforeTheEnd; ///< -1: the whole band
        std::uint32_t kHzAfter;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"whole band, sound on", 101700, true, -1, 101700, {"mute", "unmute"}},
        {"whole band, sound off", 101700, false, -1, 101700, {"mute"}},
        {"cut short", 99000, true, 20, 99000, {"mute", "unmute"}},
        {"no frequency to go back to", 0, true, -1, 108000, {"mute", "unmute"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TFakeCard card;
        card.sound = true;
        TBandScan scan(card, c.returnKHz, c.soundOn);
        scan.start();
        EXPECT_FALSE(card.sound);
        run(scan, c.stepsBeforeTheEnd < 0 ? 10000 : c.stepsBeforeTheEnd);
        EXPECT_FALSE(card.sound) << "still off at the last step";
        scan.finish();
        scan.finish(); // a second time does nothing more
        EXPECT_EQ(card.freq, c.kHzAfter);
        EXPECT_EQ(card.calls, c.calls);
    }
}

TEST(BandScanTest, CutShortItKeepsWhatItFoundAndTheRunInProgress)
{
    TFakeCard card;
    card.stations = {{88000, 88000}, {90000, 90200}, {100000, 100000}};
    TBandScan scan(card, 95000, true);
    scan.start();
    // 87.00 is position 0: 64 steps test up to 90.15, inside the run.
    run(scan, 64);
    EXPECT_EQ(scan.testedKHz(), 90150u);
    EXPECT_EQ(scan.position(), 64);
    EXPECT_EQ(found(scan), (std::vector<Found>{{88000, ""}}));
    scan.finish();
    EXPECT_EQ(found(scan), (std::vector<Found>{{88000, ""}, {90050, ""}}))
        << "the part of the run seen: 90.00 to 90.15";
}

/// What the scan window would show after a step.
struct Seen {
    std::uint32_t kHz;
    bool naming;
    double progress;
    std::size_t found;
    friend bool operator==(const Seen &, const Seen &) = default;
    friend std::ostream &operator<<(std::ostream &os, const Seen &s)
    {
        return os << s.kHz << (s.naming ? " naming " : " ") << s.progress << " " << s.found;
    }
};

TEST(BandScanTest, ACardsOwnFastScanStandsForTheStepsAndIsFollowedAsItGoes)
{
    TFakeCard card;
    card.hasFastScan = true;
    card.fastSteps = {{0, false, {}},
                      {95000, false, {}},
                      {108000, false, {}},
                      {87500, true, {{87500, ""}, {104300, ""}}},
                      {104300, true, {{87500, ""}, {104300, "Бизнес"_cp866}}}};
    card.fastResult = {{104300, "Бизнес"_cp866},
                       {87500, ""},
                       {120000, "далеко"_cp866},
                       {87500, "дважды"_cp866},
                       {91200, ""},
                       {101690, "Ретро"_cp866}, // beside the grid: at its nearest position
                       {107990, ""}};
    TBandScan scan(card, 95000, false);
    scan.start();
    std::vector<Seen> seen;
    while (scan.step())
        seen.push_back({scan.testedKHz(), scan.naming(), scan.progress(), scan.found().size()});
    EXPECT_EQ(seen, (std::vector<Seen>{{87000, false, 0, 0},
                                       {87000, false, 0, 0}, // started: nothing told yet
                                       {95000, false, 8.0 / 21, 0},
                                       {108000, false, 1, 0},
                                       {87500, true, 0, 2},
                                       {104300, true, 0.5, 2}}));
    EXPECT_TRUE(scan.done());
    scan.finish();
    EXPECT_EQ(
        found(scan),
        (std::vector<Found>{
            {87500, "дважды"}, {91200, ""}, {101700, "Ретро"}, {104300, "Бизнес"}, {108000, ""}}))
        << "in frequency order, in the band, on its grid, each frequency once with a name";
    EXPECT_EQ(card.tunings, 1) << "only back to where it was";
    EXPECT_EQ(card.tests, 0);
    EXPECT_EQ(card.calls, (std::vector<std::string>{"mute", "startScan"})) << "nothing to stop";
}

TEST(BandScanTest, AFastScanCutShortIsStoppedWithWhatItFoundAndOneThatFailsKeepsItToo)
{
    TFakeCard card;
    card.hasFastScan = true;
    card.fastSteps = {{100000, false, {}}, {91200, true, {{91200, "Маяк"_cp866}, {101700, ""}}}};
    {
        TBandScan scan(card, 95000, true);
        scan.start();
        EXPECT_TRUE(scan.step());
        EXPECT_TRUE(scan.step());
        EXPECT_TRUE(scan.step());
        scan.finish();
        EXPECT_EQ(found(scan), (std::vector<Found>{{91200, "Маяк"}, {101700, ""}}));
        EXPECT_EQ(card.calls,
                  (std::vector<std::string>{"mute", "startScan", "stopScan", "unmute"}));
        EXPECT_EQ(card.freq, 95000u);
    }
    card.calls.clear();
    card.fastFails = true;
    card.fastResult = {{91200, ""}};
    TBandScan scan(card, 95000, true);
    scan.start();
    int steps = run(scan);
    EXPECT_EQ(steps, 3) << "its two reports, then the failure ends it";
    scan.finish();
    EXPECT_EQ(found(scan), (std::vector<Found>{{91200, ""}}));
    EXPECT_EQ(card.calls, (std::vector<std::string>{"mute", "startScan", "unmute"}));
    EXPECT_EQ(card.tests, 0) << "no step-by-step scan after it";
}

TEST(BandScanTest, OnACardWithRdsEachNewStationWithoutANameIsListenedToForIt)
{
    // The names come 700 ms after a tuning, on the clock that the card's waits move on.
    TTestBus bus;
    TFakeCard card;
    card.rds = true;
    card.nameClockUs = &bus.clock.us;
    card.nameAfterMs = 700;
    card.stations = {{88000, 88000, -1, -1, "Первое"_cp866},
                     {91200, 91200, -1, -1, "Маяк"_cp866},
                     {95000, 95000, -1, -1, "Пресет"_cp866},
                     {101700, 101700, -1, -1, ""}}; // sends no name
    TBandScan scan(card, 100000, true);
    scan.skipNames({95000});
    scan.start();
    int steps = 0;
    while (steps < 421 && scan.step())
        ++steps;
    EXPECT_TRUE(scan.naming()) << "the band done, the names follow";
    EXPECT_EQ(scan.testedKHz(), 88000u);
    EXPECT_EQ(scan.progress(), 0);
    const std::uint64_t sweepUs = bus.clock.us;
    std::vector<std::uint32_t> listened;
    while (scan.step())
        if (listened.empty() || listened.back() != scan.testedKHz())
            listened.push_back(scan.testedKHz());
    EXPECT_EQ(listened, (std::vector<std::uint32_t>{88000, 91200, 101700}))
        << "not the preset's station";
    scan.finish();
    EXPECT_EQ(found(scan),
              (std::vector<Found>{{88000, "Первое"}, {91200, "Маяк"}, {95000, ""}, {101700, ""}}));
    // Each named one as soon as its name is there; the silent one for the longest listen.
    EXPECT_EQ(bus.clock.us - sweepUs, (700 + 700 + TBandScan::nameListenMs) * 1000ull);
    EXPECT_EQ(card.freq, 100000u);
    EXPECT_EQ(card.calls, (std::vector<std::string>{"mute", "unmute"})) << "silent throughout";
}

TEST(BandScanTest, TheListenForANameEndsWhenNoRdsBlockHasComeForHalfASecond)
{
    // One station that sends no name; how long it is listened to depends on what the card can
    // tell of the blocks it receives.
    struct Case {
        const char *what;
        long blocks;
        unsigned blockEveryMs;
        unsigned listenMs;
    };
    const Case cases[] = {
        {"blocks not counted: the longest listen", -1, 0, TBandScan::nameListenMs},
        {"no block at all", 0, 0, TBandScan::nameSilenceMs},
        {"blocks keep coming, no name among them", -1, 22, TBandScan::nameListenMs},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TTestBus bus;
        TFakeCard card;
        card.rds = true;
        card.nameClockUs = &bus.clock.us;
        card.blocks = c.blocks;
        card.blockEveryMs = c.blockEveryMs;
        card.stations = {{101700, 101700, -1, -1, ""}};
        TBandScan scan(card, 100000, true);
        scan.start();
        while (!scan.naming() && scan.step()) {
        }
        const std::uint64_t sweepUs = bus.clock.us;
        run(scan);
        scan.finish();
        EXPECT_EQ(bus.clock.us - sweepUs, c.listenMs * 1000ull);
    }
}

TEST(BandScanTest, AStationIsKnownByAPresetWhereItWasHeardOrAStepBeside)
{
    // Heard from 100.00 to 100.20 (found at 100.10), at 95.00 alone, and at 104.30 alone,
    // without a name, so that the listen for names shows which count as known. A card's own
    // fast scan tells only where each station is: it is heard there.
    struct Case {
        const char *name;
        std::vector<std::uint32_t> presets;
        std::vector<bool> known, knownFast; ///< of the three stations, in frequency order
    };
    const Case cases[] = {
        {"none", {}, {false, false, false}, {false, false, false}},
        {"at the run's edges", {95000, 100000, 104300}, {true, true, true}, {true, false, true}},
        {"the run's other edge", {100200}, {false, true, false}, {false, false, false}},
        {"a step beside the middle", {100050}, {false, true, false}, {false, true, false}},
        {"a step beside", {94950, 100250, 104350}, {true, true, true}, {true, false, true}},
        {"two steps beside",
         {94900, 99900, 100300, 104200},
         {false, false, false},
         {false, false, false}},
        {"a text that names no frequency", {0}, {false, false, false}, {false, false, false}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool fast : {false, true}) {
            SCOPED_TRACE(fast ? "fast scan" : "step by step");
            TTestBus bus;
            TFakeCard card;
            card.rds = !fast;
            card.stations = {{95000, 95000}, {100000, 100200}, {104300, 104300}};
            card.hasFastScan = fast;
            card.fastResult = {{95000, ""}, {100100, ""}, {104300, ""}};
            TBandScan scan(card, 100000, true);
            scan.skipNames(c.presets);
            scan.start();
            std::vector<std::uint32_t> listened;
            while (scan.step())
                if (scan.naming() && (listened.empty() || listened.back() != scan.testedKHz()))
                    listened.push_back(scan.testedKHz());
            scan.finish();
            ASSERT_EQ(scan.found().size(), 3u);
            std::vector<bool> known;
            std::vector<std::uint32_t> unknown;
            for (std::size_t i = 0; i < 3; ++i) {
                known.push_back(scan.isKnown(i));
                if (!known.back())
                    unknown.push_back(scan.found()[i].kHz);
            }
            EXPECT_EQ(known, fast ? c.knownFast : c.known);
            if (!fast) {
                EXPECT_EQ(listened, unknown) << "only the new ones are listened to";
            }
        }
    }
}

TEST(BandScanTest, ACardWithoutRdsIsNotListenedToAndOneThatStopsReceivingIsNotWaitedFor)
{
    TTestBus bus;
    {
        TFakeCard card;
        card.stations = {{91200, 91200}, {101700, 101700}};
        TBandScan scan(card, 100000, true);
        scan.start();
        EXPECT_EQ(run(scan), 420) << "the band's positions, then nothing more";
        scan.finish();
        EXPECT_EQ(bus.clock.us, 0u) << "no wait at all";
        EXPECT_EQ(card.tunings, 421 + 1);
    }
    TFakeCard card;
    card.rds = true;
    card.nameClockUs = &bus.clock.us;
    card.nameAfterMs = 300;
    card.stations = {{91200, 91200, -1, -1, "Маяк"_cp866}, {101700, 101700, -1, -1, "Ретро"_cp866}};
    TBandScan scan(card, 100000, true);
    scan.start();
    while (!scan.naming() && scan.step()) {
    }
    while (scan.testedKHz() == 91200 && scan.step()) {
    }
    EXPECT_EQ(scan.testedKHz(), 101700u);
    EXPECT_TRUE(scan.step());
    // The receiver goes away: the listen ends at once.
    card.rds = false;
    const std::uint64_t goneUs = bus.clock.us;
    EXPECT_FALSE(scan.step());
    EXPECT_EQ(bus.clock.us, goneUs);
    scan.finish();
    EXPECT_EQ(found(scan), (std::vector<Found>{{91200, "Маяк"}, {101700, ""}}));
    EXPECT_EQ(card.freq, 100000u);
}

} // namespace
