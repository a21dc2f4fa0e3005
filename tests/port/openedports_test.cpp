// The ports that RADIO leads the program to open are all that the drivers need: on a bus that
// reaches only those, detection, tuning, the station test and the sound never touch another.

#include "virtualclock.h"

#include <app/simconfig.h>
#include <cards/port/aimslab.h>
#include <cards/port/aztech.h>
#include <cards/port/portcards.h>
#include <cards/port/rtrack2.h>
#include <cards/port/sf16fmi.h>
#include <cards/port/sim/cardmodel.h>
#include <radio/radiocard.h>
#include <radio/testing/scopedenv.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace
{

// One setting of RADIO with the cards on the bus. The ports in radio and fitted are hexadecimal,
// without a prefix.
struct OpenedPortsCase {
    const char *name;
    const char *radio; ///< null: not set
    const char *fitted;
    const char *found; ///< the key of the card found
};

void PrintTo(const OpenedPortsCase &c, std::ostream *os)
{
    *os << c.name;
}

// In the first case both probed cards are fitted and the earlier in detection order must win; in
// the second, detection has to pass over the missing one. A name without a port goes with a card
// fitted where that driver looks by itself.
const OpenedPortsCase cases[] = {
    {"Unset", nullptr, "sf16fmi@284,rtrack_II@20c", "sf16fmi"},
    {"UnsetSecondProbedCard", nullptr, "rtrack_II@20c", "rtrack_II"},
    {"Sf16Fmi", "sf16fmi", "sf16fmi@284", "sf16fmi"},
    {"Sf16FmiAtItsPort", "sf16fmi 284", "sf16fmi@284", "sf16fmi"},
    {"RTrack2", "rtrack_II", "rtrack_II@20c", "rtrack_II"},
    {"RTrack2AtItsPort", "rtrack_II 30c", "rtrack_II@30c", "rtrack_II"},
    {"Aimslab", "aimslab", "aimslab@30f", "aimslab"},
    {"AimslabAtItsPort", "aimslab 20f", "aimslab@20f", "aimslab"},
    {"Aztech", "aztech", "aztech@358", "aztech"},
    {"AztechAtItsPort", "aztech 350", "aztech@350", "aztech"},
};

class OpenedPorts : public testing::TestWithParam<OpenedPortsCase>
{
};

TEST_P(OpenedPorts, AreAllTheDriversTouch)
{
    const OpenedPortsCase &c = GetParam();
    // A temporary file that vanishes when closed. It outlives the block below, so that the bus is
    // gone and has written all it will before the trace is read.
    std::FILE *trace = std::tmpfile();
    ASSERT_NE(trace, nullptr);
    {
        // Has to come before radioPorts() and detect(), which both depend on RADIO.
        TScopedEnv radioVar("RADIO", c.radio);
        TTestBus test(trace);
        std::vector<TSimCardSetup> fitted;
        TPortReport error;
        ASSERT_TRUE(parseSimCards(c.fitted, fitted, error)) << error.detail();
        for (const TSimCardSetup &card : fitted)
            test.bus.fit(makeCardModel(card.key, card.port));
        test.bus.setStations({100000});
        // The spans come from the same function the tests in portcards_test.cpp check, so a port
        // missing there shows up here as a driver reaching for a closed one.
        test.bus.openPorts(radioPorts().spans);

        TSf16FmiCard sf16fmi;
        TRTrack2Card rtrack2;
        TAimslabCard aimslab;
        TAztechCard aztech;
        TCardList cards;
        // The casts give the braced list a single element type. The order is that of detection,
        // which the case with two fitted cards relies on.
        for (TRadioCard *card :
             {static_cast<TRadioCard *>(&sf16fmi), static_cast<TRadioCard *>(&rtrack2),
              static_cast<TRadioCard *>(&aimslab), static_cast<TRadioCard *>(&aztech)})
            cards.append(card);
        ASSERT_EQ(cards.detect(), 0);
        cards.unmute();
        ASSERT_EQ(cards.setFrequency(100000), 0);
        // The only station is at 100000, so this must find it, and the same test at 101700, 1700
        // kHz away, must not. Both answers are asked for, once with the sound on and once muted,
        // to send each kind of traffic.
        EXPECT_NE(cards.isTuned(), 0);
        cards.mute();
        ASSERT_EQ(cards.setFrequency(101700), 0);
        EXPECT_EQ(cards.isTuned(), 0);

        const TCardModel *model = test.bus.card(c.found);
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(model->frequency(), 101700u) << "the card found is the one fitted";
        EXPECT_FALSE(model->soundOn());
    }
    // The stream was last written to, and C requires a repositioning before it may be read.
    std::rewind(trace);
    char line[512];
    // A refused access need not change any result above, so the trace is searched for error lines
    // as well.
    while (std::fgets(line, sizeof line, trace))
        EXPECT_EQ(std::string(line).find(" error "), std::string::npos) << line;
    std::fclose(trace);
}

INSTANTIATE_TEST_SUITE_P(Radio, OpenedPorts, testing::ValuesIn(cases),
                         [](const auto &param) { return std::string(param.param.name); });

} // namespace
