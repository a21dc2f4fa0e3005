#pragma once
// The calls through which the V4L2 radio driver reaches its device node: open, ioctl, read and
// close as the C library has them, but with the error as a negative errno in place of -1, so
// that a simulated device or a test double can stand in for the kernel.

#include <cstddef>
#include <cstdint>

class TV4l2Device
{
public:
    virtual ~TV4l2Device() = default;
    /// A file descriptor, or -errno.
    virtual int open(const char *path, int flags) = 0;
    /// 0 (or the call's own non-negative result), or -errno.
    virtual int ioctl(int fd, unsigned long request, void *arg) = 0;
    /// The number of bytes read, or -errno.
    virtual long read(int fd, void *buffer, std::size_t count) = 0;
    /// 0, or -errno.
    virtual int close(int fd) = 0;
    /// A descriptor of the process that poll() finds readable while a read on fd has data:
    /// fd itself for a kernel device; -1 (the default) where there is none to wait on.
    virtual int pollDescriptor(int fd) { return (void)fd, -1; }
    /// Milliseconds on the clock the device's time runs on (the system's monotonic clock).
    virtual std::uint64_t nowMs();
};

/// The C library's calls on the kernel's device nodes; a call cut short by a signal is made
/// again.
TV4l2Device &systemV4l2Device();
