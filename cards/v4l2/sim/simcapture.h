#pragma once
// The capture device of a simulated V4L2 receiver without a line out, as a USB FM stick has
// one: 96 kHz stereo as the si470x sticks deliver it, paced by the simulation's clock. A tuned
// station plays a tone of a tenth of its frequency in kHz on the left (101.7 MHz: 1017 Hz) and
// one and a half times that on the right (1525.5 Hz), silence plays while the receiver is muted
// or hears no station, and the device fails once the receiver is pulled out. As a USB device
// does, it keeps time by a clock of its own, a little off the machine's, delivers its frames a
// period at a time, holds a read until a period has come, and loses what its buffer cannot hold
// when it is not read in time (an overrun).

#include <cards/v4l2/sim/v4l2sim.h>
#include <cards/v4l2/v4l2audio.h>

/// How a simulated capture device keeps time.
struct TSimCaptureHabits {
    double ppm = 0;                   ///< its clock runs this far ahead of the simulation's
    std::size_t periodFrames = 960;   ///< frames come in periods this long (10 ms at 96 kHz)
    std::size_t bufferFrames = 19200; ///< frames it holds unread (200 ms); past them, an overrun
};

class TSimV4l2Capture final : public TSoundCapture
{
public:
    static constexpr unsigned deviceRate = 96000;
    static constexpr unsigned deviceChannels = 2;

    TSimV4l2Capture(TSimV4l2Device &aDevice, std::string aPath, TSimCaptureHabits aHabits = {})
        : device(aDevice), path(std::move(aPath)), habits(aHabits)
    {
    }
    unsigned rate() const override { return deviceRate; }
    unsigned channels() const override { return deviceChannels; }
    long read(std::int16_t *frames, std::size_t count, int timeoutMs) override;
    unsigned overruns() const override { return lost; }

    /// The tone a station plays on the left, in Hz; the right one is rightRatio times higher.
    static double toneHz(std::uint32_t kHz) { return kHz / 100.0; }
    static constexpr double rightRatio = 1.5;

private:
    TSimV4l2Device &device;
    std::string path;
    TSimCaptureHabits habits;
    bool started = false;
    std::uint64_t startUs = 0;
    std::uint64_t delivered = 0; ///< frames since the start, those an overrun lost among them
    unsigned lost = 0;
    /// The frames the device has captured by elapsedUs, in whole periods.
    std::uint64_t captured(std::uint64_t elapsedUs) const;
    double phase = 0; ///< of the left tone, in turns
};

/// The capture system of fmtuner-sim: the simulated receivers' own capture devices, named
/// "fmtuner-sim:PATH"; any other name is ALSA's (opened by fallback, which may be null).
class TSimCaptureSystem final : public TCaptureSystem
{
public:
    TSimCaptureSystem(TSimV4l2Device &aDevice, TCaptureSystem *aFallback)
        : device(aDevice), fallback(aFallback)
    {
    }
    std::string captureFor(const std::string &nodePath) override;
    std::unique_ptr<TSoundCapture> open(const std::string &name) override;

    static constexpr const char *prefix = "fmtuner-sim:";
    /// The habits of the devices opened from now on; the ppm of each receiver's own clock
    /// (its captureppm= option) is added to habits.ppm.
    TSimCaptureHabits habits;

private:
    TSimV4l2Device &device;
    TCaptureSystem *fallback;
};
