#include <cards/rtlsdr/usbstick.h>

#include <rtl-sdr.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

// What libusb reports through rtlsdr_open.
constexpr int usbErrorAccess = -3; ///< the device node is not open to this user
constexpr int usbErrorBusy = -6;   ///< another driver or program has claimed the interface

/// librtlsdr writes its own diagnostics on standard error; the tuner says what went wrong in
/// its own words, so they are kept off the terminal while the device is opened.
class TQuietStderr
{
public:
    TQuietStderr()
    {
        std::fflush(stderr);
        saved = dup(STDERR_FILENO);
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved >= 0 && null >= 0)
            dup2(null, STDERR_FILENO);
        if (null >= 0)
            close(null);
    }
    ~TQuietStderr()
    {
        std::fflush(stderr);
        if (saved >= 0) {
            dup2(saved, STDERR_FILENO);
            close(saved);
        }
    }

private:
    int saved = -1;
};

/// Sets the gain nearest to the one asked for among those the tuner has, and the correction.
bool adjustStick(rtlsdr_dev_t *device, std::mutex &control, TStickTuning &tuning)
{
    std::lock_guard<std::mutex> hold(control);
    bool ok = true;
    if (!tuning.autoGain) {
        const int count = rtlsdr_get_tuner_gains(device, nullptr);
        std::vector<int> gains(std::size_t(std::max(count, 0)));
        if (count > 0 && rtlsdr_get_tuner_gains(device, gains.data()) != count)
            gains.clear();
        tuning.gainTenthsDb = nearestGain(gains, tuning.gainTenthsDb);
        ok = rtlsdr_set_tuner_gain_mode(device, 1) >= 0 &&
             rtlsdr_set_tuner_gain(device, tuning.gainTenthsDb) >= 0;
    }
    // librtlsdr answers -2 for the correction it already has (0 at the start).
    if (tuning.ppm != 0 && rtlsdr_set_freq_correction(device, tuning.ppm) < 0)
        ok = false;
    return ok;
}

/// What the stick's streaming thread and the reader share. The thread holds it too, so that a
/// stick that does not let go in time can be left to it (the program is ending then).
struct TStream {
    rtlsdr_dev_t *device;
    std::mutex lock;
    std::condition_variable changed;
    std::deque<std::vector<std::uint8_t>> buffers;
    std::size_t frontUsed = 0; ///< bytes of the first buffer read already
    /// Buffers that arrive before this moment may hold samples of the tuning before the last.
    std::chrono::steady_clock::time_point freshFrom{};
    bool ended = false; ///< the streaming has returned (error or cancel)
    bool threadDone = false;
    bool abandoned = false; ///< the stick's owner has gone: the thread closes the device
    std::atomic<bool> cancelled{false};
};

/// Transfers of 8 ms at 1.024 MS/s; enough of them in flight to ride out a busy moment.
constexpr std::uint32_t streamBuffers = 12;
constexpr std::uint32_t streamBufferBytes = 16384;
/// Buffers kept for the reader; beyond, the oldest go (as the stick's own FIFO overflows).
constexpr std::size_t keptBuffers = 64;
/// The longest the stop waits for the stick's streaming to end.
constexpr auto letGoWait = std::chrono::milliseconds(300);

/// librtlsdr's asynchronous reading on a thread of its own: it can be cancelled from any
/// thread (rtlsdr_cancel_async), which the synchronous read cannot, and a read waiting for
/// samples is woken by cancel whatever the stick does.
class TUsbStick final : public TIqSource
{
public:
    explicit TUsbStick(rtlsdr_dev_t *aDevice) : stream(std::make_shared<TStream>())
    {
        stream->device = aDevice;
        rtlsdr_reset_buffer(aDevice);
        streamer = std::thread([s = stream] { run(s); });
    }
    ~TUsbStick() override
    {
        cancel();
        std::unique_lock<std::mutex> hold(stream->lock);
        if (stream->changed.wait_for(hold, letGoWait, [&] { return stream->threadDone; })) {
            hold.unlock();
            streamer.join();
            TQuietStderr quiet;
            rtlsdr_close(stream->device);
            return;
        }
        // A stick that hangs in its transfers: the thread closes it once they end.
        stream->abandoned = true;
        hold.unlock();
        streamer.detach();
    }

