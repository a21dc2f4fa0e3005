#include <cards/v4l2/sim/simcapture.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace
{

/// A quarter of full scale: loud enough to hear, far from clipping.
constexpr double toneAmplitude = 8192;
/// A read waits in steps this long for the next frames.
constexpr unsigned waitStepMs = 5;

} // namespace

long TSimV4l2Capture::read(std::int16_t *frames, std::size_t count, int timeoutMs)
{
    TSimClock &clock = device.simClock();
    if (!started) {
        started = true;
        startUs = clock.nowUs();
    }
    std::uint64_t due = 0;
    for (int waited = 0;; waited += int(waitStepMs)) {
        if (device.playing(path) == TSimV4l2Device::soundGone)
            return -1;
        const std::uint64_t elapsed = clock.nowUs() - startUs;
        due = elapsed * deviceRate / 1000000 - delivered;
        if (due > 0 || waited >= timeoutMs)
            break;
        clock.sleepMs(waitStepMs);
    }
    const std::size_t n = std::size_t(std::min<std::uint64_t>(due, count));
    const std::uint32_t kHz = device.playing(path);
    const double step = kHz == 0 ? 0 : toneHz(kHz) / deviceRate;
    for (std::size_t i = 0; i < n; ++i) {
        auto at = [&](double turns) {
            return std::int16_t(
                kHz == 0 ? 0 : std::lround(toneAmplitude * std::sin(2 * std::numbers::pi * turns)));
        };
        frames[2 * i] = at(phase);
        frames[2 * i + 1] = at(phase * rightRatio);
        phase += step;
        // Two turns of the left tone are three of the right one: wrapped there, both stay whole.
        if (phase >= 2)
            phase -= 2;
    }
    delivered += n;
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
        return std::make_unique<TSimV4l2Capture>(device, path);
    }
    return fallback ? fallback->open(name) : nullptr;
}
