#pragma once
// A port bus that passes every access on and adds up the waits the drivers ask for, so that a
// benchmark can hold the time it measured against the card's own waits.

#include <radio/ports.h>

#include <chrono>
#include <cstdint>

class TCountingBus final : public TPortBus
{
public:
    /// inner: the bus that does the work; null stands for a bus with no card fitted (writes go
    /// nowhere, reads give 0xFF, waits are real), as the port operations' own default.
    explicit TCountingBus(TPortBus *aInner = nullptr) : inner(aInner) {}

    void out(std::uint16_t address, std::uint8_t value) override
    {
        ++writes;
        if (inner)
            inner->out(address, value);
    }
    std::uint8_t in(std::uint16_t address) override
    {
        ++reads;
        return inner ? inner->in(address) : 0xFF;
    }
    void wait(unsigned count) override
    {
        waitedMs += count;
        const auto start = std::chrono::steady_clock::now();
        if (inner)
            inner->wait(count);
        else
            waitRealMs(count);
        waitSeconds +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    std::uint64_t waitedMs = 0; ///< the sum of the waits asked for
    double waitSeconds = 0;     ///< the time spent in them
    std::uint64_t writes = 0;
    std::uint64_t reads = 0;

private:
    TPortBus *inner;
};
