// The stick as a card, on the synthetic band: the card interface answers from the receiver's
// threads, the sound stops while muted (reception goes on), and a pulled stick leaves a card
// that still answers.

#include <cards/rtlsdr/rtlsdrcard.h>
#include <cards/rtlsdr/syntheticband.h>

#include "eventually.h"
#include "signal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <tuple>

namespace
{

const std::vector<TSynthStation> band = [] {
    std::vector<TSynthStation> names = {{}, {}};
    names[0].kHz = 91200;
    names[0].ps = "MAYAK";
    names[0].text = "Mayak: news every half hour";
    names[0].pty = 3;
    names[1].kHz = 104300;
    names[1].ps = "RECORD";
    return TSyntheticBand::stationsFor({87500, 91200, 95000, 101700, 104300, 107400}, names);
}();

TSyntheticSource *lastSource = nullptr;
int opened = 0;

std::unique_ptr<TIqSource> openSynthetic(const std::string &, TSourceReport &)
{
    ++opened;
    auto source = std::make_unique<TSyntheticSource>(band, 40, false);
    lastSource = source.get();
    return source;
}

std::unique_ptr<TIqSource> openNothing(const std::string &, TSourceReport &problem)
{
    ++opened;
    problem = TSourceProblem::noDevice;
    return nullptr;
}

bool indexOnly(const std::string &argument)
{
    return argument.empty() || argument.find_first_not_of("0123456789") == std::string::npos;
}

/// What the card has played. It outlives the sound output, which the card drops when its
/// reception ends.
struct TRecording {
    std::mutex lock;
    std::vector<std::int16_t> frames;
    void add(const std::int16_t *f, std::size_t count)
    {
        std::lock_guard<std::mutex> hold(lock);
        frames.insert(frames.end(), f, f + 2 * count);
    }
    std::size_t size()
    {
        std::lock_guard<std::mutex> hold(lock);
        return frames.size() / 2;
    }
    std::vector<std::int16_t> since(std::size_t frame)
    {
        std::lock_guard<std::mutex> hold(lock);
        return {frames.begin() + std::ptrdiff_t(2 * frame), frames.end()};
    }
};

/// Keeps what the card plays in a recording.
struct TRecorder final : TSoundOutput {
    std::shared_ptr<TRecording> into;
    explicit TRecorder(std::shared_ptr<TRecording> aInto = std::make_shared<TRecording>())
        : into(std::move(aInto))
    {
    }
    void write(const std::int16_t *f, std::size_t count) override { into->add(f, count); }
};

using sdrtest::eventually;

struct CardTest : ::testing::Test {
    std::shared_ptr<TRecording> recorder = std::make_shared<TRecording>();
    TRtlSdrCard card{"rtlsdr", openSynthetic, indexOnly, true};
    void SetUp() override
    {
        unsetenv("RADIO");
        card.useSound(std::make_unique<TRecorder>(recorder));
    }
};

TEST_F(CardTest, TunedStationIsReceivedWithItsNameAndStereo)
{
    ASSERT_EQ(card.detect(), 0);
    EXPECT_FALSE(card.soundMissing());
    card.unmute();
    EXPECT_EQ(card.setFrequency(91200), 0);
    EXPECT_EQ(card.frequency(), 91200u);
    EXPECT_NE(card.isTuned(), 0);
    // The pilot's lock takes a few measurements.
    EXPECT_TRUE(eventually([&] { return card.stereo() == 1; }));
    EXPECT_GT(card.signalStrength(), 50);
    EXPECT_TRUE(eventually([&] { return card.rdsName() == "MAYAK"; })) << card.rdsName();
    // The rest of RDS, the channel's power over the floor and the stick's settings.
    EXPECT_TRUE(eventually([&] { return card.rdsText() == "Mayak: news every half hour"; }))
        << card.rdsText();
    const TRdsDetails details = card.rdsDetails();
    EXPECT_EQ(details.pi, 0xC001);
    EXPECT_EQ(details.pty, 3);
    EXPECT_TRUE(details.hasSignalDb);
    EXPECT_GT(details.signalDb, 20);
    EXPECT_EQ(details.driverSignal, -1);
    EXPECT_TRUE(details.stick);
    EXPECT_TRUE(details.autoGain);
    EXPECT_TRUE(card.abilities().details);

    // The sound is the station's tones.
    const std::size_t from = recorder->size();
    ASSERT_TRUE(eventually([&] { return recorder->size() > from + 48000; }));
    const auto sound = recorder->since(from);
    const auto left = sdrtest::channel(sound, 0);
    EXPECT_GE(sdrtest::sinadDb(left, {TSyntheticBand::toneHz(1), TSyntheticBand::toneHz(1) + 500}),
              30);
}

TEST_F(CardTest, BetweenStationsNothingIsTunedAndNothingHeard)
{
    ASSERT_EQ(card.detect(), 0);
    card.unmute();
    for (std::uint32_t kHz : {91250u, 91500u, 99000u}) {
        SCOPED_TRACE(kHz);
        card.setFrequency(kHz);
        EXPECT_EQ(card.isTuned(), 0);
        EXPECT_EQ(card.stereo(), 0);
        EXPECT_EQ(card.rdsName(), "");
    }
    const std::size_t from = recorder->size();
    ASSERT_TRUE(eventually([&] { return recorder->size() > from + 4800; }));
    EXPECT_LT(sdrtest::rms(sdrtest::channel(recorder->since(from), 0)), 1.0);
}

TEST_F(CardTest, MuteStopsTheSoundWithoutStoppingReception)
{
    ASSERT_EQ(card.detect(), 0);
    card.setFrequency(95000);
    card.unmute();
    ASSERT_NE(card.isTuned(), 0);
    ASSERT_TRUE(eventually([&] { return recorder->size() > 9600; }));
    // Muted, nothing more is played (not even silence), and reception goes on: each tuning
    // measured since holds its station.
    card.mute();
    card.setFrequency(91200);
    ASSERT_NE(card.isTuned(), 0);
    const std::size_t muted = recorder->size();
    for (std::uint32_t kHz : {95000u, 104300u, 91200u}) {
        card.setFrequency(kHz);
        EXPECT_NE(card.isTuned(), 0) << kHz;
    }
    EXPECT_TRUE(eventually([&] { return card.rdsName() == "MAYAK"; })) << card.rdsName();
    EXPECT_EQ(card.stereo(), 1);
    EXPECT_EQ(recorder->size(), muted);
    card.unmute();
    const std::size_t from = recorder->size();
    ASSERT_TRUE(eventually([&] {
        return recorder->size() > from + 9600 &&
               sdrtest::rms(sdrtest::channel(recorder->since(from), 0)) > 1000;
    }));
}

TEST_F(CardTest, OutsideTheBandNothingChanges)
{
    ASSERT_EQ(card.detect(), 0);
    card.setFrequency(95000);
    EXPECT_EQ(card.setFrequency(86950), -1);
    EXPECT_EQ(card.setFrequency(108050), 1);
    EXPECT_EQ(card.frequency(), 95000u);
    EXPECT_NE(card.isTuned(), 0);
}

/// Follows the scan the card runs to its end, keeping what each look at it told; the last
/// one is the end's. At most a minute of looks.
int followScan(TRtlSdrCard &card, std::vector<TScanProgress> &told)
{
    for (int look = 0; look < 3000; ++look) {
        TScanProgress progress;
        const int result = card.scanProgress(progress);
        told.push_back(progress);
        if (result != 1)
            return result;
    }
    return 1;
}

TEST_F(CardTest, ScanFindsEveryStationWithItsNameAndNoOtherAndTellsHowItGoes)
{
    ASSERT_EQ(card.detect(), 0);
    EXPECT_EQ(card.receivesRds(), 1);
    card.setFrequency(99000);
    ASSERT_EQ(card.startScan(), 0);
    std::vector<TScanProgress> told;
    ASSERT_EQ(followScan(card, told), 0);
    const std::vector<TFoundStation> &found = told.back().found;
    std::vector<std::uint32_t> kHz;
    for (const TFoundStation &f : found)
        kHz.push_back(f.kHz);
    EXPECT_EQ(kHz, (std::vector<std::uint32_t>{87500, 91200, 95000, 101700, 104300, 107400}));
    for (const TFoundStation &f : found) {
        SCOPED_TRACE(f.kHz);
        EXPECT_EQ(f.name, f.kHz == 91200 ? "MAYAK" : f.kHz == 104300 ? "RECORD" : "");
    }

    // While the band is measured: the frequency goes up within the band, with nothing found
    // yet; then the stations are listened to in turn, each one found.
    std::uint32_t last = 0;
    bool named = false;
    std::vector<std::uint32_t> listened;
    for (const TScanProgress &p : told) {
        if (p.kHz == 0)
            continue; // before the first capture
        if (!p.naming) {
            EXPECT_FALSE(named) << "the band measured again after the names";
            EXPECT_GE(p.kHz, last);
            EXPECT_GE(p.kHz, 87000u);
            EXPECT_LE(p.kHz, 108000u);
            EXPECT_TRUE(p.found.empty());
        } else {
            named = true;
            EXPECT_EQ(p.found.size(), 6u);
            EXPECT_NE(std::find(kHz.begin(), kHz.end(), p.kHz), kHz.end()) << p.kHz;
            if (listened.empty() || listened.back() != p.kHz)
                listened.push_back(p.kHz);
        }
        last = p.kHz;
    }
    EXPECT_GT(last, 100000u) << "the frequency was told as the sweep went";
    EXPECT_TRUE(named);
    EXPECT_TRUE(std::is_sorted(listened.begin(), listened.end()));
    TScanProgress after;
    EXPECT_EQ(card.scanProgress(after), -1) << "no scan runs any more";
    card.stopScan(after); // nothing to stop

    // The card is back where it was.
    EXPECT_EQ(card.frequency(), 99000u);
    EXPECT_EQ(card.isTuned(), 0);
    card.setFrequency(101700);
    EXPECT_NE(card.isTuned(), 0);
}

std::unique_ptr<TIqSource> openPaced(const std::string &, TSourceReport &)
{
    auto source = std::make_unique<TSyntheticSource>(band, 40, true);
    lastSource = source.get();
    return source;
}

TEST(RtlSdrCardScan, AScanStoppedKeepsWhatItFoundAndReceptionGoesOn)
{
    // On a source that delivers as a stick does, so that there is time to stop in each part.
    struct Case {
        const char *name;
        bool inNames; ///< stopped while the stations are listened to, else during the sweep
    };
    for (const Case c : {Case{"during the sweep", false}, Case{"during the names", true}}) {
        SCOPED_TRACE(c.name);
        unsetenv("RADIO");
        TRtlSdrCard card("rtlsdr", openPaced, indexOnly, true);
        auto recording = std::make_shared<TRecording>();
        card.useSound(std::make_unique<TRecorder>(recording));
        ASSERT_EQ(card.detect(), 0);
        card.setFrequency(95000);
        ASSERT_EQ(card.startScan(), 0);
        TScanProgress progress;
        int result = 1;
        for (int look = 0; look < 3000 && result == 1; ++look) {
            result = card.scanProgress(progress);
            if (c.inNames ? progress.naming : progress.kHz >= 95000)
                break;
        }
        ASSERT_EQ(result, 1) << "the scan ended before it could be stopped";
        card.stopScan(progress);
        if (c.inNames) {
            EXPECT_EQ(progress.found.size(), 6u) << "the stations of the sweep are kept";
        } else {
            EXPECT_FALSE(progress.naming);
            EXPECT_TRUE(progress.found.empty());
        }
        EXPECT_EQ(card.scanProgress(progress), -1) << "no scan runs any more";
        EXPECT_FALSE(card.lost());
        card.setFrequency(91200);
        EXPECT_NE(card.isTuned(), 0);
        EXPECT_TRUE(eventually([&] { return card.rdsName() == "MAYAK"; }));
        // A new scan can be had.
        ASSERT_EQ(card.startScan(), 0);
        card.stopScan(progress);
    }
}

TEST_F(CardTest, PulledStickEndsTheSoundAndTheCardGoesOn)
{
    ASSERT_EQ(card.detect(), 0);
    card.unmute();
    card.setFrequency(91200);
    ASSERT_NE(card.isTuned(), 0);
    lastSource->unplug();
    ASSERT_TRUE(eventually([&] { return card.lost(); }));
    const std::size_t frames = recorder->size();
    EXPECT_EQ(card.setFrequency(95000), 0);
    EXPECT_EQ(card.frequency(), 95000u);
    EXPECT_EQ(card.isTuned(), 0);
    EXPECT_EQ(card.signalStrength(), 0);
    EXPECT_EQ(card.rdsName(), "");
    EXPECT_EQ(card.startScan(), -1);
    EXPECT_EQ(card.receivesRds(), 0);
    card.mute();
    card.unmute();
    EXPECT_EQ(recorder->size(), frames);
}

struct RadioCase {
    const char *radio; // null: not set
    int detect;
    bool bad;
    int opens;
};

TEST(RtlSdrCardRadio, TheVariableChoosesTheCardAndItsSource)
{
    const RadioCase cases[] = {
        {nullptr, 0, false, 1},       {"rtlsdr", 0, false, 1},   {"  rtlsdr  1 ", 0, false, 1},
        {"rtlsdr x", 1, true, 0},     {"rtlsdr -1", 1, true, 0}, {"rtltcp", 1, false, 0},
        {"aimslab 30f", 1, false, 0}, {"RTLSDR", 1, false, 0},   {"", 0, false, 1},
    };
    for (const RadioCase &c : cases) {
        SCOPED_TRACE(c.radio ? c.radio : "(not set)");
        if (c.radio)
            setenv("RADIO", c.radio, 1);
        else
            unsetenv("RADIO");
        opened = 0;
        TRtlSdrCard card("rtlsdr", openSynthetic, indexOnly, true);
        card.useSound(std::make_unique<TRecorder>());
        EXPECT_EQ(card.detect(), c.detect);
        EXPECT_EQ(card.badArgument(), c.bad);
        EXPECT_EQ(opened, c.opens);
    }
    // Each names itself for the user: the stick by its number, the server by its address.
    for (const auto &[radioValue, key, described] :
         {std::tuple{"rtlsdr", "rtlsdr", "RTL-SDR 0"},
          std::tuple{"rtlsdr 1", "rtlsdr", "RTL-SDR 1"},
          std::tuple{"rtltcp", "rtltcp", "rtl_tcp 127.0.0.1:1234"},
          std::tuple{"rtltcp 10.0.0.5:7373", "rtltcp", "rtl_tcp 10.0.0.5:7373"}}) {
        setenv("RADIO", radioValue, 1);
        TRtlSdrCard card(
            key, openSynthetic, [](const std::string &) { return true; }, true);
        card.useSound(std::make_unique<TRecorder>());
        EXPECT_EQ(card.detect(), 0) << radioValue;
        EXPECT_EQ(card.description(), described);
    }
    // Named only: without RADIO a network card is not tried; a missing device is a problem.
    unsetenv("RADIO");
    opened = 0;
    TRtlSdrCard network("rtltcp", openSynthetic, indexOnly, false);
    EXPECT_EQ(network.detect(), 1);
    EXPECT_EQ(opened, 0);
    TRtlSdrCard absent("rtlsdr", openNothing, indexOnly, true);
    EXPECT_EQ(absent.detect(), 1);
    EXPECT_EQ(absent.problem(), TSourceProblem::noDevice);
    unsetenv("RADIO");
}

} // namespace
