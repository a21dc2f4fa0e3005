#pragma once
// The capture devices an executable is built with, for the sound of a V4L2 receiver without a
// line out: fmtuner finds the receiver's ALSA sound card through sysfs, fmtuner-sim plays the
// simulated receivers' own (and ALSA's devices when one is named).

#include <cards/v4l2audio.h>

TCaptureSystem &captureSystem();
