// The tuner dialog on a V4L2 receiver: a seek on a tuner that settles on frequencies of its
// own, and on one whose device is pulled out while it runs.

#include "../ui/fakecard.h"
#include "../ui/tunerfixture.h"

#include <cards/testing/scopedenv.h>
#include <cards/v4l2card.h>
#include <sim/v4l2sim.h>

#include <tvision/codepage.h>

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

TEST_F(V4l2TunerTest, ADevicePulledOutDuringASeekEndsItAndTheDialogGoesOn)
{
    // Two steps of the seek, then the stick is gone at the third: no station test can tell
    // anything, and the seek stops there instead of running on to the band's edge.
    TSimV4l2Setup setup;
    setup.unplugAfterTunings = 3;
    receiver(setup, {});
    settings = {optSilentSeek, 260, 0};
    run({[&](TTunerDialog &) { type(">"); },
         [&](TTunerDialog &d) {
             EXPECT_EQ(card.failure(), TV4l2Card::vanished);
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

} // namespace
