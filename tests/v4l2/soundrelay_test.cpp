// The sound of a V4L2 receiver without a line out, relayed from its capture device to a sound
// card that keeps time by another clock: simulated hours on a virtual clock, the capture device
// a given number of ppm off the sound card, delivering in periods, its reads blocking, the
// relay's reads a little late now and then as a busy machine makes them.

#include <cards/v4l2/sim/simcapture.h>
#include <cards/v4l2/sim/simsoundcard.h>
#include <cards/v4l2/v4l2sound.h>

#include "../rtlsdr/signal.h"
#include "fixture.h"
#include "tone.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace
{

/// The sound card as the relay sees it: telling its fill or not (as a file cannot), and
/// keeping what it is given when asked to.
struct TCardOutput final : TSoundOutput {
    TSimSoundCard &card;
    bool tells = true;
    std::vector<std::int16_t> *kept = nullptr;
    explicit TCardOutput(TSimSoundCard &aCard) : card(aCard) {}
    void write(const std::int16_t *frames, std::size_t count) override
    {
        if (kept)
            kept->insert(kept->end(), frames, frames + 2 * count);
        card.write(frames, count);
    }
    long buffered() override { return tells ? card.buffered() : -1; }
    std::size_t bufferFrames() const override { return tells ? card.bufferFrames() : 0; }
    unsigned underruns() const override { return card.underruns(); }
};

struct TRelayRun {
    unsigned underruns = 0, overruns = 0, fullWaits = 0;
    double minFillMs = std::numeric_limits<double>::max(), maxFillMs = 0;
    double learntPpm = 0;
};

/// The receiver's capture device relayed to a sound card for seconds of virtual time: the
/// card's fill is looked at before every read after the first three minutes (and after
/// settleAfterStall once the relay was held up). stallAt > 0: the relay is held up once for
/// stallMs at that second, as a machine that stops it for a moment.
class SoundRelay : public testing::Test
{
protected:
    TRelayRun run(double capturePpm, double cardPpm, double seconds, bool tells = true,
                  double stallAt = 0, unsigned stallMs = 0)
    {
        TSimCaptureSystem system(f.device, nullptr);
        system.habits.ppm = capturePpm;
        std::unique_ptr<TSoundCapture> capture = system.open(system.captureFor(f.path));
        TSimSoundCard card(f.clock, {cardPpm});
        TCardOutput output(card);
        output.tells = tells;
        TSoundRelay relay(*capture, output);
        TRelayRun r;
        std::uint64_t random = 0x9E3779B97F4A7C15ull;
        const std::uint64_t startUs = f.clock.us;
        double watchFrom = 180;
        bool stalled = false;
        while (true) {
            const double at = double(f.clock.us - startUs) / 1e6;
            if (at >= seconds)
                break;
            if (stallMs > 0 && !stalled && at >= stallAt) {
                stalled = true;
                f.clock.sleepMs(stallMs);
                watchFrom = stallAt + settleAfterStall;
            }
            // Each read wakes up to a millisecond late (the scheduler's), one in four up to 3 ms
            // more, as a busy machine makes them.
            random ^= random << 13;
            random ^= random >> 7;
            random ^= random << 17;
            f.clock.us += (random >> 8) % 1000 + (random % 4 == 0 ? (random >> 20) % 3000 : 0);
            if (at >= watchFrom) {
                const double ms = card.fill() / 48;
                r.minFillMs = std::min(r.minFillMs, ms);
                r.maxFillMs = std::max(r.maxFillMs, ms);
            }
            const bool muted = at < unmuteAt;
            output.kept = muted ? nullptr : kept;
            EXPECT_TRUE(relay.step(muted, 50));
        }
        r.underruns = card.underruns();
        r.overruns = capture->overruns();
        r.fullWaits = card.fullWaits();
        r.learntPpm = relay.drift().drift() * 1e6;
        return r;
    }

    static constexpr double settleAfterStall = 180;
    TV4l2Fixture f;
    /// The relay plays the capture's sound from this second on (silence before), and keeps
    /// what it plays in kept.
    double unmuteAt = std::numeric_limits<double>::max();
    std::vector<std::int16_t> *kept = nullptr;
};

TEST_F(SoundRelay, TheSoundCardsBufferStaysAtItsMiddleWhateverTheClocks)
{
    struct TCase {
        double capturePpm, cardPpm, hours;
    };
    // A stick 100 ppm fast and 100 ppm slow against an exact card, and both off.
    const TCase cases[] = {{100, 0, 2}, {-100, 0, 2}, {30, -70, 1}};
    for (const TCase &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "capture " << c.capturePpm << " ppm, card " << c.cardPpm << " ppm");
        const TRelayRun r = run(c.capturePpm, c.cardPpm, c.hours * 3600);
        EXPECT_EQ(r.underruns, 0u);
        EXPECT_EQ(r.overruns, 0u);
        EXPECT_EQ(r.fullWaits, 0u) << "a write waited for room: the capture was held up";
        // Around the middle of the card's 160 ms (looked at before each read: after the wait
        // for the next period, the write of it brings it up by 10 ms).
        EXPECT_GT(r.minFillMs, 75);
        EXPECT_LT(r.maxFillMs, 95);
        EXPECT_NEAR(r.learntPpm, c.cardPpm - c.capturePpm, 1.0);
    }
}

