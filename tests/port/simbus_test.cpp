/*
 * Checks the simulated port bus by what it writes to a trace, and the two parsers that turn
 * settings text into card setups and station frequencies. In the bus tests TTestBus installs its
 * bus, so the free functions readPort, writePort and waitMs reach the fitted card models, and each
 * expected trace line starts with the virtual time in microseconds. Such a test must end the
 * TTestBus scope, then read the trace with lines(), then close it. The parser tests need no bus:
 * they check the returned flag, the filled vector and the text of the error.
 */
#include "virtualclock.h"

#include <app/simconfig.h>
#include <cards/port/sim/cardmodel.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{

std::vector<std::string> lines(std::FILE *file)
{
    // The bus leaves the stream positioned after its last write. The rewind goes back to the
    // start, and C also requires a repositioning or a flush between writing to a stream and
    // reading from it.
    std::rewind(file);
    std::vector<std::string> out;
    char line[512];
    while (std::fgets(line, sizeof line, file)) {
        std::string text = line;
        // fgets keeps the newline, which the expected strings leave out. A line too long for the
        // buffer would come back as several entries.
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
        // The inner block puts the previous port bus back before the trace is read and closed, so
        // nothing writes to the stream after that.
        TTestBus test(trace);
        test.bus.fit(makeCardModel("aimslab", 0x30F));
        test.bus.fit(makeCardModel("sf16fmi", 0x284));
        writePort(0x30F, 0xD8);
        // A wait is stamped with the time it begins: this one is traced at 0 and the reads after
        // it at 1000. The wait of 150 ms then begins at 1000 and moves the next write to 1000 +
        // 150 * 1000 = 151000.
        waitMs(1);
        EXPECT_EQ(readPort(0x30F), 0xFF);
        EXPECT_EQ(readPort(0x285), 0xFE) << "the SF16-FMI answers at its status address";
        // 0x20C is a jumper port of rtrack_II, so with no such card fitted the read is still
        // traced as a plain "in" and not as an error.
        EXPECT_EQ(readPort(0x20C), 0xFF) << "nothing fitted";
        waitMs(150);
        writePort(0x30F, 0xD0);
    }
    EXPECT_EQ(lines(trace), (std::vector<std::string>{
                                "0 out 0x30f 0xd8",
                                "0 card aimslab freq 0 sound on",
                                "0 wait 1",
                                "1000 in 0x30f 0xff",
                                "1000 in 0x285 0xfe",
                                "1000 in 0x20c 0xff",
                                "1000 wait 150",
                                "151000 out 0x30f 0xd0",
                                "151000 card aimslab freq 0 sound off",
                            }));
    std::fclose(trace);
}

TEST(SimBus, ReachesOnlyTheOpenedPorts)
{
    std::FILE *trace = std::tmpfile();
    ASSERT_NE(trace, nullptr);
    {
        TTestBus test(trace);
        test.bus.fit(makeCardModel("aztech", 0x358));
        test.bus.fit(makeCardModel("aimslab", 0x30F));
        // Until the program opens its ports, the jumper ports of every card can be reached,
        // and nothing else.
        writePort(0x3F6, 0xDD);
        // A refused read gives 0xFF, the same value as an empty port, so only the error line in
        // the trace tells the two apart.
        EXPECT_EQ(readPort(0x80), 0xFF);
        writePort(0x358, 0x05);
        EXPECT_TRUE(test.bus.card("aztech")->soundOn());
        // The opened list replaces the initial set of jumper ports: 0x358 accepted a write just
        // before this call and refuses the next one.
        test.bus.openPorts({{0x30F, 1}});
        writePort(0x358, 0x00);
        EXPECT_TRUE(test.bus.card("aztech")->soundOn()) << "a port the program did not open";
        writePort(0x30F, 0xD8);
        EXPECT_TRUE(test.bus.card("aimslab")->soundOn());
    }
    EXPECT_EQ(lines(trace), (std::vector<std::string>{
                                "0 error bus out 0x3f6 0xdd to a port that was not opened",
                                "0 error bus in 0x080 from a port that was not opened",
                                "0 out 0x358 0x05",
                                "0 card aztech freq 0 sound on",
                                "0 error bus out 0x358 0x00 to a port that was not opened",
                                "0 out 0x30f 0xd8",
                                "0 card aimslab freq 0 sound on",
                            }));
    std::fclose(trace);
}

