#include <cards/ports.h>

#include <sys/prctl.h>
#include <time.h>

#include <algorithm>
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

std::int64_t monotonicNs() noexcept
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return std::int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

timespec toTimespec(std::int64_t ns) noexcept
{
    timespec t;
    t.tv_sec = time_t(ns / 1'000'000'000);
    t.tv_nsec = long(ns % 1'000'000'000);
    return t;
}

// How late the kernel wakes a sleeper, learnt from the waits so far. The sleep ends this much
// (and a little more) before the deadline, and a short spin covers the rest, so the wait is
// neither early nor late by more than the spin's own resolution.
std::int64_t wakeLatencyNs = 60'000;
constexpr std::int64_t spinReserveNs = 15'000;
constexpr std::int64_t maxWakeLatencyNs = 500'000;

void lowerTimerSlack() noexcept
{
    // The default slack of 50 µs lets the kernel wake us that much later, to batch timers.
    static const bool done = [] {
        prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
        return true;
    }();
    (void)done;
}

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

void waitRealMs(unsigned count) noexcept
{
    lowerTimerSlack();
    const std::int64_t start = monotonicNs();
    const std::int64_t deadline = start + std::int64_t(count) * 1'000'000;
    const std::int64_t wakeAt = deadline - wakeLatencyNs - spinReserveNs;
    if (wakeAt > start) {
        const timespec until = toTimespec(wakeAt);
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) != 0) {
            // Interrupted by a signal: sleep on to the same point.
        }
        const std::int64_t late =
            std::clamp<std::int64_t>(monotonicNs() - wakeAt, 0, maxWakeLatencyNs);
        // A slow average, so that one late wake-up (a busy machine) does not make every
        // following wait spin long.
        wakeLatencyNs += (late - wakeLatencyNs) / 8;
    }
    while (monotonicNs() < deadline) {
    }
}
