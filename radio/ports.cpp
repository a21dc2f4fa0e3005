#include <radio/ports.h>

#include <sys/prctl.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace
{

/// The bus in place while none is installed: an ISA bus with no card fitted.
class TEmptyBus final : public TPortBus
{
public:
    void out(std::uint16_t, std::uint8_t) override {}
    std::uint8_t in(std::uint16_t) override { return 0xFF; }
    void wait(unsigned count) override { waitRealMs(count); }
};

TEmptyBus emptyBus;
TPortBus *currentBus = &emptyBus;

// The system's monotonic clock, with the timer slack lowered at the first wait: the default
// slack of 50 µs lets the kernel wake a sleeper that much later, to batch timers.
class TMonotonicClock final : public TWaitClock
{
public:
    TMonotonicClock() noexcept { prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL); }

    std::int64_t nowNs() noexcept override { return monotonicNs(); }

    bool sleepUntilNs(std::int64_t untilNs) noexcept override
    {
        timespec t;
        t.tv_sec = untilNs / 1'000'000'000;
        t.tv_nsec = untilNs % 1'000'000'000;
        return clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) != EINTR;
    }
};

constexpr std::int64_t spinReserveNs = 15'000;
constexpr std::int64_t maxWakeLatencyNs = 500'000;

} // namespace

TPortBus *installPortBus(TPortBus *bus) noexcept
{
    TPortBus *previous = currentBus == &emptyBus ? nullptr : currentBus;
    currentBus = bus ? bus : &emptyBus;
    return previous;
}

void writePort(std::uint16_t address, std::uint8_t value)
{
    currentBus->out(address, value);
}

std::uint8_t readPort(std::uint16_t address)
{
    return currentBus->in(address);
}

void waitMs(unsigned count)
{
    currentBus->wait(count);
}

std::int64_t monotonicNs() noexcept
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * std::int64_t{1'000'000'000} + t.tv_nsec;
}

void waitRealMs(unsigned count) noexcept
{
    static TMonotonicClock clock;
    static TRealWait realWait;
    realWait.wait(clock, count);
}

void TRealWait::wait(TWaitClock &clock, unsigned count) noexcept
{
    const std::int64_t start = clock.nowNs();
    const std::int64_t deadline = start + std::int64_t(count) * 1'000'000;
    const std::int64_t wakeAt = deadline - wakeLatencyNs - spinReserveNs;
    if (wakeAt > start) {
        while (!clock.sleepUntilNs(wakeAt)) {
            // Interrupted by a signal: sleep on to the same point.
        }
        const std::int64_t late =
            std::clamp<std::int64_t>(clock.nowNs() - wakeAt, 0, maxWakeLatencyNs);
        // A slow average, so that one late wake-up (a busy machine) does not make every
        // following wait spin long.
        wakeLatencyNs += (late - wakeLatencyNs) / 8;
    }
    while (clock.nowNs() < deadline) {
    }
}
