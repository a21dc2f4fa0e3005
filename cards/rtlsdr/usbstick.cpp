#include <cards/rtlsdr/usbstick.h>

#include <rtl-sdr.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace
{

// What libusb reports through rtlsdr_open.
constexpr int usbErrorAccess = -3; ///< the device node is not open to this user
constexpr int usbErrorBusy = -6;   ///< another driver or program has claimed the interface
/// read_sync wants whole USB packets.
constexpr std::size_t transferUnit = 512;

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

class TUsbStick final : public TIqSource
{
public:
    explicit TUsbStick(rtlsdr_dev_t *aDevice) : device(aDevice) {}
    ~TUsbStick() override
    {
        TQuietStderr quiet;
        rtlsdr_close(device);
    }

    bool tune(std::uint32_t centreHz, std::uint32_t sampleRate) override
    {
        std::lock_guard<std::mutex> hold(control);
        if (sampleRate != rate) {
            if (rtlsdr_set_sample_rate(device, sampleRate) < 0)
                return false;
            rate = sampleRate;
        }
        const bool ok = rtlsdr_set_center_freq(device, centreHz) >= 0;
        rtlsdr_reset_buffer(device);
        return ok;
    }

    std::size_t read(std::uint8_t *buffer, std::size_t size) override
    {
        if (cancelled || gone)
            return 0;
        const std::size_t wanted = size - size % transferUnit;
        if (wanted == 0)
            return 0;
        int got = 0;
        if (rtlsdr_read_sync(device, buffer, int(wanted), &got) < 0 || got <= 0) {
            gone = !cancelled;
            return 0;
        }
        return std::size_t(got) & ~std::size_t(1);
    }

    void cancel() override { cancelled = true; }
    TSourceProblem problem() const override
    {
        return gone ? TSourceProblem::lost : TSourceProblem::none;
    }
    bool adjust(TStickTuning &tuning) override { return adjustStick(device, control, tuning); }

private:
    rtlsdr_dev_t *device;
    std::mutex control;
    std::uint32_t rate = 0;
    std::atomic<bool> cancelled{false}, gone{false};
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

std::unique_ptr<TIqSource> openUsbStick(const std::string &argument, TSourceProblem &problem)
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
