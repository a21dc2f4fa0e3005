// What the four port card drivers have in common, one table over them: how each starts, that
// each refuses a frequency outside the band without a write, what its station test sends and
// reads, and how it follows RADIO to find its card.

#include "sequence.h"

#include <cards/port/aimslab.h>
#include <cards/port/aztech.h>
#include <cards/port/portcards.h>
#include <cards/port/rtrack2.h>
#include <cards/port/sf16fmi.h>
#include <radio/testing/scopedenv.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{

struct StationCase {
    bool soundOn;
    std::uint8_t status; ///< what the card answers
    int result;
};

struct DetectCase {
    const char *radio; ///< null: not set
    std::map<std::uint16_t, std::uint8_t> fitted;
    TSequence reads;
    int result;
    std::int32_t port;
};

struct DriverCase {
    const TPortCardKind &kind;
    std::shared_ptr<TRadioCard> (*make)();
    std::int32_t constructedPort; ///< 0 for a probed card: detection settles it
    bool (*muted)(TRadioCard &);  ///< what the driver's own field says
    /// The traffic of a station test at base that reads status.
    TSequence (*stationTest)(std::uint16_t base, bool soundOn, std::uint8_t status);
    std::vector<StationCase> stations;
    std::vector<DetectCase> detections;
};

void PrintTo(const DriverCase &c, std::ostream *os)
{
    *os << c.kind.key;
}

template <class Card> std::shared_ptr<TRadioCard> make()
{
    return std::make_shared<Card>();
}

TSequence oneRead(std::uint16_t base, bool, std::uint8_t status)
{
    return {in(base, status)};
}

// The SF16-FMI raises its station test line with the sound bit as it is, leaves the detector
// 150 ms, reads the status after the base port and writes the resting byte again.
TSequence sf16fmiStationTest(std::uint16_t base, bool soundOn, std::uint8_t status)
{
    const std::uint8_t rest = soundOn ? 0x08 : 0x00;
    return {out(base, rest | 0x10), wait(150), in(std::uint16_t(base + 1), status),
            out(base, rest)};
}

// Where RADIO names no port card, or names this card's key in another case, the driver
// touches nothing; where it names the card alone, a probed card is looked for at its two
// ports and the others are taken at their first.
const DriverCase drivers[] = {
    {sf16fmiKind,
     make<TSf16FmiCard>,
     0,
     [](TRadioCard &c) { return static_cast<TSf16FmiCard &>(c).soundOn == 0; },
     sf16fmiStationTest,
     {{true, 0xFD, 0xFFFF}, {true, 0xFF, 0}, {false, 0xFC, 0xFFFF}, {false, 0x02, 0}},
     {
         {nullptr, {{0x385, 0xFE}}, {in(0x385, 0xFE)}, 0, 0x384},
         {nullptr, {{0x285, 0xFE}}, {in(0x385, 0xFF), in(0x285, 0xFE)}, 0, 0x284},
         {nullptr, {}, {in(0x385, 0xFF), in(0x285, 0xFF)}, -1, 0x284},
         {"sf16fmi", {{0x285, 0x00}}, {in(0x385, 0xFF), in(0x285, 0x00)}, 0, 0x284},
         {"sf16fmi 0", {{0x385, 0x02}}, {in(0x385, 0x02)}, 0, 0x384},
         {"sf16fmi 284", {}, {}, 0, 0x284},
         {"  sf16fmi\t0x3a4  ", {}, {}, 0, 0x3A4},
         {"sf16fmi xyz", {{0x385, 0xFE}}, {in(0x385, 0xFE)}, 0, 0x384},
         {"aimslab", {{0x385, 0xFE}}, {}, -1, -1},
         {"SF16FMI", {{0x385, 0xFE}}, {}, -1, -1},
         {"sf16fmi -5", {}, {}, -1, -5},
     }},
    {rtrack2Kind,
     make<TRTrack2Card>,
     0,
     [](TRadioCard &c) { return static_cast<TRTrack2Card &>(c).muteBit == 1; },
     oneRead,
     {{true, 0xF8, 1}, {true, 0xFA, 0}, {false, 0x00, 1}, {false, 0xFF, 0}},
     {
         {nullptr, {{0x30C, 0xFA}}, {in(0x30C, 0xFA)}, 0, 0x30C},
         {nullptr, {{0x20C, 0x02}}, {in(0x30C, 0xFF), in(0x20C, 0x02)}, 0, 0x20C},
         // Bit 0 or bit 2 set: not this card.
         {nullptr, {{0x30C, 0xFB}, {0x20C, 0xFE}}, {in(0x30C, 0xFB), in(0x20C, 0xFE)}, -1, 0x20C},
         {nullptr, {}, {in(0x30C, 0xFF), in(0x20C, 0xFF)}, -1, 0x20C},
         {"rtrack_II", {{0x20C, 0x00}}, {in(0x30C, 0xFF), in(0x20C, 0x00)}, 0, 0x20C},
         {"rtrack_II 20c", {}, {}, 0, 0x20C},
         {"sf16fmi", {{0x30C, 0x00}}, {}, -1, -1},
         {"rtrack_ii", {{0x30C, 0x00}}, {}, -1, -1},
     }},
    {aimslabKind,
     make<TAimslabCard>,
     0x30F,
     [](TRadioCard &c) { return static_cast<TAimslabCard &>(c).muted == 1; },
     oneRead,
     {{true, 0xFD, 1}, {false, 0xFF, 0}},
     {
         {nullptr, {}, {}, 1, 0},
         {"aimslab", {}, {}, 0, 0x30F},
         {"aimslab 20f", {}, {}, 0, 0x20F},
         {"aimslab xyz", {}, {}, 0, 0x30F},
         {"aztech", {}, {}, 1, -1},
         {"AIMSLAB", {}, {}, 1, -1},
         {"   ", {}, {}, 1, 0},
         {"aimslab 0", {}, {}, 1, 0},
     }},
    {aztechKind,
     make<TAztechCard>,
     0x358,
     [](TRadioCard &c) { return static_cast<TAztechCard &>(c).volume == 0; },
     oneRead,
     {{true, 0xFD, 1}, {false, 0x02, 0}},
     {
         {nullptr, {}, {}, 1, 0},
         {"aztech", {}, {}, 0, 0x358},
         {"aztech 0x300", {}, {}, 0, 0x300},
         {"aimslab", {}, {}, 1, -1},
         {"aztech -358", {}, {}, 1, -0x358},
     }},
};

