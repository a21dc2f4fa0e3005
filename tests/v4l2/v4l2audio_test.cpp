// The sound of a V4L2 receiver without a line out: its ALSA sound card found through sysfs (a
// fake sysfs tree laid out as the kernel lays out a USB FM stick, a USB device of several
// interfaces, and cards that are not on USB), what FMTUNER_V4L2_AUDIO chooses, the card's mute
// passed on to the sound, and the simulated receiver's own capture device.

#include "fixture.h"

#include <cards/v4l2/sim/simcapture.h>
#include <cards/v4l2/v4l2audio.h>
#include <cards/v4l2/v4l2sound.h>
#include <radio/testing/scopedenv.h>

#include "tone.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <vector>

namespace
{

namespace fs = std::filesystem;

using S = TSimV4l2Setup;

S withLineOut(bool lineOut)
{
    S s;
    s.lineOut = lineOut;
    return s;
}

S withControls(bool controls)
{
    S s;
    s.mute = s.volume = controls;
    return s;
}

/// A sysfs tree of the test's making, with the kernel's links from the class entries to the
/// devices.
class FakeSysfs : public testing::Test
{
protected:
    /// A radio node on the device directory at devicePath (under devices/), whose class entry
    /// links to it and whose device link leads to the device.
    void node(const std::string &name, const std::string &devicePath)
    {
        const fs::path device = root / "devices" / devicePath;
        fs::create_directories(device / "video4linux" / name);
        fs::create_directories(root / "class" / "video4linux");
        fs::create_directory_symlink(
            fs::relative(device / "video4linux" / name, root / "class" / "video4linux"),
            root / "class" / "video4linux" / name);
        fs::create_directory_symlink(fs::relative(device, device / "video4linux" / name),
                                     device / "video4linux" / name / "device");
    }
    void soundCard(const std::string &interfacePath, const std::string &card)
    {
        fs::create_directories(root / "devices" / interfacePath / "sound" / card);
    }
    void TearDown() override { fs::remove_all(root); }

