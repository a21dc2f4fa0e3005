// What the entry point asks of the SDR card before and after a run: RADIO's argument after the
// key, FMTUNER_DEEMPHASIS, a sound output that goes away while the card plays, and the card
// stopped for good at the end.

#include "eventually.h"

#include <cards/rtlsdr/rtlsdrcard.h>
#include <cards/rtlsdr/syntheticband.h>
#include <cards/rtlsdr/tcpsource.h>
#include <cards/rtlsdr/usbstick.h>

#include <radio/testing/scopedenv.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace
{

// Checks the card's static environment readers against tables of values, then takes one card
// through a whole life on a synthetic band. In the tables, each row sets its variable with
// TScopedEnv, calls the reader and compares both the verdict returned and the output parameter,
// which is written even on a refusal. The last test hands the card a sound device that fails after
// a set amount, waits for the loss to be noticed, then checks what the card answers while still
// receiving and after stop().
TEST(SdrCardSetup, RadioArgumentAfterTheKey)
{
    struct TCase {
        const char *radio; ///< null: not set
        const char *key;
        // 0 when RADIO is unset or blank, 1 when it names the key with an acceptable argument, -1
        // when it names something else, -2 when the key fits but the argument is refused.
        int choice;
        // Blanks around the argument are dropped and those inside kept; a refused argument is
        // still handed back, an unmatched key gives an empty one.
        const char *argument;
    };
    const TCase cases[] = {
        {nullptr, "rtlsdr", 0, ""},
        {" \t", "rtlsdr", 0, ""},
        {"rtlsdr", "rtlsdr", 1, ""},
        {"\trtlsdr  2 ", "rtlsdr", 1, "2"},
        {"rtlsdr two", "rtlsdr", -2, "two"},
        {"rtlsdr 1 2", "rtlsdr", -2, "1 2"},
        {"rtlsdrx", "rtlsdr", -1, ""},
        {"rtltcp", "rtlsdr", -1, ""},
        {"rtltcp", "rtltcp", 1, ""},
        {"rtltcp 10.0.0.2:1234", "rtltcp", 1, "10.0.0.2:1234"},
        {"rtltcp [fe80::1]:1234", "rtltcp", 1, "[fe80::1]:1234"},
        {"rtltcp radio.example:7373", "rtltcp", 1, "radio.example:7373"},
        {"rtltcp 10.0.0.2", "rtltcp", -2, "10.0.0.2"},
        {"rtltcp [fe80::1]", "rtltcp", -2, "[fe80::1]"},
        {"rtltcp [nonsense]:1234", "rtltcp", -2, "[nonsense]:1234"},
        {"rtltcp host:0", "rtltcp", -2, "host:0"},
        {"rtltcp host:65536", "rtltcp", -2, "host:65536"},
    };
    for (const TCase &c : cases) {
        const TScopedEnv radio("RADIO", c.radio);
        const bool network = std::string_view(c.key) == "rtltcp";
        // Not empty at the start, so that rows expecting "" prove the reader clears it.
        std::string argument = "left over";
        EXPECT_EQ(TRtlSdrCard::argumentFromEnvironment(
                      c.key, network ? isServerArgument : isStickArgument, argument),
                  c.choice)
            << (c.radio ? c.radio : "(not set)") << " for " << c.key;
        EXPECT_EQ(argument, c.argument) << (c.radio ? c.radio : "(not set)");
    }
}

TEST(SdrCardSetup, DeemphasisIsFiftyOrSeventyFiveMicroseconds)
{
    struct TCase {
        const char *value; ///< null: not set
        bool taken;
        double microseconds;
    };
    // The text must match exactly: "75 " and "075" are refused although both read as 75, and a
    // refusal falls back to 50.
    const TCase cases[] = {{nullptr, true, 50}, {"", true, 50},      {"50", true, 50},
                           {"75", true, 75},    {"60", false, 50},   {"75 ", false, 50},
                           {"075", false, 50},  {"75.0", false, 50}, {"50us", false, 50}};
    for (const TCase &c : cases) {
        const TScopedEnv deemphasis("FMTUNER_DEEMPHASIS", c.value);
        double microseconds = 0;
        EXPECT_EQ(TRtlSdrCard::deemphasisFromEnvironment(microseconds), c.taken)
            << (c.value ? c.value : "(not set)");
        EXPECT_EQ(microseconds, c.microseconds) << (c.value ? c.value : "(not set)");
    }
}

std::unique_ptr<TIqSource> openBand(const std::string &, TSourceReport &)
{
    return std::make_unique<TSyntheticSource>(TSyntheticBand::stationsFor({95000}, {}), 40, false);
}

bool anyArgument(const std::string &)
{
    return true;
}

/// A sound device that takes some sound, then goes away.
struct TVanishingSound final : TSoundOutput {
    // Held jointly with the test, since the card takes ownership of the device; atomic so that
    // write() and failed() may run on different threads.
    std::shared_ptr<std::atomic<std::size_t>> played;
    std::size_t limit;
    TVanishingSound(std::shared_ptr<std::atomic<std::size_t>> aPlayed, std::size_t aLimit)
        : played(std::move(aPlayed)), limit(aLimit)
    {
    }
    void write(const std::int16_t *, std::size_t count) override
    {
        // The last write may overshoot: with a limit of 4800, writes of 1000 stop counting at
        // 5000.
        if (*played < limit)
            *played += count;
    }
    bool failed() const override { return *played >= limit; }
};

using sdrtest::eventually;

TEST(SdrCardSetup, SoundThatGoesAwayLeavesTheCardReceiving)
{
    const TScopedEnv radio("RADIO", nullptr);
    auto played = std::make_shared<std::atomic<std::size_t>>(0);
    TRtlSdrCard card("rtlsdr", openBand, anyArgument, true);
    card.useSound(std::make_unique<TVanishingSound>(played, 4800));
    ASSERT_EQ(card.detect(), 0);
    EXPECT_EQ(card.soundFailed(), 0);
    card.unmute();
    card.setFrequency(95000);
    // The loss shows up on the card's own threads, so it is polled for; the checks below depend on
    // it.
    ASSERT_TRUE(eventually([&] { return card.soundLost(); }));
    EXPECT_EQ(card.soundFailed(), 1) << "what the indicator asks";
    EXPECT_FALSE(card.lost());
    // Reception goes on without the sound.
    card.setFrequency(95050);
    // Leaving the station and returning makes isTuned() answer for a tuning done after the loss.
    card.setFrequency(95000);
    EXPECT_NE(card.isTuned(), 0);

    // Stopped, the card keeps what happened and answers as one that receives nothing.
    card.stop();
    EXPECT_TRUE(card.soundLost());
    EXPECT_FALSE(card.lost());
    EXPECT_EQ(card.isTuned(), 0);
    EXPECT_EQ(card.signalStrength(), 0);
    EXPECT_EQ(card.startScan(), -1);
    EXPECT_EQ(card.receivesRds(), 0);
    // A stopped card still accepts a frequency and reports it back, though nothing is received
    // there.
    EXPECT_EQ(card.setFrequency(95100), 0);
    EXPECT_EQ(card.frequency(), 95100u);
    card.stop(); // a second time: nothing left to stop
}

} // namespace
