// Each card model against its driver: what the driver means is what the model decodes.

#include "drivers.h"
#include "virtualclock.h"

#include <cards/port/sim/cardmodel.h>
#include <radio/testing/scopedenv.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

namespace
{

// Each port is one of the two the card's jumpers can give. For the two cards that are probed it is
// the one tried second, so detection has to get past an empty first port.
struct DriverCase {
    const char *key;
    std::uint16_t port;
};

// GoogleTest finds this by argument-dependent lookup, so a failure names the case as sf16fmi@284
// and not as raw bytes.
void PrintTo(const DriverCase &c, std::ostream *os)
{
    *os << c.key << '@' << std::hex << c.port;
}

const DriverCase drivers[] = {
    {"sf16fmi", 0x284},
    {"rtrack_II", 0x20C},
    {"aimslab", 0x20F},
    {"aztech", 0x350},
};

class ModelAgainstDriver : public testing::TestWithParam<DriverCase>
{
protected:
    // The card is fitted before the driver is made, so whatever the driver sends already has a
    // model to reach.
    ModelAgainstDriver()
    {
        test.bus.fit(makeCardModel(GetParam().key, GetParam().port));
        // 101720 lies off the 50 kHz grid on purpose: the nearest frequencies the tests tune to
        // are 20 kHz below it and 30 kHz above it, one on each side of the 25 kHz limit.
        test.bus.setStations({87500, 101720, 107950});
        model = test.bus.card(GetParam().key);
        driver = driverFor(GetParam().key, GetParam().port);
    }
    // Runs after each test of the fixture, so traffic that decodes to the right state still fails
    // if the model objected to it on the way.
    void TearDown() override { EXPECT_EQ(model->errors(), std::vector<std::string>{}); }

    TTestBus test;
    // Points at the model looked up on the bus, so it is good only as long as test is; declared
    // after test, it goes first.
    TCardModel *model = nullptr;
    std::shared_ptr<TRadioCard> driver;
};

TEST_P(ModelAgainstDriver, DecodesEveryFrequencyOfTheBandWithTheSoundOnAndOff)
{
    EXPECT_EQ(model->frequency(), 0u);
    EXPECT_FALSE(model->soundOn());
    for (bool on : {true, false}) {
        if (on)
            driver->unmute();
        else
            driver->mute();
        EXPECT_EQ(model->soundOn(), on);
        // 421 frequencies, both ends included, for each sound state. The assertions inside stop at
        // the first wrong one instead of repeating the failure hundreds of times.
        for (std::uint32_t kHz = 87000; kHz <= 108000; kHz += 50) {
            ASSERT_EQ(driver->setFrequency(kHz), 0);
            ASSERT_EQ(model->frequency(), kHz) << (on ? "sound on" : "muted");
            ASSERT_EQ(model->soundOn(), on) << kHz;
        }
    }
}

TEST_P(ModelAgainstDriver, SoundFollowsMuteAndUnmuteBetweenTunings)
{
    driver->unmute();
    ASSERT_EQ(driver->setFrequency(95000), 0);
    driver->mute();
    EXPECT_FALSE(model->soundOn());
    // Tuning while muted must move the model without bringing the sound back; the unmute below
    // must then do the reverse and leave 95050 alone.
    ASSERT_EQ(driver->setFrequency(95050), 0);
    EXPECT_FALSE(model->soundOn());
    driver->unmute();
    EXPECT_TRUE(model->soundOn());
    EXPECT_EQ(model->frequency(), 95050u);
}

TEST_P(ModelAgainstDriver, AnswersTheStationTestWithin25kHzOfAStation)
{
    struct Case {
        std::uint32_t kHz;
        bool station;
    };
    for (bool on : {true, false}) {
        if (on)
            driver->unmute();
        else
            driver->mute();
        // Only the first element names Case, which settles the type of the list for the bare
        // braces after it. With the station at 101720, 101700 is 20 kHz off and counts, while
        // 101750 is 30 kHz off and does not.
        for (Case c : {Case{87500, true},
                       {87550, false},
                       {101700, true},
                       {101750, false},
                       {101650, false},
                       {107950, true},
                       {108000, false},
                       {100000, false}}) {
            ASSERT_EQ(driver->setFrequency(c.kHz), 0);
            EXPECT_EQ(driver->isTuned() != 0, c.station) << c.kHz;
            EXPECT_EQ(model->soundOn(), on) << "the station test keeps the sound state";
        }
    }
}

TEST_P(ModelAgainstDriver, DetectionFindsTheCardWhereItIsFitted)
{
    // The probed cards find their card at the second of their two ports; the others are there
    // when RADIO names them.
    const std::string key = GetParam().key;
    const bool probed = key == "sf16fmi" || key == "rtrack_II";
    char radio[32];
    std::snprintf(radio, sizeof radio, "%s %x", key.c_str(), unsigned(GetParam().port));
    // A null value leaves RADIO unset, which makes detect() probe; the other cards get text such
    // as "aimslab 20f".
    TScopedEnv radioVar("RADIO", probed ? nullptr : radio);
    EXPECT_EQ(driver->detect(), 0);
    EXPECT_EQ(driver->port, GetParam().port);
}

// The models come from the table of the port cards: one per card, in the order of detection,
// each at its base with its card's span.
TEST(CardModels, OneForEveryPortCard)
{
    for (std::size_t i = 0; i < std::size(portCardKinds); ++i) {
        const TPortCardKind &kind = *portCardKinds[i];
        // Compares addresses: the two tables must run in step and share the same kind object, not
        // hold equal copies.
        EXPECT_EQ(&cardModels[i].kind, &kind) << kind.key;
        const std::unique_ptr<TCardModel> model = makeCardModel(kind.key, kind.jumperPorts[1]);
        ASSERT_NE(model, nullptr) << kind.key;
        EXPECT_EQ(model->key(), kind.key);
        EXPECT_EQ(model->base(), kind.jumperPorts[1]);
        EXPECT_EQ(model->span(), kind.span);
    }
    EXPECT_EQ(makeCardModel("v4l2", 0x30F), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Cards, ModelAgainstDriver, testing::ValuesIn(drivers),
                         [](const auto &param) { return std::string(param.param.key); });

} // namespace
