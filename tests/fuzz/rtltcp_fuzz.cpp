// The rtl_tcp client on a connection whose every byte comes from the input: a greeting of any
// kind, then samples in reads of any size, with retunes between them, until the server ends
// the connection. Whatever the server sends, the client never faults nor hangs, gives back
// even counts of what was sent only, and, when it never retunes, exactly the samples sent.

#include <cards/rtlsdr/tcpsource.h>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{

void require(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

constexpr std::size_t greetingBytes = 12;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 2)
        return 0;
    // The first two bytes steer the client: its read sizes, and whether and how often it retunes.
    const std::uint8_t steer = data[0];
    std::uint32_t choice = data[1] | 1u;
    data += 2;
    size -= 2;
    const bool retunes = steer & 1;

    int pair[2];
    require(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) == 0, "no socket pair");
    const int server = pair[1];
    std::size_t sent = 0;
    auto send = [&] {
        while (sent < size) {
            const ssize_t n = ::send(server, data + sent, size - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += std::size_t(n);
        }
        if (sent == size)
            shutdown(server, SHUT_WR);
        // What the client sends is read and thrown away, so its commands never back up.
        std::uint8_t commands[4096];
        while (recv(server, commands, sizeof commands, MSG_DONTWAIT) > 0) {
        }
    };
    send();

    TSourceReport problem;
    auto source = rtlTcpOnSocket(pair[0], problem);
    const bool greeted = size >= greetingBytes && std::memcmp(data, "RTL0", 4) == 0;
    require((source != nullptr) == greeted, "a greeting taken or refused wrongly");
    if (!source) {
        require(problem == (size == 0 ? TSourceProblem::silentServer : TSourceProblem::notServer),
                "a refusal with the wrong reason");
        close(server);
        return 0;
    }

    std::vector<std::uint8_t> got;
    std::uint8_t buffer[512];
    for (int step = 0;; ++step) {
        choice = choice * 1103515245u + 12345u;
        if (retunes && (choice >> 16) % 4 == 0)
            source->tune(88000000 + (choice >> 8) % 20000000,
                         (choice >> 24) % 2 ? 1024000 : 2048000);
        const std::size_t want = 2 + 2 * ((choice >> 12) % (sizeof buffer / 2));
        const std::size_t n = source->read(buffer, want);
        require(n % 2 == 0 && n <= want, "a read of an odd count or more than asked");
        if (n == 0)
            break;
        got.insert(got.end(), buffer, buffer + n);
        require(got.size() <= size - greetingBytes, "more samples than the server sent");
        send();
    }
    require(sent == size, "the connection ended before the server did");
    require(source->problem() == TSourceProblem::lost, "an ended connection not told as lost");
    if (!retunes) {
        const std::size_t samples = (size - greetingBytes) / 2 * 2;
        require(got.size() == samples && std::equal(got.begin(), got.end(), data + greetingBytes),
                "the samples not given back as sent");
    }
    close(server);
    return 0;
}
