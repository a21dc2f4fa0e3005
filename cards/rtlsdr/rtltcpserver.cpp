/*
 * Plays the part of an rtl_tcp stick on a TCP socket, with samples from a synthetic source. Call
 * listen first, then serve, which blocks until another thread calls stop. One thread does
 * everything for a client: each round of its loop takes the commands that have arrived, retunes
 * the source, adds samples to a buffer and sends what the socket accepts. What clients ask for is
 * kept in atomics that other threads can read, and it outlasts the connection.
 */
#include <cards/rtlsdr/rtltcpserver.h>

#include <cards/rtlsdr/tcpsource.h>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <vector>

namespace
{

constexpr std::uint32_t tunerR820T = 5;
constexpr std::uint32_t r820tGains = 29;
constexpr int pollMs = 50;

// Big-endian whatever the host's byte order: 5 is stored as 0, 0, 0, 5.
void put32(std::uint8_t *at, std::uint32_t v)
{
    at[0] = std::uint8_t(v >> 24);
    at[1] = std::uint8_t(v >> 16);
    at[2] = std::uint8_t(v >> 8);
    at[3] = std::uint8_t(v);
}

bool sendAll(int fd, const std::uint8_t *data, std::size_t size)
{
    while (size > 0) {
        // MSG_NOSIGNAL turns a client that has gone into an error return; without it SIGPIPE would
        // end the process. A short send only moves the pointer on, and the loop sends the rest.
        const ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= std::size_t(n);
    }
    return true;
}

} // namespace

TRtlTcpServer::TRtlTcpServer(std::vector<TSynthStation> stations, double noiseCnrDb, bool realTime)
    : band(std::move(stations)), cnr(noiseCnrDb), paced(realTime)
{
}

TRtlTcpServer::~TRtlTcpServer()
{
    if (listener >= 0)
        close(listener);
}

std::uint16_t TRtlTcpServer::listen(std::uint16_t port)
{
    listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0)
        return 0;
    const int on = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) < 0 ||
        ::listen(listener, 1) < 0 ||
        getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) < 0)
        return 0;
    // getsockname has overwritten address with the bound one, so a request for port 0 returns the
    // port the system picked.
    return ntohs(address.sin_port);
}

void TRtlTcpServer::stop()
{
    stopping = true;
}

void TRtlTcpServer::serve(std::uint64_t dropAfterBytes)
{
    while (!stopping) {
        // The timeout bounds how long a stop goes unnoticed, since stop only sets a flag and wakes
        // nothing.
        pollfd p{listener, POLLIN, 0};
        if (poll(&p, 1, pollMs) <= 0)
            continue;
        const int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        ++connections;
        serveClient(client, dropAfterBytes);
        close(client);
    }
}

