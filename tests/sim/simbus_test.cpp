/*
 * Drives simulated tuner cards on a virtual clock and compares the bus's trace and the
 * configuration parsers' results with exact expected values. In the trace tests a TTestBus is
 * built on a temporary file, port reads, writes and waits go through free functions, and the file
 * is read back once the bus is gone. The parser tests check the parsed list on success, and on
 * refusal the problem, the variable and, for cards, the item named in the TBackendResult.
 */
#include "virtualclock.h"

#include <sim/cardmodel.h>
#include <sim/simconfig.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{

// Rewinding lets a stream that was just written be read from its start. A line of more than 511
// characters would come back as several entries.
std::vector<std::string> lines(std::FILE *file)
{
    std::rewind(file);
    std::vector<std::string> out;
    char line[512];
    while (std::fgets(line, sizeof line, file)) {
        std::string text = line;
        if (!text.empty() && text.back() == '\n')
            text.pop_back();
        out.push_back(text);
    }
    return out;
}

TEST(SimBus, TracesEveryEventInTheExactLineFormat)
{
    std::FILE *trace = std::tmpfile();
    ASSERT_NE(trace, nullptr);
    {
        // The inner block destroys the bus before the trace is rewound and closed.
        TTestBus test(trace);
        test.bus.fit(makeCardModel("aimslab", 0x30F));
        test.bus.fit(makeCardModel("sf16fmi", 0x284));
        writePort(0x30F, 0xD8);
        // Waits are in milliseconds but the trace counts microseconds: this one moves the stamp
        // from 0 to 1000, and the later 150 moves it to 151000. A wait is stamped with the time it
        // starts.
        waitMs(1);
        EXPECT_EQ(readPort(0x30F), 0xFF);
        EXPECT_EQ(readPort(0x285), 0xFE) << "the SF16-FMI answers at its status address";
        EXPECT_EQ(readPort(0x200), 0xFF) << "nothing fitted";
        waitMs(150);
        writePort(0x30F, 0xD0);
    }
    // A card line follows a write that switched the sound, under the same stamp. A read is traced
    // even where no card answers.
    EXPECT_EQ(lines(trace), (std::vector<std::string>{
                                "0 out 0x30f 0xd8",
                                "0 card aimslab freq 0 sound on",
                                "0 wait 1",
                                "1000 in 0x30f 0xff",
                                "1000 in 0x285 0xfe",
                                "1000 in 0x200 0xff",
                                "1000 wait 150",
                                "151000 out 0x30f 0xd0",
                                "151000 card aimslab freq 0 sound off",
                            }));
    std::fclose(trace);
}

TEST(SimBus, RefusesAccessOutsideThePortWindow)
{
    std::FILE *trace = std::tmpfile();
    ASSERT_NE(trace, nullptr);
    {
        TTestBus test(trace);
        test.bus.fit(makeCardModel("aztech", 0x358));
        // The nearest addresses outside either end of the window. The write must not reach the
        // card, which stays silent, and an error line takes the place of the usual out line.
        writePort(0x1FF, 0x05);
        writePort(0x400, 0x05);
        EXPECT_EQ(readPort(0x80), 0xFF);
        EXPECT_FALSE(test.bus.card("aztech")->soundOn());
    }
    EXPECT_EQ(lines(trace), (std::vector<std::string>{
                                "0 error bus out 0x1ff 0x05 outside the port window 0x200-0x3ff",
                                "0 error bus out 0x400 0x05 outside the port window 0x200-0x3ff",
                                "0 error bus in 0x080 outside the port window 0x200-0x3ff",
                            }));
    std::fclose(trace);
}

TEST(SimBus, StationsAreReceivedWithin25kHz)
{
    TVirtualClock clock;
    TSimBus bus(clock, nullptr);
    bus.setStations({101700, 87500});
    // The limit is inclusive on both sides: 101725 is 25 kHz from 101700 and counts, 101726 is 26
    // away and does not.
    for (auto [kHz, station] : {std::pair{101700u, true},
                                {101675u, true},
                                {101725u, true},
                                {101726u, false},
                                {101650u, false},
                                {87500u, true},
                                {0u, false}})
        EXPECT_EQ(bus.atStation(kHz), station) << kHz;
}

