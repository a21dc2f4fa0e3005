// The stick as a card with a sound device that stops taking sound for a while (a sound server
// that hangs, a device being reconfigured): reception goes on meanwhile, so the station test,
// the signal, stereo and the RDS name answer as before, and the sound comes back with the
// station tuned when the device takes sound again.

#include "eventually.h"

#include <cards/rtlsdr/rtlsdrcard.h>
#include <cards/rtlsdr/syntheticband.h>

#include "signal.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace
{

constexpr std::uint32_t firstKHz = 91200, secondKHz = 101700;

std::unique_ptr<TIqSource> openBand(const std::string &, TSourceReport &)
{
    std::vector<TSynthStation> names(1);
    names[0].kHz = secondKHz;
    names[0].ps = "MAYAK";
    // Paced as a stick delivers: the sound then comes at the rate it is played.
    return std::make_unique<TSyntheticSource>(
        TSyntheticBand::stationsFor({firstKHz, secondKHz}, names), 40, true);
}

bool anyArgument(const std::string &)
{
    return true;
}

/// A sound device whose write can be held until the test lets it go.
struct TDevice {
    std::mutex lock;
    std::condition_variable changed;
    bool hold = false, held = false;
    std::vector<std::int16_t> frames;
    std::size_t size()
    {
        std::lock_guard<std::mutex> guard(lock);
        return frames.size() / 2;
    }
};

struct THoldingOutput final : TSoundOutput {
    std::shared_ptr<TDevice> device;
    explicit THoldingOutput(std::shared_ptr<TDevice> aDevice) : device(std::move(aDevice)) {}
    void write(const std::int16_t *f, std::size_t count) override
    {
        std::unique_lock<std::mutex> guard(device->lock);
        if (device->hold) {
            device->held = true;
            device->changed.notify_all();
            device->changed.wait(guard, [&] { return !device->hold; });
            device->held = false;
        }
        device->frames.insert(device->frames.end(), f, f + 2 * count);
    }
};

using sdrtest::eventually;

TEST(RtlSdrCardSound, AHeldSoundDeviceHoldsUpNothingElse)
{
    unsetenv("RADIO");
    auto device = std::make_shared<TDevice>();
    TRtlSdrCard card("rtlsdr", openBand, anyArgument, true);
    card.useSound(std::make_unique<THoldingOutput>(device));
    ASSERT_EQ(card.detect(), 0);
    card.unmute();
    card.setFrequency(firstKHz);
    ASSERT_NE(card.isTuned(), 0);
    ASSERT_TRUE(eventually([&] { return device->size() > 4800; }));

    {
        std::unique_lock<std::mutex> guard(device->lock);
        device->hold = true;
        ASSERT_TRUE(device->changed.wait_for(guard, std::chrono::seconds(10),
                                             [&] { return device->held; }));
    }
    // The device takes nothing now; the card still receives and answers.
    card.setFrequency(secondKHz);
    EXPECT_NE(card.isTuned(), 0);
    EXPECT_TRUE(eventually([&] { return card.stereo() == 1; }));
    EXPECT_TRUE(eventually([&] { return card.rdsName() == "MAYAK"; })) << card.rdsName();
    card.setFrequency(secondKHz + 400);
    EXPECT_EQ(card.isTuned(), 0);
    card.setFrequency(secondKHz);
    EXPECT_NE(card.isTuned(), 0);
    EXPECT_FALSE(card.soundLost());

    // Let go: the sound is the station tuned now (its left tone).
    const std::size_t before = device->size();
    {
        std::lock_guard<std::mutex> guard(device->lock);
        device->hold = false;
    }
    device->changed.notify_all();
    ASSERT_TRUE(eventually([&] { return device->size() > before + 24000; }));
    std::vector<std::int16_t> last;
    {
        std::lock_guard<std::mutex> guard(device->lock);
        last.assign(device->frames.end() - 2 * 9600, device->frames.end());
    }
    const auto left = sdrtest::channel(last, 0);
    EXPECT_NEAR(sdrtest::strongestNear(left, TSyntheticBand::toneHz(1), 5),
                TSyntheticBand::toneHz(1), 1.0);
    EXPECT_GT(std::abs(sdrtest::amplitudeAt(left, TSyntheticBand::toneHz(1))), 5000);
}

} // namespace
