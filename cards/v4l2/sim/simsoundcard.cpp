#include <cards/v4l2/sim/simsoundcard.h>

#include <algorithm>
#include <cmath>

double TSimSoundCard::played()
{
    if (!running)
        return 0;
    const double p = (double(clock.nowUs()) - startedUs) * rate() / 1e6;
    if (p < queued)
        return p;
    // Dry: it stops, and says so (EPIPE) until it is prepared again.
    running = false;
    ranDry = true;
    ++dry;
    queued = 0;
    return 0;
}

double TSimSoundCard::fill()
{
    return queued - played();
}

void TSimSoundCard::start()
{
    if (!running && !ranDry && queued >= double(habits.bufferFrames / 2)) {
        running = true;
        startedUs = double(clock.nowUs());
    }
}

void TSimSoundCard::write(const std::int16_t *, std::size_t count)
{
    while (count > 0) {
        played();
        // The write recovers from running dry, as the ALSA output's does, and goes on.
        ranDry = false;
        const double room = double(habits.bufferFrames) - fill();
        const auto now = std::size_t(std::max(0.0, std::min(room, double(count))));
        if (now > 0) {
            // What it plays is counted from its start: the frames queued so far are kept.
            queued += double(now);
            total += now;
            count -= now;
            start();
            continue;
        }
        ++waits;
        // Full: the write waits for the room a millisecond makes.
        clock.sleepMs(1);
    }
}

void TSimSoundCard::discard()
{
    running = ranDry = false;
    queued = 0;
}

long TSimSoundCard::buffered()
{
    const double f = fill();
    if (ranDry)
        return 0;
    const double step = double(std::max<std::size_t>(habits.pointerFrames, 1));
    return long(std::floor(f / step) * step);
}
