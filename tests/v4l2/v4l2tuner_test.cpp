// The tuner dialog on a V4L2 receiver: a seek on a tuner that settles on frequencies of its
// own, and on one whose device is pulled out while it runs; a band scan that listens at the
// new stations for their RDS names.

#include "../ui/fakecard.h"
#include "../ui/tunerfixture.h"

#include <cards/v4l2/sim/v4l2sim.h>
#include <cards/v4l2/v4l2card.h>
#include <radio/testing/scopedenv.h>
#include <ui/bandscan.h>
#include <ui/indicator.h>

#include <base/codepage.h>

#include <linux/videodev2.h>

namespace
{

class V4l2TunerTest : public TunerTest
{
protected:
    /// A receiver at /dev/radio0, detected as the program detects it, in place of the card.
    TV4l2Card &receiver(TSimV4l2Setup setup, std::vector<std::uint32_t> stations)
    {
        device.add(std::move(setup));
        device.setStations(std::move(stations));
        TScopedEnv unset("RADIO", nullptr);
        EXPECT_EQ(card.detect(), 0);
        swap = std::make_unique<TCardSwap>(card);
        return card;
    }
    const TSimV4l2Device::TState &state() const { return device.state("/dev/radio0"); }
    /// The row of the screen that holds text (UTF-8), empty when none does.
    std::string rowWith(const char *text)
    {
        for (int y = 0; y < screen.size().y; ++y)
            if (row(y).find(text) != std::string::npos)
                return row(y);
        return {};
    }

