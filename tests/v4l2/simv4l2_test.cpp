// The simulated V4L2 receivers as FMTUNER_SIM_CARDS names them, and the trace they write.

#include "fixture.h"

#include <app/simconfig.h>

#include <linux/videodev2.h>

#include <fcntl.h>
#include <poll.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace
{

// Exercises the simulated receivers from both ends: the parsers' results are compared field by
// field, and devices are driven through open, ioctl, read and close calls whose failures come back
// as negative errno values. A TSimV4l2Setup is what links the two: the parser fills one from an
// item's text, and a device is given one before its path is opened. The device tests run on a
// virtual clock, so settling takes no real time. The last test puts a TV4l2Card on top and reads
// the trace back after both are gone.
TEST(SimV4l2Items, OptionsChooseTheReceiver)
{
    struct TCase {
        const char *item;
        std::string path;
        TSimV4l2Setup::Unit unit;
        bool mute, volume, rds, binary, bands;
        std::uint32_t highKHz;
        int openError;
    };
    using S = TSimV4l2Setup;
    const TCase cases[] = {
        {"v4l2@/dev/radio0", "/dev/radio0", S::unit62_5kHz, true, true, true, false, false, 108000,
         0},
        {"v4l2:low@/dev/radio1", "/dev/radio1", S::unit62_5Hz, true, true, true, false, false,
         108000, 0},
        {"v4l2:1hz:nomute@/dev/radio0", "/dev/radio0", S::unit1Hz, false, true, true, false, false,
         108000, 0},
        {"v4l2:novolume:nords:binary@/x", "/x", S::unit62_5kHz, true, false, false, true, false,
         108000, 0},
        {"v4l2:bands:japan@/dev/radio2", "/dev/radio2", S::unit62_5kHz, true, true, true, false,
         true, 90000, 0},
        {"v4l2:denied@/dev/radio0", "/dev/radio0", S::unit62_5kHz, true, true, true, false, false,
         108000, EACCES},
        {"v4l2:busy@/dev/radio0", "/dev/radio0", S::unit62_5kHz, true, true, true, false, false,
         108000, EBUSY},
    };
    for (const TCase &c : cases) {
        // A fresh setup for each row, so a property the item does not name is compared at its
        // default: "v4l2:low" must still leave mute, volume and rds on and the upper end at 108000
        // kHz.
        TSimV4l2Setup setup;
        std::string problem;
        ASSERT_TRUE(parseSimV4l2Item(c.item, setup, problem)) << c.item << ": " << problem;
        EXPECT_EQ(setup.path, c.path) << c.item;
        EXPECT_EQ(setup.unit, c.unit) << c.item;
        EXPECT_EQ(setup.mute, c.mute) << c.item;
        EXPECT_EQ(setup.volume, c.volume) << c.item;
        EXPECT_EQ(setup.rds, c.rds) << c.item;
        EXPECT_EQ(setup.binary, c.binary) << c.item;
        EXPECT_EQ(setup.bands, c.bands) << c.item;
        EXPECT_EQ(setup.highKHz, c.highKHz) << c.item;
        EXPECT_EQ(setup.openError, c.openError) << c.item;
    }

    TSimV4l2Setup setup;
    std::string problem;
    ASSERT_TRUE(parseSimV4l2Item("v4l2:oirt:unplug=12@/dev/radio0", setup, problem)) << problem;
    // oirt moves both ends of the band. The table above compares the upper end alone, so the lower
    // one is checked here.
    EXPECT_EQ(setup.lowKHz, 65900u);
    EXPECT_EQ(setup.highKHz, 74000u);
    EXPECT_EQ(setup.unplugAfterTunings, 12u);
    // No number, zero, a trailing letter, a sign, and a count too large for 32 bits (99999999999
    // against 4294967295) all get the same message.
    for (const char *bad : {"v4l2:unplug=@/x", "v4l2:unplug=0@/x", "v4l2:unplug=2x@/x",
                            "v4l2:unplug=-1@/x", "v4l2:unplug=99999999999@/x"}) {
        EXPECT_FALSE(parseSimV4l2Item(bad, setup, problem)) << bad;
        EXPECT_EQ(problem, "после unplug= нужно число настроек больше нуля, например unplug=5");
    }
}

TEST(SimV4l2Device, TheHabitsOfRealDriversAreOptions)
{
    TSimV4l2Setup setup;
    std::string problem;
    ASSERT_TRUE(parseSimV4l2Item("v4l2:name=26:errors=20:read=1:buffer=20:settle=60:wide:"
                                 "modulator:nodevcaps:eio=S_CTRL,3:eioafter=7:captureppm=-80@/dev/"
                                 "radio0",
                                 setup, problem))
        << problem;
    EXPECT_EQ(setup.nameCycle, 26u);
    // The item gives percent and the setup keeps per mille: 20 becomes 200.
    EXPECT_EQ(setup.errorsPerMille, 200u);
    EXPECT_EQ(setup.readBlocks, 1u);
    EXPECT_EQ(setup.bufferBlocks, 20u);
    EXPECT_EQ(setup.settleMs, 60u);
    EXPECT_TRUE(setup.wide);
    EXPECT_TRUE(setup.modulator);
    EXPECT_FALSE(setup.deviceCaps);
    // The item names the ioctl without its VIDIOC_ prefix; the number after the comma says which
    // call and is kept apart in eioCall.
    EXPECT_EQ(setup.eioRequest, VIDIOC_S_CTRL);
    EXPECT_EQ(setup.eioCall, 3u);
    EXPECT_EQ(setup.eioAfterTunings, 7u);
    EXPECT_EQ(setup.capturePpm, -80);
    // The setup still holds -80 from the item before, so 100 shows both that a plus sign is taken
    // and that the old value is replaced.
    ASSERT_TRUE(parseSimV4l2Item("v4l2:captureppm=+100@/dev/radio0", setup, problem)) << problem;
    EXPECT_EQ(setup.capturePpm, 100);
    // Values just past a limit or badly formed: errors stops at 100 percent, captureppm takes one
    // sign and whole numbers and refuses 1001, and eio needs a known ioctl and a call number
    // counted from 1.
    for (const char *bad :
         {"v4l2:name=3@/x", "v4l2:errors=101@/x", "v4l2:read=0@/x", "v4l2:buffer=x@/x",
          "v4l2:settle=-1@/x", "v4l2:eio=S_CTRL@/x", "v4l2:eio=READ,1@/x", "v4l2:eio=G_TUNER,0@/x",
          "v4l2:eioafter=@/x", "v4l2:captureppm=1001@/x", "v4l2:captureppm=-@/x",
          "v4l2:captureppm=+-5@/x", "v4l2:captureppm=1.5@/x"}) {
        // Without this the message left by the previous item would satisfy the check that this one
        // gave a reason.
        problem.clear();
        EXPECT_FALSE(parseSimV4l2Item(bad, setup, problem)) << bad;
        EXPECT_FALSE(problem.empty()) << bad;
    }
}

TEST(SimV4l2Device, ItsDescriptorIsReadableWhileBlocksWait)
{
    TV4l2VirtualClock clock;
    TSimV4l2Device device(clock, nullptr);
    device.add(TSimV4l2Setup{});
    device.setStations({100050}); // 12.5 kHz from 1601 units
    const int fd = device.open("/dev/radio0", O_RDWR | O_NONBLOCK);
    v4l2_frequency f{};
    f.type = V4L2_TUNER_RADIO;
    f.frequency = 1601;
    ASSERT_EQ(device.ioctl(fd, VIDIOC_S_FREQUENCY, &f), 0);
    // The timeout is in real milliseconds, while blocks fall due by the virtual clock: waiting
    // longer here brings none, only moving clock.us does.
    auto readable = [&](int timeoutMs) {
        pollfd p{device.pollDescriptor(fd), POLLIN, 0};
        return ::poll(&p, 1, timeoutMs) == 1;
    };
    EXPECT_FALSE(readable(0)) << "no block before the settle and the first block's time";
    clock.us += 100'000;
    EXPECT_TRUE(readable(100)) << "blocks wait: at once";
    // Three bytes for each RDS block. A block of 26 bits at 1187.5 bit/s takes about 22 ms, so the
    // 100 ms just passed bring about four, and one read with room for 100 empties the queue.
    unsigned char blocks[3 * 100];
    EXPECT_GT(device.read(fd, blocks, sizeof blocks), 0);
    EXPECT_FALSE(readable(0)) << "all read";
}

TEST(SimV4l2Device, IsPulledOutAfterItsTuningsAndTellsOfReadsThatWouldWait)
{
    TV4l2VirtualClock clock;
    TSimV4l2Device device(clock, nullptr);
    TSimV4l2Setup setup;
    setup.unplugAfterTunings = 2;
    device.add(setup);
    device.setStations({100100});
    const int fd = device.open("/dev/radio0", O_RDWR);
    ASSERT_GE(fd, 0);
    v4l2_frequency f{};
    f.type = V4L2_TUNER_RADIO;
    f.frequency = 1601;
    unsigned char blocks[30];
    ASSERT_EQ(device.ioctl(fd, VIDIOC_S_FREQUENCY, &f), 0);
    // A descriptor opened without O_NONBLOCK does not hold the test up: the read returns at once
    // and is counted in blockingReads, as one that would have waited on a real device.
    EXPECT_EQ(device.read(fd, blocks, sizeof blocks), -EAGAIN) << "nothing before the settle";
    EXPECT_EQ(device.state("/dev/radio0").blockingReads, 1);
    // The same read on a non-blocking descriptor is legitimate, so the count stays at 1. The
    // state's openFlags then show the latest open, not the first.
    const int nonBlocking = device.open("/dev/radio0", O_RDWR | O_NONBLOCK);
    EXPECT_EQ(device.read(nonBlocking, blocks, sizeof blocks), -EAGAIN);
    EXPECT_EQ(device.state("/dev/radio0").blockingReads, 1);
    EXPECT_EQ(device.state("/dev/radio0").openFlags, O_RDWR | O_NONBLOCK);
    // Tunings are counted by call, not by change of frequency: this repeats the first one and is
    // still the second. It succeeds, and the device is gone from the next call on.
    ASSERT_EQ(device.ioctl(fd, VIDIOC_S_FREQUENCY, &f), 0) << "the last tuning still works";
    EXPECT_EQ(device.ioctl(fd, VIDIOC_G_FREQUENCY, &f), -ENODEV);
    EXPECT_EQ(device.read(fd, blocks, sizeof blocks), -ENODEV);
    // The path has vanished, hence ENOENT, while descriptors already open report ENODEV and can
    // still be closed.
    EXPECT_EQ(device.open("/dev/radio0", O_RDWR), -ENOENT);
    EXPECT_EQ(device.close(fd), 0);
    EXPECT_EQ(device.close(nonBlocking), 0);
}

TEST(SimV4l2Items, AmongTheCardsAndMalformed)
{
    std::vector<TSimCardSetup> cards;
    std::vector<TSimV4l2Setup> devices;
    TPortReport error;
    ASSERT_TRUE(parseSimCards(defaultSimCards, cards, error, &devices)) << error.detail();
    EXPECT_EQ(cards.size(), 4u);
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].path, "/dev/radio0");

    // Both lists are replaced, not added to: cards goes from four to one. Blanks around an item
    // are dropped, devices keep the order of the text, and the port is read as hexadecimal.
    ASSERT_TRUE(parseSimCards(" v4l2:low@/dev/radio1 , aimslab@30f,v4l2@/dev/radio0", cards, error,
                              &devices));
    EXPECT_EQ(cards, (std::vector<TSimCardSetup>{{"aimslab", 0x30F}}));
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[1].path, "/dev/radio0");

    struct TCase {
        const char *text;
        const char *message;
    };
    // Each message is a fragment looked for in the error's detail. A path must start with a slash,
    // an empty property counts as an unknown one, and a path may appear once even if the
    // properties differ.
    const TCase bad[] = {
        {"v4l2", "\"v4l2\" - нужно v4l2[:свойство...]@/путь"},
        {"v4l2@dev/radio0", "\"v4l2@dev/radio0\" - нужно v4l2"},
        {"v4l2@", "\"v4l2@\" - нужно v4l2"},
        {"v4l2:loud@/dev/radio0", "\"v4l2:loud@/dev/radio0\" - такого свойства нет (есть low,"},
        {"v4l2::low@/dev/radio0", "такого свойства нет"},
        {"v4l2@/dev/radio0,v4l2:low@/dev/radio0", "\"v4l2:low@/dev/radio0\" - этот путь уже занят"},
        {"v4l3@/dev/radio0",
         "такой платы нет (есть sf16fmi, rtrack_II, aimslab, aztech, v4l2, rtlsdr)."},
    };
    for (const TCase &c : bad) {
        EXPECT_FALSE(parseSimCards(c.text, cards, error, &devices)) << c.text;
        EXPECT_TRUE(error == TPortFault::badSetting);
        EXPECT_NE(error.detail().find(c.message), std::string::npos) << error.detail();
    }
}

