#pragma once
// ALSA capture devices.

#include <sound/soundcapture.h>

#include <memory>
#include <string>

/// Opens an ALSA capture PCM at the device's own rate (the one nearest 48 kHz it has) and
/// channel count (two where it has them, else its own); only the sample format is converted.
/// Null when it cannot be opened.
std::unique_ptr<TSoundCapture> openAlsaCapture(const std::string &name);
