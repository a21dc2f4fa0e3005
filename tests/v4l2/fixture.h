#pragma once
// A V4L2 card on a simulated receiver whose time is virtual: the driver's waits move the
// clock on at once and are kept in order, so a test sees every settle wait and never sleeps.

#include <cards/v4l2/sim/v4l2sim.h>
#include <cards/v4l2/v4l2card.h>
#include <radio/ports.h>
#include <radio/testing/scopedenv.h>

#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

class TV4l2VirtualClock final : public TSimClock
{
public:
    std::uint64_t nowUs() override { return us; }
    void sleepMs(unsigned count) override { us += std::uint64_t(count) * 1000; }
    std::uint64_t us = 0;
};

/// The port bus during the test: a wait advances the clock, nothing else happens.
class TWaitRecorder final : public TPortBus
{
public:
    explicit TWaitRecorder(TV4l2VirtualClock &aClock) : clock(aClock)
    {
        previous = installPortBus(this);
    }
    ~TWaitRecorder() override { installPortBus(previous); }
    TWaitRecorder(const TWaitRecorder &) = delete;
    TWaitRecorder &operator=(const TWaitRecorder &) = delete;

    void out(std::uint16_t, std::uint8_t) override { ++portAccesses; }
    std::uint8_t in(std::uint16_t) override
    {
        ++portAccesses;
        return 0xFF;
    }
    void wait(unsigned count) override
    {
        waits.push_back(count);
        clock.sleepMs(count);
    }

    std::vector<unsigned> waits;
    int portAccesses = 0;

private:
    TV4l2VirtualClock &clock;
    TPortBus *previous;
};

/// The simulated stations of every test: on the grid, one between grid points, one at the
/// band's top.
inline const std::vector<std::uint32_t> testStations = {91200, 100100, 101700, 104325};

struct TV4l2Fixture {
    explicit TV4l2Fixture(TSimV4l2Setup setup = {}, const char *radioValue = nullptr)
        : radioEnv("RADIO", radioValue)
    {
        path = setup.path;
        device.add(std::move(setup));
        device.setStations(testStations);
    }
    const TSimV4l2Device::TState &state() const { return device.state(path); }
    void advanceMs(unsigned ms) { clock.sleepMs(ms); }

    TScopedEnv radioEnv;
    TV4l2VirtualClock clock;
    TWaitRecorder bus{clock};
    TSimV4l2Device device{clock, nullptr};
    TV4l2Card card{device};
    std::string path;
};

/// A table case's description as a test name: letters and digits kept, the rest '_'.
inline std::string caseName(const char *what)
{
    std::string name;
    for (; *what; ++what)
        name += std::isalnum(static_cast<unsigned char>(*what)) ? *what : '_';
    return name;
}
