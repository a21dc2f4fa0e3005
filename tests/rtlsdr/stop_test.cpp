// The card's stop, whatever its devices do, and its watch on a source that stops delivering:
// a sound device whose write never returns by itself (a device held by another program, a
// stalled sound server) and a stick that stalls without an error are both let go by the stop;
// a source that has delivered nothing for 2 s (on the card's clock, here a virtual one) is
// lost, during reception as during a scan, which then ends with what it had.

#include "eventually.h"

#include <cards/rtlsdr/rtlsdrcard.h>
#include <cards/rtlsdr/syntheticband.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace
{

using namespace std::chrono_literals;

/// How long a fake device waits for its cancel before it gives up and says so: far beyond any
/// bound of the card, only so that a broken stop fails the test instead of hanging it.
constexpr auto giveUp = 10s;

/// What a fake device tells the test: whether it is blocked now, and whether a block of it
/// ended by cancel or by the test's own limit.
struct TBlockState {
    std::mutex lock;
    std::condition_variable changed;
    bool blocked = false, cancelled = false, gaveUp = false;

    /// Blocks the calling device thread until cancel; false when it gave up instead.
    bool block()
    {
        std::unique_lock<std::mutex> hold(lock);
        blocked = true;
        changed.notify_all();
        if (!changed.wait_for(hold, giveUp, [&] { return cancelled; }))
            gaveUp = true;
        blocked = false;
        return !gaveUp;
    }
    void cancel()
    {
        std::lock_guard<std::mutex> hold(lock);
        cancelled = true;
        changed.notify_all();
    }
    /// From the test: until the device blocks.
    bool waitBlocked()
    {
        std::unique_lock<std::mutex> hold(lock);
        return changed.wait_for(hold, giveUp, [&] { return blocked; });
    }
};

/// The synthetic band delivered as fast as it is read, until stallAfter bytes; then every read
/// blocks, without an error, until cancel.
class TStallingSource final : public TIqSource
{
public:
    TStallingSource(std::shared_ptr<TBlockState> aState, std::size_t aStallAfter)
        : state(std::move(aState)), stallAfter(aStallAfter),
          band(TSyntheticBand::stationsFor({91200, 101700}, {}), 40, false)
    {
    }
    bool tune(std::uint32_t centreHz, std::uint32_t sampleRate) override
    {
        return band.tune(centreHz, sampleRate);
    }
    std::size_t read(std::uint8_t *buffer, std::size_t size) override
    {
        if (delivered >= stallAfter) {
            state->block();
            return 0;
        }
        const std::size_t n = band.read(buffer, std::min(size, stallAfter - delivered));
        delivered += n;
        return n;
    }
    void cancel() override
    {
        state->cancel();
        band.cancel();
    }
    TSourceReport problem() const override { return {}; }

private:
    std::shared_ptr<TBlockState> state;
    std::size_t stallAfter, delivered = 0;
    TSyntheticSource band;
};

/// A sound device that takes the first writes, then blocks in one until cancel.
struct TBlockingSound final : TSoundOutput {
    std::shared_ptr<TBlockState> state;
    int takes;
    TBlockingSound(std::shared_ptr<TBlockState> aState, int aTakes)
        : state(std::move(aState)), takes(aTakes)
    {
    }
    void write(const std::int16_t *, std::size_t) override
    {
        if (takes-- <= 0)
            state->block();
    }
    void cancel() override { state->cancel(); }
};

std::shared_ptr<TBlockState> sourceState;
std::size_t sourceStallAfter = 0;

std::unique_ptr<TIqSource> openStalling(const std::string &, TSourceReport &)
{
    return std::make_unique<TStallingSource>(sourceState, sourceStallAfter);
}

bool anyArgument(const std::string &)
{
    return true;
}

/// A clock the test moves; it counts how often the card has looked at it.
struct TVirtualClock {
    std::atomic<std::int64_t> ns{1'000'000'000};
    std::atomic<unsigned> looks{0};
    TRtlSdrCard::TClock function()
    {
        return [this] {
            ++looks;
            return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(ns.load()));
        };
    }
    void advance(std::chrono::milliseconds by) { ns += std::chrono::nanoseconds(by).count(); }
    /// Until the card has looked at the clock twice more: the watch has seen the time now.
    bool seen()
    {
        const unsigned from = looks;
        for (int i = 0; i < 4000 && looks < from + 2; ++i)
            std::this_thread::yield(), std::this_thread::sleep_for(1ms);
        return looks >= from + 2;
    }
};

using sdrtest::eventually;

struct RtlSdrCardStop : ::testing::Test {
    void SetUp() override
    {
        unsetenv("RADIO");
        sourceState = std::make_shared<TBlockState>();
    }
};

TEST_F(RtlSdrCardStop, EndsABlockedSoundWriteAndAStalledSource)
{
    // Enough of the band for the sound to start, then the stick stalls; the sound device
    // blocks in its third write.
    sourceStallAfter = 2 * 1024000;
    auto soundState = std::make_shared<TBlockState>();
    TRtlSdrCard card("rtlsdr", openStalling, anyArgument, true);
    card.useSound(std::make_unique<TBlockingSound>(soundState, 2));
    ASSERT_EQ(card.detect(), 0);
    card.unmute();
    card.setFrequency(101700);
    ASSERT_TRUE(soundState->waitBlocked());
    ASSERT_TRUE(sourceState->waitBlocked());

    card.stop();
    EXPECT_TRUE(soundState->cancelled);
    EXPECT_FALSE(soundState->gaveUp) << "the stop waited for the sound device to give up";
    EXPECT_TRUE(sourceState->cancelled);
    EXPECT_FALSE(sourceState->gaveUp) << "the stop waited for the stick to give up";
    // Stopped, not lost: the card answers as a pulled one, and nothing is said.
    EXPECT_FALSE(card.lost());
    EXPECT_EQ(card.isTuned(), 0);
}

TEST_F(RtlSdrCardStop, ASourceSilentForTwoSecondsIsLost)
{
    struct {
        const char *what;
        bool scan;
        std::size_t stallAfter;
    } cases[] = {
        {"while tuned", false, 1024000},
        // Halfway through the sweep of the band.
        {"during a scan", true, 1024000},
        // Before the first tuning: an rtl_tcp server that greets and then says nothing.
        {"from the start", false, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        sourceState = std::make_shared<TBlockState>();
        sourceStallAfter = c.stallAfter;
        TVirtualClock clock;
        TRtlSdrCard card("rtlsdr", openStalling, anyArgument, true);
        card.useSound(std::make_unique<TBlockingSound>(std::make_shared<TBlockState>(), 1 << 30));
        card.useClock(clock.function());
        ASSERT_EQ(card.detect(), 0);
        if (c.scan)
            ASSERT_EQ(card.startScan(), 0);
        else if (c.stallAfter > 0)
            card.setFrequency(101700);
        ASSERT_TRUE(sourceState->waitBlocked());

        clock.advance(1900ms);
        ASSERT_TRUE(clock.seen());
        EXPECT_FALSE(card.lost()) << "lost before 2 s without samples";
        clock.advance(200ms);
        ASSERT_TRUE(eventually([&] { return card.lost(); }));
        EXPECT_TRUE(sourceState->cancelled);
        if (c.scan) {
            TScanProgress progress;
            int state;
            ASSERT_TRUE(eventually([&] { return (state = card.scanProgress(progress)) != 1; }));
            EXPECT_EQ(state, -1);
        }
        EXPECT_EQ(card.isTuned(), 0);
        EXPECT_EQ(card.receivesRds(), 0);
        card.stop();
        EXPECT_TRUE(card.lost()) << "said at the end";
        EXPECT_EQ(card.lostProblem(), TSourceProblem::stalled);
    }
}

} // namespace
