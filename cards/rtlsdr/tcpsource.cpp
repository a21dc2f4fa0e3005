#include <cards/rtlsdr/tcpsource.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <vector>

namespace
{

constexpr const char *defaultHost = "127.0.0.1";
constexpr const char *defaultPort = "1234";
constexpr std::size_t greetingBytes = 12;
/// Each address a name resolves to is given this long to take the connection, and all of
/// them together twice that (an address that drops what is sent to it, as an IPv6 route that
/// leads nowhere, still leaves the next its time); the whole greeting, however slowly its
/// bytes come, this long. A server holds the start up no longer.
constexpr int connectTimeoutMs = 3000;
constexpr int connectBudgetMs = 2 * connectTimeoutMs;
constexpr int greetingTimeoutMs = 3000;

using TClock = std::chrono::steady_clock;

/// Milliseconds left until deadline, 0 once it has passed.
int msLeft(TClock::time_point deadline)
{
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now()).count();
    return int(std::clamp<long long>(left, 0, 1000 * 1000));
}

/// Host and port of an argument; false when it is not HOST:PORT.
bool splitAddress(const std::string &argument, std::string &host, std::string &port)
{
    if (argument.empty()) {
        host = defaultHost;
        port = defaultPort;
        return true;
    }
    std::size_t colon;
    if (argument[0] == '[') {
        const std::size_t close = argument.find(']');
        if (close == std::string::npos || close + 1 >= argument.size() ||
            argument[close + 1] != ':')
            return false;
        host = argument.substr(1, close - 1);
        colon = close + 1;
        in6_addr address;
        if (inet_pton(AF_INET6, host.c_str(), &address) != 1)
            return false;
    } else {
        colon = argument.rfind(':');
        if (colon == std::string::npos || colon == 0)
            return false;
        host = argument.substr(0, colon);
        // A name or an IPv4 address: letters, digits, dots and hyphens.
        if (host.find_first_not_of(
                "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-") !=
            std::string::npos)
            return false;
    }
    port = argument.substr(colon + 1);
    if (port.empty() || port.size() > 5 ||
        port.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const long number = std::strtol(port.c_str(), nullptr, 10);
    return number >= 1 && number <= 65535;
}

std::uint32_t bigEndian32(const std::uint8_t *at)
{
    return std::uint32_t(at[0]) << 24 | std::uint32_t(at[1]) << 16 | std::uint32_t(at[2]) << 8 |
           at[3];
}

bool waitFor(int fd, short events, int timeoutMs)
{
    pollfd p{fd, events, 0};
    int r;
    do
        r = poll(&p, 1, timeoutMs);
    while (r < 0 && errno == EINTR);
    return r > 0;
}

/// A connected socket, or -1 with problem set.
int connectTo(const std::string &host, const std::string &port, TSourceReport &problem)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo *list = nullptr;
    const int resolved = getaddrinfo(host.c_str(), port.c_str(), &hints, &list);
    if (resolved != 0) {
        // A name the resolver does not know is the user's to correct; a resolver that cannot
        // be asked now is as good as a server that does not answer.
        problem = resolved == EAI_NONAME || resolved == EAI_NODATA ? TSourceProblem::unknownHost
                                                                   : TSourceProblem::unreachable;
        return -1;
    }
    int fd = -1;
    int lastError = ETIMEDOUT; // when the time runs out before any address is tried
    const auto deadline = TClock::now() + std::chrono::milliseconds(connectBudgetMs);
    for (addrinfo *a = list; a && fd < 0 && msLeft(deadline) > 0; a = a->ai_next) {
        fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (fd < 0) {
            lastError = errno;
            continue;
        }
        int r = connect(fd, a->ai_addr, a->ai_addrlen);
        lastError = r < 0 ? errno : 0;
        if (r < 0 && lastError == EINPROGRESS) {
            lastError = ETIMEDOUT;
            if (waitFor(fd, POLLOUT, std::min(connectTimeoutMs, msLeft(deadline)))) {
                int error = 0;
                socklen_t length = sizeof error;
                getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
                lastError = error;
                r = error == 0 ? 0 : -1;
            }
        }
        if (r < 0) {
            close(fd);
            fd = -1;
        }
    }
    freeaddrinfo(list);
    if (fd < 0)
        problem = {TSourceProblem::unreachable, lastError};
    if (fd >= 0) {
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        const int on = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
    return fd;
}

/// After a retune the server still sends what it captured before: what its queue holds (many
/// megabytes when the client has not kept up), then the buffer its stick was filling when the
/// command came. The client cannot see in the stream where the new tuning begins, but a server
/// that has caught up sends each of its buffers once the stick has filled it, in a burst, with
/// a pause before the next: a burst of S bytes that begins at time b was captured from about
/// b - S / (2 rate) on. The first burst that begins after a pause as long as the burst's own
/// capture, and whose capture began after the command, is the first of the new tuning; all
/// before it is dropped. A server that never pauses (one that floods faster than its rate) has
/// its samples taken after drainLimit, so that it cannot hold the retune for good.
constexpr auto drainLimit = std::chrono::milliseconds(500);
/// A pause in the arrivals this long ends a burst.
constexpr int burstGapMs = 2;
/// A burst is live when its capture is no longer than this share of the time since the end of
/// the one before (the stick's buffers come at the rate they are filled, with some jitter).
constexpr double liveShare = 1.5;
/// A longer burst is old: its capture would have begun before the command at any rate.
constexpr std::size_t keptBurstBytes = 4 << 20;
/// What the command itself may take to reach the stick, beyond its sending.
constexpr auto commandLatency = std::chrono::milliseconds(1);

class TRtlTcpSource final : public TIqSource
{
public:
    explicit TRtlTcpSource(int aSocket) : fd(aSocket) {}
    ~TRtlTcpSource() override { close(fd); }

    bool tune(std::uint32_t centreHz, std::uint32_t sampleRate) override
    {
        if (sampleRate != rate) {
            if (!command(rtlTcpSampleRate, sampleRate))
                return false;
            rate = sampleRate;
        }
        if (!command(rtlTcpFrequency, centreHz))
            return false;
        const auto commanded = TClock::now();
        // What has already arrived belongs to the old tuning, and so does what the server
        // sends until it has caught up with its stick.
        holding = false;
        pending.clear();
        pendingAt = 0;
        int queued = 0;
        if (ioctl(fd, FIONREAD, &queued) < 0)
            queued = 0;
        std::vector<std::uint8_t> stale(65536);
        for (std::size_t left = std::size_t(std::max(queued, 0)); left > 0;) {
            const ssize_t n = recv(fd, stale.data(), std::min(left, stale.size()), MSG_DONTWAIT);
            if (n <= 0)
                break;
            offset += std::uint64_t(n);
            left -= std::size_t(n);
        }
        takeFirstFreshBurst(commanded, stale);
        // Samples begin at an even place of the stream: a byte short of a whole sample at the
        // start of what is kept is dropped, and so is the byte that would complete the last one
        // dropped.
        if (!pending.empty()) {
            if ((offset - pending.size()) % 2 != 0)
                pendingAt = 1;
            skipping = false;
        } else {
            skipping = offset % 2 != 0;
        }
        return true;
    }

    std::size_t read(std::uint8_t *buffer, std::size_t size) override
    {
        if (cancelled || gone || size < 2)
            return 0;
        // A byte left over from an odd count begins the next read, so I and Q never swap.
        std::size_t have = 0;
        if (holding) {
            buffer[0] = spare;
            holding = false;
            have = 1;
        }
        if (pendingAt < pending.size()) {
            const std::size_t n = std::min(size - have, pending.size() - pendingAt);
            std::memcpy(buffer + have, pending.data() + pendingAt, n);
            pendingAt += n;
            have += n;
            if (pendingAt == pending.size()) {
                pending.clear();
                pendingAt = 0;
            }
        } else {
            while (skipping) {
                const ssize_t n = recv(fd, &spare, 1, 0);
                if (n == 1) {
                    ++offset;
                    skipping = false;
                } else if (n == 0 || errno != EINTR) {
                    return lose();
                }
            }
            while (true) {
                const ssize_t n = recv(fd, buffer + have, size - have, 0);
                if (n > 0) {
                    offset += std::uint64_t(n);
                    have += std::size_t(n);
                    break;
                }
                if (n < 0 && errno == EINTR)
                    continue;
                return lose();
            }
        }
        if (have % 2) {
            spare = buffer[--have];
            holding = true;
        }
        if (have == 0)
            return read(buffer, size);
        return have;
    }

    void cancel() override
    {
        cancelled = true;
        shutdown(fd, SHUT_RDWR);
    }
    TSourceReport problem() const override
    {
        return gone ? TSourceReport(TSourceProblem::lost) : TSourceReport();
    }

    /// The gain is one of the tuner's as the greeting announced it; an unknown tuner gets the
    /// gain asked for, and its server's librtlsdr takes the nearest it has.
    bool adjust(TStickTuning &tuning) override
    {
        bool ok = true;
        if (!tuning.autoGain) {
            tuning.gainTenthsDb =
                nearestGain(announcedGains(tunerType, gainCount), tuning.gainTenthsDb);
            ok = command(rtlTcpGainMode, 1) &&
                 command(rtlTcpGain, std::uint32_t(tuning.gainTenthsDb));
        }
        if (tuning.ppm != 0)
            ok = command(rtlTcpCorrection, std::uint32_t(tuning.ppm)) && ok;
        return ok;
    }

    /// What the greeting said of the server's stick.
    std::uint32_t tunerType = 0, gainCount = 0;

    bool command(std::uint8_t code, std::uint32_t value)
    {
        const std::uint8_t bytes[5] = {code, std::uint8_t(value >> 24), std::uint8_t(value >> 16),
                                       std::uint8_t(value >> 8), std::uint8_t(value)};
        std::size_t sent = 0;
        while (sent < sizeof bytes) {
            const ssize_t n = send(fd, bytes + sent, sizeof bytes - sent, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            sent += std::size_t(n);
        }
        return true;
    }

private:
    /// Drops the bursts of the old tuning and keeps the first of the new one in pending
    /// (empty when drainLimit passed first, or the connection ended).
    void takeFirstFreshBurst(TClock::time_point commanded, std::vector<std::uint8_t> &scratch)
    {
        const auto deadline = commanded + drainLimit;
        const double bytesPerSecond = 2.0 * rate;
        auto previousEnd = commanded;
        std::vector<std::uint8_t> burst;
        TClock::time_point burstStart{}, lastArrival{};
        while (!cancelled) {
            const int wait = burst.empty() ? std::min(msLeft(deadline), 50) : burstGapMs;
            if (burst.empty() && wait == 0)
                return;
            const bool arrived = waitFor(fd, POLLIN, wait);
            const auto now = TClock::now();
            if (arrived) {
                const ssize_t n = recv(fd, scratch.data(), scratch.size(), MSG_DONTWAIT);
                if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN))
                    return; // the next read finds the connection gone
                if (n < 0)
                    continue;
                offset += std::uint64_t(n);
                if (burst.empty())
                    burstStart = now;
                lastArrival = now;
                // Only a burst that may be kept is kept whole: the first bytes of a long one
                // tell already that it is old.
                if (burst.size() <= keptBurstBytes)
                    burst.insert(burst.end(), scratch.begin(), scratch.begin() + n);
                if (now >= deadline)
                    return;
                continue;
            }
            if (burst.empty())
                continue;
            // A burst has ended.
            const std::size_t bytes = burst.size();
            const double captureSeconds = double(bytes) / bytesPerSecond;
            const double sincePrevious =
                std::chrono::duration<double>(burstStart - previousEnd).count();
            const double capturedFrom =
                std::chrono::duration<double>(burstStart - commanded - commandLatency).count() -
                captureSeconds;
            const bool live = captureSeconds <= liveShare * sincePrevious + 0.002;
            if (live && capturedFrom >= 0 && bytes <= keptBurstBytes) {
                pending = std::move(burst);
                return;
            }
            burst.clear();
            previousEnd = lastArrival;
            if (now >= deadline)
                return;
        }
    }

    std::size_t lose()
    {
        gone = !cancelled;
        return 0;
    }

    int fd;
    std::uint32_t rate = 0;
    std::uint64_t offset = 0;          ///< bytes of IQ taken from the connection so far
    std::vector<std::uint8_t> pending; ///< the first burst of the new tuning, to be read
    std::size_t pendingAt = 0;
    std::uint8_t spare = 0;
    bool holding = false;  ///< spare is the first byte of the next read
    bool skipping = false; ///< the next byte received belongs to a dropped sample
    std::atomic<bool> cancelled{false}, gone{false};
};

} // namespace

