// The sound of a V4L2 receiver without a line out: captured through ALSA from devices of the
// rates and channel counts USB FM sticks have (ALSA's file plugin reading a recorded tone, in a
// private ALSA configuration), brought to 48 kHz stereo, played as the card's mute says, and
// stopped without waiting on a device that holds the thread.

#include <cards/v4l2/v4l2sound.h>
#include <sound/alsacapture.h>

#include "tone.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <numbers>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;

constexpr auto eventWait = std::chrono::seconds(20); ///< only ever reached when a test fails

/// A sound output that keeps what it is given and tells when it holds enough.
struct TRecord {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::int16_t> frames; ///< interleaved left, right
    bool hold = false;                ///< write waits while set
    bool closed = false;              ///< the output was destroyed
    bool held = false;                ///< a write waits for hold to go
    bool cancellable = false;         ///< cancel ends a held write, as the ALSA output's does

    /// Waits until at least count frames have come after the first skip ones; false on time out.
    bool waitFor(std::size_t count)
    {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, eventWait, [&] { return frames.size() / 2 >= count; });
    }
    bool waitClosed()
    {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, eventWait, [&] { return closed; });
    }
    std::vector<std::int16_t> copy()
    {
        std::lock_guard<std::mutex> guard(lock);
        return frames;
    }
};

struct TRecordingOutput final : TSoundOutput {
    std::shared_ptr<TRecord> record;
    explicit TRecordingOutput(std::shared_ptr<TRecord> aRecord) : record(std::move(aRecord)) {}
    ~TRecordingOutput() override
    {
        {
            std::lock_guard<std::mutex> guard(record->lock);
            record->closed = true;
        }
        record->changed.notify_all();
    }
    void write(const std::int16_t *f, std::size_t count) override
    {
        {
            std::unique_lock<std::mutex> guard(record->lock);
            record->held = record->hold;
            record->changed.notify_all();
            record->changed.wait(guard, [&] { return !record->hold; });
            record->frames.insert(record->frames.end(), f, f + 2 * count);
        }
        record->changed.notify_all();
    }
    void cancel() override
    {
        {
            std::lock_guard<std::mutex> guard(record->lock);
            if (record->cancellable)
                record->hold = false;
        }
        record->changed.notify_all();
    }
};

