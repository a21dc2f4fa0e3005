/*
 * Gives simulations real time counted from the clock's construction, and station names of even
 * width.
 */
#include <radio/sim/simulation.h>

#include <radio/ports.h>

#include <cstdio>

TRealClock::TRealClock() : startNs(monotonicNs()) {}

std::uint64_t TRealClock::nowUs()
{
    return std::uint64_t(monotonicNs() - startNs) / 1000;
}

void TRealClock::sleepMs(unsigned count)
{
    waitRealMs(count);
}

std::string simStationName(std::uint32_t kHz)
{
    char name[16];
    // 87500 gives "FM 87.50", padded to match "FM101.70".
    std::snprintf(name, sizeof name, "FM%6.2f", kHz / 1000.0);
    return name;
}
