#pragma once
// A card that tells all it can: a station over a range of frequencies, with a signal, stereo
// and an RDS name, and optionally a fast band scan of its own. It counts what it is asked.

#include <radio/radiocard.h>

#include <cstdint>
#include <string>
#include <vector>

class TFakeCard final : public TRadioCard
{
public:
    /// A station received from lo to hi kHz (both included).
    struct Station {
        std::uint32_t lo, hi;
        int signal = -1;
        int stereo = -1;
        std::string rdsName = {}; ///< CP866
        std::string rdsText = {}; ///< CP866
    };

    TFakeCard()
    {
        minFreq = 87000;
        maxFreq = 108000;
        step = 50;
    }

    void mute() override
    {
        sound = false;
        calls.push_back("mute");
    }
    void unmute() override
    {
        sound = true;
        calls.push_back("unmute");
    }
    int setFrequency(std::uint32_t kHz) override
    {
        ++tuningsAsked;
        if (testWaitMs >= 0)
            calls.push_back("setFrequency " + std::to_string(kHz));
        if (gone)
            return -1;
        if (kHz < minFreq)
            return -1;
        if (kHz > maxFreq)
            return 1;
        freq = kHz;
        ++tunings;
        if (nameClockUs)
            tunedAtUs = *nameClockUs;
        return 0;
    }
    int isTuned() override
    {
        ++tests;
        return here() ? 1 : 0;
    }
    std::uint32_t frequency() override { return freq; }
    int detect() override { return 0; }
    int signalStrength() override { return here() ? here()->signal : quietSignal; }
    int stereo() override { return here() ? here()->stereo : quietStereo; }
    std::string rdsName() override
    {
        if (nameClockUs && *nameClockUs - tunedAtUs < std::uint64_t(nameAfterMs) * 1000)
            return "";
        return here() ? here()->rdsName : "";
    }
    /// The fast scan tells fastSteps in turn, one each time it is asked; the last one ends
    /// it (with fastResult, -1 when fastFails). Stopped, it keeps the step it was at.
    int startScan() override
    {
        calls.push_back("startScan");
        fastAt = 0;
        return 0;
    }
    int scanProgress(TScanProgress &progress) override
    {
        ++progressCalls;
        if (fastAt < fastSteps.size()) {
            progress = fastSteps[fastAt++];
            return 1;
        }
        progress.found = fastResult;
        return fastFails ? -1 : 0;
    }
    void stopScan(TScanProgress &progress) override
    {
        calls.push_back("stopScan");
        if (fastAt > 0)
            progress = fastSteps[fastAt - 1];
    }
    std::string rdsText() override { return here() ? here()->rdsText : ""; }
    TRdsDetails rdsDetails() override { return details; }
    int receivesRds() override { return rds ? 1 : 0; }
    long rdsBlocks() override
    {
        if (blockEveryMs && nameClockUs)
            return long((*nameClockUs - tunedAtUs) / 1000 / blockEveryMs);
        return blocks;
    }
    int newsDescriptor() override { return newsFd; }
    /// News whenever the name rdsName gives has changed since the last look.
    int takeNews() override
    {
        std::string name = rdsName();
        if (name == toldName)
            return 0;
        toldName = std::move(name);
        return 1;
    }
    /// It tells everything; the fast scan, the count of RDS blocks and the station test in
    /// two halves only when it has them.
    TCardAbilities abilities() override
    {
        return {.signal = true,
                .stereo = true,
                .rds = true,
                .fastScan = hasFastScan,
                .rdsBlocks = blocks >= 0 || blockEveryMs != 0,
                .news = true,
                .waitingTest = testWaitMs >= 0,
                .details = true,
                .tunesAtStart = tunesAtStart};
    }
    std::string description() override { return "Fake FM 1"; }
    int soundFailed() override { return soundGone ? 1 : 0; }
    /// A station test in two halves when testWaitMs is 0 or more.
    int startStationTest() override
    {
        calls.push_back("startStationTest");
        return testWaitMs;
    }
    int finishStationTest() override
    {
        calls.push_back("finishStationTest");
        ++tests;
        return here() ? 1 : 0;
    }
    void cancelStationTest() override { calls.push_back("cancelStationTest"); }
    int testWaitMs = -1;
    bool soundGone = false; ///< soundFailed
    /// Ms on nameClockUs (the bus's clock, which the card's waits move) that a station's name
    /// takes to come in after a tuning.
    unsigned nameAfterMs = 0;

    const Station *here() const
    {
        for (const Station &s : stations)
            if (freq >= s.lo && freq <= s.hi)
                return &s;
        return nullptr;
    }

    std::vector<Station> stations;
    int quietSignal = -1; ///< what signalStrength tells away from every station
    int quietStereo = -1;
    bool hasFastScan = false;
    bool tunesAtStart = false; ///< declared: the start tunes it to the bar's frequency
    std::vector<TScanProgress> fastSteps;
    std::vector<TFoundStation> fastResult;
    bool fastFails = false;
    std::size_t fastAt = 0;
    int progressCalls = 0;
    bool rds = false;    ///< receivesRds
    TRdsDetails details; ///< rdsDetails
    long blocks = -1;    ///< rdsBlocks
    /// When set, rdsBlocks counts a block every this many ms since the tuning, on nameClockUs.
    unsigned blockEveryMs = 0;
    int newsFd = -1; ///< newsDescriptor
    std::string toldName;
    /// The µs of the clock that nameAfterMs counts on (null: names come at once).
    const std::uint64_t *nameClockUs = nullptr;
    std::uint64_t tunedAtUs = 0;

    std::uint32_t freq = 0;
    bool sound = false;
    bool gone = false; ///< pulled out: every tuning fails
    int tuningsAsked = 0;
    int tunings = 0;
    int tests = 0;
    std::vector<std::string> calls; ///< mute, unmute and the station tests' halves, in order
};

/// Makes card the one radio forwards to while it lives (the band stays the detected card's).
class TCardSwap
{
public:
    explicit TCardSwap(TRadioCard &card) : previous(radio.next) { radio.next = &card; }
    ~TCardSwap() { radio.next = previous; }
    TCardSwap(const TCardSwap &) = delete;
    TCardSwap &operator=(const TCardSwap &) = delete;

private:
    TRadioCard *previous;
};