TEST(SimV4l2Trace, NamesTheIoctlsWithTheirValuesInTheDevicesUnit)
{
    char *text = nullptr;
    std::size_t size = 0;
    std::FILE *trace = open_memstream(&text, &size);
    ASSERT_NE(trace, nullptr);
    {
        // This scope ends before the trace is closed, so that the close line written as the card
        // and the device go away still reaches it.
        TV4l2VirtualClock clock;
        TWaitRecorder bus(clock);
        TSimV4l2Device device(clock, trace);
        TSimV4l2Setup setup;
        // In this unit 100100 kHz is exactly 1601600 (100100000 / 62.5), the number expected in
        // the trace; in units of 62.5 kHz it would be cut to 1601.
        setup.unit = TSimV4l2Setup::unit62_5Hz;
        device.add(setup);
        device.setStations({100100});
        TV4l2Card card(device);
        ASSERT_EQ(card.detect(), 0);
        ASSERT_EQ(card.setFrequency(100100), 0);
        card.unmute();
        EXPECT_NE(card.isTuned(), 0);
        device.unplug("/dev/radio0");
        // Muting after the unplug makes the card issue an ioctl that fails, which the trace shows
        // with the error's name in place of a value.
        card.mute();
        EXPECT_EQ(card.isTuned(), 0);
    }
    // open_memstream brings text and size up to date on a flush or close, so they are read after
    // this; the buffer is then the caller's to free.
    std::fclose(trace);
    const std::string lines(text, size);
    std::free(text);
    // Each line is searched for in the whole trace, so this loop says nothing of their order.
    for (const char *expected :
         {" v4l2 open /dev/radio0 3\n", " v4l2 VIDIOC_QUERYCAP caps 0x",
          " v4l2 VIDIOC_G_TUNER signal 0\n", " v4l2 VIDIOC_S_FREQUENCY 1601600\n",
          " card v4l2 freq 100100 sound off\n", " v4l2 VIDIOC_G_FREQUENCY 1601600\n",
          " v4l2 VIDIOC_S_CTRL AUDIO_MUTE 0\n", " card v4l2 freq 100100 sound on\n",
          " v4l2 VIDIOC_G_TUNER signal 65535\n", " v4l2 unplug /dev/radio0\n",
          " v4l2 VIDIOC_S_CTRL -> ENODEV\n", " v4l2 close 3\n"})
        EXPECT_NE(lines.find(expected), std::string::npos) << expected << " in\n" << lines;
    // Order matters for this pair: the frequency is read back after it was set.
    EXPECT_LT(lines.find("VIDIOC_S_FREQUENCY"), lines.find("VIDIOC_G_FREQUENCY"));
}

} // namespace
