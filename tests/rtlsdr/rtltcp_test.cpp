// The rtl_tcp client against the synthetic band's server over loopback: the card receives
// through it, its commands arrive whole, and a connection that drops mid-play leaves a card
// that still answers. Against a scripted server on a socket pair: greetings of every kind,
// samples that come one byte at a time, in floods, or cut off mid-sample, and retunes that
// drop what came before without swapping I and Q.

#include "eventually.h"

#include <cards/rtlsdr/bandscan.h>
#include <cards/rtlsdr/rtlsdrcard.h>
#include <cards/rtlsdr/rtltcpserver.h>
#include <cards/rtlsdr/tcpsource.h>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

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

using sdrtest::eventually;

struct Served {
    // Paced as a stick delivers, as a real server is.
    TRtlTcpServer server;
    std::uint16_t port;
    std::thread thread;
    explicit Served(std::uint64_t dropAfter = 0, TRtlTcpServer::THabits habits = {},
                    std::vector<TSynthStation> stations = band())
        : server(std::move(stations), 40, true)
    {
        server.habits = habits;
        port = server.listen(0);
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

TEST(RtlTcp, NeitherAQueueOfTheOldTuningNorTheBufferBeingFilledComesIntoACapture)
{
    // The server holds 8 MB of the tuning before (as after a client that has not read for four
    // seconds), and sends its stick's buffers of 256 KiB whole, as rtl_tcp does.
    const std::vector<std::uint32_t> stations = {87500, 89100, 95000, 100100, 101700, 107400};
    TRtlTcpServer::THabits habits;
    habits.backlogBytes = 8 << 20;
    {
        SCOPED_TRACE("the band scan's sweep, the first thing done after the start");
        Served served(0, habits, TSyntheticBand::stationsFor(stations, {}));
        TSourceReport problem;
        auto source = openRtlTcp("127.0.0.1:" + std::to_string(served.port), problem);
        ASSERT_NE(source, nullptr);
        std::vector<TFoundStation> found;
        ASSERT_TRUE(sweepBand(*source, 87000, 108000, TBandScanLimits{}, found));
        std::vector<std::uint32_t> kHz;
        for (const TFoundStation &f : found)
            kHz.push_back(f.kHz);
        EXPECT_EQ(kHz, stations);
    }
    {
        SCOPED_TRACE("the card's first tuning");
        Served served(0, habits);
        TRtlSdrCard card("rtltcp", openRtlTcp, isServerArgument, false);
        card.useSound(std::make_unique<TSilent>());
        ASSERT_EQ(card.detect(), 0);
        card.setFrequency(101700);
        EXPECT_NE(card.isTuned(), 0);
        card.setFrequency(101750);
        EXPECT_EQ(card.isTuned(), 0);
        card.setFrequency(91200);
        EXPECT_NE(card.isTuned(), 0);
    }
}

TEST(RtlTcp, AServerThatGreetsAndThenSaysNothingIsLost)
{
    TRtlTcpServer::THabits habits;
    habits.quiet = true;
    Served served(0, habits);
    std::atomic<std::int64_t> ns{1'000'000'000};
    std::atomic<unsigned> looks{0};
    TRtlSdrCard card("rtltcp", openRtlTcp, isServerArgument, false);
    card.useSound(std::make_unique<TSilent>());
    card.useClock([&] {
        ++looks;
        return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(ns.load()));
    });
    ASSERT_EQ(card.detect(), 0);
    ASSERT_EQ(card.startScan(), 0);
    ASSERT_TRUE(eventually([&] { return looks > 2; }));
    EXPECT_FALSE(card.lost());
    ns += 2'100'000'000;
    ASSERT_TRUE(eventually([&] { return card.lost(); }));
    // The scan's window ends, with nothing found.
    TScanProgress progress;
    int state = 1;
    ASSERT_TRUE(eventually([&] { return (state = card.scanProgress(progress)) != 1; }));
    EXPECT_EQ(state, -1);
    EXPECT_TRUE(progress.found.empty());
}

TEST(RtlTcp, NoServerOrNoGreetingIsSaid)
{
    // A port that was free a moment ago: nothing listens there.
    std::uint16_t port;
    {
        TRtlTcpServer probe({}, 40, false);
        port = probe.listen(0);
    }
    TSourceReport problem;
    EXPECT_EQ(openRtlTcp("127.0.0.1:" + std::to_string(port), problem), nullptr);
    EXPECT_EQ(problem, TSourceProblem::unreachable);
    EXPECT_EQ(problem.error(), ECONNREFUSED) << "the system's reason kept";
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

/// A server that is a socket pair's other end: what the test writes there is what the client
/// receives.
struct TScripted {
    int server = -1;
    std::unique_ptr<TIqSource> source;
    TSourceReport problem;

    /// Connects a client to the server, which has already said greeting (and closed the
    /// connection after it when closed).
    explicit TScripted(const std::string &greeting, bool closed = false)
    {
        int pair[2];
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
        server = pair[1];
        say(greeting);
        if (closed)
            shutdown(server, SHUT_WR);
        source = rtlTcpOnSocket(pair[0], problem);
    }
    ~TScripted() { close(server); }
    void say(const std::string &bytes) const
    {
        EXPECT_EQ(send(server, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
    }
    /// Everything the client reads until the connection ends, in reads of size bytes.
    std::string readAll(std::size_t size = 64) const
    {
        std::string got;
        std::vector<std::uint8_t> buffer(size);
        while (const std::size_t n = source->read(buffer.data(), buffer.size())) {
            EXPECT_EQ(n % 2, 0u);
            got.append(buffer.begin(), buffer.begin() + std::ptrdiff_t(n));
        }
        return got;
    }
};

std::string greeting(std::uint32_t tuner, std::uint32_t gains)
{
    const char bytes[12] = {'R',
                            'T',
                            'L',
                            '0',
                            char(tuner >> 24),
                            char(tuner >> 16),
                            char(tuner >> 8),
                            char(tuner),
                            char(gains >> 24),
                            char(gains >> 16),
                            char(gains >> 8),
                            char(gains)};
    return std::string(bytes, sizeof bytes);
}

/// Samples whose I bytes are even and Q bytes odd, from the stream's position at on: a pair
/// read with its bytes swapped shows.
std::string samples(std::size_t count, std::size_t at = 0)
{
    std::string bytes;
    for (std::size_t k = at; k < at + count; ++k)
        bytes += char(std::uint8_t((k / 2 % 128) << 1 | (k % 2)));
    return bytes;
}

bool pairsInOrder(const std::string &bytes)
{
    for (std::size_t k = 0; k + 1 < bytes.size(); k += 2)
        if (bytes[k] & 1 || !(bytes[k + 1] & 1))
            return false;
    return bytes.size() % 2 == 0;
}

TEST(RtlTcpServerSays, GreetingsOfEveryKind)
{
    const struct {
        const char *name;
        std::string said;
        bool taken;
        TSourceReport problem;
    } cases[] = {
        {"a greeting with a known tuner", greeting(5, 29), true, TSourceReport{}},
        {"a tuner and gain count never heard of", greeting(0xFFFFFFFF, 0xFFFFFFFF), true,
         TSourceReport{}},
        {"no gains at all", greeting(0, 0), true, TSourceReport{}},
        {"nothing, then the end", "", false, TSourceProblem::silentServer},
        {"half a greeting, then the end", "RTL0\x00\x00", false, TSourceProblem::notServer},
        {"another protocol", "HTTP/1.1 400 Bad Request\r\n\r\n", false, TSourceProblem::notServer},
        {"lower case", "rtl0" + greeting(5, 29).substr(4), false, TSourceProblem::notServer},
    };
    for (const auto &c : cases) {
        TScripted scripted(c.said, true);
        EXPECT_EQ(scripted.source != nullptr, c.taken) << c.name;
        if (!scripted.source) {
            EXPECT_EQ(scripted.problem, c.problem) << c.name;
        } else {
            EXPECT_EQ(scripted.readAll(), "") << c.name;
        }
    }
}

TEST(RtlTcpServerSays, SamplesCutOffMidSampleEndInWholeSamplesAndALoss)
{
    TScripted scripted(greeting(5, 29) + samples(9), true);
    ASSERT_NE(scripted.source, nullptr);
    EXPECT_EQ(scripted.readAll(), samples(8));
    EXPECT_EQ(scripted.source->problem(), TSourceProblem::lost);
}

TEST(RtlTcpServerSays, SamplesOneByteAtATimeComeInOrder)
{
    const std::string said = greeting(5, 29) + samples(301);
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    std::thread server([&] {
        for (char c : said)
            send(pair[1], &c, 1, MSG_NOSIGNAL);
        shutdown(pair[1], SHUT_WR);
    });
    TSourceReport problem;
    auto source = rtlTcpOnSocket(pair[0], problem);
    ASSERT_NE(source, nullptr);
    std::string got;
    std::uint8_t buffer[6];
    while (const std::size_t n = source->read(buffer, sizeof buffer))
        got.append(buffer, buffer + n);
    server.join();
    close(pair[1]);
    EXPECT_EQ(got, samples(300));
}

TEST(RtlTcpServerSays, ARetuneDropsWhatCameBeforeAndKeepsIAndQInPlace)
{
    // An odd count queued: the byte that would complete its last sample is dropped too.
    {
        TScripted scripted(greeting(5, 29) + samples(7));
        ASSERT_NE(scripted.source, nullptr);
        EXPECT_TRUE(scripted.source->tune(100000000, 1024000));
        scripted.say(samples(9, 7));
        shutdown(scripted.server, SHUT_WR);
        EXPECT_EQ(scripted.readAll(), samples(8, 8));
    }
    // Half a sample held back by a read: its other half is dropped with it.
    {
        TScripted scripted(greeting(5, 29) + samples(3));
        ASSERT_NE(scripted.source, nullptr);
        std::uint8_t buffer[64];
        EXPECT_EQ(scripted.source->read(buffer, sizeof buffer), 2u);
        EXPECT_TRUE(scripted.source->tune(100000000, 1024000));
        scripted.say(samples(7, 3));
        shutdown(scripted.server, SHUT_WR);
        EXPECT_EQ(scripted.readAll(), samples(6, 4));
    }
}

TEST(RtlTcpServerSays, AFloodWithoutPauseNeitherHoldsARetuneNorSwapsIAndQ)
{
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    std::atomic<bool> done{false};
    const std::string said = greeting(5, 29);
    ASSERT_EQ(send(pair[1], said.data(), said.size(), MSG_NOSIGNAL), ssize_t(said.size()));
    // Odd-sized writes as fast as the socket takes them, until the client is done.
    std::thread server([&] {
        std::size_t at = 0;
        const std::string chunk = samples(65535 * 2);
        std::uint8_t commands[256];
        while (!done) {
            const std::size_t size = 1 + at % 2 + 2 * (at % 32749);
            const ssize_t n = send(pair[1], chunk.data() + at % 2, size, MSG_NOSIGNAL);
            if (n <= 0)
                break;
            at += std::size_t(n);
            while (recv(pair[1], commands, sizeof commands, MSG_DONTWAIT) > 0) {
            }
        }
        shutdown(pair[1], SHUT_WR);
    });
    TSourceReport problem;
    auto source = rtlTcpOnSocket(pair[0], problem);
    ASSERT_NE(source, nullptr);
    std::vector<std::uint8_t> buffer(16383 * 2);
    bool inOrder = true;
    // A flood is taken for a queue being caught up with, for half a second after each retune;
    // a retune every twenty reads shows that it ends all the same.
    for (int i = 0; i < 200; ++i) {
        if (i % 20 == 0) {
            EXPECT_TRUE(source->tune(90000000 + std::uint32_t(i) * 100000, 1024000));
        }
        const std::size_t n = source->read(buffer.data(), buffer.size() - std::size_t(i % 3) * 2);
        ASSERT_NE(n, 0u);
        inOrder = inOrder && pairsInOrder(std::string(buffer.begin(), buffer.begin() + long(n)));
    }
    EXPECT_TRUE(inOrder);
    done = true;
    source->cancel();
    server.join();
    close(pair[1]);
}

} // namespace

namespace
{

/// The commands a scripted server has received so far, as (code, value) pairs.
std::vector<std::pair<int, std::uint32_t>> commandsAt(int server)
{
    std::vector<std::pair<int, std::uint32_t>> got;
    std::uint8_t bytes[5 * 16];
    const ssize_t n = recv(server, bytes, sizeof bytes, MSG_DONTWAIT);
    for (ssize_t at = 0; at + 5 <= n; at += 5)
        got.emplace_back(bytes[at], std::uint32_t(bytes[at + 1]) << 24 |
                                        std::uint32_t(bytes[at + 2]) << 16 |
                                        std::uint32_t(bytes[at + 3]) << 8 | bytes[at + 4]);
    return got;
}

} // namespace

TEST(RtlTcpServerSays, GainAndCorrectionGoAsCommandsForTheAnnouncedTuner)
{
    using TCommands = std::vector<std::pair<int, std::uint32_t>>;
    struct TCase {
        const char *name;
        std::string said;
        TStickTuning asked;
        int gainTaken;
        TCommands sent; ///< after the greeting's gain mode 0
    };
    const TCase cases[] = {
        {"an R820T takes its nearest gain",
         greeting(5, 29),
         {false, 300, 0},
         297,
         {{0x03, 1}, {0x04, 297}}},
        {"an E4000 has other gains",
         greeting(1, 14),
         {false, 300, 0},
         290,
         {{0x03, 1}, {0x04, 290}}},
        {"a tuner not known gets the gain asked for",
         greeting(0, 0),
         {false, 304, 0},
         304,
         {{0x03, 1}, {0x04, 304}}},
        {"a negative correction goes as its two's complement",
         greeting(5, 29),
         {true, 0, -12},
         0,
         {{0x05, 0xFFFFFFF4u}}},
        {"both", greeting(5, 29), {false, 496, 57}, 496, {{0x03, 1}, {0x04, 496}, {0x05, 57}}},
        {"the tuner's own gain and no error send nothing more",
         greeting(5, 29),
         {true, 0, 0},
         0,
         {}},
    };
    for (const TCase &c : cases) {
        TScripted scripted(c.said);
        ASSERT_NE(scripted.source, nullptr) << c.name;
        TStickTuning tuning = c.asked;
        EXPECT_TRUE(scripted.source->adjust(tuning)) << c.name;
        EXPECT_EQ(tuning.gainTenthsDb, c.gainTaken) << c.name;
        TCommands expected{{0x03, 0}};
        expected.insert(expected.end(), c.sent.begin(), c.sent.end());
        EXPECT_EQ(commandsAt(scripted.server), expected) << c.name;
    }
}

TEST(RtlTcp, TheServerTakesTheGainAndTheCorrectionTakesOutItsStickError)
{
    struct TCase {
        TStickTuning asked;
        int mode, gain, correction;
    };
    const TCase cases[] = {
        {{false, 300, 57}, 1, 297, 57},
        {{true, 0, 0}, 0, 0, 0},
    };
    for (const TCase &c : cases) {
        Served served;
        ASSERT_NE(served.port, 0);
        served.server.errorPpm = 57;
        TRtlSdrCard card("rtltcp", openRtlTcp, isServerArgument, false);
        card.useSound(std::make_unique<TSilent>());
        card.useTuning(c.asked);
        ASSERT_EQ(card.detect(), 0);
        EXPECT_FALSE(card.tuningRefused());
        EXPECT_EQ(card.tuning().gainTenthsDb, c.gain) << "the gain the card shows is the tuner's";
        card.unmute();
        card.setFrequency(101700);
        EXPECT_NE(card.isTuned(), 0);
        EXPECT_TRUE(eventually([&] { return served.server.frequency == 101700000u - 256000u; }));
        EXPECT_EQ(served.server.gainMode, c.mode);
        EXPECT_EQ(served.server.gain, c.gain);
        EXPECT_EQ(served.server.correction, c.correction);
        // 57 ppm of 101.444 MHz is 5.8 kHz: corrected, the band is heard where it was asked for.
        const std::uint32_t asked = served.server.frequency;
        if (c.correction == 57)
            EXPECT_EQ(served.server.receivedHz, asked);
        else
            EXPECT_EQ(served.server.receivedHz, asked + 5782u);
    }
}