TEST(SimCards, ReadsKeyAtPortItems)
{
    struct Case {
        const char *text;
        std::vector<TSimCardSpec> cards;
    };
    // Ports are hexadecimal without a prefix, blanks around an item are dropped, and blank text is
    // a valid list of no cards. A key may repeat if the ports differ.
    const Case cases[] = {
        {defaultSimCards,
         {{"sf16fmi", 0x384}, {"rtrack_II", 0x30C}, {"aimslab", 0x30F}, {"aztech", 0x358}}},
        {"", {}},
        {"  ", {}},
        {" aimslab@0x20f , aztech@350", {{"aimslab", 0x20F}, {"aztech", 0x350}}},
        {"sf16fmi@3fe", {{"sf16fmi", 0x3FE}}},
        {"rtrack_II@200,rtrack_II@20c", {{"rtrack_II", 0x200}, {"rtrack_II", 0x20C}}},
    };
    for (const Case &c : cases) {
        std::vector<TSimCardSpec> cards;
        TBackendResult error;
        EXPECT_TRUE(parseSimCards(c.text, cards, error)) << c.text;
        EXPECT_EQ(cards, c.cards) << c.text;
    }
}

TEST(SimCards, MalformedItemsAreNamed)
{
    struct Case {
        const char *text;
        TBackendResult::Problem problem;
        const char *item;
    };
    // The sf16fmi also takes the port after its own, so 3ff is refused where 3fe passes, and at
    // 384 it collides with an aimslab at 385. The later item of a clash is the one named. A
    // trailing comma leaves an empty item, and in the last case the escape byte and both non-ASCII
    // bytes are reported as question marks.
    const Case cases[] = {
        {"aimslab", TBackendResult::cardSyntax, "aimslab"},
        {"@30f", TBackendResult::cardSyntax, "@30f"},
        {"aimslab@30f,", TBackendResult::cardSyntax, ""},
        {"foo@300", TBackendResult::unknownCard, "foo@300"},
        {"AIMSLAB@30f", TBackendResult::unknownCard, "AIMSLAB@30f"},
        {"aimslab@xyz", TBackendResult::badPort, "aimslab@xyz"},
        {"aimslab@", TBackendResult::badPort, "aimslab@"},
        {"aimslab@123456789", TBackendResult::badPort, "aimslab@123456789"},
        {"aimslab@100", TBackendResult::portOutsideWindow, "aimslab@100"},
        {"sf16fmi@3ff", TBackendResult::portOutsideWindow, "sf16fmi@3ff"},
        {"aimslab@384,sf16fmi@384", TBackendResult::portTaken, "sf16fmi@384"},
        {"sf16fmi@384,aimslab@385", TBackendResult::portTaken, "aimslab@385"},
        {"aimslab@\x1b[31m\xd0\x96", TBackendResult::badPort, "aimslab@?[31m??"},
    };
    for (const Case &c : cases) {
        std::vector<TSimCardSpec> cards;
        TBackendResult error;
        EXPECT_FALSE(parseSimCards(c.text, cards, error)) << c.text;
        EXPECT_EQ(error.status, TBackendResult::badConfiguration);
        EXPECT_EQ(error.problem, c.problem) << c.text;
        EXPECT_EQ(error.variable, "FMTUNER_SIM_CARDS");
        EXPECT_EQ(error.item, c.item);
    }
}

TEST(SimStations, ReadsFrequenciesInMHz)
{
    std::vector<std::uint32_t> kHz;
    TBackendResult error;
    ASSERT_TRUE(parseSimStations(defaultSimStations, kHz, error));
    EXPECT_EQ(kHz,
              (std::vector<std::uint32_t>{87500, 91200, 95000, 100100, 101700, 104300, 107400}));
    // The vector still holds the seven default stations here, so a parse has to replace its
    // contents, not append to them.
    ASSERT_TRUE(parseSimStations(" 101.7 ,88", kHz, error));
    EXPECT_EQ(kHz, (std::vector<std::uint32_t>{101700, 88000}));
    ASSERT_TRUE(parseSimStations("", kHz, error));
    EXPECT_TRUE(kHz.empty());
    // A comma always separates, so "101,7x" fails at "7x". An empty item between commas is refused
    // although empty text is not.
    for (const char *bad : {"abc", "101.7x", "101,7x", "-5", "0", "nan", "inf", "1e9", "95,,100"}) {
        EXPECT_FALSE(parseSimStations(bad, kHz, error)) << bad;
        EXPECT_EQ(error.problem, TBackendResult::badFrequency) << bad;
        EXPECT_EQ(error.variable, "FMTUNER_SIM_STATIONS");
    }
}

} // namespace
