// The V4L2 card on simulated receivers of every kind: detection and the reasons it fails,
// tuning in each frequency unit without drift, muting by whatever control a device has, the
// station test, the RDS name per frequency, and devices that fail or vanish.

#include "fixture.h"

#include <ui/bandscan.h>

#include <linux/videodev2.h>

#include <gtest/gtest.h>

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <optional>
#include <ostream>
#include <string>

namespace
{

using S = TSimV4l2Setup;

// Starts from the default simulated device and applies one change, so each test case spells out
// only what differs from it. Change may be any callable: a plain lambda, a capturing one, or a
// function pointer taken from a table of cases.
template <typename Change> S setup(Change change)
{
    S s;
    change(s);
    return s;
}

// Detection

struct TDetectCase {
    // Goes through caseName into the name of the generated test, so two cases in one suite need
    // texts that yield different names.
    const char *what;
    S device;
    const char *radio;                         ///< RADIO, null: not set
    std::optional<TV4l2Card::Failure> failure; ///< none: the card answers
    // The limits in kHz expected after a successful detection. They are not compared when a
    // failure is expected, and the defaults are the full 87 to 108 MHz band, so only cases with a
    // narrower band give them.
    std::uint32_t minFreq = 87000;
    std::uint32_t maxFreq = 108000;
};

// GoogleTest finds this by argument-dependent lookup and prints the case by its text. Without it a
// failed case would be shown as a dump of the struct's bytes.
void PrintTo(const TDetectCase &c, std::ostream *os)
{
    *os << c.what;
}

class V4l2Detect : public testing::TestWithParam<TDetectCase>
{
};

// Runs one detection per case and checks the result code, the failure object and the state of the
// device against each other, so a card that returns success while keeping a failure, or the
// reverse, does not pass.
TEST_P(V4l2Detect, FindsTheReceiverOrSaysWhyNot)
{
    const TDetectCase &c = GetParam();
    TV4l2Fixture f(c.device, c.radio);
    const int result = f.card.detect();
    EXPECT_EQ(f.card.failure().ok(), !c.failure);
    if (c.failure) {
        // Dereferencing the optional is allowed only inside this branch, where a failure is known
        // to be expected.
        EXPECT_EQ(f.card.failure().kind(), *c.failure);
    }
    EXPECT_EQ(result == 0, !c.failure);
    if (!c.failure) {
        EXPECT_EQ(f.card.minFreq, c.minFreq);
        EXPECT_EQ(f.card.maxFreq, c.maxFreq);
        EXPECT_EQ(f.card.step, 50u);
        EXPECT_EQ(f.state().openCount, 1);
        // Not handed to the programs the tuner may start; reads of RDS never wait.
        EXPECT_EQ(f.state().openFlags, O_RDWR | O_NONBLOCK | O_CLOEXEC);
    } else {
        // This holds for both ways of failing: RADIO kept the card from opening the node at all,
        // or the node was opened, questioned and closed.
        EXPECT_EQ(f.state().openCount, 0) << "a device that is no card is closed again";
    }
    // Detection tunes and unmutes nothing: the first tuning is the dialog's.
    EXPECT_EQ(f.state().tunings, 0);
    // The simulated receiver starts muted, and the flag also stays set where the device has no
    // mute control, so this holds for every case.
    EXPECT_TRUE(f.state().muted);
    // The card reaches its device through open, ioctl and read alone, so the simulated port bus
    // must see no access.
    EXPECT_EQ(f.bus.portAccesses, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Devices, V4l2Detect,
    testing::Values(
        TDetectCase{"62.5 kHz units", {}, nullptr, std::nullopt},
        TDetectCase{"62.5 Hz units", setup([](S &s) { s.unit = S::unit62_5Hz; }), nullptr,
                    std::nullopt},
        TDetectCase{"1 Hz units", setup([](S &s) { s.unit = S::unit1Hz; }), nullptr, std::nullopt},
        TDetectCase{"a Japanese tuner limits the band", setup([](S &s) { s.highKHz = 90000; }),
                    nullptr, std::nullopt, 87000, 90000},
        TDetectCase{"a range off the grid is clamped inward", setup([](S &s) {
                        // Limits are rounded into the range, never out of it: the lower one goes
                        // up from 88120 to the next multiple of 50, 88150, and the upper one goes
                        // down from 107990 to 107950. Rounding to the nearest would give 88100 and
                        // 108000, which the tuner cannot reach.
                        s.unit = S::unit1Hz;
                        s.lowKHz = 88120;
                        s.highKHz = 107990;
                    }),
                    nullptr, std::nullopt, 88150, 107950},
        TDetectCase{"62.5 kHz edges between grid points", setup([](S &s) {
                        // In units of 62.5 kHz the edges are whole numbers, 1410 and 1722, but
                        // 88125 and 107625 kHz both lie midway between grid points, so they move
                        // inward to 88150 and 107600.
                        s.lowKHz = 88125; // 1410 units
                        s.highKHz = 107625;
                    }),
                    nullptr, std::nullopt, 88150, 107600},
        TDetectCase{"bands: the FM band, not the tuner's whole range", setup([](S &s) {
                        // With bands simulated, lowKHz is the lower edge of the FM band while the
                        // tuner as a whole reaches further down. An expected minimum of 87500
                        // shows that the card took the band's edge; the tuner's range would have
                        // given 87000.
                        s.bands = true;
                        s.lowKHz = 87500;
                    }),
                    nullptr, std::nullopt, 87500, 108000},
        TDetectCase{"bands listed but not enumerable: the tuner's range", setup([](S &s) {
                        s.bands = true;
                        s.lowKHz = 87500;
                        // The same device as in the case before, but the enumeration itself fails.
                        // The card must fall back on the tuner's range, so the expected minimum
                        // returns to 87000 although lowKHz is still 87500.
                        s.unsupported = {VIDIOC_ENUM_FREQ_BANDS};
                    }),
                    nullptr, std::nullopt, 87000, 108000},
        TDetectCase{"no device capabilities: the device's own",
                    setup([](S &s) { s.deviceCaps = false; }), nullptr, std::nullopt},
        TDetectCase{"no mute, no volume, no RDS", setup([](S &s) {
                        // One chained assignment clears all three. Together with the failing
                        // control query it makes a bare tuner, which must still be accepted, since
                        // sound controls and RDS are extras.
                        s.mute = s.volume = s.rds = false;
                        s.unsupported = {VIDIOC_QUERYCTRL};
                    }),
                    nullptr, std::nullopt},
        TDetectCase{"RADIO names the card", {}, "v4l2", std::nullopt},
        TDetectCase{"RADIO names the card among blanks", {}, "  v4l2\t", std::nullopt},
        TDetectCase{"RADIO names another node", setup([](S &s) { s.path = "/dev/radio1"; }),
                    "v4l2 /dev/radio1", std::nullopt},
        TDetectCase{"RADIO names another card", {}, "sf16fmi", TV4l2Card::notNamed},
        TDetectCase{"RADIO names the key in capitals", {}, "V4L2", TV4l2Card::notNamed},
        TDetectCase{"RADIO gives no path after the key", {}, "v4l2 radio1", TV4l2Card::badRadio},
        TDetectCase{
            "RADIO gives more after the path", {}, "v4l2 /dev/radio0 x", TV4l2Card::badRadio},
        TDetectCase{"RADIO gives a port after the key", {}, "v4l2 384", TV4l2Card::badRadio},
        TDetectCase{"no such node", setup([](S &s) { s.path = "/dev/radio3"; }), nullptr,
                    TV4l2Card::missing},
        TDetectCase{"no permission", setup([](S &s) { s.openError = EACCES; }), nullptr,
                    TV4l2Card::noPermission},
        TDetectCase{"busy", setup([](S &s) { s.openError = EBUSY; }), nullptr, TV4l2Card::busy},
        TDetectCase{"another open failure", setup([](S &s) { s.openError = EIO; }), nullptr,
                    TV4l2Card::cannotOpen},
        TDetectCase{"not V4L2 at all", setup([](S &s) { s.unsupported = {VIDIOC_QUERYCAP}; }),
                    nullptr, TV4l2Card::notRadio},
        TDetectCase{"a transmitter", setup([](S &s) { s.transmitter = true; }), nullptr,
                    TV4l2Card::notRadio},
        TDetectCase{"a modulator beside the tuner", setup([](S &s) { s.modulator = true; }),
                    nullptr, std::nullopt},
        TDetectCase{"an old driver listing a modulator of another node", setup([](S &s) {
                        // In V4L2 the general capabilities describe the whole physical device, and
                        // only the device capabilities describe the opened node. Without the
                        // latter a modulator flag may belong to a different node, so it must not
                        // rule the receiver out.
                        s.modulator = true;
                        s.deviceCaps = false;
                    }),
                    nullptr, std::nullopt},
        TDetectCase{"no tuner to ask", setup([](S &s) { s.unsupported = {VIDIOC_G_TUNER}; }),
                    nullptr, TV4l2Card::notRadio},
        TDetectCase{"a range below the FM band", setup([](S &s) {
                        // The range meets the 87000 to 108000 band in the single point 87000. One
                        // shared edge is not a band to tune in, so detection has to refuse it.
                        s.lowKHz = 64000;
                        s.highKHz = 87000;
                    }),
                    nullptr, TV4l2Card::noFmBand},
        TDetectCase{"a range above the FM band", setup([](S &s) {
                        // The mirror case: only 108000 is shared with the FM band.
                        s.lowKHz = 108000;
                        s.highKHz = 120000;
                    }),
                    nullptr, TV4l2Card::noFmBand}),
    [](const testing::TestParamInfo<TDetectCase> &c) { return caseName(c.param.what); });

// RADIO is checked before the device is touched. Even an open that is closed again would show up
// in the recorded calls, so the list must be empty and not merely the open count zero.
TEST(V4l2Detect, NothingIsOpenedWhenRadioNamesAnotherCard)
{
    TV4l2Fixture f({}, "aztech 358");
    EXPECT_NE(f.card.detect(), 0);
    EXPECT_TRUE(f.device.calls().empty());
    EXPECT_EQ(f.state().openCount, 0);
}

TEST(V4l2Detect, RadioGivesThePath)
{
    // The choice is 1 when RADIO names this card, 0 when it is unset or blank, -1 when it names
    // something else and -2 when the key is right but what follows is not a single absolute path.
    // The key is compared as a whole word, so "v4l2x" gives -1.
    struct TCase {
        const char *radio;
        int choice;
        const char *path;
    };
    const TCase cases[] = {
        {nullptr, 0, "/dev/radio0"},
        {"", 0, "/dev/radio0"},
        {"   ", 0, "/dev/radio0"},
        {"v4l2", 1, "/dev/radio0"},
        {"v4l2 /dev/radio2", 1, "/dev/radio2"},
        {" v4l2\t/dev/radio2 ", 1, "/dev/radio2"},
        {"aimslab", -1, "/dev/radio0"},
        {"v4l2x", -1, "/dev/radio0"},
        {"v4l2 dev", -2, "/dev/radio0"},
        {"v4l2 /a /b", -2, "/dev/radio0"},
    };
    for (const TCase &c : cases) {
        // Declared inside the loop so that each row has its own setting of RADIO; a null value
        // stands for the variable not being set.
        TScopedEnv env("RADIO", c.radio);
        std::string path;
        // Streaming a null character pointer is not allowed, so the row without a value is printed
        // as "unset".
        EXPECT_EQ(TV4l2Card::pathFromEnvironment(path), c.choice) << (c.radio ? c.radio : "unset");
        // A negative choice means the card will not be opened, so the path has no meaning then and
        // the one in the table is not compared.
        if (c.choice >= 0) {
            EXPECT_EQ(path, c.path) << (c.radio ? c.radio : "unset");
        }
    }
}

// The driver's name for the device can only be learned by asking it, so the description grows by
// the part in brackets once detection has succeeded.
TEST(V4l2Detect, TheCardNamesItsNodeAndTheDriversNameOfIt)
{
    TV4l2Fixture f;
    EXPECT_EQ(f.card.description(), "V4L2 /dev/radio0") << "before detection, the node alone";
    ASSERT_EQ(f.card.detect(), 0);
    EXPECT_EQ(f.card.description(), "V4L2 /dev/radio0 (Simulated FM receiver)");
}

// Tuning

TEST(V4l2Units, ConvertExactlyBothWays)
{
    // Each row is a frequency and the number sent for it, rounded to the nearest unit. In units of
    // 62.5 kHz, 87550 is 1400.8 and becomes 1401, and 87600 is 1401.6 and becomes 1402; cutting
    // off the fraction would be one unit low in both.
    struct TCase {
        std::uint32_t kHz;
        TV4l2Card::Unit unit;
        std::uint32_t device;
    };
    const TCase cases[] = {
        {87500, TV4l2Card::unit62_5kHz, 1400},    {108000, TV4l2Card::unit62_5kHz, 1728},
        {87000, TV4l2Card::unit62_5kHz, 1392},    {87550, TV4l2Card::unit62_5kHz, 1401},
        {87600, TV4l2Card::unit62_5kHz, 1402},    {87500, TV4l2Card::unit62_5Hz, 1400000},
        {108000, TV4l2Card::unit62_5Hz, 1728000}, {87550, TV4l2Card::unit62_5Hz, 1400800},
        {87500, TV4l2Card::unit1Hz, 87500000},    {108000, TV4l2Card::unit1Hz, 108000000},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(TV4l2Card::toDevice(c.kHz, c.unit), c.device) << c.kHz << " in " << c.unit;
    // 1401 units are 87562.5 kHz, which is 12.5 kHz from 87550 and 37.5 kHz from 87600, so the
    // nearer grid point is taken.
    EXPECT_EQ(TV4l2Card::toGrid(1401, TV4l2Card::unit62_5kHz), 87550u);
    // This line and the next pin the rounding at the midpoint: one hertz below 87525 kHz goes down
    // to 87500, and exactly 87525 kHz goes up to 87550.
    EXPECT_EQ(TV4l2Card::toGrid(87524999, TV4l2Card::unit1Hz), 87500u);
    EXPECT_EQ(TV4l2Card::toGrid(87525000, TV4l2Card::unit1Hz), 87550u);
    // Values beyond every band saturate instead of wrapping.
    constexpr auto most = std::numeric_limits<std::uint32_t>::max();
    // In hertz the product is a thousand times the largest 32-bit value. Wrapped, it could look
    // like an ordinary frequency, so the conversion has to stop at the maximum.
    EXPECT_EQ(TV4l2Card::toDevice(most, TV4l2Card::unit1Hz), most);
    EXPECT_EQ(TV4l2Card::toDevice(most, TV4l2Card::unit62_5Hz), most);
    // The saturated result is returned as it is and not put on the grid: 4294967295 is no multiple
    // of 50.
    EXPECT_EQ(TV4l2Card::toGrid(most, TV4l2Card::unit62_5kHz), most);
}

class V4l2Tuning : public testing::TestWithParam<S::Unit>
{
};

// The hard case is the coarse unit. 100100 kHz is sent as 1602 units, which is 100125 kHz, and
// that alone would round to 100150 on the grid. The card must still report 100100, so a read-back
// that matches what was sent may not replace the frequency asked for.
TEST_P(V4l2Tuning, EveryGridFrequencyStaysWhatWasAsked)
{
    TV4l2Fixture f(setup([](S &s) { s.unit = GetParam(); }));
    ASSERT_EQ(f.card.detect(), 0);
    // The cast relies on the simulator's and the card's unit enumerations having the same values
    // in the same order. Change one of them and the other has to follow.
    const auto unit = TV4l2Card::Unit(GetParam());
    // Both limits lie on the grid, so the loop visits them both: 421 frequencies from 87000 to
    // 108000 kHz in steps of 50.
    for (std::uint32_t kHz = f.card.minFreq; kHz <= f.card.maxFreq; kHz += f.card.step) {
        ASSERT_EQ(f.card.setFrequency(kHz), 0) << kHz;
        ASSERT_EQ(f.card.frequency(), kHz);
        ASSERT_EQ(f.state().frequency, TV4l2Card::toDevice(kHz, unit)) << kHz;
    }
    // And stepping down again lands on the same frequencies: nothing drifts.
    for (std::uint32_t kHz = f.card.maxFreq; kHz >= f.card.minFreq; kHz -= f.card.step) {
        // The loop counts down in unsigned arithmetic. It ends properly because the lowest limit
        // is far larger than one step, so the subtraction cannot pass below zero.
        ASSERT_EQ(f.card.setFrequency(kHz), 0) << kHz;
        ASSERT_EQ(f.card.frequency(), kHz);
    }
}

std::string unitName(const testing::TestParamInfo<S::Unit> &unit)
{
    // Indexed by the enumerator's value, so the order must match the simulator's units. The names
    // hold only letters, digits and underscores because GoogleTest accepts nothing else in a
    // parameter name.
    static const char *const names[] = {"in62_5kHz", "in62_5Hz", "in1Hz"};
    return names[unit.param];
}

INSTANTIATE_TEST_SUITE_P(Units, V4l2Tuning,
                         testing::Values(S::unit62_5kHz, S::unit62_5Hz, S::unit1Hz), unitName);

TEST(V4l2Tuning, OutsideTheBandNothingIsSent)
{
    TV4l2Fixture f(setup([](S &s) { s.highKHz = 90000; }));
    ASSERT_EQ(f.card.detect(), 0);
    // Forgets the calls detection made, so that an empty list further down means the refused
    // tunings sent nothing.
    f.device.clearCalls();
    // The sign tells the side: -1 is below the band, 1 is above it. Here the upper limit is the
    // 90000 kHz of the simulated device, so 90050 is refused although it lies within the usual FM
    // band.
    EXPECT_EQ(f.card.setFrequency(86950), -1);
    EXPECT_EQ(f.card.setFrequency(90050), 1);
    EXPECT_EQ(f.card.setFrequency(0), -1);
    EXPECT_TRUE(f.device.calls().empty());
    // With no successful tuning yet, the card reports zero and not the last frequency it refused.
    EXPECT_EQ(f.card.frequency(), 0u);
}

TEST(V4l2Tuning, ADeviceOnACoarserGridIsFollowed)
{
    TV4l2Fixture f(setup([](S &s) {
        s.unit = S::unit1Hz;
        // The device rounds to multiples of 200 kHz. 100100 lies midway between 100000 and 100200
        // and ends up at 100200, so the read-back differs from what was sent and the card has to
        // report the device's value.
        s.resolutionKHz = 200;
    }));
    ASSERT_EQ(f.card.detect(), 0);
    ASSERT_EQ(f.card.setFrequency(100100), 0);
    EXPECT_EQ(f.state().frequency, 100200000u);
    EXPECT_EQ(f.card.frequency(), 100200u) << "what the device took, read back";
    ASSERT_EQ(f.card.setFrequency(100000), 0);
    EXPECT_EQ(f.card.frequency(), 100000u);
}

TEST(V4l2Tuning, AFailedTuningIsNoneAndTheNextOneWorks)
{
    TV4l2Fixture f;
    ASSERT_EQ(f.card.detect(), 0);
    ASSERT_EQ(f.card.setFrequency(95000), 0);
    // The injected error hits one call and is then used up, which is why the same tuning can be
    // repeated at once and succeed.
    f.device.failNext(VIDIOC_S_FREQUENCY, EIO);
    // 2 stands for a device that refused, apart from -1 and 1 for a frequency outside the band.
    // The reported frequency stays at the last one that was really set.
    EXPECT_EQ(f.card.setFrequency(96000), 2);
    EXPECT_EQ(f.card.frequency(), 95000u);
    EXPECT_EQ(f.card.setFrequency(96000), 0);
    EXPECT_EQ(f.card.frequency(), 96000u);
    // A read-back that fails leaves the tuning as asked.
    f.device.failNext(VIDIOC_G_FREQUENCY, EIO);
    // The set call itself went through, so a failed read-back is not an error: the tuning returns
    // 0 and the requested frequency is reported.
    EXPECT_EQ(f.card.setFrequency(97000), 0);
    EXPECT_EQ(f.card.frequency(), 97000u);
    // A signal that interrupts a call does not fail it.
    f.device.failNext(VIDIOC_S_FREQUENCY, EINTR);
    // An EINTR must lead to the call being made again. The check of the device shows it really
    // was: 98000 kHz is 1568 units of 62.5 kHz.
    EXPECT_EQ(f.card.setFrequency(98000), 0);
    EXPECT_EQ(f.state().frequency, 1568u);
}

// Sound

struct TMuteCase {
    const char *what;
    S device;
    /// After unmute, mute, unmute: the device's mute control and volume.
    bool mutedAfterUnmute;
    // Volumes are in the device's own control values, and 0 is what a device without a mute
    // control is set to for silence.
    std::int32_t volumeAfterUnmute;
    bool mutedAfterMute;
    std::int32_t volumeAfterMute;
};

void PrintTo(const TMuteCase &c, std::ostream *os)
{
    *os << c.what;
}

class V4l2Mute : public testing::TestWithParam<TMuteCase>
{
};

// The second unmute matters most: muting through the volume destroys the old value on the device,
// so the card has to have remembered it to bring it back. The tuning in between happens while
// muted and must not let the sound through.
TEST_P(V4l2Mute, UsesTheControlTheDeviceHas)
{
    const TMuteCase &c = GetParam();
    TV4l2Fixture f(c.device);
    ASSERT_EQ(f.card.detect(), 0);
    f.card.unmute();
    EXPECT_EQ(f.state().muted, c.mutedAfterUnmute);
    EXPECT_EQ(f.state().volume, c.volumeAfterUnmute);
    f.card.mute();
    EXPECT_EQ(f.state().muted, c.mutedAfterMute);
    EXPECT_EQ(f.state().volume, c.volumeAfterMute);
    // Tuning keeps the sound as it is.
    ASSERT_EQ(f.card.setFrequency(100100), 0);
    EXPECT_EQ(f.state().muted, c.mutedAfterMute);
    EXPECT_EQ(f.state().volume, c.volumeAfterMute);
    f.card.unmute();
    EXPECT_EQ(f.state().muted, c.mutedAfterUnmute);
    EXPECT_EQ(f.state().volume, c.volumeAfterUnmute);
}

INSTANTIATE_TEST_SUITE_P(
    Devices, V4l2Mute,
    testing::Values(TMuteCase{"the mute control, volume left alone", {}, false, 10, true, 10},
                    TMuteCase{"volume only, silent at start: lifted to its default",
                              setup([](S &s) {
                                  // Without a mute control the simulated flag is never cleared, so
                                  // the expected values keep it true all along and only the volume
                                  // shows what happened.
                                  s.mute = false;
                                  // A volume of 0 at the start offers no audible level to go back
                                  // to, so unmuting uses the control's default, 10.
                                  s.initialVolume = 0;
                              }),
                              true, 10, true, 0},
                    TMuteCase{"volume only, audible at start: kept and given back", setup([](S &s) {
                                  s.mute = false;
                                  // A device already audible at 4 keeps that level: unmuting must
                                  // not raise it to the default of 10, and after muting it returns
                                  // to 4.
                                  s.initialVolume = 4;
                              }),
                              true, 4, true, 0},
                    TMuteCase{"neither: nothing to do", setup([](S &s) {
                                  s.mute = false;
                                  s.volume = false;
                                  // With neither control the volume stays at its unusual start
                                  // value of 7, so any write to it would be noticed.
                                  s.initialVolume = 7;
                              }),
                              true, 7, true, 7}),
    [](const testing::TestParamInfo<TMuteCase> &c) { return caseName(c.param.what); });

// Which controls exist is settled during detection. Since those calls are cleared away, muting and
// unmuting may not even query the device again.
TEST(V4l2Mute, NoControlMeansNoControlCalls)
{
    TV4l2Fixture f(setup([](S &s) { s.mute = s.volume = false; }));
    ASSERT_EQ(f.card.detect(), 0);
    f.device.clearCalls();
    f.card.unmute();
    f.card.mute();
    EXPECT_TRUE(f.device.calls().empty());
}

// The station test

const S exactTuner = setup([](S &s) { s.unit = S::unit1Hz; });

// Uses the tuner with 1 Hz units so that the distance from the station is exactly the one in the
// table. A station 25 kHz away reads 58 percent and counts, one 50 kHz away reads 17 percent and
// does not, and at 75 kHz nothing is left.
TEST(V4l2Station, AGradedSignalCountsAboveHalfTheScale)
{
    TV4l2Fixture f(exactTuner);
    ASSERT_EQ(f.card.detect(), 0);
    struct TCase {
        std::uint32_t kHz;
        bool tuned;
        int strength;
        int stereo;
    };
    // 104.325 MHz lies between grid points, 25 kHz from each.
    const TCase cases[] = {{100100, true, 100, 1}, {100050, false, 17, 0}, {100150, false, 17, 0},
                           {104300, true, 58, 1},  {104350, true, 58, 1},  {104250, false, 0, 0},
                           {95000, false, 0, 0}};
    for (const TCase &c : cases) {
        ASSERT_EQ(f.card.setFrequency(c.kHz), 0);
        EXPECT_EQ(f.card.isTuned() != 0, c.tuned) << c.kHz;
        EXPECT_EQ(f.card.signalStrength(), c.strength) << c.kHz;
        EXPECT_EQ(f.card.stereo(), c.stereo) << c.kHz;
    }
}

TEST(V4l2Station, ATunerIn62_5kHzUnitsFindsTheStationOnItsGridPoint)
{
    // 100.1 MHz is 1601.6 units: the tuner comes to 100.125 MHz for it and for 100.15 MHz,
    // to 100.0625 MHz for 100.05 MHz.
    TV4l2Fixture f;
    ASSERT_EQ(f.card.detect(), 0);
    std::vector<std::uint32_t> found;
    // Thirteen grid points around the station are tried. Both 100100 and 100150 are sent as 1602
    // units, so the device cannot tell them apart and both pass the test; 100050 becomes 1601
    // units, 37.5 kHz below the station, and fails.
    for (std::uint32_t kHz = 99800; kHz <= 100400; kHz += 50) {
        ASSERT_EQ(f.card.setFrequency(kHz), 0);
        if (f.card.isTuned())
            found.push_back(kHz);
    }
    EXPECT_EQ(found, (std::vector<std::uint32_t>{100100, 100150}));
}

// Such a tuner reports either nothing or full scale, so the strength cannot show how far off the
// station is. 104300 and 104350 are each 25 kHz from theirs and inside the window; 100150 is 50
// kHz off and outside it.
TEST(V4l2Station, AFullScaleOnlySignalCountsWithinItsWindow)
{
    TV4l2Fixture f(setup([](S &s) {
        s.unit = S::unit1Hz;
        s.binary = true;
    }));
    ASSERT_EQ(f.card.detect(), 0);
    for (std::uint32_t kHz : {100100u, 104300u, 104350u}) {
        ASSERT_EQ(f.card.setFrequency(kHz), 0);
        EXPECT_NE(f.card.isTuned(), 0) << kHz;
        EXPECT_EQ(f.card.signalStrength(), 100) << kHz;
    }
    ASSERT_EQ(f.card.setFrequency(100150), 0);
    EXPECT_EQ(f.card.isTuned(), 0);
    EXPECT_EQ(f.card.signalStrength(), 0);
}

TEST(V4l2Station, TheFirstTestAfterATuningWaitsForTheSignal)
{
    TV4l2Fixture f;
    ASSERT_EQ(f.card.detect(), 0);
    ASSERT_EQ(f.card.setFrequency(100100), 0);
    // Checked before the first station test because the settling is put off until someone asks
    // about the signal; tuning alone has to return at once.
    EXPECT_TRUE(f.bus.waits.empty()) << "tuning itself does not wait";
    EXPECT_NE(f.card.isTuned(), 0);
    EXPECT_NE(f.card.isTuned(), 0);
    EXPECT_NE(f.card.isTuned(), 0);
    // The settle once (two readings 10 ms apart that agree, the second 40 ms after the tuning),
    // then a short gap so that each test reads a fresh signal.
    EXPECT_EQ(f.bus.waits, (std::vector<unsigned>{30, 10, 10, 10}));
    EXPECT_EQ(f.bus.portAccesses, 0);
}

// -1 means the tuner cannot tell, which callers have to keep apart from 0, a signal received
// without stereo.
TEST(V4l2Station, NoStereoInformationIsSaid)
{
    TV4l2Fixture f(setup([](S &s) { s.stereo = false; }));
    ASSERT_EQ(f.card.detect(), 0);
    ASSERT_EQ(f.card.setFrequency(100100), 0);
    EXPECT_EQ(f.card.stereo(), -1);
}

// RDS

TEST(V4l2Rds, TheNameOfEachFrequencyIsKept)
{
    TV4l2Fixture f;
    ASSERT_EQ(f.card.detect(), 0);
    // Detection has already switched RDS on through its control, so no later call needs to do it.
    EXPECT_EQ(f.state().rdsOn, true);
    ASSERT_EQ(f.card.setFrequency(101700), 0);
    EXPECT_EQ(f.card.rdsName(), "");
    f.advanceMs(2000); // about eleven groups a second: each segment more than twice
    EXPECT_EQ(f.card.rdsName(), "FM101.70");

    ASSERT_EQ(f.card.setFrequency(100100), 0);
    EXPECT_EQ(f.card.rdsName(), "") << "the name of the station left behind is not this one's";
    f.advanceMs(2000);
    EXPECT_EQ(f.card.rdsName(), "FM100.10");

    // No time passes between this tuning and the question for the name, so the answer can only
    // come from what the card stored for 101700 kHz earlier.
    ASSERT_EQ(f.card.setFrequency(101700), 0);
    EXPECT_EQ(f.card.rdsName(), "FM101.70") << "heard before at this frequency";
    ASSERT_EQ(f.card.setFrequency(95000), 0);
    f.advanceMs(2000);
    EXPECT_EQ(f.card.rdsName(), "");
    // The descriptor is opened non-blocking, and a read that would have waited for data would be
    // counted here.
    EXPECT_EQ(f.state().blockingReads, 0);
}

// The clock time comes at the start of every minute (the simulated clock starts at 09:59:58
// UTC), without holding up a name sent back to back before it; the receiver counts the clock
// groups it sent since the tuning, each of which held the broadcaster's cycle up by one.
TEST(V4l2Rds, TheClockComesAtEachMinuteOfTheStationsClock)
{
    // The station sends its clock time at the start of each minute, as a broadcaster does; the
    // test's clock starts two seconds before one.
    for (unsigned cycle : {4u, 12u}) {
        SCOPED_TRACE(cycle);
        // This local variable hides the setup template for the rest of the loop body, so the
        // device is configured by assignment here.
        TSimV4l2Setup setup;
        // A name of eight characters comes two at a time, so it needs four groups. A cycle of 4
        // sends nothing but the name; a cycle of 12 leaves eight places for other groups such as
        // RadioText.
        setup.nameCycle = cycle;
        TV4l2Fixture f(setup);
        ASSERT_EQ(f.card.detect(), 0);
        EXPECT_TRUE(f.card.abilities().details);
        ASSERT_EQ(f.card.setFrequency(101700), 0);
        EXPECT_FALSE(f.card.rdsDetails().clock.valid);
        f.advanceMs(400);
        // RDS runs at 1187.5 bits a second with 104 bits a group, about 88 ms each. Four groups
        // fit into 400 ms, but a cycle of 12 takes over a second, so its name cannot be expected
        // yet.
        if (cycle == 4) {
            EXPECT_EQ(f.card.rdsName(), "FM101.70") << "four groups and the settling";
        }
        f.advanceMs(200);
        TRdsDetails d = f.card.rdsDetails();
        EXPECT_FALSE(d.clock.valid) << "no clock time before the minute begins";
        EXPECT_EQ(f.state().clockGroups, 0);
        EXPECT_EQ(d.pi, 0x73F9);
        EXPECT_EQ(d.pty, 10);
        // V4L2 gives the signal on a scale up to 65535, so this is the upper half, the same side
        // on which the station test says yes.
        EXPECT_GT(d.driverSignal, 32768);
        EXPECT_FALSE(d.hasSignalDb);
        EXPECT_FALSE(d.stick);
        f.advanceMs(1500); // 2.1 s: the minute has begun
        d = f.card.rdsDetails();
        ASSERT_TRUE(d.clock.valid);
        // The hour is in UTC, 10, and the station's offset is kept beside it in half hours: 6
        // means three hours ahead. Adding the offset is left to whoever shows the time.
        EXPECT_EQ((std::vector<int>{d.clock.year, d.clock.month, d.clock.day, d.clock.hour,
                                    d.clock.minute, d.clock.offsetHalfHours}),
                  (std::vector<int>{2027, 1, 3, 10, 0, 6}));
        EXPECT_EQ(f.state().clockGroups, 1);
        f.advanceMs(3000);
        EXPECT_EQ(f.card.rdsName(), "FM101.70");
        // Back to back, the name leaves no room for RadioText.
        EXPECT_EQ(f.card.rdsText(),
                  cycle == 4 ? "" : "Simulated programme on the air now, all day long");
        // About five seconds after the tuning the next minute is still far off, so the count must
        // not have risen.
        EXPECT_EQ(f.state().clockGroups, 1);
        ASSERT_EQ(f.card.setFrequency(91200), 0);
        f.advanceMs(1000);
        f.card.rdsDetails(); // reads what came
        EXPECT_EQ(f.state().clockGroups, 0) << "counted afresh from the tuning";
    }
}

TEST(V4l2Rds, ErroredBlocksDelayTheNameButDoNotSpoilIt)
{
    TV4l2Fixture f(setup([](S &s) { s.rdsErrors = true; }));
    ASSERT_EQ(f.card.detect(), 0);
    ASSERT_EQ(f.card.setFrequency(91200), 0);
    std::string name;
    // Up to ten seconds in half-second steps. The loop stops at the first name that is not empty,
    // so a name spoiled by an errored block would fail the comparison instead of being corrected
    // later.
    for (int i = 0; i < 20 && name.empty(); ++i) {
        f.advanceMs(500);
        name = f.card.rdsName();
    }
    EXPECT_EQ(name, "FM 91.20");
}

TEST(V4l2Rds, TheNameComesAsFastAsTheDriverAndTheBroadcasterAllowAndIsNeverWrong)
{
    // How drivers hand out blocks and broadcasters order their groups; each case is tuned ten
    // times, at different moments of the broadcaster's cycle. The card is looked at as the
    // tuner does: at its station test once a second, or (step 22 ms) whenever the device's
    // descriptor says a block waits.
    struct Case {
        const char *what;
        void (*change)(S &);
        // Simulated time between two looks. 22 ms is about the length of one RDS block, 26 bits at
        // 1187.5 bits a second.
        unsigned lookMs;
        unsigned withinMs; ///< after the tuning, the settle included
    };
    // The limits follow from the group length of about 88 ms. Back to back, four groups need about
    // 350 ms, so 450 leaves room for the settle and the last step; a cycle of 26 groups takes
    // about 2.3 s, hence 2400. The cases with errors get several cycles, since a lost block has to
    // come round again.
    const Case cases[] = {
        {"back to back, looked at once a second", [](S &) {}, 1000, 1000},
        {"back to back, read as it comes", [](S &) {}, 22, 450},
        {"one block a read", [](S &s) { s.readBlocks = 1; }, 1000, 1000},
        {"two blocks a read, read as it comes", [](S &s) { s.readBlocks = 2; }, 22, 450},
        {"a cycle of 26 groups and a buffer of 20 blocks",
         [](S &s) {
             s.nameCycle = 26;
             s.bufferBlocks = 20;
         },
         22, 2400},
        {"a cycle of 12 groups, 20% of the blocks in error",
         [](S &s) {
             s.nameCycle = 12;
             s.errorsPerMille = 200;
         },
         22, 6000},
        {"back to back, 20% in error, one block a read",
         [](S &s) {
             s.errorsPerMille = 200;
             s.readBlocks = 1;
         },
         22, 3000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TV4l2Fixture f(setup(c.change));
        ASSERT_EQ(f.card.detect(), 0);
        for (int tuning = 0; tuning < 10; ++tuning) {
            SCOPED_TRACE("tuning " + std::to_string(tuning));
            // Alternates between two stations, so every tuning is a real change and a name left
            // over from the previous one would be recognised as wrong.
            const std::uint32_t kHz = tuning % 2 ? 101700 : 91200;
            // The extra time grows with each round and is no multiple of a group's length, so the
            // tunings begin at different places in the broadcaster's cycle.
            f.advanceMs(137 * unsigned(tuning)); // another moment of the cycle
            ASSERT_EQ(f.card.setFrequency(kHz), 0);
            // Takes the news caused by the tuning itself before the measuring starts.
            f.card.takeNews();
            const std::uint64_t tunedUs = f.clock.us;
            std::string name;
            // The limit of ten simulated seconds ends the loop when no name ever comes; the
            // comparison after it then reports the empty name.
            while (name.empty() && f.clock.us - tunedUs < 10'000'000) {
                f.advanceMs(c.lookMs);
                // Only the cases with short steps imitate a loop woken by the descriptor. Those
                // with a look once a second must get everything out of the device's buffer through
                // rdsName alone.
                if (c.lookMs < 1000)
                    f.card.takeNews();
                name = f.card.rdsName();
                // Checked at every look and not just at the end: a partly assembled name or one
                // with a wrong letter is a failure even if it would be put right a moment later.
                ASSERT_TRUE(name.empty() || name == simStationName(kHz)) << name;
            }
            EXPECT_EQ(name, simStationName(kHz));
            EXPECT_LE(f.clock.us - tunedUs, std::uint64_t(c.withinMs) * 1000);
        }
        EXPECT_EQ(f.state().blockingReads, 0);
    }
}

TEST(V4l2Rds, TheDescriptorWaitedOnTellsOfANewNameOnce)
{
    TV4l2Fixture f;
    ASSERT_EQ(f.card.detect(), 0);
    ASSERT_EQ(f.card.setFrequency(101700), 0);
    // The loop asks for a descriptor and waits on it; -1 means there is nothing to wait for.
    EXPECT_GE(f.card.newsDescriptor(), 0) << "no name yet: the loop waits on the device";
    EXPECT_EQ(f.card.takeNews(), 0);
    f.advanceMs(500);
    EXPECT_EQ(f.card.takeNews(), 1);
    EXPECT_EQ(f.card.rdsName(), "FM101.70");
    EXPECT_EQ(f.card.takeNews(), 0) << "told once";
    EXPECT_EQ(f.card.newsDescriptor(), -1)
        << "with the name there, the loop is not woken for every block";
    // Four groups of four blocks, 16 in all, are the least that can carry the whole name, and half
    // a second brings more than that.
    EXPECT_GT(f.card.rdsBlocks(), 16);
    ASSERT_EQ(f.card.setFrequency(95000), 0);
    // Losing a name is news as well, because whoever shows it has to clear it. The block count
    // starts again from zero with the tuning.
    EXPECT_EQ(f.card.takeNews(), 1) << "no name here: the name shown goes";
    EXPECT_EQ(f.card.rdsBlocks(), 0);
}

TEST(V4l2Rds, ABandScanNamesEveryStationWhateverTheBroadcastersOrderAndTheErrors)
{
    const std::vector<std::uint32_t> band = {88000, 91200, 101700, 106000};
    struct Case {
        const char *what;
        void (*change)(S &);
    };
    const Case cases[] = {
        {"a cycle of 26 groups", [](S &s) { s.nameCycle = 26; }},
        {"a cycle of 12 groups", [](S &s) { s.nameCycle = 12; }},
        {"back to back, 20% of the blocks in error", [](S &s) { s.errorsPerMille = 200; }},
        {"back to back, 20% in error, two blocks a read, a buffer of 20",
         [](S &s) {
             s.errorsPerMille = 200;
             s.readBlocks = 2;
             s.bufferBlocks = 20;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TV4l2Fixture f(setup(c.change));
        // Replaces the default stations before the scan, so the expected list below is complete.
        f.device.setStations(band);
        ASSERT_EQ(f.card.detect(), 0);
        TBandScan scan(f.card, 100000, true);
        scan.start();
        // Each step does a part of the scan and returns false when none is left. The results are
        // read only after finish.
        while (scan.step()) {
        }
        scan.finish();
        std::vector<std::string> names;
        for (const TFoundStation &station : scan.found())
            names.push_back(std::to_string(station.kHz) + " " + station.name);
        // The whole list is compared, so a missing name, a station found twice or one reported at
        // a neighbouring grid point fails the test too.
        EXPECT_EQ(names, (std::vector<std::string>{"88000 FM 88.00", "91200 FM 91.20",
                                                   "101700 FM101.70", "106000 FM106.00"}));
    }
}

/// The simulated device, but its RDS reads hand out a few bytes at a time, splitting blocks.
class TDribblingDevice final : public TV4l2Device
{
public:
    // Keeps only a reference: the wrapped device has to outlive this one, and open, ioctl and
    // close go straight to it.
    explicit TDribblingDevice(TV4l2Device &aInner) : inner(aInner) {}
    int open(const char *path, int flags) override { return inner.open(path, flags); }
    int ioctl(int fd, unsigned long request, void *arg) override
    {
        return inner.ioctl(fd, request, arg);
    }
    int close(int fd) override { return inner.close(fd); }
    long read(int fd, void *buffer, std::size_t count) override
    {
        if (pending.empty()) {
            unsigned char chunk[600];
            const long n = inner.read(fd, chunk, sizeof chunk);
            // End of data and errors are passed on untouched, and nothing is called in between
            // that could change errno before the card looks at it.
            if (n <= 0)
                return n;
            pending.assign(chunk, chunk + n);
        }
        // An RDS block has three bytes, so at most four a read cuts across blocks: the first read
        // ends one byte into the second block, the next one two bytes into the third. The card
        // must keep the remainder until the rest arrives.
        const std::size_t n = std::min({count, pending.size(), std::size_t(4)});
        std::copy_n(pending.begin(), n, static_cast<unsigned char *>(buffer));
        pending.erase(pending.begin(), pending.begin() + long(n));
        return long(n);
    }

private:
    TV4l2Device &inner;
    std::vector<unsigned char> pending;
};

TEST(V4l2Rds, BlocksSplitBetweenReadsAreJoined)
{
    TV4l2Fixture f;
    TDribblingDevice dribbling(f.device);
    // A second card on top of the wrapper; the fixture's own card stays undetected, so the
    // simulated device serves only this one.
    TV4l2Card card(dribbling);
    ASSERT_EQ(card.detect(), 0);
    ASSERT_EQ(card.setFrequency(104300), 0);
    std::string name;
    for (int i = 0; i < 200 && name.empty(); ++i) {
        f.advanceMs(50);
        name = card.rdsName();
    }
    EXPECT_EQ(name, "FM104.33");
}

/// The simulated device, with the status byte of every RDS block rewritten.
class TRestampingDevice final : public TV4l2Device
{
public:
    using Restamp = unsigned char (*)(unsigned char status);
    TRestampingDevice(TV4l2Device &aInner, Restamp aRestamp) : inner(aInner), restamp(aRestamp) {}
    int open(const char *path, int flags) override { return inner.open(path, flags); }
    int ioctl(int fd, unsigned long request, void *arg) override
    {
        return inner.ioctl(fd, request, arg);
    }
    int close(int fd) override { return inner.close(fd); }
    long read(int fd, void *buffer, std::size_t count) override
    {
        // The bytes are changed in place after the inner read, so the amount returned and the
        // timing stay those of the simulated device.
        const long n = inner.read(fd, buffer, count);
        auto *bytes = static_cast<unsigned char *>(buffer);
        // Each block is two data bytes followed by its status byte, so the status bytes sit at 2,
        // 5, 8 and so on. An error gives a negative n and the loop does not run.
        for (long at = 2; at < n; at += 3)
            bytes[at] = restamp(bytes[at]);
        return n;
    }

private:
    TV4l2Device &inner;
    Restamp restamp;
};

TEST(V4l2Rds, EachBlocksStatusIsHeeded)
{
    struct TCase {
        const char *what;
        TRestampingDevice::Restamp restamp;
        const char *name;
    };
    // Only the low three bits are the block's id. In the second case id 1 becomes 9, with a copy
    // in bits 3 to 5, and must still be read as block 1; the last case replaces the id itself and
    // leaves the other bits alone.
    const TCase cases[] = {
        {"corrected blocks are good ones",
         [](unsigned char s) { return static_cast<unsigned char>(s | V4L2_RDS_BLOCK_CORRECTED); },
         "FM101.70"},
        {"the received block in the old bits 3-5 is not the block's id",
         [](unsigned char s) { return static_cast<unsigned char>(s | (s & 7) << 3); }, "FM101.70"},
        {"errored blocks carry nothing",
         [](unsigned char s) { return static_cast<unsigned char>(s | V4L2_RDS_BLOCK_ERROR); }, ""},
        {"invalid blocks carry nothing",
         [](unsigned char s) {
             return static_cast<unsigned char>((s & ~V4L2_RDS_BLOCK_MSK) | V4L2_RDS_BLOCK_INVALID);
         },
         ""},
    };
    for (const TCase &c : cases) {
        TV4l2Fixture f;
        TRestampingDevice restamping(f.device, c.restamp);
        TV4l2Card card(restamping);
        ASSERT_EQ(card.detect(), 0);
        ASSERT_EQ(card.setFrequency(101700), 0);
        // Three seconds is ample for a name sent back to back, so an empty result means the blocks
        // were rejected and not that time was short.
        f.advanceMs(3000);
        EXPECT_EQ(card.rdsName(), c.name) << c.what;
    }
}

TEST(V4l2Rds, ADeviceWithoutRdsIsNotRead)
{
    TV4l2Fixture f(setup([](S &s) { s.rds = false; }));
    ASSERT_EQ(f.card.detect(), 0);
    ASSERT_EQ(f.card.setFrequency(101700), 0);
    f.advanceMs(2000);
    EXPECT_EQ(f.card.rdsName(), "");
    // The lack of RDS must not affect the rest: the station test still answers yes on this
    // frequency.
    EXPECT_NE(f.card.isTuned(), 0);
}

// What the card declares beyond the six operations: a graded signal always, and RDS, the count
// of its blocks and news between station tests only where the tuner has RDS.
TEST(V4l2Rds, TheCardDeclaresRdsOnlyWhereTheTunerHasIt)
{
    for (const bool rds : {true, false}) {
        SCOPED_TRACE(rds ? "with RDS" : "without RDS");
        // The lambda captures the loop variable, so it could not be passed as a function pointer;
        // setup takes it because it is a template.
        TV4l2Fixture f(setup([&](S &s) { s.rds = rds; }));
        ASSERT_EQ(f.card.detect(), 0);
        const TCardAbilities a = f.card.abilities();
        EXPECT_TRUE(a.signal);
        EXPECT_EQ(a.rds, rds);
        EXPECT_EQ(a.rdsBlocks, rds);
        EXPECT_EQ(a.news, rds);
        EXPECT_FALSE(a.fastScan);
        EXPECT_FALSE(a.waitingTest) << "its station test answers at once";
    }
}

// Failures while running

TEST(V4l2Failures, AnUnpluggedDeviceFailsEveryOperationQuietlyAndIsClosed)
{
    TV4l2Fixture f;
    ASSERT_EQ(f.card.detect(), 0);
    ASSERT_EQ(f.card.setFrequency(100100), 0);
    f.card.unmute();
    f.device.unplug(f.path);
    // The loss comes to light at the first call that reaches the device. The station test then
    // simply says no, and the card closes the node and remembers why.
    EXPECT_EQ(f.card.isTuned(), 0);
    EXPECT_TRUE(f.card.failure() == TV4l2Card::vanished);
    EXPECT_EQ(f.card.failure().error(), ENODEV);
    EXPECT_EQ(f.state().openCount, 0);
    const std::size_t callsAtLoss = f.device.calls().size();
    EXPECT_EQ(f.card.setFrequency(101700), 2);
    // The last frequency really tuned is kept, not the one just refused.
    EXPECT_EQ(f.card.frequency(), 100100u);
    f.card.mute();
    f.card.unmute();
    EXPECT_EQ(f.card.isTuned(), 0);
    EXPECT_EQ(f.card.signalStrength(), -1);
    EXPECT_EQ(f.card.stereo(), -1);
    EXPECT_EQ(f.card.rdsName(), "");
    EXPECT_EQ(f.device.calls().size(), callsAtLoss) << "a vanished device is not asked again";
    EXPECT_TRUE(f.card.failure() == TV4l2Card::vanished);
}

TEST(V4l2Failures, UnpluggedDuringTheRdsReadOrATuning)
{
    {
        TV4l2Fixture f;
        ASSERT_EQ(f.card.detect(), 0);
        ASSERT_EQ(f.card.setFrequency(101700), 0);
        f.advanceMs(500);
        f.device.unplug(f.path);
        // Half a second of blocks was waiting, enough for a name, but the read meets the loss
        // first and no name is made up.
        EXPECT_EQ(f.card.rdsName(), "");
        EXPECT_TRUE(f.card.failure() == TV4l2Card::vanished);
    }
    {
        TV4l2Fixture f;
        ASSERT_EQ(f.card.detect(), 0);
        f.device.unplug(f.path);
        // Here the tuning is the first to notice the loss. It returns the same 2 as for a passing
        // error, so only failure() tells the caller that the device is gone.
        EXPECT_EQ(f.card.setFrequency(101700), 2);
        EXPECT_EQ(f.card.frequency(), 0u);
        EXPECT_TRUE(f.card.failure() == TV4l2Card::vanished);
    }
}

TEST(V4l2Failures, AnErrorOnceLeavesTheCardWorking)
{
    TV4l2Fixture f;
    ASSERT_EQ(f.card.detect(), 0);
    ASSERT_EQ(f.card.setFrequency(100100), 0);
    f.device.failNext(VIDIOC_G_TUNER, EIO);
    // A single failed query counts as no station for this test alone; the next one asks again and
    // succeeds, and failure() stays clear.
    EXPECT_EQ(f.card.isTuned(), 0);
    EXPECT_NE(f.card.isTuned(), 0);
    f.device.failNext(VIDIOC_S_CTRL, EBUSY);
    f.card.unmute();
    EXPECT_TRUE(f.state().muted);
    f.card.unmute();
    EXPECT_FALSE(f.state().muted);
    EXPECT_TRUE(f.card.failure().ok());
}

TEST(V4l2Failures, AFailedUnmuteIsOwedAndTriedAgainAtTheNextStationTest)
{
    // The second S_CTRL is the unmute (the first turns RDS on).
    TV4l2Fixture f(setup([](S &s) {
        s.eioRequest = VIDIOC_S_CTRL;
        // Counted over the S_CTRL calls of the device's whole life, so another control written
        // during detection would shift this number.
        s.eioCall = 2;
    }));
    ASSERT_EQ(f.card.detect(), 0);
    ASSERT_EQ(f.card.setFrequency(100100), 0);
    f.card.unmute();
    EXPECT_TRUE(f.state().muted);
    EXPECT_EQ(f.card.stuckMuted(), 1);
    // The station test is called regularly, which makes it the place to repeat the owed unmute; it
    // still gives its own answer.
    EXPECT_NE(f.card.isTuned(), 0);
    EXPECT_FALSE(f.state().muted) << "tried again";
    EXPECT_EQ(f.card.stuckMuted(), 0);
    f.card.mute();
    EXPECT_TRUE(f.state().muted);
    // stuckMuted reports a difference between what was asked and what the device does, so silence
    // on request leaves it at 0.
    EXPECT_EQ(f.card.stuckMuted(), 0) << "muted as asked";
}

TEST(V4l2Failures, ADeviceFailingEveryCallIsTriedOnceASecondAndSaidToFail)
{
    // The first tuning works and every call after it fails with EIO, which, unlike ENODEV, does
    // not mean the device has gone.
    TV4l2Fixture f(setup([](S &s) { s.eioAfterTunings = 1; }));
    ASSERT_EQ(f.card.detect(), 0);
    ASSERT_EQ(f.card.setFrequency(100100), 0);
    f.device.clearCalls();
    // Ten seconds of what the dialog asks while idle: a station test, the signal, stereo and
    // the name once a second, and a tuning now and then.
    for (int second = 0; second < 10; ++second) {
        EXPECT_EQ(f.card.isTuned(), 0);
        f.card.signalStrength();
        f.card.stereo();
        f.card.rdsName();
        f.card.setFrequency(second % 2 ? 100100 : 101700);
        f.advanceMs(1000);
    }
    EXPECT_TRUE(f.card.failing());
    // The loop makes fifty requests of the card, but at most 13 calls may reach the device. Once
    // the card counts as failing, requests within the same second are answered without asking it.
    EXPECT_LE(f.device.calls().size(), 3u + 10u) << "three in a row, then one a second";
    EXPECT_EQ(f.card.newsDescriptor(), -1) << "the loop is not woken to read it in between";
    EXPECT_TRUE(f.card.failure().ok()) << "not gone: it may come back";
}

TEST(V4l2Failures, UnpluggedDuringDetectionIsMissing)
{
    TV4l2Fixture f;
    // ENODEV in the middle of detection is reported as missing and not as vanished, which is kept
    // for a card that had been found and was in use. The node already opened must be closed again.
    f.device.failNext(VIDIOC_G_TUNER, ENODEV);
    EXPECT_NE(f.card.detect(), 0);
    EXPECT_TRUE(f.card.failure() == TV4l2Card::missing);
    EXPECT_EQ(f.state().openCount, 0);
}

} // namespace
