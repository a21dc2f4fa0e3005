#pragma once
// Time for the simulated bus in tests: a wait moves the clock on at once.

#include <cards/port/sim/simbus.h>

class TVirtualClock final : public TSimClock
{
public:
    std::uint64_t nowUs() override { return us; }
    void sleepMs(unsigned count) override { us += std::uint64_t(count) * 1000; }
    std::uint64_t us = 0;
};

/// A simulated bus on a virtual clock, installed as the port bus while it lives.
class TTestBus
{
public:
    explicit TTestBus(std::FILE *trace = nullptr) : bus(clock, trace)
    {
        previous = installPortBus(&bus);
    }
    ~TTestBus() { installPortBus(previous); }
    TTestBus(const TTestBus &) = delete;
    TTestBus &operator=(const TTestBus &) = delete;

    TVirtualClock clock;
    TSimBus bus;

private:
    TPortBus *previous;
};
