// The rtl_tcp client against the synthetic band's server over loopback: the card receives
// through it, its commands arrive whole, and a connection that drops mid-play leaves a card
// that still answers.

#include <sdr/rtlsdrcard.h>
#include <sdr/rtltcpserver.h>
#include <sdr/tcpsource.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace
{

std::vector<TSynthStation> band()
{
    std::vector<TSynthStation> names(1);
    names[0].kHz = 101700;
    names[0].ps = "MAYAK";
    return TSyntheticBand::stationsFor({91200, 101700}, names);
}

struct TSilent final : TSoundOutput {
    void write(const std::int16_t *, std::size_t) override {}
};

template <class F> bool eventually(F done)
{
    for (int i = 0; i < 2000; ++i) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

struct Served {
    // Paced as a stick delivers, as a real server is: what is on its way after a retune is
    // then no more than the settling the card drops.
    TRtlTcpServer server{band(), 40, true};
    std::uint16_t port = server.listen(0);
    std::thread thread;
    explicit Served(std::uint64_t dropAfter = 0)
    {
        thread = std::thread([this, dropAfter] { server.serve(dropAfter); });
        setenv("RADIO", ("rtltcp 127.0.0.1:" + std::to_string(port)).c_str(), 1);
    }
    ~Served()
    {
        server.stop();
        thread.join();
        unsetenv("RADIO");
    }
};

TEST(RtlTcp, TheCardReceivesThroughTheServer)
{
    Served served;
    ASSERT_NE(served.port, 0);
    TRtlSdrCard card("rtltcp", openRtlTcp, isServerArgument, false);
    card.useSound(std::make_unique<TSilent>());
    ASSERT_EQ(card.detect(), 0);
    card.unmute();
    card.setFrequency(101700);
    EXPECT_NE(card.isTuned(), 0);
    EXPECT_EQ(served.server.frequency, 101700000u - 256000u);
    EXPECT_EQ(served.server.sampleRate, 1024000u);
    EXPECT_TRUE(eventually([&] { return card.rdsName() == "MAYAK"; }));
    card.setFrequency(96000);
    EXPECT_EQ(card.isTuned(), 0);
    card.setFrequency(91200);
    EXPECT_NE(card.isTuned(), 0);
}

TEST(RtlTcp, ADroppedConnectionEndsReceptionAndTheCardGoesOn)
{
    // About a second of IQ, then the server closes the connection.
    Served served(2 * 1024000);
    TRtlSdrCard card("rtltcp", openRtlTcp, isServerArgument, false);
    card.useSound(std::make_unique<TSilent>());
    ASSERT_EQ(card.detect(), 0);
    card.unmute();
    card.setFrequency(91200);
    ASSERT_TRUE(eventually([&] { return card.lost(); }));
    EXPECT_EQ(card.setFrequency(101700), 0);
    EXPECT_EQ(card.frequency(), 101700u);
    EXPECT_EQ(card.isTuned(), 0);
    EXPECT_EQ(card.stereo(), 0);
    EXPECT_EQ(card.startScan(), -1);
    EXPECT_EQ(card.receivesRds(), 0);
}

TEST(RtlTcp, NoServerOrNoGreetingIsSaid)
{
    // A port that was free a moment ago: nothing listens there.
    std::uint16_t port;
    {
        TRtlTcpServer probe({}, 40, false);
        port = probe.listen(0);
    }
    TSourceProblem problem = TSourceProblem::none;
    EXPECT_EQ(openRtlTcp("127.0.0.1:" + std::to_string(port), problem), nullptr);
    EXPECT_EQ(problem, TSourceProblem::unreachable);
}

TEST(RtlTcp, ServerAddresses)
{
    struct {
        const char *argument;
        bool good;
    } cases[] = {
        {"", true},
        {"127.0.0.1:1234", true},
        {"radio.example:1", true},
        {"[::1]:1234", true},
        {"[fe80::1]:65535", true},
        {"127.0.0.1", false},
        {"127.0.0.1:", false},
        {"127.0.0.1:0", false},
        {"127.0.0.1:65536", false},
        {"127.0.0.1:12x", false},
        {"::1:1234", false},
        {"[::1]", false},
        {"[nonsense]:1234", false},
        {":1234", false},
        {"host name:1234", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(isServerArgument(c.argument), c.good) << c.argument;
}

} // namespace
