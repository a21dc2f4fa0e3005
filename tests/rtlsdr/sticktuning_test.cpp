// The stick's gain and frequency correction as FMTUNER_SDR_GAIN and FMTUNER_SDR_PPM give them,
// the gain a tuner takes for the one asked, and the gains an rtl_tcp greeting announces.

#include <cards/rtlsdr/sticktuning.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace
{

// Runs the stick's tuning settings through tables of input and expected result. The two
// environment tests set or clear a variable for each row, read it into a fresh TStickTuning and,
// where the row is accepted, compare the fields in question; they unset the variable at the end so
// that later tests do not inherit it. The other two cover the gain lists: announcedGains gives the
// list for a tuner type and count, and nearestGain picks from such a list.
struct TValueCase {
    const char *value; ///< null: not set
    bool accepted;
    TStickTuning read;
};

TEST(StickTuning, GainIsAutoOrDecibelsWithOneDecimal)
{
    // Gains are held in tenths of a decibel, so "29.7" reads as 297 and "-9.9" as -99. An empty
    // value means the same as an unset one, and spaces, units and capitals are refused.
    const TValueCase cases[] = {
        {nullptr, true, {true, 0, 0}},
        {"", true, {true, 0, 0}},
        {"auto", true, {true, 0, 0}},
        {"29.7", true, {false, 297, 0}},
        {"40", true, {false, 400, 0}},
        {"0", true, {false, 0, 0}},
        {"-1", true, {false, -10, 0}},
        {"-9.9", true, {false, -99, 0}},
        {"100", true, {false, 1000, 0}},
        {"101", false, {}},
        {"29.75", false, {}},
        {"29,7", false, {}},
        {"29.", false, {}},
        {".5", false, {}},
        {"AUTO", false, {}},
        {" 30", false, {}},
        {"30 ", false, {}},
        {"30dB", false, {}},
        {"-", false, {}},
        {"0001", false, {}},
    };
    for (const TValueCase &c : cases) {
        // A null value cannot be passed to setenv, and unset is a different case from empty, so it
        // takes its own branch.
        if (c.value)
            setenv("FMTUNER_SDR_GAIN", c.value, 1);
        else
            unsetenv("FMTUNER_SDR_GAIN");
        TStickTuning tuning;
        // A value other than the default, so that a reader which reset the whole structure would
        // be noticed.
        tuning.ppm = 7;
        EXPECT_EQ(gainFromEnvironment(tuning), c.accepted) << (c.value ? c.value : "(unset)");
        if (c.accepted) {
            EXPECT_EQ(tuning.autoGain, c.read.autoGain) << c.value;
            EXPECT_EQ(tuning.gainTenthsDb, c.read.gainTenthsDb) << c.value;
            EXPECT_EQ(tuning.ppm, 7) << "the gain leaves the correction alone";
        }
    }
    unsetenv("FMTUNER_SDR_GAIN");
}

TEST(StickTuning, CorrectionIsAnIntegerWithinTwoHundred)
{
    // Both limits are accepted and the next integer beyond each is refused. The gain columns only
    // fill the row here; the loop compares nothing but ppm.
    const TValueCase cases[] = {
        {nullptr, true, {true, 0, 0}},
        {"", true, {true, 0, 0}},
        {"0", true, {true, 0, 0}},
        {"57", true, {true, 0, 57}},
        {"-200", true, {true, 0, -200}},
        {"+200", true, {true, 0, 200}},
        {"201", false, {}},
        {"-201", false, {}},
        {"1000", false, {}},
        {"1.5", false, {}},
        {"5 ", false, {}},
        {"ppm", false, {}},
        {"-", false, {}},
        {"0x10", false, {}},
    };
    for (const TValueCase &c : cases) {
        if (c.value)
            setenv("FMTUNER_SDR_PPM", c.value, 1);
        else
            unsetenv("FMTUNER_SDR_PPM");
        TStickTuning tuning;
        EXPECT_EQ(ppmFromEnvironment(tuning), c.accepted) << (c.value ? c.value : "(unset)");
        // After a refusal the structure is not looked at, so these tests promise nothing about its
        // contents then.
        if (c.accepted) {
            EXPECT_EQ(tuning.ppm, c.read.ppm) << c.value;
        }
    }
    unsetenv("FMTUNER_SDR_PPM");
}

TEST(StickTuning, TheNearestGainOfTheTunerIsTaken)
{
    const std::vector<int> r820t = announcedGains(5, 29);
    ASSERT_EQ(r820t.size(), 29u);
    struct TCase {
        int asked, taken;
    };
    // Requests outside the list end at its edges: -100 gives 0 and 1000 gives 496. 488 lies
    // exactly between 480 and 496 and goes to the lower; 489 is nearer to 496.
    const TCase cases[] = {
        {300, 297}, {297, 297}, {0, 0},  {-100, 0}, {1000, 496},
        {488, 480}, {489, 496}, {11, 9}, // as near to 9 as to 14 would be 11.5: the lower one of
                                         // two as near
    };
    for (const TCase &c : cases)
        EXPECT_EQ(nearestGain(r820t, c.asked), c.taken) << c.asked;
    EXPECT_EQ(nearestGain({10, 20}, 15), 10);
    EXPECT_EQ(nearestGain({}, 123), 123) << "a tuner that lists none gets the gain asked for";
}

TEST(StickTuning, TheGreetingNamesTheGainsOnlyWhenTypeAndCountAgree)
{
    EXPECT_EQ(announcedGains(1, 14).size(), 14u); // E4000
    EXPECT_EQ(announcedGains(2, 5).size(), 5u);   // FC0012
    EXPECT_EQ(announcedGains(3, 23).size(), 23u); // FC0013
    EXPECT_EQ(announcedGains(4, 1).size(), 1u);   // FC2580
    EXPECT_EQ(announcedGains(6, 29), announcedGains(5, 29)) << "the R828D has the R820T's";
    // A known type with a count that is not its own yields an empty list, and with an empty list
    // nearestGain returns the gain asked for unchanged.
    EXPECT_TRUE(announcedGains(5, 28).empty());
    EXPECT_TRUE(announcedGains(0, 0).empty());
    EXPECT_TRUE(announcedGains(99, 29).empty());
}

} // namespace