class Driver : public testing::TestWithParam<DriverCase>
{
protected:
    Driver() { card->port = GetParam().kind.jumperPorts[0]; }

    TRecordingBus bus;
    std::shared_ptr<TRadioCard> card = GetParam().make();
};

TEST_P(Driver, StartsMutedAndUntunedWithTheBandOfEveryCard)
{
    TRecordingBus quiet;
    const std::shared_ptr<TRadioCard> fresh = GetParam().make();
    EXPECT_EQ(fresh->minFreq, 87000u);
    EXPECT_EQ(fresh->maxFreq, 108000u);
    EXPECT_EQ(fresh->step, 50u);
    EXPECT_EQ(fresh->port, GetParam().constructedPort);
    EXPECT_TRUE(GetParam().muted(*fresh));
    EXPECT_EQ(fresh->frequency(), 0u);
    EXPECT_TRUE(quiet.events.empty()) << "the constructor writes nothing";
}

TEST_P(Driver, RefusesFrequenciesOutsideTheBandWithoutWriting)
{
    expectRefusesOutsideTheBand(*card, bus, 95000);
}

TEST_P(Driver, StationTestSendsAndReadsItsProtocol)
{
    const std::uint16_t base = GetParam().kind.jumperPorts[0];
    for (const StationCase &c : GetParam().stations) {
        SCOPED_TRACE(testing::Message() << "sound " << (c.soundOn ? "on" : "off") << ", status 0x"
                                        << std::hex << int(c.status));
        setSound(*card, bus, c.soundOn);
        bus.answer(std::uint16_t(base + GetParam().kind.span - 1), c.status);
        EXPECT_EQ(card->isTuned(), c.result);
        EXPECT_TRUE(sameSequence(bus.events, GetParam().stationTest(base, c.soundOn, c.status)));
        EXPECT_EQ(GetParam().muted(*card), !c.soundOn) << "the test keeps the sound state";
    }
}

// A port card declares nothing beyond the six operations but a station test in two halves, and
// that exactly when its test waits between asking and reading.
TEST_P(Driver, DeclaresAStationTestInTwoHalvesExactlyWhenItsTestWaits)
{
    const TSequence test = GetParam().stationTest(GetParam().kind.jumperPorts[0], true, 0);
    const bool waits = std::any_of(test.begin(), test.end(),
                                   [](const TPortEvent &e) { return e.kind == TPortEvent::wait; });
    EXPECT_EQ(card->abilities(), TCardAbilities{.waitingTest = waits});
    EXPECT_EQ(waits, GetParam().kind.key == "sf16fmi");
}

TEST_P(Driver, DetectionFollowsRadio)
{
    for (const DetectCase &c : GetParam().detections) {
        SCOPED_TRACE(c.radio ? c.radio : "(RADIO not set)");
        TScopedEnv radioVar("RADIO", c.radio);
        TRecordingBus detecting;
        for (auto [address, value] : c.fitted)
            detecting.answer(address, value);
        const std::shared_ptr<TRadioCard> fresh = GetParam().make();
        EXPECT_EQ(fresh->detect(), c.result);
        EXPECT_EQ(fresh->port, c.port);
        EXPECT_TRUE(sameSequence(detecting.events, c.reads)) << "detection only reads";
    }
}

INSTANTIATE_TEST_SUITE_P(Cards, Driver, testing::ValuesIn(drivers),
                         [](const auto &param) { return std::string(param.param.kind.key); });

} // namespace
