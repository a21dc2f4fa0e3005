/*
 * Checks the exact port writes and waits of the Aztech driver, and the volume it keeps, with the
 * sound on and off. The expected events come from bitTransfer() and tuning(), or from bits spelled
 * out by hand for 87 MHz, and are compared with what the fixture's bus recorded from the card. The
 * order within a bit matters as much as the bytes, because a sequence with the waits after the
 * writes would not match.
 */
#include "sequence.h"

#include <cards/port/aztech.h>

#include <gtest/gtest.h>

namespace
{

constexpr std::uint16_t base = 0x358;

// Each write of a bit comes after a 1 ms wait: 0x07/0x47 (0) and 0x87/0xC7 (1) at volume 3,
// 0x02/0x42 and 0x82/0xC2 muted.
TSequence bitTransfer(const std::vector<int> &sent, bool soundOn)
{
    TSequence s;
    for (int bit : sent) {
        const std::uint8_t first = soundOn ? (bit ? 0x87 : 0x07) : (bit ? 0x82 : 0x02);
        // The second write is the first with 0x40 added: a 1 with the sound on gives 0x87, then
        // 0xC7.
        add(s, {wait(1), out(base, first), wait(1), out(base, first + 0x40)});
    }
    return s;
}

// 0, bits 0 to 12 of (f + 10700) / 50, 0 0 0, the option bit (0), 1 0 0 1 0 1; a wait and the
// closing byte.
TSequence tuning(unsigned kHz, bool soundOn)
{
    // For 100000 kHz the number is 110700 / 50 = 2214, which fits the 13 bits (at most 8191). The
    // whole frame is 1 + 13 + 3 + 1 + 6 = 24 bits.
    TSequence s = bitTransfer(bits("0") + lsbFirst((kHz + 10700) / 50, 13) + bits("0 0 0") +
                                  bits("0") + bits("1 0 0 1 0 1"),
                              soundOn);
    add(s, {wait(1), out(base, soundOn ? 0xC5 : 0xC0)});
    return s;
}

class Aztech : public testing::Test
{
protected:
    TRecordingBus bus;
    TAztechCard card;
};

TEST_F(Aztech, MuteAndUnmuteSetTheVolumeEachTime)
{
    // The repeated calls show that the driver writes even when the state does not change, so four
    // calls must give four writes.
    card.mute();
    card.mute();
    card.unmute();
    card.unmute();
    EXPECT_TRUE(sameSequence(bus.events,
                             {out(base, 0x00), out(base, 0x00), out(base, 0x05), out(base, 0x05)}));
    EXPECT_EQ(card.volume, 3);
}

TEST_F(Aztech, TuningTo87MHzMatchesTheExample)
{
    for (bool on : {true, false}) {
        SCOPED_TRACE(on ? "sound on" : "muted");
        setSound(card, bus, on);
        ASSERT_EQ(card.setFrequency(87000), 0);
        TSequence expected = bitTransfer(bits("0") + bits("0 1 0 0 0 1 0 1 1 1 1 0 0") +
                                             bits("0 0 0") + bits("0") + bits("1 0 0 1 0 1"),
                                         on);
        add(expected, {wait(1), out(base, on ? 0xC5 : 0xC0)});
        EXPECT_TRUE(sameSequence(bus.events, expected));
        // 24 bits with two waits of 1 ms make 48, and the wait before the closing byte makes 49.
        EXPECT_EQ(totalWaitMs(bus.events), 49u);
    }
}

TEST_F(Aztech, TuningAt100MHzAndTheTopEdge)
{
    for (unsigned kHz : {100000u, 108000u}) {
        for (bool on : {true, false}) {
            SCOPED_TRACE(testing::Message() << kHz << " kHz, sound " << (on ? "on" : "off"));
            setSound(card, bus, on);
            ASSERT_EQ(card.setFrequency(kHz), 0);
            EXPECT_TRUE(sameSequence(bus.events, tuning(kHz, on)));
            EXPECT_EQ(card.frequency(), kHz);
            // Tuning must leave the volume as it was set before, since the bytes of the transfer
            // depend on it.
            EXPECT_EQ(card.volume, on ? 3 : 0);
        }
    }
}

} // namespace
