#pragma once
// A small rtl_tcp server of the synthetic band on the loopback interface: the greeting, then
// the band's IQ paced as a stick delivers it, retuned by the frequency and sample rate commands
// (split or run together in any way). As rtl_tcp does, it gathers the stick's samples in
// buffers of 256 KiB and queues each whole one for sending (up to 500 of them, about 128 MB),
// so a client that reads late gets megabytes of an old tuning. The tests and the rtltcp-synth
// program serve with it.

#include <cards/rtlsdr/syntheticband.h>

#include <atomic>
#include <cstdint>

class TRtlTcpServer
{
public:
    /// How the server behaves besides: set before serve.
    struct THabits {
        std::size_t bufferBytes = 262144; ///< the stick's transfers it sends whole
        std::size_t queuedBuffers = 500;  ///< beyond, a new buffer is dropped
        /// Bytes already queued at the first tuning when a client connects, as when the client
        /// has left the connection unread for a while.
        std::size_t backlogBytes = 0;
        /// After the greeting nothing more is sent (commands are still taken), as a server
        /// whose stick hangs.
        bool quiet = false;
    };
    THabits habits;

    TRtlTcpServer(std::vector<TSynthStation> stations, double noiseCnrDb, bool realTime);
    ~TRtlTcpServer();

    /// Listens on 127.0.0.1 at port (0: any free one); the port, or 0 when it cannot.
    std::uint16_t listen(std::uint16_t port);
    /// Serves clients one after the other until stop; with dropAfterBytes > 0 the connection
    /// is closed after that many bytes of IQ (as a server that goes away).
    void serve(std::uint64_t dropAfterBytes = 0);
    /// From another thread: serve returns soon.
    void stop();

    /// The last frequency and sample rate a client asked for.
    std::atomic<std::uint32_t> frequency{0}, sampleRate{0};
    /// The last gain mode (1: manual), gain (tenths of a dB) and correction (ppm) a client
    /// asked for.
    std::atomic<int> gainMode{0}, gain{0}, correction{0};
    /// The served stick's own frequency error in ppm, set before serving: the band is heard
    /// that far off until a client's correction takes it out.
    std::atomic<int> errorPpm{0};
    /// Where the band is received from: the frequency asked for, moved by the error left.
    std::atomic<std::uint32_t> receivedHz{0};
    std::atomic<unsigned> connections{0};

private:
    std::vector<TSynthStation> band;
    double cnr;
    bool paced;
    int listener = -1;
    std::atomic<bool> stopping{false};
    void serveClient(int client, std::uint64_t dropAfterBytes);
    void obey(std::uint8_t code, std::uint32_t value);
    std::uint32_t received(std::uint32_t centreHz);
};