bool isServerArgument(const std::string &argument)
{
    std::string host, port;
    return splitAddress(argument, host, port);
}

std::string serverAddress(const std::string &argument)
{
    return argument.empty() ? std::string(defaultHost) + ":" + defaultPort : argument;
}

std::unique_ptr<TIqSource> openRtlTcp(const std::string &argument, TSourceReport &problem)
{
    std::string host, port;
    if (!splitAddress(argument, host, port)) {
        problem = TSourceProblem::unreachable;
        return nullptr;
    }
    const int fd = connectTo(host, port, problem);
    if (fd < 0)
        return nullptr;
    return rtlTcpOnSocket(fd, problem);
}

std::unique_ptr<TIqSource> rtlTcpOnSocket(int fd, TSourceReport &problem)
{
    // The greeting's tuner type and gain count tell which gains a manual gain can be.
    std::uint8_t greeting[greetingBytes];
    std::size_t have = 0;
    const auto deadline = TClock::now() + std::chrono::milliseconds(greetingTimeoutMs);
    while (have < greetingBytes && waitFor(fd, POLLIN, msLeft(deadline))) {
        const ssize_t n = recv(fd, greeting + have, greetingBytes - have, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        have += std::size_t(n);
    }
    if (have < greetingBytes || std::memcmp(greeting, "RTL0", 4) != 0) {
        close(fd);
        problem = have == 0 ? TSourceProblem::silentServer : TSourceProblem::notServer;
        return nullptr;
    }
    auto source = std::make_unique<TRtlTcpSource>(fd);
    source->tunerType = bigEndian32(greeting + 4);
    source->gainCount = bigEndian32(greeting + 8);
    source->command(rtlTcpGainMode, 0);
    return source;
}
