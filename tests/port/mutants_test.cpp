// Faulty drivers against the card models: each fault is planted in the traffic a real driver
// sends (recorded, changed as the faulty code would change it, then played to the model), and
// the model must report it. Played unchanged, the same traffic must leave the model without
// a report and in the state the driver meant.

#include "drivers.h"
#include "virtualclock.h"

#include <cards/port/sim/cardmodel.h>
#include <radio/testing/recordingbus.h>
#include <radio/testing/scopedenv.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace
{

using TSequence = std::vector<TPortEvent>;

/// What a driver is asked to do, and the sound it leaves on or off; the recording of it is
/// what the mutants change.
struct TScenario {
    void (*run)(TRadioCard &);
    bool soundOn;
};

const TScenario tuneWithSound{[](TRadioCard &card) {
                                  card.unmute();
                                  card.setFrequency(100000);
                              },
                              true};
const TScenario tuneMuted{[](TRadioCard &card) {
                              card.mute();
                              card.setFrequency(100000);
                          },
                          false};
const TScenario tuneAndTest{[](TRadioCard &card) {
                                tuneWithSound.run(card);
                                card.isTuned();
                                card.setFrequency(101700);
                            },
                            true};
const TScenario tuneAndUnmuteAgain{[](TRadioCard &card) {
                                       tuneWithSound.run(card);
                                       card.unmute();
                                   },
                                   true};
const TScenario detectByProbing{[](TRadioCard &card) {
                                    TScopedEnv radioVar("RADIO", nullptr);
                                    card.detect();
                                },
                                false};

/// Plays recorded traffic to the simulated bus, as a driver would have sent it.
void play(const TSequence &events)
{
    for (const TPortEvent &e : events) {
        switch (e.kind) {
        case TPortEvent::out:
            writePort(e.address, e.value);
            break;
        case TPortEvent::in:
            readPort(e.address);
            break;
        case TPortEvent::wait:
            waitMs(e.ms);
            break;
        }
    }
}

// The changes a fault makes to the traffic.

/// Every wait of from ms becomes one of to ms.
std::function<void(TSequence &)> waitsOf(unsigned from, unsigned to)
{
    return [=](TSequence &s) {
        for (TPortEvent &e : s)
            if (e.kind == TPortEvent::wait && e.ms == from)
                e.ms = to;
    };
}

/// Applies change to the value of every write with the marker bits set, from the nth such
/// write (counted from 0) on.
std::function<void(TSequence &)> writesWith(std::uint8_t marker, int from,
                                            std::function<std::uint8_t(std::uint8_t)> change)
{
    return [=](TSequence &s) {
        int n = 0;
        for (TPortEvent &e : s)
            if (e.kind == TPortEvent::out && (e.value & marker) == marker && n++ >= from)
                e.value = change(e.value);
    };
}

/// Removes the first write that follows the first read.
void dropWriteAfterRead(TSequence &s)
{
    auto read = std::find_if(s.begin(), s.end(),
                             [](const TPortEvent &e) { return e.kind == TPortEvent::in; });
    auto write =
        std::find_if(read, s.end(), [](const TPortEvent &e) { return e.kind == TPortEvent::out; });
    ASSERT_NE(write, s.end());
    s.erase(write);
}

/// Removes the last write before the first read.
void dropWriteBeforeRead(TSequence &s)
{
    auto read = std::find_if(s.begin(), s.end(),
                             [](const TPortEvent &e) { return e.kind == TPortEvent::in; });
    auto write = std::find_if(std::make_reverse_iterator(read), s.rend(),
                              [](const TPortEvent &e) { return e.kind == TPortEvent::out; });
    ASSERT_NE(write, s.rend());
    s.erase(std::next(write).base());
}

std::function<void(TSequence &)> append(TSequence more)
{
    return [=](TSequence &s) { s.insert(s.end(), more.begin(), more.end()); };
}

/// The RadioTrack II's bits as two writes each: the write that lowers the clock again after
/// the pulse goes, with its wait.
void rtrack2BitsOfTwoWrites(TSequence &s)
{
    constexpr std::uint8_t clock = 0x02, frameBits = 0xC8;
    TSequence changed;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const bool afterPulse = i >= 2 && s[i - 2].kind == TPortEvent::out &&
                                (s[i - 2].value & clock) && s[i - 2].value < frameBits;
        if (s[i].kind == TPortEvent::out && s[i].value < frameBits && afterPulse &&
            !(s[i].value & clock) && i + 1 < s.size() && s[i + 1].kind == TPortEvent::wait) {
            ++i; // the write and its wait
            continue;
        }
        changed.push_back(s[i]);
    }
    s = changed;
}

/// The Aztech's bit writes with the wait after each instead of before it.
void aztechWaitsAfterWrites(TSequence &s)
{
    constexpr std::uint8_t transfer = 0x02;
    for (std::size_t i = 0; i + 1 < s.size(); ++i)
        if (s[i].kind == TPortEvent::wait && s[i + 1].kind == TPortEvent::out &&
            (s[i + 1].value & transfer)) {
            std::swap(s[i], s[i + 1]);
            ++i;
        }
}

/// The SF16-FMI probing its second port first: it reads there, finds the card and stops.
void sf16fmiProbesSecondPortFirst(TSequence &s)
{
    s = {TPortEvent::read(0x285, 0xFF)};
}

struct MutantCase {
    const char *name;
    const char *key;
    std::uint16_t port;
    TScenario scenario;
    std::function<void(TSequence &)> fault;
    const char *report; ///< part of the model's first report
};

void PrintTo(const MutantCase &c, std::ostream *os)
{
    *os << c.name;
}

