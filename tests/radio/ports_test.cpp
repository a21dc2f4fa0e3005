#include "../port/sequence.h"

#include <radio/ports.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

namespace
{

TEST(Ports, ForwardToTheInstalledBusInCallOrder)
{
    TRecordingBus bus;
    bus.answer(0x30C, 0xFA);
    writePort(0x30C, 0xC9);
    writePort(0x30C, 0xC9);
    waitMs(150);
    EXPECT_EQ(readPort(0x30C), 0xFA);
    EXPECT_EQ(readPort(0x20C), 0xFF) << "nothing fitted there";
    EXPECT_TRUE(sameSequence(bus.events, {out(0x30C, 0xC9), out(0x30C, 0xC9), wait(150),
                                          in(0x30C, 0xFA), in(0x20C, 0xFF)}));
    EXPECT_EQ(bus.elapsedMs, 150u);
}

TEST(Ports, ABusPutsThePreviousOneBack)
{
    TRecordingBus outer;
    {
        TRecordingBus inner;
        writePort(0x300, 1);
        EXPECT_EQ(inner.events.size(), 1u);
    }
    writePort(0x300, 2);
    EXPECT_TRUE(sameSequence(outer.events, {out(0x300, 2)}));
}

TEST(Ports, WithoutABusNoCardAnswers)
{
    EXPECT_EQ(installPortBus(nullptr), nullptr);
    writePort(0x384, 0x08);
    EXPECT_EQ(readPort(0x385), 0xFF);
}

// A clock that waits for nobody: each reading moves it on by the cost of one reading, and a
// sleep wakes a set time late, or is cut short by a signal halfway.
class TVirtualWaitClock final : public TWaitClock
{
public:
    std::int64_t now = 1'000'000'000;
    std::int64_t readingNs = 300;
    std::int64_t lateNs = 0;
    int signals = 0; ///< how many of the next sleeps a signal cuts short
    int sleeps = 0;

    std::int64_t nowNs() noexcept override { return now += readingNs; }
    bool sleepUntilNs(std::int64_t untilNs) noexcept override
    {
        ++sleeps;
        if (signals > 0) {
            --signals;
            now += (untilNs - now) / 2;
            return false;
        }
        now = std::max(now, untilNs + lateNs);
        return true;
    }
};

/// How long one wait of ms took on the clock, in ns.
std::int64_t timedWait(TRealWait &realWait, TVirtualWaitClock &clock, unsigned ms)
{
    const std::int64_t start = clock.now;
    realWait.wait(clock, ms);
    return clock.now - start;
}

TEST(RealWait, NeverEarlyAndSoonOnTimeWhateverTheWakeLatency)
{
    // 2 ms late is beyond anything the wait learns: such a wait is late, but still not early.
    for (std::int64_t lateNs : {0, 60'000, 300'000, 2'000'000}) {
        for (unsigned ms : {1u, 2u, 150u}) {
            SCOPED_TRACE(testing::Message() << ms << " ms, sleeps wake " << lateNs << " ns late");
            TVirtualWaitClock clock;
            clock.lateNs = lateNs;
            TRealWait realWait;
            std::int64_t took = 0;
            for (int i = 0; i < 60; ++i) {
                took = timedWait(realWait, clock, ms);
                ASSERT_GE(took, std::int64_t(ms) * 1'000'000) << "wait " << i;
            }
            if (lateNs <= 300'000) {
                EXPECT_LE(took - std::int64_t(ms) * 1'000'000, 5'000) << "once learnt";
            }
        }
    }
}

TEST(RealWait, ASignalDuringTheSleepDoesNotEndTheWait)
{
    TVirtualWaitClock clock;
    clock.signals = 3;
    TRealWait realWait;
    EXPECT_GE(timedWait(realWait, clock, 150), 150'000'000);
    EXPECT_EQ(clock.sleeps, 4) << "it slept on after each signal";
}

TEST(RealWait, NothingToWaitForReturnsAtOnce)
{
    TVirtualWaitClock clock;
    TRealWait realWait;
    EXPECT_LE(timedWait(realWait, clock, 0), 1'000);
    EXPECT_EQ(clock.sleeps, 0);
}

} // namespace
