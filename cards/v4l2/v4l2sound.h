#pragma once
// The sound of a V4L2 receiver without a line out, played by the tuner: its capture device
// read on a thread of its own, brought to the sound output's 48 kHz stereo, and played through
// the output FMTUNER_AUDIO names, as the SDR's sound is. Silence while the card is muted. The
// capture device and the sound card each keep time by a clock of their own, tens of ppm apart:
// the sound is resampled by a ratio that follows the difference, so the sound card's buffer
// stays at its middle, neither running dry nor holding the capture up.

#include <cards/v4l2/v4l2audio.h>
#include <sound/clockdrift.h>
#include <sound/soundoutput.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

class TV4l2Sound final : public TCardSound
{
public:
    /// What became of the sound.
    enum Problem {
        none,
        captureMissing, ///< the capture device does not open
        outputMissing,  ///< the sound output does not open
        captureLost,    ///< the capture device went away while playing
        outputLost,     ///< the sound output went away while playing
    };
    using TOutputOpener = std::function<std::unique_ptr<TSoundOutput>()>;

    /// The sound of the receiver at nodePath as choice asks for it: null when there is none to
    /// play (choice off, or no capture device found: a card with a line out). Otherwise the
    /// sound, playing muted, or failed with its problem when a device does not open.
    static std::unique_ptr<TV4l2Sound> start(TCaptureSystem &system, const std::string &nodePath,
                                             const TV4l2AudioChoice &choice,
                                             const TOutputOpener &openOutput);
    /// Plays capture through output at once, muted; either may be null (then failed).
    TV4l2Sound(std::string aCaptureName, std::unique_ptr<TSoundCapture> capture,
               std::unique_ptr<TSoundOutput> output);
    ~TV4l2Sound() override;

    void setMuted(bool muted) override;
    bool failed() const override { return problem() != none; }
    Problem problem() const;
    /// The capture device played (its ALSA name).
    const std::string &captureName() const { return name; }

    /// Ends the sound: a write waiting for the output's room is cancelled. Waits at most bound
    /// for the thread, which is let go when a device holds it longer (it then ends on its own),
    /// so that the program's end is never held up.
    void stop(std::chrono::milliseconds bound = std::chrono::milliseconds(500));

    struct TShared;

private:
    std::string name;
    std::shared_ptr<TShared> shared;
};

/// Brings frames of any rate and channel count to 48 kHz stereo by linear interpolation, block
/// by block without a seam; one channel is played on both sides, channels past two are left out.
class TStereo48k
{
public:
    TStereo48k(unsigned aRate, unsigned aChannels);
    /// Appends the converted frames of count input frames to out (interleaved left, right).
    void convert(const std::int16_t *frames, std::size_t count, std::vector<std::int16_t> &out);
    /// As convert for count frames of silence: the number of frames it would give.
    std::size_t silence(std::size_t count);

private:
    double step;
    unsigned channels;
    double at = 1; ///< where the next output frame lies, 0 being the last frame of the last block
    std::int16_t lastLeft = 0, lastRight = 0;
};

/// The capture relayed to the sound output, one read after another. An output that tells its
/// fill (a sound card) has its clock followed: the sound, timed by the capture device's clock
/// (its frames at its rate), is resampled by the control loop's ratio so that the fill stays at
/// the middle of its buffer. An output that cannot tell (a file) takes the sound as it comes.
class TSoundRelay
{
public:
    TSoundRelay(TSoundCapture &aCapture, TSoundOutput &aOutput);
    /// Reads what the capture has (waiting for it at most waitMs) and plays it; when muted,
    /// silence as long as it. False when the capture device failed.
    bool step(bool muted, int waitMs);
    /// Plays count frames of the capture (or silence as long as they are).
    void play(const std::int16_t *frames, std::size_t count, bool muted);
    /// The loop: its ratio and the clocks' difference it has measured.
    const TDriftControl &drift() const { return control; }

    /// A read takes up to this long of sound at once (a device's period is shorter): what has
    /// come is read in one go, so that none of it waits in the device to add to the latency.
    static constexpr unsigned readMs = 100;

private:
    TSoundCapture &capture;
    TSoundOutput &output;
    bool follow;
    unsigned underrunsSeen, overrunsSeen;
    TStereo48k stereo;
    TDriftResampler resampler;
    TDriftControl control;
    std::vector<std::int16_t> in, converted, out;
};
