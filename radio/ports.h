#pragma once
// The three operations through which the card drivers reach their cards: write a byte to an
// I/O port, read a byte from one, and wait. They forward to the one installed bus, so the same
// drivers run on the hardware, on the simulated cards and on the recording bus of the tests.

#include <cstdint>

/// A port backend: the hardware, the simulated cards, or a recording for tests.
class TPortBus
{
public:
    virtual ~TPortBus() = default;
    /// One bus write; a byte equal to the previous one is written all the same.
    virtual void out(std::uint16_t address, std::uint8_t value) = 0;
    /// A fresh read of the address; an address with no card behind it reads 0xFF.
    virtual std::uint8_t in(std::uint16_t address) = 0;
    /// Returns no sooner than count milliseconds after the call (on the bus's own clock).
    virtual void wait(unsigned count) = 0;
};

/// Makes bus the one the port operations use and returns the one used before. A null bus
/// stands for a bus with no card fitted: writes go nowhere, reads give 0xFF, waits are real.
/// The caller keeps ownership.
TPortBus *installPortBus(TPortBus *bus) noexcept;

void writePort(std::uint16_t address, std::uint8_t value);
std::uint8_t readPort(std::uint16_t address);
void waitMs(unsigned count);

/// Waits count milliseconds of real time: never less, and on average only a few microseconds
/// more (the drivers clock their cards with 1 ms waits, dozens per tuning).
void waitRealMs(unsigned count) noexcept;

/// The system's monotonic clock, under waitRealMs: nanoseconds from an arbitrary start.
std::int64_t monotonicNs() noexcept;

/// The clock under a real wait: the system's monotonic clock, or a virtual one in tests.
class TWaitClock
{
public:
    virtual ~TWaitClock() = default;
    virtual std::int64_t nowNs() noexcept = 0;
    /// Sleeps until the clock reads at least untilNs, possibly later; false when a signal cut
    /// the sleep short.
    virtual bool sleepUntilNs(std::int64_t untilNs) noexcept = 0;
};

/// The wait of waitRealMs on any clock. It learns how late the clock's sleeps wake, sleeps to
/// that much before the deadline and spins the rest, so that it is neither early nor late by
/// more than the spin's own resolution.
class TRealWait
{
public:
    void wait(TWaitClock &clock, unsigned count) noexcept;

private:
    std::int64_t wakeLatencyNs = 60'000;
};
