#include "sequence.h"

#include <cards/port/sf16fmi.h>

#include <gtest/gtest.h>

namespace
{

constexpr std::uint16_t base = 0x384;

// The card's bit pairs: 0 is 0x09/0x0B and 1 is 0x0D/0x0F with the sound on; 0x01/0x03 and
// 0x05/0x07 muted. Every write is followed by a 1 ms wait.
TSequence bitTransfer(const std::vector<int> &sent, bool soundOn)
{
    TSequence s;
    for (int bit : sent) {
        const std::uint8_t first = soundOn ? (bit ? 0x0D : 0x09) : (bit ? 0x05 : 0x01);
        const std::uint8_t second = soundOn ? (bit ? 0x0F : 0x0B) : (bit ? 0x07 : 0x03);
        add(s, {out(base, first), wait(1), out(base, second), wait(1)});
    }
    return s;
}

// A tuning: the 16 bits of f / 50 + 214, then 0 0 0 0 0 0 1 1, then the resting byte.
TSequence tuning(unsigned kHz, bool soundOn)
{
    TSequence s = bitTransfer(lsbFirst(kHz / 50 + 214, 16) + bits("0 0 0 0 0 0 1 1"), soundOn);
    s.push_back(out(base, soundOn ? 0x08 : 0x00));
    return s;
}

class Sf16Fmi : public testing::Test
{
protected:
    Sf16Fmi() { card.port = base; }
    void soundOn()
    {
        card.unmute();
        bus.clear();
    }
    TRecordingBus bus;
    TSf16FmiCard card;
};

TEST_F(Sf16Fmi, MuteAndUnmuteWriteTheRestingBytes)
{
    card.unmute();
    EXPECT_EQ(card.soundOn, 1);
    card.mute();
    EXPECT_EQ(card.soundOn, 0);
    card.mute();
    EXPECT_TRUE(sameSequence(bus.events, {out(base, 0x08), out(base, 0x00), out(base, 0x00)}));
}

TEST_F(Sf16Fmi, TuningTo100MHzWithSoundSendsTheWordOfTheExample)
{
    soundOn();
    ASSERT_EQ(card.setFrequency(100000), 0);
    TSequence expected =
        bitTransfer(bits("0 1 1 0 0 1 0 1 0 0 0 1 0 0 0 0") + bits("0 0 0 0 0 0 1 1"), true);
    expected.push_back(out(base, 0x08));
    EXPECT_TRUE(sameSequence(bus.events, expected));
    EXPECT_EQ(totalWaitMs(bus.events), 48u);
    EXPECT_EQ(card.frequency(), 100000u);
    EXPECT_EQ(card.soundOn, 1);
}

TEST_F(Sf16Fmi, TuningKeepsTheSoundStateAtEveryFrequency)
{
    for (unsigned kHz : {87000u, 100000u, 108000u}) {
        for (bool on : {true, false}) {
            SCOPED_TRACE(testing::Message() << kHz << " kHz, sound " << (on ? "on" : "off"));
            setSound(card, bus, on);
            ASSERT_EQ(card.setFrequency(kHz), 0);
            EXPECT_TRUE(sameSequence(bus.events, tuning(kHz, on)));
            EXPECT_EQ(card.soundOn, on ? 1 : 0);
        }
    }
}

TEST_F(Sf16Fmi, TheStationTestInTwoHalvesIsIsTunedWithTheWaitLeftToTheCaller)
{
    struct Case {
        bool sound;
        std::uint8_t status;
        int found;
    };
    // The status port's bit 1 is clear when the card hears a station.
    const Case cases[] = {{true, 0x00, 1}, {true, 0x02, 0}, {false, 0x00, 1}, {false, 0x02, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.sound) + " " + std::to_string(c.status));
        if (c.sound)
            card.unmute();
        else
            card.mute();
        bus.answer(base + 1, c.status);
        bus.clear();
        EXPECT_EQ(card.isTuned() != 0, c.found == 1);
        TSequence whole = bus.events;
        bus.clear();
        EXPECT_EQ(card.startStationTest(), 150) << "the caller waits this long";
        EXPECT_EQ(totalWaitMs(bus.events), 0u) << "the first half does not wait";
        EXPECT_EQ(card.finishStationTest() != 0, c.found == 1);
        // The same accesses as isTuned, without its wait between asking and reading.
        TSequence halves = bus.events;
        std::erase_if(whole, [](const TPortEvent &e) { return e.kind == TPortEvent::wait; });
        EXPECT_TRUE(sameSequence(halves, whole));
        // Called off before its wait is over: the resting byte, and no read.
        bus.clear();
        card.startStationTest();
        card.cancelStationTest();
        ASSERT_EQ(bus.events.size(), 2u);
        EXPECT_EQ(bus.events[1], whole.back());
    }
}

} // namespace
