#include <cards/v4l2/v4l2device.h>

#include <radio/ports.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

namespace
{

/// Calls f again while a signal interrupts it; the result as -errno on failure.
template <typename F> auto retried(F f) -> decltype(f())
{
    for (;;) {
        const auto result = f();
        if (result >= 0)
            return result;
        if (errno != EINTR)
            return -errno;
    }
}

class TSystemV4l2Device final : public TV4l2Device
{
public:
    int open(const char *path, int flags) override
    {
        return retried([&] { return ::open(path, flags); });
    }
    int ioctl(int fd, unsigned long request, void *arg) override
    {
        return retried([&] { return ::ioctl(fd, request, arg); });
    }
    long read(int fd, void *buffer, std::size_t count) override
    {
        return retried([&] { return ::read(fd, buffer, count); });
    }
    int pollDescriptor(int fd) override { return fd; }
    int close(int fd) override
    {
        // Linux releases the descriptor even when close is interrupted: never retried.
        return ::close(fd) == 0 ? 0 : -errno;
    }
};

} // namespace

std::uint64_t TV4l2Device::nowMs()
{
    return std::uint64_t(monotonicNs() / 1'000'000);
}

TV4l2Device &systemV4l2Device()
{
    static TSystemV4l2Device device;
    return device;
}
