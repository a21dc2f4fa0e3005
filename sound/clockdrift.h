#pragma once
// The clock of the sound's source (the SDR stick, the capture device of a USB FM stick) and the
// sound card's differ by up to 100 ppm: played as it comes, the sound would run the device's
// buffer dry, or over, every few tens of minutes. The sound threads therefore resample the
// sound by a ratio a little off 1 (TDriftResampler) and follow the difference of the clocks with
// a control loop on the device's fill (TDriftControl), which keeps the buffer at its middle. The
// ratio moves by parts per million over seconds: far too slowly to be heard.

#include <cstddef>
#include <cstdint>
#include <vector>

/// Interleaved stereo 16-bit frames at a ratio of output frames to input frames near 1: a
/// windowed sinc of 32 taps in 256 phases, interpolated between phases.
class TDriftResampler
{
public:
    TDriftResampler();
    /// Appends to out the frames that count input frames give at ratio (0.99 to 1.01).
    void process(const std::int16_t *frames, std::size_t count, double ratio,
                 std::vector<std::int16_t> &out);
    /// How many frames process would give for count input frames at ratio, advancing as it
    /// would (for the models that count frames without sound).
    std::size_t advance(std::size_t count, double ratio);
    /// As process for count frames of silence, without the filter's work: the frames it would
    /// give, all silent, and the past it keeps silent too.
    std::size_t silence(std::size_t count, double ratio);
    /// Forgets the past sound: after the device was emptied.
    void reset();

private:
    std::vector<float> history; ///< the last frames, left and right interleaved
    double behind = 0;          ///< frames from the next output to the newest frame
    template <bool sound>
    std::size_t run(const std::int16_t *frames, std::size_t count, double ratio,
                    std::vector<std::int16_t> *out);
};

/// The control loop. The clocks' difference is measured, not guessed: the frames the device
/// has played (written less those still in its buffer) grow at its clock's rate against the
/// stick's time (the sound's own frames), and a least-squares line through them gives that rate
/// within a part per million in a minute, whatever ratio is applied meanwhile. The ratio is
/// that difference, plus a gentle pull of the fill back to the middle.
class TDriftControl
{
public:
    /// targetFrames: the fill to keep, the middle of the device's buffer.
    explicit TDriftControl(double aTargetFrames) : target(aTargetFrames) {}
    /// Before a write: delayFrames are in the device's buffer (written, not yet played),
    /// waitingFrames wait to be written; seconds of sound, by the stick's clock, are to be
    /// written now. The ratio to resample them by.
    double update(double delayFrames, double waitingFrames, double seconds);
    /// After the write: the frames it gave the device.
    void wrote(std::size_t frames) { written += double(frames); }
    /// The device was emptied and starts again: what was learnt of the clocks is kept, the
    /// fill is followed again once the device plays.
    void restart();
    /// The ratio now, and the clocks' difference as measured (parts of 1: the device's clock
    /// this much faster than the stick's).
    double ratio() const { return current; }
    double drift() const { return learnt; }

    /// The fill's smoothing and the pull back to the middle (per second, for a second of fill
    /// off the middle).
    static constexpr double smoothingSeconds = 1.0;
    static constexpr double pull = 0.05;
    /// The pull changes the ratio by this much at most (0.9 cent of pitch, which no ear tells):
    /// a fill far off the middle comes back in a minute or two.
    static constexpr double maxPull = 500e-6;
    /// After a restart the device is not measured until it has played this long.
    static constexpr double settleSeconds = 0.3;
    /// The ratio never goes further from 1 than this (a device clock 0.1 % off is broken),
    /// nor moves faster than the other.
    static constexpr double maxCorrection = 1e-3;
    static constexpr double maxSlewPerSecond = 600e-6;

private:
    double target;
    double smoothed = 0;
    bool smoothing = false;
    double settling = settleSeconds;
    double current = 1;
    double learnt = 0;
    double written = 0; ///< frames given to the device since the restart
    double time = 0;    ///< seconds of sound since the restart
    // The line through (time, frames played) since the restart, and what the runs before
    // taught: an estimate and its weight (its inverse variance, in the same units).
    double n = 0, st = 0, sp = 0, stt = 0, stp = 0;
    double priorDrift = 0, priorWeight = 0;
    double segmentDrift(double &weight) const;
};

/// A model of the sound thread with the control loop on a sound card whose clock runs ppm off
/// the stick's, in simulated time: the stick's sound comes in reads of 8 ms (384 frames) with
/// the given jitter, the device plays at 48 kHz by its own clock from a buffer of 160 ms that
/// starts playing at half, and tells its fill to the millisecond (as a DMA position does).
struct TDriftModelResult {
    unsigned underruns = 0;              ///< the device ran dry while playing
    unsigned overruns = 0;               ///< the device's buffer could not take a write
    double minFillMs = 0, maxFillMs = 0; ///< before each write, after the first three minutes
    double learntPpmAtMinute = 0;        ///< the loop's learnt difference after 60 s
    double learntPpmAtEnd = 0;
    double ratioSpreadPpm = 0; ///< the ratio's largest step from one write to the next
};
TDriftModelResult modelDrift(double ppm, double seconds, double jitterMs = 2,
                             std::uint64_t seed = 1);
