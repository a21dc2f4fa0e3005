#include <radio/radiocard.h>
#include <radio/testing/scopedenv.h>

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace
{

// A card that logs every operation it is asked for and answers as it is told.
class TFakeCard final : public TRadioCard
{
public:
    TFakeCard(std::string aName, std::vector<std::string> &aLog, int aDetectResult = 1)
        : name(std::move(aName)), log(aLog), detectResult(aDetectResult)
    {
        minFreq = 87000;
        maxFreq = 108000;
        step = 50;
    }
    void mute() override { log.push_back(name + " mute"); }
    void unmute() override { log.push_back(name + " unmute"); }
    int setFrequency(std::uint32_t kHz) override
    {
        log.push_back(name + " setFrequency " + std::to_string(kHz));
        tuned = kHz;
        return 7;
    }
    int isTuned() override
    {
        log.push_back(name + " isTuned");
        const int answer = stationAnswers.empty() ? 0 : stationAnswers.front();
        if (!stationAnswers.empty())
            stationAnswers.erase(stationAnswers.begin());
        return answer;
    }
    std::uint32_t frequency() override { return tuned; }
    int detect() override
    {
        log.push_back(name + " detect");
        return detectResult;
    }

    std::string name;
    std::vector<std::string> &log;
    int detectResult;
    std::uint32_t tuned = 0;
    std::vector<int> stationAnswers;
};

TEST(CardList, AppendKeepsTheOrderAndDetectAsksUntilOneAnswers)
{
    std::vector<std::string> log;
    TFakeCard a("a", log), b("b", log), c("c", log, 0), d("d", log, 0);
    c.minFreq = 88000;
    c.maxFreq = 107000;
    c.step = 100;
    TCardList list;
    for (TRadioCard *card : {&a, &b, &c, &d})
        list.append(card);
    EXPECT_EQ(list.next, &a);
    EXPECT_EQ(a.next, &b);
    EXPECT_EQ(c.next, &d);
    EXPECT_EQ(list.minFreq, 0u) << "the band is copied only on detection";

    EXPECT_EQ(list.detect(), 0);
    EXPECT_EQ(log, (std::vector<std::string>{"a detect", "b detect", "c detect"}));
    EXPECT_EQ(list.next, &c);
    EXPECT_EQ(list.minFreq, 88000u);
    EXPECT_EQ(list.maxFreq, 107000u);
    EXPECT_EQ(list.step, 100u);
    EXPECT_EQ(list.port, 0);
}

TEST(CardList, ForwardsEveryOperationToTheCardFound)
{
    std::vector<std::string> log;
    TFakeCard a("a", log), b("b", log, 0);
    TCardList list;
    list.append(&a);
    list.append(&b);
    ASSERT_EQ(list.detect(), 0);
    log.clear();
    list.mute();
    list.unmute();
    EXPECT_EQ(list.setFrequency(101700), 7);
    b.stationAnswers = {65535};
    EXPECT_EQ(list.isTuned(), 65535);
    EXPECT_EQ(list.frequency(), 101700u);
    EXPECT_EQ(log, (std::vector<std::string>{"b mute", "b unmute", "b setFrequency 101700",
                                             "b isTuned"}));
}

TEST(CardList, AfterAFailedDetectionAnswersWithTheEmptyDefaults)
{
    std::vector<std::string> log;
    TFakeCard a("a", log), b("b", log);
    TCardList list;
    list.append(&a);
    list.append(&b);
    EXPECT_EQ(list.detect(), 1);
    EXPECT_EQ(log, (std::vector<std::string>{"a detect", "b detect"}));
    EXPECT_EQ(list.next, nullptr);
    log.clear();
    list.mute();
    list.unmute();
    EXPECT_EQ(list.setFrequency(100000), 1);
    EXPECT_EQ(list.isTuned(), 0);
    EXPECT_EQ(list.frequency(), 0u);
    EXPECT_EQ(list.detect(), 1);
    EXPECT_TRUE(log.empty()) << "no card is asked again";
    EXPECT_EQ(list.minFreq, 0u);
}

TEST(CardList, EmptyListFindsNothing)
{
    TCardList list;
    EXPECT_EQ(list.detect(), 1);
}

TEST(CardList, TheGlobalListStartsEmpty)
{
    EXPECT_EQ(radio.next, nullptr);
    EXPECT_EQ(radio.minFreq, 0u);
    EXPECT_EQ(radio.maxFreq, 0u);
    EXPECT_EQ(radio.step, 0u);
    EXPECT_EQ(radio.port, 0);
    EXPECT_EQ(radio.frequency(), 0u);
}

class TPortCard final : public TRadioCard
{
public:
    explicit TPortCard(std::int32_t aPort) { port = aPort; }
};

TEST(PortFromEnvironment, ReadsTheKeyAndTheHexadecimalPort)
{
    struct Case {
        const char *radio; // null: not set
        int result;
    };
    const Case cases[] = {
        {nullptr, 0},
        {"aimslab", 0x30F},
        {"aimslab 20f", 0x20F},
        {"aimslab xyz", 0x30F},
        {"  aimslab \t 0x20F", 0x20F},
        {"aimslab 0X2a", 0x2A},
        {"aimslab +20f", 0x20F},
        {"aimslab 20fz", 0x20F},
        {"aimslab - 5", 0x30F},
        {"aimslab 0x", 0},
        {"aztech", -1},
        {"AIMSLAB", -1},
        {"aimslab2", -1},
        {"aimslabaimslabaimslab 20f", -1}, // a key longer than 15 characters
        // Set but holding no word: taken as not set.
        {"", 0},
        {" \t ", 0},
        // Numbers as a signed 32-bit port; those too large for 32 bits give a port no card
        // can have, so that it is refused rather than wrapped round.
        {"aimslab -5", -5},
        {"aimslab ffffffff", -1},
        {"aimslab 7fffffff", INT_MAX},
        {"aimslab 100000000", INT_MAX},
        {"aimslab 123456789abcdef0123", INT_MAX},
    };
    const TPortCard card(0x30F);
    for (const Case &c : cases) {
        TScopedEnv radioVar("RADIO", c.radio);
        EXPECT_EQ(card.portFromEnvironment("aimslab"), c.result)
            << "RADIO=" << (c.radio ? c.radio : "(not set)");
    }
}

TEST(PortFromEnvironment, ExamplesForTheOtherCards)
{
    TScopedEnv radioVar("RADIO", "sf16fmi 284");
    EXPECT_EQ(TPortCard(0).portFromEnvironment("sf16fmi"), 0x284);
    EXPECT_EQ(TPortCard(0).portFromEnvironment("rtrack_II"), -1);
    TScopedEnv zero("RADIO", "sf16fmi 0");
    EXPECT_EQ(TPortCard(0).portFromEnvironment("sf16fmi"), 0);
}

TEST(ParseFrequency, RoundsToTheGridAfterTruncating)
{
    struct Case {
        const char *text;
        std::uint32_t kHz;
    };
    const Case cases[] = {
        {"101.7", 101700},
        {"87", 87000},
        {"101.76", 101750},
        {"101.725", 101700},
        {"101.775", 101800},
        {"99.99", 100000},
        {"101.7 MHz", 101700},
        {"  87.5", 87500},
        {"108.00", 108000},
        // A decimal comma, as Russian writes it, stands for the point, between digits only.
        {"101,7", 101700},
        {" 101,75 MHz", 101750},
        {"-0,5", 4294966800u}, // as "-0.5"
        {"101,", 101000},
        {"101,x", 101000},
        {",7", 0},
        {"101.7,5", 101700},
        {"101,7,5", 101700},
        {"abc", 0},
        {"", 0},
        {"   ", 0},
        {"-", 0},
        // The low 32 bits of -5000: far above every band.
        {"-5", 4294962300u},
    };
    for (const Case &c : cases)
        EXPECT_EQ(parseFrequency(c.text), c.kHz) << '"' << c.text << '"';
}

TEST(ParseFrequency, NumbersWithoutAUsableValueGiveZero)
{
    // nan and the infinities have no integer value; 1e30 MHz overflows every integer; and
    // 4295067.5 MHz would wrap round 32 bits to 100.20 MHz, inside the band.
    for (const char *text : {"nan", "NaN", "inf", "-inf", "infinity", "1e30", "-1e30", "3e38",
                             "4295067.5", "-2147483.648"})
        EXPECT_EQ(parseFrequency(text), 0u) << '"' << text << '"';
}

class ProbeStation : public testing::Test
{
protected:
    ProbeStation()
    {
        radio.next = &card;
        radio.minFreq = card.minFreq;
        radio.maxFreq = card.maxFreq;
        radio.step = card.step;
    }
    ~ProbeStation() override
    {
        radio.next = nullptr;
        radio.minFreq = radio.maxFreq = radio.step = 0;
    }
    std::vector<std::string> log;
    TFakeCard card{"card", log};
};

TEST_F(ProbeStation, TheBandEdgesEndTheSeekWithoutATest)
{
    card.stationAnswers = {1, 1, 1};
    for (auto [kHz, result] : {std::pair{87000u, -2}, {86950u, -2}, {108000u, -1}, {108050u, -1}}) {
        card.tuned = kHz;
        EXPECT_EQ(probeStation(), result) << kHz;
    }
    EXPECT_TRUE(log.empty());
}

TEST_F(ProbeStation, AStationCountsOnlyWhenThreeTestsAgree)
{
    struct Case {
        std::vector<int> answers;
        int result;
        std::size_t tests;
    };
    for (const Case &c : {Case{{1, 1, 1}, 1, 3},
                          {{65535, 65535, 65535}, 1, 3},
                          {{0}, 0, 1},
                          {{1, 0, 1}, 0, 2},
                          {{1, 1, 0}, 0, 3}}) {
        log.clear();
        card.tuned = 101700;
        card.stationAnswers = c.answers;
        EXPECT_EQ(probeStation(), c.result);
        EXPECT_EQ(log.size(), c.tests);
    }
}

TEST(ProbeStationUnbound, AFailedDetectionGivesTheBottomEdge)
{
    EXPECT_EQ(probeStation(), -2);
}

} // namespace