    TSimV4l2Device device{clock, nullptr};
    TV4l2Card card{device};
    std::unique_ptr<TCardSwap> swap;
};

TEST_F(V4l2TunerTest, ASeekOnATunerOfACoarserGridGoesOnToTheStation)
{
    // The tuner takes 200 kHz steps only: several positions of the bar give one frequency.
    TSimV4l2Setup setup;
    setup.unit = TSimV4l2Setup::unit1Hz;
    setup.resolutionKHz = 200;
    receiver(setup, {100600});
    settings = {optSilentSeek, 260, 0}; // 100.00 MHz
    run({[&](TTunerDialog &) { type(">"); },
         [&](TTunerDialog &d) {
             EXPECT_EQ(d.seekDirection, 0);
             EXPECT_EQ(seekPending, 0);
             EXPECT_EQ(card.frequency(), 100600u);
             EXPECT_EQ(cp866::toUtf8(d.freqLine->data), "100.60");
             EXPECT_FALSE(state().muted) << "the sound is back at the station";
         }});
}

TEST_F(V4l2TunerTest, ASeekStopsAtTheStationWhateverTheTunersSignalMeterDoes)
{
    struct Case {
        const char *what;
        void (*change)(TSimV4l2Setup &);
    };
    const Case cases[] = {
        {"a meter that takes 100 ms to rise", [](TSimV4l2Setup &s) { s.settleMs = 100; }},
        {"a signal reaching into the neighbouring channels",
         [](TSimV4l2Setup &s) { s.wide = true; }},
        {"both",
         [](TSimV4l2Setup &s) {
             s.wide = true;
             s.settleMs = 100;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        restart();
        TSimV4l2Setup setup;
        setup.path = "/dev/radio" + std::to_string(&c - cases);
        setup.unit = TSimV4l2Setup::unit62_5Hz; // every grid frequency a frequency of its own
        c.change(setup);
        device.add(setup);
        device.setStations({100100, 100600});
        TV4l2Card tuner(device);
        TScopedEnv radioEnv("RADIO", ("v4l2 " + setup.path).c_str());
        ASSERT_EQ(tuner.detect(), 0);
        TCardSwap swapped(tuner);
        settings = {optSilentSeek, 258, 0}; // 99.90 MHz
        run({[&](TTunerDialog &) { type(">"); },
             [&](TTunerDialog &d) {
                 EXPECT_EQ(tuner.frequency(), 100100u);
                 EXPECT_EQ(cp866::toUtf8(d.freqLine->data), "100.10");
                 type(">");
             },
             [&](TTunerDialog &d) {
                 EXPECT_EQ(d.seekDirection, 0);
                 EXPECT_EQ(tuner.frequency(), 100600u);
             }});
    }
}

TEST_F(V4l2TunerTest, TheRadioTextShowsRightOfTheManualTuningLabel)
{
    TSimV4l2Setup setup;
    setup.nameCycle = 12; // RadioText between the name's groups
    receiver(setup, {100100});
    setPresets({{"100.10", ""}});
    run({[&](TTunerDialog &) {
             EXPECT_EQ(cells(22, 41, 79), std::string(38, ' ')) << "nothing yet";
             clock.us += 3'000'000; // the receiver's time, which only its waits move here
             screen.advance(1000);  // and the station test that reads what came
         },
         [&](TTunerDialog &d) {
             EXPECT_EQ(cells(22, 41, 79), "Simulated programme on the air now, al")
                 << "cut to the cells there";
             EXPECT_EQ(cp866::toUtf8(d.radioTextRow->text().c_str()),
                       "Simulated programme on the air now, all day long");
             key(kbTab); // the bar: another frequency, no text there
             key(kbRight);
         },
         [&](TTunerDialog &) { EXPECT_EQ(cells(22, 41, 79), std::string(38, ' ')); }});
}

TEST_F(V4l2TunerTest, WithNoPresetTheStartTunesTheReceiverToTheBar)
{
    receiver(TSimV4l2Setup{}, {100100});
    settings = {0, 262, 0}; // 100.10 MHz; no preset
    run({[&](TTunerDialog &d) {
        EXPECT_EQ(card.frequency(), 100100u) << "the display's frequency is the one heard";
        EXPECT_EQ(cp866::toUtf8(d.freqLine->data), "100.10");
        EXPECT_FALSE(state().muted);
    }});
}

TEST_F(V4l2TunerTest, AnUnmuteTheDeviceRefusedShowsTheSoundOffUntilItIsDone)
{
    // The device's S_CTRLs: RDS on, the dialog's unmute, the silent seek's mute, and the unmute
    // at the station it finds, which fails.
    TSimV4l2Setup setup;
    setup.eioRequest = VIDIOC_S_CTRL;
    setup.eioCall = 4;
    receiver(setup, {100100});
    settings = {optSilentSeek, 260, 0};
    run({[&](TTunerDialog &) { type(">"); },
         [&](TTunerDialog &d) {
             EXPECT_EQ(d.seekDirection, 0);
             EXPECT_EQ(d.soundEnabled, 1);
             EXPECT_TRUE(state().muted);
             EXPECT_NE(row(22).find("тихо"), std::string::npos) << row(22);
             screen.advance(1000); // the station test tries it again
         },
         [&](TTunerDialog &) {
             EXPECT_FALSE(state().muted);
             EXPECT_EQ(row(22).find("тихо"), std::string::npos) << row(22);
         }});
}

TEST_F(V4l2TunerTest, ADevicePulledOutDuringASeekEndsItAndTheDialogGoesOn)
{
    // The start tunes the bar's frequency (no preset does); two steps of the seek, then the
    // stick is gone at the third: no station test can tell anything, and the seek stops there
    // instead of running on to the band's edge.
    TSimV4l2Setup setup;
    setup.unplugAfterTunings = 4;
    receiver(setup, {});
    settings = {optSilentSeek, 260, 0};
    run({[&](TTunerDialog &) { type(">"); },
         [&](TTunerDialog &d) {
             EXPECT_TRUE(card.failure() == TV4l2Card::vanished);
             EXPECT_EQ(d.seekDirection, 0);
             EXPECT_EQ(seekPending, 0);
             EXPECT_EQ(d.soundEnabled, 1);
             EXPECT_EQ(d.tuningBar->value, 263);
             EXPECT_EQ(card.frequency(), 100100u) << "the last frequency the device took";
             EXPECT_EQ(cp866::toUtf8(d.freqLine->data), "100.10");
             type("<");
         },
         [&](TTunerDialog &d) {
             // Back at the frequency the card still answers, the step is tested; the next
             // one fails, and the seek ends.
             EXPECT_EQ(d.seekDirection, 0);
             EXPECT_EQ(d.tuningBar->value, 261);
             EXPECT_EQ(d.soundEnabled, 1);
         }});
}

TEST_F(V4l2TunerTest, AScanListensAtEachNewStationForItsRdsNameForABoundedTime)
{
    struct Case {
        const char *name;
        bool rds;
        bool stop; ///< Esc while 101.70 is listened to
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"RDS", true, false, {"Бизнес", "FM 91.20", "FM101.70", ""}},
        {"RDS, stopped at the second name", true, true, {"Бизнес", "FM 91.20", "", ""}},
        {"no RDS", false, false, {"Бизнес", "", "", ""}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TSimV4l2Setup setup;
        setup.path = std::string("/dev/radio") + (c.rds ? (c.stop ? "1" : "0") : "2");
        setup.rds = c.rds;
        device.add(setup);
        device.setStations({91200, 101700, 104300});
        TV4l2Card receiver(device);
        TScopedEnv radioEnv("RADIO", ("v4l2 " + setup.path).c_str());
        ASSERT_EQ(receiver.detect(), 0);
        TCardSwap swapped(receiver);
        restart();
        setPresets({{"104.30", "Бизнес"}});
        std::uint64_t namesFromUs = 0, namesToUs = 0;
        std::vector<std::string> listened;
        bool stopped = false;
        run({[&](TTunerDialog &) {
                 screen.onFlush = [&](const ushort *, TPoint) {
                     const std::string shown = rowWith("Названия...");
                     if (shown.empty())
                         return;
                     if (namesFromUs == 0)
                         namesFromUs = clock.us;
                     namesToUs = clock.us;
                     const std::string rest = shown.substr(shown.find("Названия... ") + 20);
                     const std::string kHz = rest.substr(0, rest.find(' '));
                     if (listened.empty() || listened.back() != kHz)
                         listened.push_back(kHz);
                     if (c.stop && kHz == "101.70" && !stopped) {
                         stopped = true;
                         key(kbEsc);
                     }
                 };
                 key(kbF9);
             },
             [&](TTunerDialog &) {
                 screen.onFlush = nullptr;
                 EXPECT_EQ(texts(presetFreqs),
                           (std::vector<std::string>{"104.30", "91.20 ", "101.70", ""}));
                 EXPECT_EQ(texts(presetNames), c.names);
                 EXPECT_EQ(receiver.frequency(), 104300u) << "back at the preset";
             }});
        if (!c.rds) {
            EXPECT_EQ(namesFromUs, 0u) << "a receiver without RDS is not listened to";
            continue;
        }
        EXPECT_EQ(listened, (std::vector<std::string>{"91.20", "101.70"}))
            << "the preset's station is not listened to";
        // A name takes 16 blocks of 22 ms, each part twice: a listen, never more than the
        // longest one for each station.
        const std::uint64_t spentMs = (namesToUs - namesFromUs) / 1000;
        EXPECT_GT(spentMs, 300u);
        EXPECT_LE(spentMs, 2 * TBandScan::nameListenMs);
    }
}

} // namespace
