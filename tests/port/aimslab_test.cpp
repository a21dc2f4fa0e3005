/*
 * Checks the exact port writes and waits of the Aimslab driver against sequences built here, with
 * the sound on and off. The fixture's bus records what the card does; bitTransfer() turns bits
 * into the expected events, and tuning() frames a frequency with them. One test spells its bits
 * out by hand, so that the formula in tuning() is not the only authority.
 */
#include "sequence.h"

#include <cards/port/aimslab.h>

#include <gtest/gtest.h>

namespace
{

constexpr std::uint16_t base = 0x30F;

// The byte pairs: quiet 0xD1/0xD3 (0) and 0xD5/0xD7 (1); sound on 0xD9/0xDB and 0xDD/0xDF.
TSequence bitTransfer(const std::vector<int> &sent, bool soundOn)
{
    TSequence s;
    for (int bit : sent) {
        const std::uint8_t first = soundOn ? (bit ? 0xDD : 0xD9) : (bit ? 0xD5 : 0xD1);
        add(s, {out(base, first), wait(1), out(base, first + 0x02), wait(1)});
    }
    return s;
}

// 0, bits 0 to 12 of (f + 10700) / 50, seven 0s, 1 0 1, then the resting byte.
TSequence tuning(unsigned kHz, bool soundOn)
{
    // For 87000 kHz the number is 97700 / 50 = 1954, sent lowest bit first as 0 1 0 0 0 1 0 1 1 1
    // 1 0 0.
    TSequence s = bitTransfer(
        bits("0") + lsbFirst((kHz + 10700) / 50, 13) + bits("0 0 0 0 0 0 0 1 0 1"), soundOn);
    s.push_back(out(base, soundOn ? 0xD8 : 0xD0));
    return s;
}

class Aimslab : public testing::Test
{
protected:
    // The bus comes before the card, so it is there when the card is constructed and is destroyed
    // after it.
    TRecordingBus bus;
    TAimslabCard card;
};

TEST_F(Aimslab, UnmuteWritesOnlyWhenMuted)
{
    card.unmute();
    card.unmute();
    card.mute();
    card.unmute();
    EXPECT_TRUE(sameSequence(bus.events, {out(base, 0xD8), out(base, 0xD0), out(base, 0xD8)}));
    EXPECT_EQ(card.muted, 0);
}

TEST_F(Aimslab, TuningTo87MHzMatchesTheExample)
{
    for (bool on : {true, false}) {
        SCOPED_TRACE(on ? "sound on" : "muted");
        setSound(card, bus, on);
        ASSERT_EQ(card.setFrequency(87000), 0);
        TSequence expected = bitTransfer(
            bits("0") + bits("0 1 0 0 0 1 0 1 1 1 1 0 0") + bits("0 0 0 0 0 0 0 1 0 1"), on);
        expected.push_back(out(base, on ? 0xD8 : 0xD0));
        EXPECT_TRUE(sameSequence(bus.events, expected));
        // 1 + 13 + 10 = 24 bits, each with two waits of 1 ms; the resting byte adds none.
        EXPECT_EQ(totalWaitMs(bus.events), 48u);
    }
}

TEST_F(Aimslab, TuningAt100MHzAndTheTopEdge)
{
    for (unsigned kHz : {100000u, 108000u}) {
        for (bool on : {true, false}) {
            SCOPED_TRACE(testing::Message() << kHz << " kHz, sound " << (on ? "on" : "off"));
            setSound(card, bus, on);
            ASSERT_EQ(card.setFrequency(kHz), 0);
            EXPECT_TRUE(sameSequence(bus.events, tuning(kHz, on)));
            EXPECT_EQ(card.frequency(), kHz);
        }
    }
}

} // namespace
