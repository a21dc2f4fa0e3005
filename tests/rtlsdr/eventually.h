#pragma once
// Waiting in the tests for what the SDR card's own threads do: a test asks again and again
// whether it has happened, a millisecond apart, and gives up after ten seconds, far more than a
// loaded machine or the sanitizers' builds need.

#include <chrono>
#include <thread>

namespace sdrtest
{

/// Whether done came to hold within ten seconds.
template <class F> bool eventually(F done)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= giveUp)
            return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace sdrtest