void TRtlTcpServer::serveClient(int client, std::uint64_t dropAfterBytes)
{
    std::uint8_t greeting[12] = {'R', 'T', 'L', '0'};
    put32(greeting + 4, tunerR820T);
    put32(greeting + 8, r820tGains);
    if (!sendAll(client, greeting, sizeof greeting))
        return;
    TSyntheticSource source(band, cnr, paced);
    std::uint32_t centre = 100000000, rate = 1024000;
    source.tune(received(centre), rate);
    // Whole buffers waiting to be sent, the first of them partly sent already.
    std::deque<std::vector<std::uint8_t>> queue;
    std::size_t frontSent = 0;
    const std::size_t bufferBytes = std::max<std::size_t>(habits.bufferBytes, 2) & ~std::size_t(1);
    if (habits.backlogBytes > 0) {
        // A separate unpaced source makes the backlog without waiting for real time. With 600000
        // bytes asked for and the default buffer, it queues 262144, 262144 and 75712.
        TSyntheticSource old(band, cnr, false);
        old.tune(received(centre), rate);
        for (std::size_t left = habits.backlogBytes; left > 0;) {
            std::vector<std::uint8_t> buffer(std::min(left, bufferBytes));
            for (std::size_t at = 0; at < buffer.size();)
                at += old.read(buffer.data() + at, buffer.size() - at);
            left -= buffer.size();
            queue.push_back(std::move(buffer));
        }
    }
    std::vector<std::uint8_t> commands, filling, piece(16384);
    std::uint64_t sent = 0;
    while (!stopping) {
        // Commands come five bytes each, however the network cuts them.
        std::uint8_t incoming[64];
        while (true) {
            const ssize_t n = recv(client, incoming, sizeof incoming, MSG_DONTWAIT);
            if (n == 0)
                return;
            if (n < 0)
                break;
            commands.insert(commands.end(), incoming, incoming + n);
        }
        // Seven bytes give one command and leave two for the next round. The value is big-endian:
        // 05 F5 E1 00 is 100000000.
        while (commands.size() >= 5) {
            const std::uint32_t value = (std::uint32_t(commands[1]) << 24) |
                                        (std::uint32_t(commands[2]) << 16) |
                                        (std::uint32_t(commands[3]) << 8) | commands[4];
            if (commands[0] == rtlTcpFrequency)
                centre = value, frequency = value;
            else if (commands[0] == rtlTcpSampleRate && value >= 225001 && value <= 3200000)
                rate = value, sampleRate = value;
            else
                obey(commands[0], value);
            // Done after every command, because a new correction moves the received frequency even
            // when the centre stays.
            source.tune(received(centre), rate);
            commands.erase(commands.begin(), commands.begin() + 5);
        }
        // The poll ends early when a command arrives, and the continue keeps even a prepared
        // backlog from being sent.
        if (habits.quiet) {
            pollfd p{client, POLLIN, 0};
            poll(&p, 1, pollMs);
            continue;
        }
        // The stick fills its buffer at its pace (the read waits for that); a buffer once full
        // is queued whole. Unpaced, a buffer is made only when the queue has been sent.
        if (paced || queue.empty()) {
            // Reading no more than the buffer still lacks means filling never passes bufferBytes.
            const std::size_t n =
                source.read(piece.data(), std::min(piece.size(), bufferBytes - filling.size()));
            filling.insert(filling.end(), piece.begin(), piece.begin() + std::ptrdiff_t(n));
            if (filling.size() >= bufferBytes) {
                if (queue.size() < habits.queuedBuffers)
                    queue.push_back(std::move(filling));
                // A moved-from vector has unspecified contents, so it is emptied explicitly; this
                // also discards a buffer that found the queue full.
                filling = {};
            }
        }
        // As much as the connection takes now.
        while (!queue.empty()) {
            const std::vector<std::uint8_t> &front = queue.front();
            std::size_t size = front.size() - frontSent;
            // The subtraction cannot wrap, as the function returns once sent reaches the limit.
            // With a limit of 100000 and 90000 sent, at most 10000 more are offered.
            if (dropAfterBytes > 0)
                size = std::size_t(std::min<std::uint64_t>(size, dropAfterBytes - sent));
            const ssize_t n =
                send(client, front.data() + frontSent, size, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                break;
            if (n <= 0)
                return;
            sent += std::uint64_t(n);
            frontSent += std::size_t(n);
            if (dropAfterBytes > 0 && sent >= dropAfterBytes)
                return;
            if (frontSent == front.size()) {
                queue.pop_front();
                frontSent = 0;
            }
        }
        // Unpaced with a full connection: wait for room rather than spin.
        if (!paced && !queue.empty()) {
            // The wait is bounded so that commands and a stop are still noticed while the client
            // reads nothing.
            pollfd p{client, POLLOUT, 0};
            poll(&p, 1, pollMs);
        }
    }
}

void TRtlTcpServer::obey(std::uint8_t code, std::uint32_t value)
{
    // Corrections can be negative and arrive as two's complement: 0xFFFFFFFE becomes -2. Codes not
    // matched below are ignored.
    const int signedValue = std::int32_t(value);
    if (code == rtlTcpGainMode)
        gainMode = signedValue;
    else if (code == rtlTcpGain)
        gain = signedValue;
    else if (code == rtlTcpCorrection)
        correction = signedValue;
}

std::uint32_t TRtlTcpServer::received(std::uint32_t centreHz)
{
    // A stick whose crystal runs fast by e ppm hears f as f(1 + e/1e6) when asked for f; the
    // correction scales the asked frequency back by the same amount.
    const double left = double(errorPpm - correction) * 1e-6;
    // With an error of 50 ppm and no correction, 100000000 becomes 100005000; a correction of 50
    // brings it back to 100000000.
    const auto hz = std::uint32_t(std::llround(double(centreHz) * (1 + left)));
    receivedHz = hz;
    return hz;
}
