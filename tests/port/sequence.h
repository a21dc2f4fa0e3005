#pragma once
// Expected port traffic written out as the card's protocol describes it, a comparison that
// shows where a recorded sequence first departs from it, and the checks every driver shares.

#include <radio/radiocard.h>
#include <radio/testing/recordingbus.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

using TSequence = std::vector<TPortEvent>;

inline void add(TSequence &s, const TSequence &more)
{
    s.insert(s.end(), more.begin(), more.end());
}

/// "0 1 1 0" as the bits it lists, in order.
inline std::vector<int> bits(const std::string &text)
{
    std::vector<int> out;
    for (char c : text)
        if (c == '0' || c == '1')
            out.push_back(c - '0');
    return out;
}

/// The count low bits of value, least significant first.
inline std::vector<int> lsbFirst(unsigned value, int count)
{
    std::vector<int> out;
    for (int i = 0; i < count; ++i)
        out.push_back(int((value >> i) & 1));
    return out;
}

/// The count low bits of value, most significant first.
inline std::vector<int> msbFirst(unsigned value, int count)
{
    std::vector<int> out;
    for (int i = count - 1; i >= 0; --i)
        out.push_back(int((value >> i) & 1));
    return out;
}

inline std::vector<int> operator+(std::vector<int> a, const std::vector<int> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline testing::AssertionResult sameSequence(const TSequence &actual, const TSequence &expected)
{
    const std::size_t n = std::min(actual.size(), expected.size());
    std::size_t first = 0;
    while (first < n && actual[first] == expected[first])
        ++first;
    if (first == n && actual.size() == expected.size())
        return testing::AssertionSuccess();
    std::ostringstream os;
    os << "recorded " << actual.size() << " events, expected " << expected.size()
       << "; first difference at event " << first << ":";
    const std::size_t from = first > 3 ? first - 3 : 0;
    for (std::size_t i = from; i < first + 4 && (i < actual.size() || i < expected.size()); ++i) {
        os << "\n  #" << i << "  recorded: ";
        if (i < actual.size())
            os << actual[i];
        else
            os << "(none)";
        os << "   expected: ";
        if (i < expected.size())
            os << expected[i];
        else
            os << "(none)";
    }
    return testing::AssertionFailure() << os.str();
}

/// The waits of a sequence, in ms.
inline unsigned totalWaitMs(const TSequence &s)
{
    unsigned total = 0;
    for (const TPortEvent &e : s)
        if (e.kind == TPortEvent::wait)
            total += e.ms;
    return total;
}

inline TPortEvent out(std::uint16_t address, std::uint8_t value)
{
    return TPortEvent::write(address, value);
}
inline TPortEvent in(std::uint16_t address, std::uint8_t value)
{
    return TPortEvent::read(address, value);
}
inline TPortEvent wait(unsigned ms)
{
    return TPortEvent::pause(ms);
}

/// Switches the card's sound on or off and forgets the traffic of doing so.
inline void setSound(TRadioCard &card, TRecordingBus &bus, bool on)
{
    if (on)
        card.unmute();
    else
        card.mute();
    bus.clear();
}

/// Tunes the card to tunedKHz, then asks for frequencies just and far outside the band: each
/// is refused (-1 below, 1 above) without a write, and the card stays at tunedKHz.
inline void expectRefusesOutsideTheBand(TRadioCard &card, TRecordingBus &bus,
                                        std::uint32_t tunedKHz)
{
    ASSERT_EQ(card.setFrequency(tunedKHz), 0);
    bus.clear();
    EXPECT_EQ(card.setFrequency(86999), -1);
    EXPECT_EQ(card.setFrequency(108001), 1);
    EXPECT_EQ(card.setFrequency(0), -1);
    EXPECT_EQ(card.setFrequency(UINT32_MAX), 1);
    EXPECT_TRUE(sameSequence(bus.events, {}));
    EXPECT_EQ(card.frequency(), tunedKHz);
}
