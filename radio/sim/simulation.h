#pragma once
// What the simulations of every kind of card share: the clock they run on, and the programme
// name a simulated station sends, so that the simulated V4L2 receivers and stick hear the same
// stations alike.

#include <cstdint>
#include <string>

/// The time the simulations run on: real in the program, virtual in the tests.
class TSimClock
{
public:
    virtual ~TSimClock() = default;
    /// Microseconds since the clock started.
    virtual std::uint64_t nowUs() = 0;
    virtual void sleepMs(unsigned count) = 0;
};

/// Real time: a wait really waits, as precisely as on the hardware.
class TRealClock final : public TSimClock
{
public:
    TRealClock();
    std::uint64_t nowUs() override;
    void sleepMs(unsigned count) override;

private:
    std::int64_t startNs;
};

/// The programme name a simulated station sends: "FM" and its frequency in MHz.
std::string simStationName(std::uint32_t kHz);