    fs::path root = [] {
        std::string pattern = "/tmp/fmtuner-sysfs-XXXXXX";
        return fs::path(mkdtemp(pattern.data()));
    }();
};

constexpr const char *usb = "pci0000:00/0000:00:14.0/usb1";

TEST_F(FakeSysfs, TheSoundCardOfTheRadiosOwnUsbDeviceIsFound)
{
    const std::string stick = std::string(usb) + "/1-1";
    // A si470x stick: the radio on its HID interface, the sound on its audio interfaces.
    node("radio0", stick + "/1-1:1.2");
    fs::create_directories(root / "devices" / stick / "1-1:1.0");
    soundCard(stick + "/1-1:1.1", "card3");
    soundCard(stick + "/1-1:1.1", "card2");
    soundCard(stick + "/1-1:1.1", "controlC2"); // other entries of the sound directory
    // A device whose name begins like the stick's is another device.
    soundCard(std::string(usb) + "/1-10/1-10:1.0", "card0");
    // A stick whose radio and sound share one interface.
    node("radio1", std::string(usb) + "/1-2/1-2:1.0");
    soundCard(std::string(usb) + "/1-2/1-2:1.0", "card5");
    // A stick without a sound card (its sound on a cable), an ISA card, a PCI TV card whose
    // sound card is a function of its own.
    node("radio2", std::string(usb) + "/1-3/1-3:1.0");
    node("radio3", "platform/radio-sf16fmi");
    node("radio4", "pci0000:00/0000:00:1e.0/0000:05:00.0");
    soundCard("pci0000:00/0000:00:1e.0/0000:05:00.1", "card1");
    // Links that lead nowhere.
    fs::create_directories(root / "class" / "video4linux");
    fs::create_directory_symlink("../../devices/gone", root / "class" / "video4linux" / "radio5");

    struct TCase {
        const char *node;
        int card;
    };
    const TCase cases[] = {
        {"/dev/radio0", 2},  {"/dev/radio1", 5},  {"/dev/radio2", -1},
        {"/dev/radio3", -1}, {"/dev/radio4", -1}, {"/dev/radio5", -1},
        {"/dev/radio9", -1}, {"/", -1},           {"", -1},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(findCaptureCard(root.string(), c.node), c.card) << c.node;
    EXPECT_EQ(findCaptureCard((root / "nothing").string(), "/dev/radio0"), -1);
}

TEST_F(FakeSysfs, ANodeReachedThroughALinkCountsByItsOwnName)
{
    node("radio1", std::string(usb) + "/1-2/1-2:1.0");
    soundCard(std::string(usb) + "/1-2/1-2:1.0", "card4");
    // /dev/radio1 and a link to it, as udev's /dev/v4l/by-id/ has.
    fs::create_directories(root / "dev" / "v4l" / "by-id");
    {
        std::ofstream(root / "dev" / "radio1");
    }
    fs::create_symlink("../../radio1", root / "dev" / "v4l" / "by-id" / "usb-stick-radio");
    EXPECT_EQ(findCaptureCard(root.string(), (root / "dev/v4l/by-id/usb-stick-radio").string()), 4);
}

TEST(V4l2AudioChoice, AutoOffOrADeviceName)
{
    struct TCase {
        const char *value;
        TV4l2AudioChoice::Mode mode;
        const char *name;
    };
    const TCase cases[] = {
        {nullptr, TV4l2AudioChoice::automatic, ""},
        {"", TV4l2AudioChoice::automatic, ""},
        {"auto", TV4l2AudioChoice::automatic, ""},
        {"off", TV4l2AudioChoice::off, ""},
        {"hw:2,0", TV4l2AudioChoice::named, "hw:2,0"},
        {"plughw:CARD=Radio", TV4l2AudioChoice::named, "plughw:CARD=Radio"},
    };
    for (const TCase &c : cases) {
        TScopedEnv env("FMTUNER_V4L2_AUDIO", c.value);
        const TV4l2AudioChoice choice = v4l2AudioFromEnvironment();
        EXPECT_EQ(choice.mode, c.mode) << (c.value ? c.value : "(unset)");
        EXPECT_EQ(choice.name, c.name);
    }
}

/// The sound as the card sees it: what it was told last.
struct TToldSound final : TCardSound {
    std::vector<bool> told;
    bool broken = false;
    void setMuted(bool muted) override { told.push_back(muted); }
    bool failed() const override { return broken; }
};

TEST(V4l2CardSound, TheCardsMuteSilencesItsSoundWhateverControlsItHas)
{
    for (bool controls : {true, false}) {
        TV4l2Fixture f(withControls(controls));
        TToldSound sound;
        f.card.useSound(&sound);
        ASSERT_EQ(f.card.detect(), 0);
        f.card.unmute();
        f.card.mute();
        f.card.unmute();
        EXPECT_EQ(sound.told, (std::vector<bool>{false, true, false})) << controls;
        EXPECT_FALSE(f.card.soundFailing());
        sound.broken = true;
        EXPECT_TRUE(f.card.soundFailing());
    }
    TV4l2Fixture f;
    EXPECT_FALSE(f.card.soundFailing()) << "a card without sound of its own fails none";
}

/// Reads the simulated capture device for ms of virtual time.
std::vector<std::int16_t> capture(TV4l2Fixture &f, TSoundCapture &device, unsigned ms)
{
    std::vector<std::int16_t> frames;
    std::vector<std::int16_t> block(2 * 4096);
    const std::uint64_t until = f.clock.us + std::uint64_t(ms) * 1000;
    while (f.clock.us < until) {
        const long n = device.read(block.data(), 4096, 20);
        if (n < 0)
            break;
        frames.insert(frames.end(), block.begin(), block.begin() + 2 * n);
    }
    return frames;
}

bool silent(const std::vector<std::int16_t> &frames)
{
    return std::all_of(frames.begin(), frames.end(), [](std::int16_t v) { return v == 0; });
}

TEST(SimV4l2Capture, ATunedStationPlaysItsToneAtTheStickRateWhileUnmuted)
{
    TV4l2Fixture f;
    TSimCaptureSystem system(f.device, nullptr);
    const std::string name = system.captureFor(f.path);
    EXPECT_EQ(name, "fmtuner-sim:/dev/radio0");
    std::unique_ptr<TSoundCapture> device = system.open(name);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->rate(), 96000u);
    EXPECT_EQ(device->channels(), 2u);
    ASSERT_EQ(f.card.detect(), 0);

    // Muted as drivers start: silence, paced as the device delivers (100 ms: 9600 frames).
    ASSERT_EQ(f.card.setFrequency(101700), 0);
    const std::vector<std::int16_t> muted = capture(f, *device, 100);
    EXPECT_NEAR(double(muted.size() / 2), 9600, 96);
    EXPECT_TRUE(silent(muted));

    f.card.unmute();
    const std::vector<std::int16_t> playing = capture(f, *device, 200);
    EXPECT_NEAR(toneHz(playing, 0, 96000), 1017, 0.5);
    EXPECT_NEAR(toneHz(playing, 1, 96000), 1525.5, 0.5);
    ASSERT_EQ(f.card.setFrequency(91200), 0);
    EXPECT_NEAR(toneHz(capture(f, *device, 200), 0, 96000), 912, 0.5);
    ASSERT_EQ(f.card.setFrequency(96000), 0); // no station there
    EXPECT_TRUE(silent(capture(f, *device, 50)));
    ASSERT_EQ(f.card.setFrequency(101700), 0);
    f.card.mute();
    EXPECT_TRUE(silent(capture(f, *device, 50)));

    // Pulled out, the device fails.
    f.device.unplug(f.path);
    std::int16_t block[2 * 16];
    EXPECT_EQ(device->read(block, 16, 20), -1);
}

TEST(SimV4l2Capture, ItKeepsItsOwnClockAndDeliversWholePeriods)
{
    // Ten seconds by the simulation's clock: a device 1000 ppm fast has captured a period
    // more, one 1000 ppm slow a period less; every read is whole periods of 10 ms.
    struct TCase {
        int ppm;
        std::size_t frames;
    };
    for (const TCase &c : {TCase{0, 960000}, TCase{1000, 960960}, TCase{-1000, 959040}}) {
        SCOPED_TRACE(c.ppm);
        TSimV4l2Setup setup;
        setup.capturePpm = c.ppm;
        TV4l2Fixture f(setup);
        TSimCaptureSystem system(f.device, nullptr);
        std::unique_ptr<TSoundCapture> device = system.open(system.captureFor(f.path));
        ASSERT_NE(device, nullptr);
        std::vector<std::int16_t> block(2 * 4096);
        std::size_t frames = 0;
        bool whole = true;
        // A read blocks until a period has come; the periods read by 10.005 s are counted.
        while (f.clock.us < 10'005'000) {
            const long n = device->read(block.data(), 4096, 20);
            ASSERT_GE(n, 0);
            whole = whole && n % 960 == 0;
            if (f.clock.us <= 10'005'000)
                frames += std::size_t(n);
        }
        EXPECT_EQ(frames, c.frames);
        EXPECT_TRUE(whole);
        EXPECT_EQ(device->overruns(), 0u);
    }
}

TEST(SimV4l2Capture, NotReadInTimeItOverrunsAndGoesOn)
{
    TV4l2Fixture f;
    TSimCaptureSystem system(f.device, nullptr);
    std::unique_ptr<TSoundCapture> device = system.open(system.captureFor(f.path));
    std::vector<std::int16_t> block(2 * 4096);
    ASSERT_EQ(device->read(block.data(), 4096, 20), 960);
    // 150 ms unread fit its 200 ms; 300 ms do not, and are lost.
    f.clock.sleepMs(150);
    std::size_t waiting = 0;
    for (long n; (n = device->read(block.data(), 4096, 0)) > 0;)
        waiting += std::size_t(n);
    EXPECT_EQ(waiting, 15 * 960u);
    EXPECT_EQ(device->overruns(), 0u);
    f.clock.sleepMs(300);
    EXPECT_EQ(device->read(block.data(), 4096, 20), 0);
    EXPECT_EQ(device->overruns(), 1u);
    // It goes on from there: the next period in 10 ms at most.
    const std::uint64_t before = f.clock.us;
    EXPECT_EQ(device->read(block.data(), 4096, 20), 960);
    EXPECT_LE(f.clock.us - before, 10'000u);
    EXPECT_EQ(device->overruns(), 1u);
}

TEST(SimV4l2Capture, AReceiverWithALineOutHasNone)
{
    TV4l2Fixture f(withLineOut(true));
    TSimCaptureSystem system(f.device, nullptr);
    EXPECT_EQ(system.captureFor(f.path), "");
    EXPECT_EQ(system.captureFor("/dev/radio7"), "") << "no receiver there";
    EXPECT_EQ(system.open("fmtuner-sim:/dev/radio0"), nullptr);
    EXPECT_EQ(system.open("hw:0"), nullptr) << "without ALSA behind it, nothing else opens";
}

struct TNoOutput final : TSoundOutput {
    void write(const std::int16_t *, std::size_t) override {}
};

TEST(V4l2SoundStart, TheChoiceSaysWhetherAndWhichDeviceIsPlayed)
{
    struct TCase {
        const char *what;
        bool lineOut;
        TV4l2AudioChoice choice;
        bool outputOpens;
        bool played;
        TV4l2Sound::Problem problem;
        const char *device;
    };
    using C = TV4l2AudioChoice;
    const TCase cases[] = {
        {"its own device", false, {}, true, true, TV4l2Sound::none, "fmtuner-sim:/dev/radio0"},
        {"off: the sound is the user's", false, {C::off, ""}, true, false, TV4l2Sound::none, ""},
        {"a line out: not touched", true, {}, true, false, TV4l2Sound::none, ""},
        {"named, over a line out",
         true,
         {C::named, "fmtuner-sim:/dev/radio0"},
         true,
         true,
         TV4l2Sound::captureMissing,
         "fmtuner-sim:/dev/radio0"},
        {"named and not there",
         false,
         {C::named, "nosuch"},
         true,
         true,
         TV4l2Sound::captureMissing,
         "nosuch"},
        {"no output", false, {}, false, true, TV4l2Sound::outputMissing, "fmtuner-sim:/dev/radio0"},
    };
    for (const TCase &c : cases) {
        TV4l2Fixture f(withLineOut(c.lineOut));
        TSimCaptureSystem system(f.device, nullptr);
        bool asked = false;
        std::unique_ptr<TV4l2Sound> sound =
            TV4l2Sound::start(system, f.path, c.choice, [&]() -> std::unique_ptr<TSoundOutput> {
                asked = true;
                return c.outputOpens ? std::make_unique<TNoOutput>() : nullptr;
            });
        EXPECT_EQ(sound != nullptr, c.played) << c.what;
        if (!sound) {
            EXPECT_FALSE(asked) << c.what << ": the output is not opened for no sound";
            continue;
        }
        EXPECT_EQ(sound->problem(), c.problem) << c.what;
        EXPECT_EQ(sound->captureName(), c.device) << c.what;
        if (c.problem == TV4l2Sound::captureMissing) {
            EXPECT_FALSE(asked) << c.what;
        }
        sound->stop();
    }
}

} // namespace