namespace
{

// A card that tells more than the six operations, followed by one that tells nothing more.
class TTellingCard final : public TRadioCard
{
public:
    int detect() override { return 0; }
    int signalStrength() override { return 42; }
    int stereo() override { return 1; }
    std::string rdsName() override { return "MAYAK"; }
    int startScan() override { return 0; }
    int scanProgress(TScanProgress &progress) override
    {
        progress.found.push_back({101700, "MAYAK"});
        return 0;
    }
    void stopScan(TScanProgress &progress) override { progress.kHz = 99000; }
    int receivesRds() override { return 1; }
    TCardAbilities abilities() override { return {true, true, true, true}; }
};

class TPlainCard final : public TRadioCard
{
public:
    int detect() override { return 0; }
};

} // namespace

TEST(CardList, OptionalOperationsGoToTheCardFoundAndNeverToTheRestOfTheChain)
{
    TTellingCard telling;
    TPlainCard plain;
    TScanProgress progress;

    TCardList empty;
    EXPECT_EQ(empty.signalStrength(), -1);
    EXPECT_EQ(empty.stereo(), -1);
    EXPECT_EQ(empty.rdsName(), "");
    EXPECT_EQ(empty.startScan(), -1);
    EXPECT_EQ(empty.scanProgress(progress), -1);
    empty.stopScan(progress);
    EXPECT_EQ(empty.receivesRds(), 0);

    // The plain card answers first; the telling card after it in the chain must not speak for it.
    TCardList list;
    list.append(&plain);
    list.append(&telling);
    ASSERT_EQ(list.detect(), 0);
    ASSERT_EQ(list.next, &plain);
    EXPECT_EQ(list.signalStrength(), -1);
    EXPECT_EQ(list.stereo(), -1);
    EXPECT_EQ(list.rdsName(), "");
    EXPECT_EQ(list.startScan(), -1);
    EXPECT_EQ(list.scanProgress(progress), -1);
    list.stopScan(progress);
    EXPECT_EQ(list.receivesRds(), 0);
    EXPECT_TRUE(progress.found.empty());
    EXPECT_EQ(progress.kHz, 0u);

    TCardList second;
    second.append(&telling);
    ASSERT_EQ(second.detect(), 0);
    EXPECT_EQ(second.signalStrength(), 42);
    EXPECT_EQ(second.stereo(), 1);
    EXPECT_EQ(second.rdsName(), "MAYAK");
    EXPECT_EQ(second.startScan(), 0);
    EXPECT_EQ(second.scanProgress(progress), 0);
    ASSERT_EQ(progress.found.size(), 1u);
    EXPECT_EQ(progress.found[0].kHz, 101700u);
    second.stopScan(progress);
    EXPECT_EQ(progress.kHz, 99000u);
    EXPECT_EQ(second.receivesRds(), 1);
}