/// A private ALSA configuration in which "stick" is a capture device of one rate and channel
/// count that delivers a recorded tone: ALSA's file plugin reads it (infile) over the null
/// device, and plug exposes the rate and channels the device has.
class AlsaStick : public testing::Test
{
protected:
    void makeDevice(unsigned rate, unsigned channels, double seconds)
    {
        // Each device has files of its own names: ALSA reads its configuration again only when
        // the files it names are others.
        const std::string device = std::to_string(rate) + "-" + std::to_string(channels);
        const fs::path tone = dir / (device + ".raw");
        std::ofstream raw(tone, std::ios::binary);
        const auto frames = std::size_t(seconds * rate);
        for (std::size_t i = 0; i < frames; ++i)
            for (unsigned c = 0; c < channels; ++c) {
                const double hz = c == 0 ? leftHz : rightHz;
                const auto v = std::int16_t(
                    std::lround(8000 * std::sin(2 * std::numbers::pi * hz * double(i) / rate)));
                raw.write(reinterpret_cast<const char *>(&v), sizeof v);
            }
        raw.close();
        const fs::path conf = dir / (device + ".conf");
        std::ofstream(conf) << "pcm.silence { type null }\n"
                               "pcm.recorded {\n"
                               "    type file\n"
                               "    slave.pcm \"silence\"\n"
                               "    file \"/dev/null\"\n"
                               "    infile \""
                            << tone.string()
                            << "\"\n"
                               "    format \"raw\"\n"
                               "}\n"
                               "pcm.stick {\n"
                               "    type plug\n"
                               "    slave { pcm \"recorded\" rate "
                            << rate << " channels " << channels
                            << " format S16_LE }\n"
                               "}\n";
        setenv("ALSA_CONFIG_PATH", conf.c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv("ALSA_CONFIG_PATH");
        fs::remove_all(dir);
    }

    static constexpr double leftHz = 1000, rightHz = 1500;
    fs::path dir = [] {
        std::string pattern = "/tmp/fmtuner-capture-XXXXXX";
        return fs::path(mkdtemp(pattern.data()));
    }();
};

TEST_F(AlsaStick, TheDevicesOwnRateAndChannelsArePlayedAt48kStereo)
{
    struct TCase {
        unsigned rate, channels;
    };
    // 96 kHz stereo as the si470x sticks, 48 kHz mono, and a rate that is no multiple.
    const TCase cases[] = {{96000, 2}, {48000, 1}, {44100, 2}, {32000, 1}};
    for (const TCase &c : cases) {
        SCOPED_TRACE(std::to_string(c.rate) + " Hz, " + std::to_string(c.channels) + " channels");
        makeDevice(c.rate, c.channels, 1.0);
        std::unique_ptr<TSoundCapture> capture = openAlsaCapture("stick");
        ASSERT_NE(capture, nullptr);
        EXPECT_EQ(capture->rate(), c.rate);
        EXPECT_EQ(capture->channels(), c.channels);

        auto record = std::make_shared<TRecord>();
        TV4l2Sound sound("stick", std::move(capture), std::make_unique<TRecordingOutput>(record));
        EXPECT_FALSE(sound.failed());
        sound.setMuted(false);
        ASSERT_TRUE(record->waitFor(36000)); // three quarters of the recorded second
        sound.stop();
        std::vector<std::int16_t> got = record->copy();
        got.resize(2 * 36000);
        EXPECT_NEAR(toneHz(got, 0, 48000), leftHz, 1);
        EXPECT_NEAR(toneHz(got, 1, 48000), c.channels == 1 ? leftHz : rightHz, 1);
        EXPECT_FALSE(sound.failed());
    }
}

TEST_F(AlsaStick, MutedIsSilenceUntilTheCardUnmutes)
{
    makeDevice(96000, 2, 2.0);
    auto record = std::make_shared<TRecord>();
    TV4l2Sound sound("stick", openAlsaCapture("stick"), std::make_unique<TRecordingOutput>(record));
    ASSERT_FALSE(sound.failed());
    ASSERT_TRUE(record->waitFor(4800));
    sound.setMuted(false);
    const std::size_t unmutedAt = record->copy().size() / 2;
    ASSERT_TRUE(record->waitFor(unmutedAt + 24000));
    sound.setMuted(true);
    const std::size_t mutedAt = record->copy().size() / 2;
    ASSERT_TRUE(record->waitFor(mutedAt + 9600));
    sound.stop();
    const std::vector<std::int16_t> got = record->copy();
    for (std::size_t i = 0; i < 2 * 4800; ++i)
        ASSERT_EQ(got[i], 0) << "frame " << i / 2 << " before the first unmute";
    const std::vector<std::int16_t> playing(got.begin() + std::ptrdiff_t(2 * (unmutedAt + 4800)),
                                            got.begin() + std::ptrdiff_t(2 * (unmutedAt + 24000)));
    EXPECT_NEAR(toneHz(playing, 0, 48000), leftHz, 1);
    // A block already converted may still come after the mute; the rest is silence.
    for (std::size_t i = 2 * (mutedAt + 4800); i < 2 * (mutedAt + 9600); ++i)
        ASSERT_EQ(got[i], 0) << "frame " << i / 2 << " after the mute";
}

TEST_F(AlsaStick, ADeviceThatIsNotThereIsSaid)
{
    makeDevice(48000, 2, 0.1);
    EXPECT_EQ(openAlsaCapture("nosuchdevice"), nullptr);
    auto record = std::make_shared<TRecord>();
    TV4l2Sound sound("nosuchdevice", openAlsaCapture("nosuchdevice"),
                     std::make_unique<TRecordingOutput>(record));
    EXPECT_EQ(sound.problem(), TV4l2Sound::captureMissing);
    EXPECT_TRUE(sound.failed());
    sound.setMuted(false);
    sound.stop();
}

/// A capture device of the test's making: a fixed tone at 48 kHz stereo, or a failure.
struct TScriptedCapture final : TSoundCapture {
    long failAfter = -1; ///< reads before the device goes away (-1: never)
    unsigned rate() const override { return 48000; }
    unsigned channels() const override { return 2; }
    long read(std::int16_t *frames, std::size_t count, int) override
    {
        if (failAfter == 0)
            return -1;
        if (failAfter > 0)
            --failAfter;
        std::fill(frames, frames + 2 * count, std::int16_t(100));
        return long(count);
    }
};

TEST(V4l2Sound, ACaptureDeviceThatGoesAwayEndsTheSoundAndIsSaid)
{
    auto capture = std::make_unique<TScriptedCapture>();
    capture->failAfter = 3;
    auto record = std::make_shared<TRecord>();
    TV4l2Sound sound("stick", std::move(capture), std::make_unique<TRecordingOutput>(record));
    ASSERT_TRUE(record->waitClosed());
    EXPECT_EQ(sound.problem(), TV4l2Sound::captureLost);
    EXPECT_TRUE(sound.failed());
}

TEST(V4l2Sound, AnOutputThatIsNotThereIsSaid)
{
    TV4l2Sound sound("stick", std::make_unique<TScriptedCapture>(), nullptr);
    EXPECT_EQ(sound.problem(), TV4l2Sound::outputMissing);
}

TEST(V4l2Sound, StoppingDoesNotWaitForAnOutputThatHoldsTheThread)
{
    auto record = std::make_shared<TRecord>();
    record->hold = true;
    {
        TV4l2Sound sound("stick", std::make_unique<TScriptedCapture>(),
                         std::make_unique<TRecordingOutput>(record));
        {
            std::unique_lock<std::mutex> guard(record->lock);
            ASSERT_TRUE(record->changed.wait_for(guard, eventWait, [&] { return record->held; }));
        }
        // The thread waits in the output's write; the stop lets it go at once.
        sound.stop(std::chrono::milliseconds(0));
    }
    {
        std::lock_guard<std::mutex> guard(record->lock);
        EXPECT_FALSE(record->closed);
        record->hold = false;
    }
    record->changed.notify_all();
    // Let go, the thread ends on its own and closes its devices.
    EXPECT_TRUE(record->waitClosed());
}

TEST(V4l2Sound, StoppingEndsAWriteThatWaitsForTheDevice)
{
    // An output that waits for room until it is cancelled, as the ALSA output does on a device
    // that plays no more: the stop cancels it, and the thread ends and closes its devices
    // before the stop returns instead of being let go.
    auto record = std::make_shared<TRecord>();
    record->hold = true;
    record->cancellable = true;
    TV4l2Sound sound("stick", std::make_unique<TScriptedCapture>(),
                     std::make_unique<TRecordingOutput>(record));
    {
        std::unique_lock<std::mutex> guard(record->lock);
        ASSERT_TRUE(record->changed.wait_for(guard, eventWait, [&] { return record->held; }));
    }
    sound.stop(eventWait);
    std::lock_guard<std::mutex> guard(record->lock);
    EXPECT_TRUE(record->closed);
}

TEST(V4l2Sound, RatesAreConvertedWithoutASeamBetweenBlocks)
{
    struct TCase {
        unsigned rate, channels;
        std::vector<std::int16_t> in;
        std::vector<std::size_t> blocks; ///< frames per block
        std::vector<std::int16_t> out;
    };
    const TCase cases[] = {
        // 48 kHz: the same frames, one frame late (the first output is the silence before).
        {48000, 2, {10, -10, 20, -20, 30, -30, 40, -40}, {1, 3}, {10, -10, 20, -20, 30, -30}},
        // 96 kHz: every other frame.
        {96000, 1, {10, 20, 30, 40, 50, 60, 70, 80}, {3, 5}, {10, 10, 30, 30, 50, 50, 70, 70}},
        // 24 kHz: a frame between each two.
        {24000, 1, {100, 200, 300}, {2, 1}, {100, 100, 150, 150, 200, 200, 250, 250}},
        // Channels past two are left out.
        {48000, 3, {1, 2, 3, 4, 5, 6}, {2}, {1, 2}},
    };
    for (const TCase &c : cases) {
        TStereo48k convert(c.rate, c.channels);
        std::vector<std::int16_t> out;
        std::size_t at = 0;
        for (std::size_t frames : c.blocks) {
            convert.convert(c.in.data() + at * c.channels, frames, out);
            at += frames;
        }
        EXPECT_EQ(out, c.out) << c.rate << " Hz, " << c.channels << " channels";
    }
}

} // namespace