    bool tune(std::uint32_t centreHz, std::uint32_t sampleRate) override
    {
        std::lock_guard<std::mutex> hold(control);
        if (sampleRate != rate) {
            if (rtlsdr_set_sample_rate(stream->device, sampleRate) < 0)
                return false;
            rate = sampleRate;
        }
        const bool ok = rtlsdr_set_center_freq(stream->device, centreHz) >= 0;
        // What waits, and the transfer being filled now, are of the old tuning.
        std::lock_guard<std::mutex> queue(stream->lock);
        stream->buffers.clear();
        stream->frontUsed = 0;
        stream->freshFrom =
            std::chrono::steady_clock::now() +
            std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                std::chrono::duration<double>(double(streamBufferBytes) / 2 / rate));
        return ok;
    }

    std::size_t read(std::uint8_t *buffer, std::size_t size) override
    {
        size &= ~std::size_t(1);
        if (size == 0)
            return 0;
        std::unique_lock<std::mutex> hold(stream->lock);
        stream->changed.wait(
            hold, [&] { return stream->cancelled || stream->ended || !stream->buffers.empty(); });
        if (stream->cancelled || stream->buffers.empty()) {
            gone = !stream->cancelled;
            return 0;
        }
        const std::vector<std::uint8_t> &front = stream->buffers.front();
        const std::size_t n = std::min(size, front.size() - stream->frontUsed);
        std::memcpy(buffer, front.data() + stream->frontUsed, n);
        stream->frontUsed += n;
        if (stream->frontUsed == front.size()) {
            stream->buffers.pop_front();
            stream->frontUsed = 0;
        }
        return n;
    }

    void cancel() override
    {
        stream->cancelled = true;
        rtlsdr_cancel_async(stream->device);
        {
            std::lock_guard<std::mutex> hold(stream->lock);
        }
        stream->changed.notify_all();
    }
    TSourceReport problem() const override
    {
        return gone ? TSourceReport(TSourceProblem::lost) : TSourceReport();
    }
    bool adjust(TStickTuning &tuning) override
    {
        return adjustStick(stream->device, control, tuning);
    }

private:
    std::shared_ptr<TStream> stream;
    std::thread streamer;
    std::mutex control;
    std::uint32_t rate = 0;
    std::atomic<bool> gone{false};

    static void arrived(unsigned char *data, std::uint32_t length, void *context)
    {
        auto &s = *static_cast<TStream *>(context);
        const auto now = std::chrono::steady_clock::now();
        {
            std::lock_guard<std::mutex> hold(s.lock);
            if (now < s.freshFrom || length < 2)
                return;
            s.buffers.emplace_back(data, data + (length & ~std::uint32_t(1)));
            while (s.buffers.size() > keptBuffers) {
                s.buffers.pop_front();
                s.frontUsed = 0;
            }
        }
        s.changed.notify_all();
    }
    static void run(std::shared_ptr<TStream> s)
    {
        if (!s->cancelled)
            rtlsdr_read_async(s->device, arrived, s.get(), streamBuffers, streamBufferBytes);
        bool closeIt;
        {
            std::lock_guard<std::mutex> hold(s->lock);
            s->ended = true;
            s->threadDone = true;
            closeIt = s->abandoned;
        }
        s->changed.notify_all();
        if (closeIt) {
            TQuietStderr quiet;
            rtlsdr_close(s->device);
        }
    }
};

} // namespace

bool isStickArgument(const std::string &argument)
{
    if (argument.empty())
        return true;
    if (argument.size() > 3 || argument.find_first_not_of("0123456789") != std::string::npos)
        return false;
    return true;
}

std::unique_ptr<TIqSource> openUsbStick(const std::string &argument, TSourceReport &problem)
{
    const unsigned index =
        argument.empty() ? 0 : unsigned(std::strtoul(argument.c_str(), nullptr, 10));
    TQuietStderr quiet;
    if (index >= rtlsdr_get_device_count()) {
        problem = TSourceProblem::noDevice;
        return nullptr;
    }
    rtlsdr_dev_t *device = nullptr;
    const int result = rtlsdr_open(&device, index);
    if (result < 0 || !device) {
        problem = result == usbErrorAccess ? TSourceProblem::noPermission
                  : result == usbErrorBusy ? TSourceProblem::busy
                                           : TSourceProblem::cannotOpen;
        return nullptr;
    }
    // The tuner's own gain control: a stick's fixed gain suits one station, not the band.
    rtlsdr_set_tuner_gain_mode(device, 0);
    rtlsdr_set_agc_mode(device, 0);
    return std::make_unique<TUsbStick>(device);
}
