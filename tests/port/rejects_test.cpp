// A card model refuses, and reports in the trace, traffic its card would not understand; the
// card then stays where its last good tuning put it.

#include "drivers.h"
#include "virtualclock.h"

#include <cards/port/sim/cardmodel.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace
{

/// The low count bits of value, least significant first.
std::vector<int> lsb(unsigned value, int count)
{
    std::vector<int> out;
    // lsb(0xC0, 8) gives 0 0 0 0 0 0 1 1; with a count of 7 the last 1 is lost.
    for (int i = 0; i < count; ++i)
        out.push_back(int((value >> i) & 1));
    return out;
}

// Joins two bit lists end to end, a first; it does not add their values. Taking a by value leaves
// the caller's list as it was.
std::vector<int> operator+(std::vector<int> a, const std::vector<int> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

/// Clocks bits out at port, two writes per bit (clock low, then high) with 1 ms after each.
void clockOut(std::uint16_t port, const std::vector<int> &bits,
              std::function<std::uint8_t(int bit, bool clockHigh)> byte, unsigned pauseMs = 1)
{
    // The data bit is the same in both writes of a pair, so it is already settled when the clock
    // rises. A pauseMs of 0 sends the same bytes with no time between them.
    for (int bit : bits) {
        writePort(port, byte(bit, false));
        waitMs(pauseMs);
        writePort(port, byte(bit, true));
        waitMs(pauseMs);
    }
}

// Data is 0x04 and the clock 0x02; 0x08 and 0x01 stay set through the word. A 0 goes out as 0x09,
// 0x0B and a 1 as 0x0D, 0x0F.
std::uint8_t sf16Byte(int bit, bool high)
{
    return std::uint8_t(0x08 | 0x01 | (bit ? 0x04 : 0) | (high ? 0x02 : 0));
}

// The data and clock bits are those of sf16Byte, over a different constant part: 0xD9, 0xDB for a
// 0 and 0xDD, 0xDF for a 1.
std::uint8_t aimslabByte(int bit, bool high)
{
    return std::uint8_t(0xD8 | 0x01 | (bit ? 0x04 : 0) | (high ? 0x02 : 0));
}

// Here data is 0x80 and the clock 0x40, while 0x02 marks a write as part of a word: 0x07, 0x47 for
// a 0 and 0x87, 0xC7 for a 1.
std::uint8_t aztechByte(int bit, bool high)
{
    return std::uint8_t(0x05 | 0x02 | (bit ? 0x80 : 0) | (high ? 0x40 : 0));
}

/// RadioTrack II bits: three writes each, mute line clear.
void rtrackBits(const std::vector<int> &bits)
{
    // A 0 is 0x00, 0x02, 0x00 and a 1 is 0x04, 0x06, 0x04. The cast in the list is needed because
    // low | 0x02 is an int and the elements must share one type.
    for (int bit : bits) {
        const std::uint8_t low = bit ? 0x04 : 0x00;
        for (std::uint8_t b : {low, std::uint8_t(low | 0x02), low}) {
            writePort(0x30C, b);
            waitMs(1);
        }
    }
}

// The complete opening of a tuning sequence. Cases whose fault lies in the bits start with it, so
// that the framing is not what gets reported.
void rtrackFrame()
{
    for (std::uint8_t b : {0xC8, 0xC9, 0xC9}) {
        writePort(0x30C, b);
        waitMs(1);
    }
}

// The traffic is written to the ports by hand, past the driver, and has to use the same port as
// the port field, since the helpers do not read it.
struct RejectCase {
    const char *name;
    const char *key;
    std::uint16_t port;
    std::function<void()> traffic;
    const char *error; ///< part of the model's report
};

// Each case breaks one rule and keeps to the others as far as it can, because the test compares
// only the first report.
const RejectCase cases[] = {
    {"Sf16FmiShortWord", "sf16fmi", 0x384,
     [] {
         clockOut(0x384, lsb(2214, 16), sf16Byte);
         // 16 + 7 = 23 bits; the write of 0x08 then ends the word one bit short.
         clockOut(0x384, lsb(0xC0, 7), sf16Byte);
         writePort(0x384, 0x08);
     },
     "tuning word of 23 bits, needs 24"},
    {"Sf16FmiWrongControlBits", "sf16fmi", 0x384,
     [] {
         clockOut(0x384, lsb(2214, 16), sf16Byte);
         // 24 bits this time, so the length is right and only the control bits, 0x40 in place of
         // 0xC0, are wrong.
         clockOut(0x384, lsb(0x40, 8), sf16Byte);
         writePort(0x384, 0x08);
     },
     "control bits 0x40"},
    {"Sf16FmiClockedWithoutWaits", "sf16fmi", 0x384,
     [] {
         // The word itself is a complete one; the pause of 0 is all that is wrong with it.
         clockOut(0x384, lsb(2214, 16), sf16Byte, 0);
         clockOut(0x384, lsb(0xC0, 8), sf16Byte, 0);
         writePort(0x384, 0x08);
     },
     "clocked too fast"},
    {"Sf16FmiStatusReadEarly", "sf16fmi", 0x384,
     [] {
         // 0x10 on top of the resting byte 0x08 starts the station test. The status is then read
         // at the base plus 1 after 10 ms, where the driver waits 150.
         writePort(0x384, 0x18);
         waitMs(10);
         readPort(0x385);
         writePort(0x384, 0x08);
     },
     "status read 10 ms into the station test"},
    {"Sf16FmiSoundChangedWithinAWord", "sf16fmi", 0x384,
     [] {
         clockOut(0x384, lsb(2214, 3), sf16Byte);
         // 0x01 is still set, so the word is still open after its three bits when 0x08 drops.
         writePort(0x384, 0x01);
         waitMs(1);
         writePort(0x384, 0x08);
     },
     "bits 0x08 changed within a tuning word"},
    {"Sf16FmiUnknownBits", "sf16fmi", 0x384, [] { writePort(0x384, 0x28); }, "unknown bits: 0x28"},
    {"RTrack2FramingCutShort", "rtrack_II", 0x30C,
     [] {
         writePort(0x30C, 0xC8);
         waitMs(1);
         // The framing wants 0xC9 twice. The bits start after the first, and there are 25 of them
         // so that their number is not at fault.
         writePort(0x30C, 0xC9);
         waitMs(1);
         rtrackBits(std::vector<int>(25, 0));
     },
     "framing cut short after 1 of 0xc9 0xc9"},
    {"RTrack2SequenceOf24Bits", "rtrack_II", 0x30C,
     [] {
         rtrackFrame();
         rtrackBits(std::vector<int>(24, 0));
         writePort(0x30C, 0xC8);
     },
     "tuning sequence of 24 bits, needs 25"},
    {"RTrack2LeadingBitSet", "rtrack_II", 0x30C,
     [] {
         rtrackFrame();
         // 1 + 24 = 25 bits, the right length, but the first of the ten leading bits, which must
         // be 0, is set.
         rtrackBits(std::vector<int>{1} + std::vector<int>(24, 0));
         writePort(0x30C, 0xC8);
     },
     "ten leading bits"},
    {"RTrack2StraySelect", "rtrack_II", 0x30C, [] { writePort(0x30C, 0xC9); },
     "0xc9 outside the framing"},
    {"AimslabWithoutFixedBits", "aimslab", 0x30F, [] { writePort(0x30F, 0x58); },
     "without the fixed bits 0xd0: 0x58"},
    {"AimslabDataChangedUnderAHighClock", "aimslab", 0x30F,
     [] {
         // 0xD9 and 0xDB clock in a 0; 0xDF then raises the data bit 0x04 while the clock bit 0x02
         // is still high.
         for (std::uint8_t b : {0xD9, 0xDB, 0xDF, 0xD8}) {
             writePort(0x30F, b);
             waitMs(1);
         }
     },
     "data changed while the clock was high"},
    {"AimslabWrongControlBits", "aimslab", 0x30F,
     [] {
         // 1 + 13 + 10 = 24 bits, a full word, whose last ten, all 0, are not the control bits the
         // card takes.
         clockOut(0x30F, std::vector<int>{0} + lsb(1954, 13) + std::vector<int>(10, 0),
                  aimslabByte);
         writePort(0x30F, 0xD8);
     },
     "control bits"},
    {"AztechWordCutShort", "aztech", 0x358,
     [] {
         // 1 + 13 = 14 bits, after which 0x05 clears the 0x02 that every write of a word carries.
         clockOut(0x358, std::vector<int>{0} + lsb(1954, 13), aztechByte);
         writePort(0x358, 0x05);
     },
     "tuning word cut short after 14 bits"},
    {"AztechClosingWithoutWord", "aztech", 0x358, [] { writePort(0x358, 0xC5); },
     "closing byte without a tuning word"},
    {"AztechUnknownBits", "aztech", 0x358, [] { writePort(0x358, 0x0D); }, "unknown bits: 0x0d"},
};

// A case holds a std::function, which GoogleTest could show only as bytes; the name is enough.
void PrintTo(const RejectCase &c, std::ostream *os)
{
    *os << c.name;
}

class ModelRejects : public testing::TestWithParam<RejectCase>
{
};

TEST_P(ModelRejects, ReportsAndKeepsTheLastGoodTuning)
{
    const RejectCase &c = GetParam();
    std::FILE *trace = std::tmpfile();
    ASSERT_NE(trace, nullptr);
    {
        TTestBus test(trace);
        test.bus.fit(makeCardModel(c.key, c.port));
        TCardModel *model = test.bus.card(c.key);
        auto driver = driverFor(c.key, c.port);
        driver->unmute();
        // A known good tuning comes first, with no report so far, so that what follows can be put
        // down to the traffic and 95000 is the frequency to be kept.
        ASSERT_EQ(driver->setFrequency(95000), 0);
        ASSERT_TRUE(model->errors().empty());
        waitMs(5);

        c.traffic();

        ASSERT_FALSE(model->errors().empty());
        // One fault can draw further reports after it, so only the first has to match.
        EXPECT_NE(model->errors().front().find(c.error), std::string::npos)
            << model->errors().front();
        EXPECT_EQ(model->frequency(), 95000u);

        // The card still takes a good tuning afterwards.
        driver->unmute();
        waitMs(5);
        // Another frequency than 95000, so a model stuck at its old tuning would fail here.
        ASSERT_EQ(driver->setFrequency(101700), 0);
        EXPECT_EQ(model->frequency(), 101700u);
    }
    std::rewind(trace);
    bool reported = false;
    char line[512];
    while (std::fgets(line, sizeof line, trace)) {
        const std::string text = line;
        // The key and the report must stand on the same line; one such line anywhere in the trace
        // is enough.
        reported |= text.find(std::string(" error ") + c.key + " ") != std::string::npos &&
                    text.find(c.error) != std::string::npos;
    }
    std::fclose(trace);
    EXPECT_TRUE(reported) << "no trace line \"T error " << c.key << " ..." << c.error << "\"";
}

INSTANTIATE_TEST_SUITE_P(Cards, ModelRejects, testing::ValuesIn(cases),
                         [](const auto &param) { return std::string(param.param.name); });

} // namespace
