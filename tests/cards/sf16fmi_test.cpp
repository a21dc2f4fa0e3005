/*
 * Checks the SF16-FMI driver by comparing the port traffic it causes with sequences built here.
 * The helpers turn a frequency into the expected writes and waits, and the fixture records what
 * the card does on a bus of its own. Tests clear the recording after setting the sound state, so
 * that only the call under test is compared. Detection is run from a table, with a fresh bus and
 * card for each row.
 */
#include "sequence.h"

#include <cards/sf16fmi.h>
#include <cards/testing/scopedenv.h>

#include <gtest/gtest.h>

#include <map>
#include <utility>

namespace
{

constexpr std::uint16_t base = 0x384;
constexpr std::uint16_t status = 0x385;

// The card's bit pairs: 0 is 0x09/0x0B and 1 is 0x0D/0x0F with the sound on; 0x01/0x03 and
// 0x05/0x07 muted. Every write is followed by a 1 ms wait.
TSequence bitTransfer(const std::vector<int> &sent, bool soundOn)
{
    TSequence s;
    for (int bit : sent) {
        // Within a pair the second byte is the first with 0x02 added. 0x04 carries the data bit
        // and 0x08 the sound, so a muted 1 is 0x05 then 0x07.
        const std::uint8_t first = soundOn ? (bit ? 0x0D : 0x09) : (bit ? 0x05 : 0x01);
        const std::uint8_t second = soundOn ? (bit ? 0x0F : 0x0B) : (bit ? 0x07 : 0x03);
        add(s, {out(base, first), wait(1), out(base, second), wait(1)});
    }
    return s;
}

// A tuning: the 16 bits of f / 50 + 214, then 0 0 0 0 0 0 1 1, then the resting byte.
TSequence tuning(unsigned kHz, bool soundOn)
{
    // For 100000 kHz the word is 2000 + 214 = 2214, sent lowest bit first and followed by the
    // eight fixed bits, 24 in all.
    TSequence s = bitTransfer(lsbFirst(kHz / 50 + 214, 16) + bits("0 0 0 0 0 0 1 1"), soundOn);
    s.push_back(out(base, soundOn ? 0x08 : 0x00));
    return s;
}

class Sf16Fmi : public testing::Test
{
protected:
    // The port is set directly, so these tests run without detection and its reads.
    Sf16Fmi() { card.port = base; }
    void soundOn()
    {
        // Unmuting writes a resting byte, which is cleared from the recording so that it does not
        // precede the expected sequence.
        card.unmute();
        bus.clear();
    }
    // Declared before card, so the bus is in place before the card is built and outlives it.
    TRecordingBus bus;
    TSf16FmiCard card;
};

TEST_F(Sf16Fmi, StartsMutedAndUntunedWithTheBandOfEveryCard)
{
    // This bus takes over from the fixture's, so it records only what the fresh card does.
    TRecordingBus quiet;
    TSf16FmiCard fresh;
    EXPECT_EQ(fresh.minFreq, 87000u);
    EXPECT_EQ(fresh.maxFreq, 108000u);
    EXPECT_EQ(fresh.step, 50u);
    EXPECT_EQ(fresh.port, 0);
    EXPECT_EQ(fresh.soundOn, 0);
    EXPECT_EQ(fresh.frequency(), 0u);
    EXPECT_TRUE(quiet.events.empty()) << "the constructor writes nothing";
}

TEST_F(Sf16Fmi, MuteAndUnmuteWriteTheRestingBytes)
{
    card.unmute();
    EXPECT_EQ(card.soundOn, 1);
    card.mute();
    EXPECT_EQ(card.soundOn, 0);
    card.mute();
    // The second mute writes its byte again: the driver does not skip a state it already has.
    EXPECT_TRUE(sameSequence(bus.events, {out(base, 0x08), out(base, 0x00), out(base, 0x00)}));
}

TEST_F(Sf16Fmi, TuningTo100MHzWithSoundSendsTheWordOfTheExample)
{
    soundOn();
    ASSERT_EQ(card.setFrequency(100000), 0);
    // The bits are written out by hand rather than taken from tuning(), so an error in that
    // helper's arithmetic cannot hide here.
    TSequence expected =
        bitTransfer(bits("0 1 1 0 0 1 0 1 0 0 0 1 0 0 0 0") + bits("0 0 0 0 0 0 1 1"), true);
    expected.push_back(out(base, 0x08));
    EXPECT_TRUE(sameSequence(bus.events, expected));
    // 24 bits with two 1 ms waits each; the resting byte adds none.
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

TEST_F(Sf16Fmi, RefusesFrequenciesOutsideTheBandWithoutWriting)
{
    expectRefusesOutsideTheBand(card, bus, 95000);
}

TEST_F(Sf16Fmi, StationTestWaits150msAndReportsFFFF)
{
    struct Case {
        bool soundOn;
        std::uint8_t status;
        int result;
    };
    // Only bit 0x02 of the status decides: clear, as in 0xFD and 0xFC, gives 0xFFFF, and set, as
    // in 0xFF and 0x02, gives 0.
    for (Case c : {Case{true, 0xFD, 0xFFFF}, Case{true, 0xFF, 0}, Case{false, 0xFC, 0xFFFF},
                   Case{false, 0x02, 0}}) {
        SCOPED_TRACE(testing::Message() << "status " << int(c.status));
        if (c.soundOn)
            card.unmute();
        else
            card.mute();
        bus.clear();
        bus.answer(status, c.status);
        EXPECT_EQ(card.isTuned(), c.result);
        const std::uint8_t rest = c.soundOn ? 0x08 : 0x00;
        // Bit 0x10 is added to the resting byte for the wait and the read, then dropped, so the
        // sound state survives: 0x18 then 0x08 with sound, 0x10 then 0x00 muted.
        EXPECT_TRUE(sameSequence(bus.events, {out(base, rest | 0x10), wait(150),
                                              in(status, c.status), out(base, rest)}));
    }
}

// Detection: what RADIO says, what is read, what the driver answers and where it settles.
struct DetectCase {
    const char *radio; // null: not set
    // Status port to the value it answers; a port not listed reads 0xFF, which counts as no card.
    std::map<std::uint16_t, std::uint8_t> fitted;
    TSequence reads;
    int result;
    std::int32_t port;
};

TEST(Sf16FmiDetect, FollowsRadioThenProbesBothPorts)
{
    // Probing reads port + 1, first for 0x384 and then for 0x284, and stops at the first answer.
    // If both fail, the port stays at 0x284. A hexadecimal port in RADIO is taken without a read,
    // while "0" or "xyz" falls back to probing. Another card's name or capitals give -1 with the
    // port at -1, and "-5" is refused but still stored.
    const DetectCase cases[] = {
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
    };
    for (const DetectCase &c : cases) {
        SCOPED_TRACE(c.radio ? c.radio : "(RADIO not set)");
        TScopedEnv radioVar("RADIO", c.radio);
        TRecordingBus bus;
        for (auto [address, value] : c.fitted)
            bus.answer(address, value);
        TSf16FmiCard card;
        EXPECT_EQ(card.detect(), c.result);
        EXPECT_EQ(card.port, c.port);
        EXPECT_TRUE(sameSequence(bus.events, c.reads)) << "detection only reads";
    }
}

} // namespace
