#pragma once
// The sound of a V4L2 receiver without a line out, played by the tuner: its capture device
// read on a thread of its own, brought to the sound output's 48 kHz stereo, and played through
// the output FMTUNER_AUDIO names, as the SDR's sound is. Silence while the card is muted.

#include <cards/v4l2/v4l2audio.h>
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

private:
    double step;
    unsigned channels;
    double at = 1; ///< where the next output frame lies, 0 being the last frame of the last block
    std::int16_t lastLeft = 0, lastRight = 0;
};
