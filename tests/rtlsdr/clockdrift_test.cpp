// The SDR card's sound thread following the sound card's clock: resampling by the fill its
// device tells (the loop and its resampler are tested with the sound layer).

#include <cards/rtlsdr/rtlsdrcard.h>
#include <cards/rtlsdr/syntheticband.h>

#include "signal.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <mutex>

namespace
{

/// What a telling device was given, and word of each write for the test that waits on it.
struct TTold {
    std::mutex lock;
    std::condition_variable grew;
    std::vector<std::int16_t> frames;
};

/// A sound device that tells a fill the test sets, and keeps what it is given.
struct TTellingDevice final : TSoundOutput {
    std::shared_ptr<TTold> told;
    long fill;
    TTellingDevice(std::shared_ptr<TTold> aTold, long aFill) : told(std::move(aTold)), fill(aFill)
    {
    }
    void write(const std::int16_t *f, std::size_t count) override
    {
        {
            std::lock_guard<std::mutex> hold(told->lock);
            told->frames.insert(told->frames.end(), f, f + 2 * count);
        }
        told->grew.notify_all();
    }
    long buffered() override { return fill; }
    std::size_t bufferFrames() const override { return 3840; }
};

std::unique_ptr<TIqSource> openBand(const std::string &, TSourceReport &)
{
    return std::make_unique<TSyntheticSource>(TSyntheticBand::stationsFor({101700}, {}), 45, false);
}

bool anyArgument(const std::string &)
{
    return true;
}

TEST(ClockDrift, TheCardsSoundFollowsTheFillItsDeviceTells)
{
    // A device that says it is nearly full is behind the stick: the sound is made shorter, its
    // tone higher (by 0.05 % to 0.1 %); one nearly empty is ahead, and the sound longer. A
    // device that tells nothing (a file) takes the sound as it is made.
    const double tone = TSyntheticBand::toneHz(0);
    struct {
        long fill;
        double lowest, highest; // shift of the tone, as a share
    } cases[] = {{3600, 4e-4, 1.1e-3}, {200, -1.1e-3, -4e-4}, {-1, -1e-4, 1e-4}};
    unsetenv("RADIO");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fill);
        auto told = std::make_shared<TTold>();
        TRtlSdrCard card("rtlsdr", openBand, anyArgument, true);
        card.useSound(std::make_unique<TTellingDevice>(told, c.fill));
        ASSERT_EQ(card.detect(), 0);
        card.unmute();
        card.setFrequency(101700);
        ASSERT_NE(card.isTuned(), 0);
        // Five seconds of sound: the loop has reached its limit after the first two. The source
        // is not paced, so they come as fast as the receiver makes them; the bound is only
        // against a receiver that makes none.
        {
            std::unique_lock<std::mutex> hold(told->lock);
            told->grew.wait_for(hold, std::chrono::minutes(2),
                                [&] { return told->frames.size() >= 2 * 5 * 48000; });
        }
        card.stop();
        std::vector<std::int16_t> last;
        {
            std::lock_guard<std::mutex> hold(told->lock);
            ASSERT_GE(told->frames.size(), 2 * 5 * 48000u);
            last.assign(told->frames.begin() + 2 * 3 * 48000, told->frames.begin() + 2 * 5 * 48000);
        }
        const auto left = sdrtest::channel(last, 0);
        const double heard = sdrtest::strongestNear(left, tone, 2);
        EXPECT_GE(heard, tone * (1 + c.lowest));
        EXPECT_LE(heard, tone * (1 + c.highest));
    }
}

} // namespace
