#pragma once
// A sound capture device, as the tuner reads one: the ALSA capture of a USB FM stick, or the
// simulated receiver's own.

#include <cstddef>
#include <cstdint>

/// A capture device that delivers interleaved signed 16-bit frames at its own rate and
/// channel count.
class TSoundCapture
{
public:
    virtual ~TSoundCapture() = default;
    virtual unsigned rate() const = 0;
    virtual unsigned channels() const = 0;
    /// Waits at most timeoutMs for frames, then reads up to count of them; the number read, 0
    /// when none came in that time, -1 when the device failed or went away.
    virtual long read(std::int16_t *frames, std::size_t count, int timeoutMs) = 0;
    /// Overruns recovered so far: the device was not read in time and lost what it held (the
    /// read that found it so gave 0 and capturing went on).
    virtual unsigned overruns() const { return 0; }
};