TEST(SimBus, StationsAreReceivedWithin25kHz)
{
    TVirtualClock clock;
    // This bus is never installed, because atStation is asked directly. The null trace means that
    // no stream is needed.
    TSimBus bus(clock, nullptr);
    bus.setStations({101700, 87500});
    // The limit is inclusive: 101725 is 25 kHz from 101700 and is received, 101726 is 26 kHz away
    // and is not.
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
        std::vector<TSimCardSetup> cards;
    };
    // Blank text is valid and means no cards. Spaces around an item are dropped, 0x before the
    // port is optional, and the same key may appear twice if the ports differ.
    const Case cases[] = {
        {defaultSimCards,
         {{"sf16fmi", 0x384}, {"rtrack_II", 0x30C}, {"aimslab", 0x30F}, {"aztech", 0x358}}},
        {"", {}},
        {"  ", {}},
        {" aimslab@0x20f , aztech@350", {{"aimslab", 0x20F}, {"aztech", 0x350}}},
        {"sf16fmi@284", {{"sf16fmi", 0x284}}},
        {"rtrack_II@30c,rtrack_II@20c", {{"rtrack_II", 0x30C}, {"rtrack_II", 0x20C}}},
    };
    for (const Case &c : cases) {
        std::vector<TSimCardSetup> cards;
        TPortReport error;
        EXPECT_TRUE(parseSimCards(c.text, cards, error)) << c.text;
        EXPECT_EQ(cards, c.cards) << c.text;
    }
}

TEST(SimCards, MalformedItemsAreNamed)
{
    struct Case {
        const char *text;
        const char *message;
    };
    // Each message is only a part that the error must contain. A trailing comma leaves an empty
    // item, which is an error although wholly empty text is not. Ports are compared as numbers, so
    // 30f and 0x30f collide. In the last row the escape character and both bytes of the Cyrillic
    // letter each become a question mark, so the quoted item is printable ASCII.
    const Case cases[] = {
        {"aimslab", "\"aimslab\" - нужно ключ@порт, например aimslab@30f."},
        {"@30f", "\"@30f\" - нужно ключ@порт"},
        {"aimslab@30f,", "\"\" - нужно ключ@порт"},
        {"foo@300",
         "\"foo@300\" - такой платы нет (есть sf16fmi, rtrack_II, aimslab, aztech, v4l2, rtlsdr)."},
        {"AIMSLAB@30f", "\"AIMSLAB@30f\" - такой платы нет"},
        {"aimslab@xyz", "\"aimslab@xyz\" - порт должен быть шестнадцатеричным числом."},
        {"aimslab@", "\"aimslab@\" - порт должен быть"},
        {"aimslab@123456789", "\"aimslab@123456789\" - порт должен быть"},
        {"aimslab@100",
         "\"aimslab@100\" - у платы aimslab порт может быть только 0x30F или 0x20F."},
        {"sf16fmi@3ff",
         "\"sf16fmi@3ff\" - у платы sf16fmi порт может быть только 0x384 или 0x284."},
        {"aztech@3f6", "\"aztech@3f6\" - у платы aztech порт может быть только 0x358 или 0x350."},
        {"rtrack_II@30f",
         "\"rtrack_II@30f\" - у платы rtrack_II порт может быть только 0x30C или 0x20C."},
        {"aimslab@30f,aimslab@0x30f", "\"aimslab@0x30f\" - этот адрес уже занят другой платой."},
        {"aimslab@\x1b[31m\xd0\x96", "\"aimslab@?[31m??\" - порт должен быть"},
    };
    for (const Case &c : cases) {
        std::vector<TSimCardSetup> cards;
        TPortReport error;
        EXPECT_FALSE(parseSimCards(c.text, cards, error)) << c.text;
        EXPECT_TRUE(error == TPortFault::badSetting);
        // rfind with position 0 can match only at the start, so this checks that the error opens
        // with the name of the setting.
        EXPECT_EQ(error.detail().rfind("FMTUNER_SIM_CARDS: ", 0), 0u) << error.detail();
        EXPECT_NE(error.detail().find(c.message), std::string::npos) << error.detail();
    }
}

TEST(SimStations, ReadsFrequenciesInMHz)
{
    std::vector<std::uint32_t> kHz;
    TPortReport error;
    ASSERT_TRUE(parseSimStations(defaultSimStations, kHz, error));
    EXPECT_EQ(kHz,
              (std::vector<std::uint32_t>{87500, 91200, 95000, 100100, 101700, 104300, 107400}));
    // A comma separates stations here, while parseFrequency reads one between digits as a decimal
    // point.
    ASSERT_TRUE(parseSimStations(" 101.7 ,88", kHz, error));
    EXPECT_EQ(kHz, (std::vector<std::uint32_t>{101700, 88000}));
    // kHz still holds the two stations of the call before, so this also shows that a successful
    // parse replaces the old contents.
    ASSERT_TRUE(parseSimStations("", kHz, error));
    EXPECT_TRUE(kHz.empty());
    // The whole item must be a usable number: the trailing x is refused, and so are zero, negative
    // values, nan and inf. 1e9 MHz would be 1e12 kHz, too large for 32 bits. The empty item
    // between two commas fails too.
    for (const char *bad : {"abc", "101.7x", "101,7x", "-5", "0", "nan", "inf", "1e9", "95,,100"}) {
        EXPECT_FALSE(parseSimStations(bad, kHz, error)) << bad;
        EXPECT_TRUE(error == TPortFault::badSetting) << bad;
        EXPECT_EQ(error.detail().rfind("FMTUNER_SIM_STATIONS: \"", 0), 0u) << error.detail();
        EXPECT_NE(error.detail().find("\" - нужна частота в МГц, например 101.70."),
                  std::string::npos)
            << error.detail();
    }
}

} // namespace
