#include <cards/v4l2/sim/simcapture.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace
{

/// A quarter of full scale: loud enough to hear, far from clipping.
constexpr double toneAmplitude = 8192;
} // namespace

std::uint64_t TSimV4l2Capture::captured(std::uint64_t elapsedUs) const
{
    const double rate = deviceRate * (1 + habits.ppm * 1e-6);
    const auto frames = std::uint64_t(double(elapsedUs) * rate / 1e6);
    const std::uint64_t period = std::max<std::size_t>(habits.periodFrames, 1);
    return frames / period * period;
}

long TSimV4l2Capture::read(std::int16_t *frames, std::size_t count, int timeoutMs)
{
    TSimClock &clock = device.simClock();
    if (!started) {
        started = true;
        startUs = clock.nowUs();
    }
    std::uint64_t due = 0;
    const std::uint64_t until = clock.nowUs() + std::uint64_t(std::max(timeoutMs, 0)) * 1000;
    while (true) {
        if (device.playing(path) == TSimV4l2Device::soundGone)
            return -1;
        const std::uint64_t now = clock.nowUs();
        const std::uint64_t made = captured(now - startUs);
        due = made - delivered;
        if (due > habits.bufferFrames) {
            // Not read in time: the device stops, what it held is lost, and it captures afresh
            // once read again (as ALSA's recovery from an overrun leaves it).
            ++lost;
            delivered = made;
            return 0;
        }
        if (due > 0 || now >= until)
            break;
        // Blocked until the next period has come, or the time is up.
        const double rate = deviceRate * (1 + habits.ppm * 1e-6);
        const double nextUs =
            double(made + std::max<std::size_t>(habits.periodFrames, 1)) * 1e6 / rate;
        const double waitUs = std::min(nextUs - double(now - startUs), double(until - now));
        clock.sleepMs(unsigned(std::max(1.0, std::ceil(waitUs / 1000))));
    }
    const std::size_t n = std::size_t(std::min<std::uint64_t>(due, count));
    const std::uint32_t kHz = device.playing(path);
    delivered += n;
    if (kHz == 0) {
        std::fill(frames, frames + 2 * n, std::int16_t(0));
        return long(n);
    }
    const double step = toneHz(kHz) / deviceRate;
    for (std::size_t i = 0; i < n; ++i) {
        auto at = [&](double turns) {
            return std::int16_t(
                std::lround(toneAmplitude * std::sin(2 * std::numbers::pi * turns)));
        };
        frames[2 * i] = at(phase);
        frames[2 * i + 1] = at(phase * rightRatio);
        phase += step;
        // Two turns of the left tone are three of the right one: wrapped there, both stay whole.
        if (phase >= 2)
            phase -= 2;
    }
    return long(n);
}

std::string TSimCaptureSystem::captureFor(const std::string &nodePath)
{
    return device.hasCapture(nodePath) ? prefix + nodePath : std::string();
}

std::unique_ptr<TSoundCapture> TSimCaptureSystem::open(const std::string &name)
{
    const std::string start = prefix;
    if (name.compare(0, start.size(), start) == 0) {
        const std::string path = name.substr(start.size());
        if (!device.hasCapture(path))
            return nullptr;
        TSimCaptureHabits own = habits;
        own.ppm += device.capturePpm(path);
        return std::make_unique<TSimV4l2Capture>(device, path, own);
    }
    return fallback ? fallback->open(name) : nullptr;
}
