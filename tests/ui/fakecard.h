#pragma once
// A card that tells all it can: a station over a range of frequencies, with a signal, stereo
// and an RDS name, and optionally a fast band scan of its own. It counts what it is asked.

#include <cards/radiocard.h>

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
        if (kHz < minFreq)
            return -1;
        if (kHz > maxFreq)
            return 1;
        freq = kHz;
        ++tunings;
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
    std::string rdsName() override { return here() ? here()->rdsName : ""; }
    int scanBand(std::vector<TFoundStation> &found) override
    {
        if (!hasFastScan)
            return -1;
        found = fastResult;
        return 0;
    }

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
    std::vector<TFoundStation> fastResult;

    std::uint32_t freq = 0;
    bool sound = false;
    int tunings = 0;
    int tests = 0;
    std::vector<std::string> calls; ///< mute and unmute, in order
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
