#pragma once
// A model of a sound card for the sound relay's tests and benchmarks: it plays 48 kHz stereo by
// a clock of its own, a given number of ppm off the simulation's, from a buffer of 160 ms that
// starts playing at half (as the ALSA output sets its device up), tells its fill in the steps
// its DMA position moves by, makes a write wait on the simulation's clock while it is full, and
// runs dry (an underrun, recovered by the next write) when the writer falls behind.

#include <radio/sim/simulation.h>
#include <sound/soundoutput.h>

#include <cstddef>
#include <cstdint>

struct TSimSoundCardHabits {
    double ppm = 0;                  ///< its clock runs this far ahead of the simulation's
    std::size_t bufferFrames = 7680; ///< 160 ms
    std::size_t pointerFrames = 48;  ///< the fill it tells moves in steps of 1 ms
};

class TSimSoundCard final : public TSoundOutput
{
public:
    explicit TSimSoundCard(TSimClock &aClock, TSimSoundCardHabits aHabits = {})
        : clock(aClock), habits(aHabits)
    {
    }
    void write(const std::int16_t *frames, std::size_t count) override;
    void discard() override;
    long buffered() override;
    std::size_t bufferFrames() const override { return habits.bufferFrames; }
    unsigned underruns() const override { return dry; }

    /// Writes that found the buffer full and waited for room.
    unsigned fullWaits() const { return waits; }
    /// The frames written and not yet played, exactly (the fill at this moment).
    double fill();
    /// Frames written since it was made.
    std::uint64_t written() const { return total; }

private:
    TSimClock &clock;
    TSimSoundCardHabits habits;
    bool running = false, ranDry = false;
    double queued = 0;    ///< frames written since the last start or recovery
    double startedUs = 0; ///< when it began to play
    std::uint64_t total = 0;
    unsigned dry = 0, waits = 0;
    double rate() const { return 48000 * (1 + habits.ppm * 1e-6); }
    /// What it has played since it began to play; running dry stops it where the sound ended.
    double played();
    void start();
};