namespace
{

// A card that counts how often it is stopped; it answers detection as told.
class TStoppedCard final : public TRadioCard
{
public:
    explicit TStoppedCard(int aDetectResult) : detectResult(aDetectResult) {}
    int detect() override { return detectResult; }
    void stop() override { ++stops; }
    int stops = 0;

private:
    int detectResult;
};

} // namespace

// The card list ends the cards' threads before the program ends: every card of the chain before
// detection, the card found after it; a list with no card has nothing to stop.
TEST(CardList, StopReachesTheCardsThatMayRun)
{
    TCardList empty;
    empty.stop();

    TStoppedCard silent(1), found(0);
    TCardList list;
    list.append(&silent);
    list.append(&found);
    list.stop();
    EXPECT_EQ(silent.stops, 1);
    EXPECT_EQ(found.stops, 1);

    ASSERT_EQ(list.detect(), 0);
    list.stop();
    EXPECT_EQ(silent.stops, 1) << "a card that did not answer has started nothing";
    EXPECT_EQ(found.stops, 2);
}

// What a card declares it can do goes with the card found, as its operations do: none while
// there is no card, none for a card that declares nothing, even with a telling card behind it.
TEST(CardList, AbilitiesAreTheCardFounds)
{
    TTellingCard telling;
    TPlainCard plain;
    TCardList empty;
    EXPECT_EQ(empty.abilities(), TCardAbilities{});

    TCardList list;
    list.append(&plain);
    list.append(&telling);
    ASSERT_EQ(list.detect(), 0);
    EXPECT_EQ(list.abilities(), TCardAbilities{});

    TCardList second;
    second.append(&telling);
    ASSERT_EQ(second.detect(), 0);
    EXPECT_EQ(second.abilities(), (TCardAbilities{true, true, true, true}));
}
