// The V4L2 card on a device whose every answer comes from the input: capabilities, tuner
// ranges and units, bands, controls, read-backs, signals, failures, and RDS bytes in chunks of
// any size. Whatever the device says, the card keeps what the dialog relies on: a band on the
// 50 kHz grid inside 87-108 MHz, tunings that stay in it, a programme name of 8 characters at
// most, and no fault.

#include <cards/v4l2/v4l2card.h>
#include <cards/v4l2/v4l2device.h>
#include <radio/ports.h>

#include <linux/videodev2.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{

// Aborts instead of returning a result, so the fuzzer stops at the broken rule with its input at
// hand; unlike assert, it also checks in builds with NDEBUG.
void require(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

/// Waits pass at once; the card touches no port.
class TNoBus final : public TPortBus
{
public:
    void out(std::uint16_t, std::uint8_t) override { require(false, "a port was written"); }
    std::uint8_t in(std::uint16_t) override
    {
        require(false, "a port was read");
        return 0xFF;
    }
    void wait(unsigned) override {}
};

// Each answer is cut from the front of one input through the shared position at, so what a byte
// means depends on the calls before it, and the same calls on the same input get the same answers.
// Once the input is used up, bytes read as 0: calls then succeed and reads return -EAGAIN.
class TFuzzDevice final : public TV4l2Device
{
public:
    TFuzzDevice(const std::uint8_t *aData, std::size_t aSize) : data(aData), size(aSize) {}

    int open(const char *, int) override
    {
        // The failure is drawn before openFds is touched, so a failed open leaves nothing for the
        // card to close.
        if (int error = failure())
            return error;
        require(openFds == 0, "opened twice");
        ++openFds;
        return 3;
    }
    int close(int fd) override
    {
        require(fd == 3 && openFds == 1, "a descriptor closed that was not open");
        --openFds;
        return 0;
    }
    int ioctl(int fd, unsigned long request, void *arg) override
    {
        require(fd == 3 && openFds == 1, "an ioctl on a descriptor that is not open");
        if (int error = failure())
            return error;
        switch (request) {
        case VIDIOC_QUERYCAP: {
            auto &cap = *static_cast<v4l2_capability *>(arg);
            // Mostly a receiver, so that the rest gets tried.
            const std::uint32_t usual = byte() & 1 ? V4L2_CAP_RADIO | V4L2_CAP_TUNER : 0;
            cap.capabilities = word() | usual;
            cap.device_caps = word() | usual;
            break;
        }
        case VIDIOC_G_TUNER: {
            auto &t = *static_cast<v4l2_tuner *>(arg);
            // An odd byte gives the radio type; an even one makes the next byte the type, so this
            // field uses one byte or two.
            t.type = byte() & 1 ? V4L2_TUNER_RADIO : byte();
            t.capability = word();
            t.rangelow = word();
            t.rangehigh = word();
            t.signal = std::int32_t(word());
            t.rxsubchans = word();
            break;
        }
        // The index asked for is not looked at, so a list of bands ends here only when failure()
        // gives an error, which it no longer does once the input is used up.
        case VIDIOC_ENUM_FREQ_BANDS: {
            auto &b = *static_cast<v4l2_frequency_band *>(arg);
            b.capability = word();
            b.rangelow = word();
            b.rangehigh = word();
            b.modulation = byte() & 1 ? V4L2_BAND_MODULATION_FM : word();
            break;
        }
        case VIDIOC_G_FREQUENCY:
            static_cast<v4l2_frequency *>(arg)->frequency = word();
            break;
        case VIDIOC_QUERYCTRL: {
            auto &q = *static_cast<v4l2_queryctrl *>(arg);
            q.minimum = std::int32_t(word());
            q.maximum = std::int32_t(word());
            q.default_value = std::int32_t(word());
            q.flags = byte();
            break;
        }
        case VIDIOC_G_CTRL:
            static_cast<v4l2_control *>(arg)->value = std::int32_t(word());
            break;
        // Other requests, such as setting a frequency or a control, succeed and store nothing, so
        // a later read-back need not agree with what was set.
        default:
            break;
        }
        return 0;
    }
    long read(int fd, void *buffer, std::size_t count) override
    {
        require(fd == 3 && openFds == 1, "a read on a descriptor that is not open");
        if (int error = failure())
            return error;
        // A braced list is evaluated left to right, so byte() moves at before size - at is taken.
        // With size 10, at 4 and a byte of 8, at becomes 5 and 5 bytes remain; a count of 3 then
        // gives n = 3.
        const std::size_t n = std::min({count, std::size_t(byte()), size - at});
        if (n == 0)
            return -EAGAIN;
        std::memcpy(buffer, data + at, n);
        at += n;
        return long(n);
    }

    int openFds = 0;

private:
    std::uint8_t byte() { return at < size ? data[at++] : 0; }
    std::uint32_t word()
    {
        // The first byte ends up highest: 00 01 51 80 gives 0x00015180, which is 86400. A lone
        // last byte 12 gives 0x12000000, as zeros follow it.
        std::uint32_t w = 0;
        for (int i = 0; i < 4; ++i)
            w = w << 8 | byte();
        return w;
    }
    /// Now and then a call fails, with one of the errors devices give.
    int failure()
    {
        static constexpr int errors[] = {EINVAL, ENOTTY, EIO, EBUSY, ENODEV, EINTR, EAGAIN};
        // Only the 16 values from 0xF0 up fail: 0xF5 is 245, and 245 % 7 is 0, so the call returns
        // -EINVAL.
        const std::uint8_t b = byte();
        return b >= 0xF0 ? -errors[b % std::size(errors)] : 0;
    }

    const std::uint8_t *data;
    std::size_t size;
    std::size_t at = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // Static, since the bus stays installed after this call returns and a local one would leave a
    // dangling pointer.
    static TNoBus bus;
    installPortBus(&bus);
    unsetenv("RADIO");
    TFuzzDevice device(data, size);
    TV4l2Card card(device);
    if (card.detect() != 0) {
        require(device.openFds == 0, "a device that is no card was left open");
        return 0;
    }
    require(card.minFreq >= 87000 && card.maxFreq <= 108000 && card.minFreq < card.maxFreq,
            "a band outside 87-108 MHz");
    require(card.minFreq % 50 == 0 && card.maxFreq % 50 == 0, "a band off the grid");
    card.unmute();
    // 2650 is a multiple of 50, so each tuning asked for stays on the grid that minFreq is on.
    // From 87000 to 108000 this makes 8 tunings, the last at 105550.
    for (std::uint32_t kHz = card.minFreq; kHz <= card.maxFreq; kHz += 2650) {
        const int r = card.setFrequency(kHz);
        require(r == 0 || r == 2, "a tuning in the band refused as outside it");
        const std::uint32_t now = card.frequency();
        require(now == 0 || (now >= card.minFreq && now <= card.maxFreq && now % 50 == 0),
                "a frequency outside the band or off the grid");
        card.isTuned();
        const int strength = card.signalStrength();
        require(strength >= -1 && strength <= 100, "a signal strength out of range");
        require(card.rdsName().size() <= 8, "a programme name longer than 8 characters");
        card.mute();
        card.unmute();
    }
    return 0;
}
