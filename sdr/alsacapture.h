#pragma once
// ALSA capture devices, and the ALSA sound card of a V4L2 receiver found through sysfs.

#include <cards/v4l2audio.h>

/// Opens an ALSA capture PCM at the device's own rate (the one nearest 48 kHz it has) and
/// channel count (two where it has them, else its own); only the sample format is converted.
/// Null when it cannot be opened.
std::unique_ptr<TSoundCapture> openAlsaCapture(const std::string &name);

/// The capture devices of fmtuner: the sound card sysfs names for a radio node, as
/// "plughw:N", and ALSA's PCMs.
class TAlsaCaptureSystem final : public TCaptureSystem
{
public:
    explicit TAlsaCaptureSystem(std::string aSysfsRoot = "/sys") : sysfsRoot(std::move(aSysfsRoot))
    {
    }
    std::string captureFor(const std::string &nodePath) override;
    std::unique_ptr<TSoundCapture> open(const std::string &name) override;

private:
    std::string sysfsRoot;
};