TEST_F(SoundRelay, WithoutFollowingTheClocksTheCardRunsDryOrTheCaptureOver)
{
    // What the relay did before it followed the clocks, as it still does for a file: the
    // frames as they come. A slow capture empties the card, a fast one fills it and holds the
    // capture up until that overruns.
    const TRelayRun slow = run(-100, 0, 3600, false);
    EXPECT_GT(slow.underruns, 0u);
    const TRelayRun fast = run(100, 0, 3600, false);
    EXPECT_GT(fast.fullWaits, 0u);
    EXPECT_GT(fast.overruns, 0u);
}

TEST_F(SoundRelay, AHeldUpRelayRecoversFromTheOverrunAndComesBackToTheMiddle)
{
    // Held up 300 ms at the tenth minute: the capture device overruns (it holds 200 ms) and the
    // card runs dry (it held 80 ms). Both recover, once, and the fill comes back to the middle
    // with no latency gained.
    const TRelayRun r = run(100, 0, 30 * 60, true, 600, 300);
    EXPECT_EQ(r.overruns, 1u);
    EXPECT_EQ(r.underruns, 1u);
    EXPECT_EQ(r.fullWaits, 0u);
    EXPECT_GT(r.minFillMs, 75);
    EXPECT_LT(r.maxFillMs, 95);
    EXPECT_NEAR(r.learntPpm, -100, 1.0);
}

TEST_F(SoundRelay, TheStationsToneIsPlayedCleanWhileTheRatioFollows)
{
    // The sound itself through the resampler, a stick 100 ppm fast: the tone whole, nothing
    // dropped or repeated (which would show as noise in the tone's SINAD). Muted for the first
    // four minutes, while the loop settles, as after a silent seek.
    ASSERT_EQ(f.card.detect(), 0);
    ASSERT_EQ(f.card.setFrequency(101700), 0);
    f.card.unmute();
    std::vector<std::int16_t> sound;
    kept = &sound;
    unmuteAt = 240;
    const TRelayRun r = run(100, 0, 255);
    EXPECT_EQ(r.underruns, 0u);
    EXPECT_EQ(r.overruns, 0u);
    ASSERT_GT(sound.size(), 2u * 14 * 48000);
    // The last ten seconds in half seconds: the pitch in each (from the
    // tone's zero crossings, so precise that a frame dropped or repeated is all that is left
    // as noise) and the SINAD at it.
    const double hz = TSimV4l2Capture::toneHz(101700);
    const std::size_t window = 24000;
    for (std::size_t from = sound.size() / 2 - 20 * window; from < sound.size() / 2;
         from += window) {
        const std::vector<std::int16_t> part(sound.begin() + std::ptrdiff_t(2 * from),
                                             sound.begin() + std::ptrdiff_t(2 * (from + window)));
        for (unsigned channel : {0u, 1u}) {
            SCOPED_TRACE(testing::Message() << "channel " << channel << " at frame " << from);
            const double tone = channel == 0 ? hz : hz * TSimV4l2Capture::rightRatio;
            const double heard = toneHz(part, channel, 48000);
            EXPECT_NEAR(heard, tone, tone * 1e-3);
            EXPECT_GT(sdrtest::sinadDb(sdrtest::channel(part, int(channel)), {heard}), 60);
        }
    }
}

} // namespace
