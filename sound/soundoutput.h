#pragma once
// The seam to the sound: ALSA for listening, a WAV file for recording and for the tests.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class TSoundOutput
{
public:
    virtual ~TSoundOutput() = default;
    /// Plays count frames of interleaved left and right 16-bit samples at 48 kHz; may block
    /// while the device's buffer is full. An underrun is recovered here, never passed on.
    virtual void write(const std::int16_t *frames, std::size_t count) = 0;
    /// Drops what is waiting to be played (the old station after a retune).
    virtual void discard() {}
    /// Takes back what was written and is not yet played, all but the next keepFrames, so that
    /// what is written next is heard after them (the old station's sound overwritten by the new
    /// one's while the device goes on playing). The frames taken back; 0 when the device cannot
    /// take any back (then discard empties it instead).
    /// Whether rewind can take anything back at all.
    virtual bool canRewind() const { return false; }
    virtual std::size_t rewind(std::size_t keepFrames)
    {
        (void)keepFrames;
        return 0;
    }
    /// Called from another thread: a write that blocks returns soon, and every later one at
    /// once (the card is being stopped).
    virtual void cancel() {}
    /// Frames written and not yet played; -1 when the output cannot tell (a file).
    virtual long buffered() { return -1; }
    /// The frames the device's buffer holds; 0 when it has none to speak of (a file).
    virtual std::size_t bufferFrames() const { return 0; }
    /// Underruns recovered so far.
    virtual unsigned underruns() const { return 0; }
    /// Whether the device went away while playing (then write does nothing).
    virtual bool failed() const { return false; }
};

/// The output FMTUNER_AUDIO names: "file:PATH.wav" for a WAV file, else an ALSA PCM name
/// ("default" when empty). Null when it cannot be opened.
std::unique_ptr<TSoundOutput> openSoundOutput(const std::string &name);
