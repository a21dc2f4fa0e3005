// Retuning the stick as a card, on a source paced as a stick delivers: a stick goes on
// delivering what it received at the old frequency for some milliseconds after a retune (its
// FIFO and the transfer under way); the card drops that settling time, so nothing of the old
// station is heard after the sound output was emptied for the new one.

#include "eventually.h"

#include <cards/rtlsdr/fmreceiver.h>
#include <cards/rtlsdr/rtlsdrcard.h>
#include <cards/rtlsdr/syntheticband.h>

#include "signal.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace
{

constexpr std::uint32_t oldKHz = 91200, newKHz = 95000;
constexpr double oldHz = 3000, newHz = 700, newRightHz = 1900;

/// The synthetic band, with the stick's delay: after a retune, lagBytes more of the old
/// tuning come before the new one.
class TLaggingSource final : public TIqSource
{
public:
    /// The old station sends 3 kHz on both channels, the new one 700 Hz on the left and
    /// 1900 Hz on the right.
    static std::vector<TSynthStation> stations()
    {
        std::vector<TSynthStation> both(2);
        both[0].kHz = oldKHz;
        both[0].leftHz = both[0].rightHz = oldHz;
        both[1].kHz = newKHz;
        both[1].leftHz = newHz;
        both[1].rightHz = newRightHz;
        return both;
    }

    static constexpr std::size_t lagBytes = 2 * TFmReceiver::iqRate * 15 / 1000; // 15 ms

    TLaggingSource() : band(stations(), 40, true) {}
    bool tune(std::uint32_t centreHz, std::uint32_t sampleRate) override
    {
        pendingCentre = centreHz;
        pendingRate = sampleRate;
        lagLeft = tuned ? lagBytes : 0;
        tuned = true;
        if (lagLeft == 0)
            band.tune(centreHz, sampleRate);
        return true;
    }
    std::size_t read(std::uint8_t *buffer, std::size_t size) override
    {
        if (lagLeft > 0) {
            const std::size_t n = band.read(buffer, std::min(size, lagLeft));
            lagLeft -= std::min(lagLeft, n);
            if (lagLeft == 0)
                band.tune(pendingCentre, pendingRate);
            return n;
        }
        return band.read(buffer, size);
    }
    void cancel() override { band.cancel(); }
    TSourceReport problem() const override { return band.problem(); }

private:
    TSyntheticSource band;
    bool tuned = false;
    std::size_t lagLeft = 0;
    std::uint32_t pendingCentre = 0, pendingRate = 0;
};

std::unique_ptr<TIqSource> openLagging(const std::string &, TSourceReport &)
{
    return std::make_unique<TLaggingSource>();
}

bool anyArgument(const std::string &)
{
    return true;
}

/// What the card plays, and where it last emptied the output for a new tuning.
struct TPlayed {
    std::mutex lock;
    std::vector<std::int16_t> frames;
    std::size_t emptiedAt = 0;
    unsigned emptied = 0;
};

struct TRecorder final : TSoundOutput {
    std::shared_ptr<TPlayed> played;
    explicit TRecorder(std::shared_ptr<TPlayed> aPlayed) : played(std::move(aPlayed)) {}
    void write(const std::int16_t *f, std::size_t count) override
    {
        std::lock_guard<std::mutex> hold(played->lock);
        played->frames.insert(played->frames.end(), f, f + 2 * count);
    }
    void discard() override
    {
        std::lock_guard<std::mutex> hold(played->lock);
        played->emptiedAt = played->frames.size() / 2;
        ++played->emptied;
    }
};

using sdrtest::eventually;

/// The level of a tone in x, through a Hann window so that a loud tone elsewhere does not
/// leak into it (the windows here are short).
double levelDb(std::vector<double> x, double hz)
{
    for (std::size_t n = 0; n < x.size(); ++n)
        x[n] *= 2 * (0.5 - 0.5 * std::cos(2 * M_PI * double(n) / double(x.size())));
    return 20 * std::log10(std::abs(sdrtest::amplitudeAt(x, hz)) + 1e-9);
}

TEST(RtlSdrCardRetune, NothingOfTheOldStationIsHeardAfterTheRetune)
{
    unsetenv("RADIO");
    auto played = std::make_shared<TPlayed>();
    TRtlSdrCard card("rtlsdr", openLagging, anyArgument, true);
    card.useSound(std::make_unique<TRecorder>(played));
    ASSERT_EQ(card.detect(), 0);
    card.unmute();
    card.setFrequency(oldKHz);
    ASSERT_NE(card.isTuned(), 0);
    const auto framesSince = [&](std::size_t from) {
        std::lock_guard<std::mutex> hold(played->lock);
        return played->frames.size() / 2 - std::min(played->frames.size() / 2, from);
    };
    ASSERT_TRUE(eventually([&] { return framesSince(0) > 9600; }));

    const unsigned before = [&] {
        std::lock_guard<std::mutex> hold(played->lock);
        return played->emptied;
    }();
    card.setFrequency(newKHz);
    ASSERT_NE(card.isTuned(), 0);
    std::size_t from = 0;
    ASSERT_TRUE(eventually([&] {
        std::lock_guard<std::mutex> hold(played->lock);
        from = played->emptiedAt;
        return played->emptied > before && played->frames.size() / 2 > from + 24000;
    }));
    std::vector<std::int16_t> after;
    {
        std::lock_guard<std::mutex> hold(played->lock);
        after.assign(played->frames.begin() + std::ptrdiff_t(2 * from), played->frames.end());
    }
    const auto left = sdrtest::channel(after, 0);
    EXPECT_GT(levelDb(left, newHz), 70);
    EXPECT_LT(levelDb(left, oldHz), levelDb(left, newHz) - 40);
    // And from the first frame on: no burst of the old station at the start.
    const std::vector<double> start(left.begin(), left.begin() + 2400);
    EXPECT_LT(levelDb(start, oldHz), 40) << levelDb(start, oldHz);
    // Through the card's threads left and right stay apart.
    const auto right = sdrtest::channel(after, 1);
    EXPECT_GE(levelDb(left, newHz) - levelDb(left, newRightHz), 25);
    EXPECT_GE(levelDb(right, newRightHz) - levelDb(right, newHz), 25);
}

/// A playing device that holds 80 ms and can take back what it holds: the recording loses the
/// frames taken back, as they are never heard.
struct TRewinder final : TSoundOutput {
    std::shared_ptr<TPlayed> played;
    std::shared_ptr<std::vector<std::size_t>> kept = std::make_shared<std::vector<std::size_t>>();
    explicit TRewinder(std::shared_ptr<TPlayed> aPlayed) : played(std::move(aPlayed)) {}
    void write(const std::int16_t *f, std::size_t count) override
    {
        std::lock_guard<std::mutex> hold(played->lock);
        played->frames.insert(played->frames.end(), f, f + 2 * count);
    }
    void discard() override
    {
        std::lock_guard<std::mutex> hold(played->lock);
        ++played->emptied;
    }
    bool canRewind() const override { return true; }
    std::size_t rewind(std::size_t keep) override
    {
        std::lock_guard<std::mutex> hold(played->lock);
        const std::size_t back = std::min<std::size_t>(holds - keep, played->frames.size() / 2);
        played->frames.resize(played->frames.size() - 2 * back);
        played->emptiedAt = played->frames.size() / 2;
        kept->push_back(keep);
        return back;
    }
    long buffered() override { return long(holds); }
    std::size_t bufferFrames() const override { return 2 * holds; }
    static constexpr std::size_t holds = 3840;
};

TEST(RtlSdrCardRetune, ADeviceThatCanTakeBackItsSoundKeepsPlayingAcrossTheRetune)
{
    // The old station's unplayed sound is taken back but for a few tens of milliseconds, and
    // the new station's follows at once: the device is not emptied to fill up again.
    unsetenv("RADIO");
    auto played = std::make_shared<TPlayed>();
    TRtlSdrCard card("rtlsdr", openLagging, anyArgument, true);
    auto device = std::make_unique<TRewinder>(played);
    const auto kept = device->kept;
    card.useSound(std::move(device));
    ASSERT_EQ(card.detect(), 0);
    card.unmute();
    card.setFrequency(oldKHz);
    ASSERT_NE(card.isTuned(), 0);
    ASSERT_TRUE(eventually([&] {
        std::lock_guard<std::mutex> hold(played->lock);
        return played->frames.size() / 2 > 9600;
    }));
    std::size_t rewinds = 0;
    unsigned emptied = 0;
    {
        std::lock_guard<std::mutex> hold(played->lock);
        rewinds = kept->size();
        emptied = played->emptied;
    }
    card.setFrequency(newKHz);
    ASSERT_NE(card.isTuned(), 0);
    std::size_t from = 0;
    ASSERT_TRUE(eventually([&] {
        std::lock_guard<std::mutex> hold(played->lock);
        from = played->emptiedAt;
        return kept->size() > rewinds && played->frames.size() / 2 > from + 24000;
    }));
    std::vector<std::int16_t> after;
    {
        std::lock_guard<std::mutex> hold(played->lock);
        EXPECT_EQ(played->emptied, emptied);
        for (std::size_t keep : *kept)
            EXPECT_LE(keep, std::size_t(TFmReceiver::audioRate * 30 / 1000));
        after.assign(played->frames.begin() + std::ptrdiff_t(2 * from), played->frames.end());
    }
    // The new station is heard within 50 ms of what the device went on playing.
    const auto left = sdrtest::channel(after, 0);
    const std::vector<double> soon(left.begin() + 2400, left.begin() + 4800);
    EXPECT_GT(levelDb(soon, newHz), 60);
    EXPECT_LT(levelDb(left, oldHz), levelDb(left, newHz) - 40);
}

} // namespace
