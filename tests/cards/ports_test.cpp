/*
 * Checks that port writes, reads and waits reach the installed bus, and that the port window has
 * exact bounds. A TRecordingBus installs itself when constructed and restores the one before it
 * when destroyed, so buses must nest like scopes. The last test uses the real clock instead of a
 * recording.
 */
#include "sequence.h"

#include <cards/ports.h>

#include <gtest/gtest.h>

#include <chrono>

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
    // Null comes back because no bus was left installed by an earlier test.
    EXPECT_EQ(installPortBus(nullptr), nullptr);
    writePort(0x384, 0x08);
    EXPECT_EQ(readPort(0x385), 0xFF);
}

TEST(PortWindow, HoldsExactlyTheCardsPorts)
{
    EXPECT_TRUE(inPortWindow(0x200, 1));
    EXPECT_TRUE(inPortWindow(0x3FF, 1));
    // The second argument counts ports: two from 0x3FE end at 0x3FF, but two from 0x3FF would need
    // 0x400.
    EXPECT_TRUE(inPortWindow(0x3FE, 2));
    EXPECT_FALSE(inPortWindow(0x3FF, 2));
    EXPECT_FALSE(inPortWindow(0x1FF, 1));
    EXPECT_FALSE(inPortWindow(0x400, 1));
    EXPECT_FALSE(inPortWindow(-1, 1));
    // Adding the count to this port would overflow a 32-bit int.
    EXPECT_FALSE(inPortWindow(0x7FFFFFFF, 1));
}

// The one real-time check: a wait may be late by a little, never early.
TEST(RealWait, NeverReturnsEarly)
{
    using clock = std::chrono::steady_clock;
    for (unsigned ms : {1u, 1u, 1u, 1u, 1u, 2u, 0u}) {
        const auto start = clock::now();
        waitRealMs(ms);
        EXPECT_GE(clock::now() - start, std::chrono::milliseconds(ms));
    }
}

} // namespace