std::uint8_t clearing(std::uint8_t value, std::uint8_t bits)
{
    return std::uint8_t(value & ~bits);
}

const MutantCase mutants[] = {
    {"RTrack2BitAsTwoWrites", "rtrack_II", 0x30C, tuneWithSound, rtrack2BitsOfTwoWrites,
     "clock rose without the write that sets the data"},
    {"RTrack2MuteByteAfterAMutedTuning", "rtrack_II", 0x30C, tuneMuted,
     append({TPortEvent::write(0x30C, 0x01)}), "mute byte after a muted tuning"},
    {"Sf16FmiClockEdgesOf2ms", "sf16fmi", 0x384, tuneWithSound, waitsOf(1, 2),
     "clocked too slowly"},
    {"RTrack2ClockEdgesOf2ms", "rtrack_II", 0x30C, tuneWithSound, waitsOf(1, 2),
     "clocked too slowly"},
    {"AimslabClockEdgesOf2ms", "aimslab", 0x30F, tuneWithSound, waitsOf(1, 2),
     "clocked too slowly"},
    {"AztechClockEdgesOf2ms", "aztech", 0x358, tuneWithSound, waitsOf(1, 2), "clocked too slowly"},
    {"Sf16FmiStationTestOf200ms", "sf16fmi", 0x384, tuneAndTest, waitsOf(150, 200),
     "status read after 200 ms of waits into the station test"},
    {"Sf16FmiStationTestWithoutItsRestingByte", "sf16fmi", 0x384, tuneAndTest, dropWriteAfterRead,
     "station test not ended with the resting byte"},
    {"Sf16FmiStationTestByteChanged", "sf16fmi", 0x384, tuneAndTest,
     writesWith(0x10, 0, [](std::uint8_t v) { return clearing(v, 0x08); }),
     "station test that switches the sound"},
    {"Sf16FmiStationTestWithoutItsTestLine", "sf16fmi", 0x384, tuneAndTest,
     writesWith(0x10, 0, [](std::uint8_t v) { return clearing(v, 0x10); }),
     "status read outside a station test"},
    {"Sf16FmiProbes0x284Before0x384", "sf16fmi", 0x284, detectByProbing,
     sf16fmiProbesSecondPortFirst, "probed at 0x285 before 0x385"},
    {"AimslabUnmuteWithTheSoundOn", "aimslab", 0x30F, tuneAndUnmuteAgain,
     append({TPortEvent::write(0x30F, 0xD8)}), "sound-on byte while the sound is on"},
    {"AimslabSoundBitChangesWithinAWord", "aimslab", 0x30F, tuneWithSound,
     writesWith(0xD1, 12, [](std::uint8_t v) { return clearing(v, 0x08); }),
     "bits 0x08 changed within a tuning word"},
    {"AimslabWordLeftUntaken", "aimslab", 0x30F, tuneAndTest, dropWriteBeforeRead,
     "read with a tuning word left untaken after 24 bits"},
    {"AztechVolumeBitsChangeWithinAWord", "aztech", 0x358, tuneWithSound,
     writesWith(0x02, 12, [](std::uint8_t v) { return clearing(v, 0x04); }),
     "bits 0x04 changed within a tuning word"},
    {"AztechUnmutesAtVolumeLevel1", "aztech", 0x358, tuneWithSound,
     writesWith(0x00, 0, [](std::uint8_t v) { return clearing(v, 0x04); }),
     "volume bits 0x01: a level neither 0 (muted) nor 3"},
    {"AztechWaitsAfterItsWritesInsteadOfBefore", "aztech", 0x358, tuneWithSound,
     aztechWaitsAfterWrites, "clocked too fast"},
};

class Mutant : public testing::TestWithParam<MutantCase>
{
protected:
    /// The scenario's traffic, recorded from the real driver.
    TSequence record()
    {
        TRecordingBus bus;
        GetParam().scenario.run(*driver);
        return bus.events;
    }
    /// Plays the traffic to the model and gives what the model reported.
    std::vector<std::string> reports(const TSequence &traffic)
    {
        TTestBus test;
        test.bus.fit(makeCardModel(GetParam().key, GetParam().port));
        test.bus.setStations({100000});
        play(traffic);
        const TCardModel &model = *test.bus.card(GetParam().key);
        kHz = model.frequency();
        soundOn = model.soundOn();
        return model.errors();
    }

    std::shared_ptr<TRadioCard> driver = driverFor(GetParam().key, GetParam().port);
    std::uint32_t kHz = 0; ///< where the model was tuned at the end
    bool soundOn = false;
};

TEST_P(Mutant, UnchangedTheTrafficIsTakenAsMeant)
{
    EXPECT_EQ(reports(record()), std::vector<std::string>{});
    EXPECT_EQ(kHz, driver->frequency());
    EXPECT_EQ(soundOn, GetParam().scenario.soundOn);
}

TEST_P(Mutant, WithTheFaultTheModelReportsIt)
{
    const MutantCase &c = GetParam();
    TSequence traffic = record();
    const TSequence meant = traffic;
    c.fault(traffic);
    ASSERT_NE(traffic, meant) << "the fault changes nothing";
    const std::vector<std::string> reported = reports(traffic);
    ASSERT_FALSE(reported.empty()) << "the fault went unnoticed";
    EXPECT_NE(reported.front().find(c.report), std::string::npos) << reported.front();
}

INSTANTIATE_TEST_SUITE_P(Faults, Mutant, testing::ValuesIn(mutants),
                         [](const auto &param) { return std::string(param.param.name); });

} // namespace
