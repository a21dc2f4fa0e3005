#include "sequence.h"

#include <cards/port/rtrack2.h>

#include <gtest/gtest.h>

namespace
{

constexpr std::uint16_t base = 0x30C;

// Each bit is three writes, each followed by a 1 ms wait: m, m + 2, m for a 0 and m + 4,
// m + 6, m + 4 for a 1, where m is 1 while muted and 0 with the sound on.
TSequence bitTransfer(const std::vector<int> &sent, bool soundOn)
{
    const std::uint8_t m = soundOn ? 0 : 1;
    TSequence s;
    for (int bit : sent) {
        const std::uint8_t low = std::uint8_t(m + (bit ? 0x04 : 0x00));
        add(s, {out(base, low), wait(1), out(base, low + 0x02), wait(1), out(base, low), wait(1)});
    }
    return s;
}

TSequence frameStart()
{
    return {out(base, 0xC8), wait(1), out(base, 0xC9), wait(1), out(base, 0xC9), wait(1)};
}

// A tuning: the framing bytes, ten 0 bits, bits 14 to 0 of (f / 50 + 214) x 4, the closing
// 0xC8, then 0x00 only when the sound is on.
TSequence tuning(unsigned kHz, bool soundOn)
{
    TSequence s = frameStart();
    add(s, bitTransfer(bits("0 0 0 0 0 0 0 0 0 0") + msbFirst((kHz / 50 + 214) * 4, 15), soundOn));
    add(s, {out(base, 0xC8), wait(1)});
    if (soundOn)
        s.push_back(out(base, 0x00));
    return s;
}

class RTrack2 : public testing::Test
{
protected:
    RTrack2() { card.port = base; }
    TRecordingBus bus;
    TRTrack2Card card;
};

TEST_F(RTrack2, MuteAndUnmuteWriteOneByteEach)
{
    card.unmute();
    EXPECT_EQ(card.muteBit, 0);
    card.mute();
    EXPECT_EQ(card.muteBit, 1);
    EXPECT_TRUE(sameSequence(bus.events, {out(base, 0x00), out(base, 0x01)}));
}

TEST_F(RTrack2, TuningTo100MHzWithSoundMatchesTheExample)
{
    card.unmute();
    bus.clear();
    ASSERT_EQ(card.setFrequency(100000), 0);
    TSequence expected = frameStart();
    add(expected,
        bitTransfer(bits("0 0 0 0 0 0 0 0 0 0") + bits("0 1 0 0 0 1 0 1 0 0 1 1 0 0 0"), true));
    add(expected, {out(base, 0xC8), wait(1), out(base, 0x00)});
    EXPECT_TRUE(sameSequence(bus.events, expected));
    EXPECT_EQ(totalWaitMs(bus.events), 79u);
    // The start sequence writes 0xC9 twice in a row: both writes reach the bus.
    EXPECT_EQ(bus.events[2], out(base, 0xC9));
    EXPECT_EQ(bus.events[4], out(base, 0xC9));
}

TEST_F(RTrack2, TuningMutedEndsOnTheFramingByte)
{
    ASSERT_EQ(card.setFrequency(100000), 0);
    TSequence expected = frameStart();
    add(expected,
        bitTransfer(bits("0 0 0 0 0 0 0 0 0 0") + bits("0 1 0 0 0 1 0 1 0 0 1 1 0 0 0"), false));
    add(expected, {out(base, 0xC8), wait(1)});
    EXPECT_TRUE(sameSequence(bus.events, expected));
    EXPECT_EQ(card.muteBit, 1);
}

TEST_F(RTrack2, TuningAtTheBandEdgesBothWays)
{
    for (unsigned kHz : {87000u, 108000u}) {
        for (bool on : {true, false}) {
            SCOPED_TRACE(testing::Message() << kHz << " kHz, sound " << (on ? "on" : "off"));
            setSound(card, bus, on);
            ASSERT_EQ(card.setFrequency(kHz), 0);
            EXPECT_TRUE(sameSequence(bus.events, tuning(kHz, on)));
        }
    }
}

TEST_F(RTrack2, OffGridFrequencyGoesDownToTheGrid)
{
    ASSERT_EQ(card.setFrequency(87025), 0);
    // 7816, the word of 87000 itself.
    TSequence expected = tuning(87000, false);
    EXPECT_TRUE(sameSequence(bus.events, expected));
    EXPECT_EQ(msbFirst(7816, 15), msbFirst((87000 / 50 + 214) * 4, 15));
    EXPECT_EQ(card.frequency(), 87025u);
}

} // namespace
