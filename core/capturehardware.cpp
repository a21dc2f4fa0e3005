// The capture devices of build/fmtuner: ALSA's.

#include <core/capturebackend.h>

#include <sdr/alsacapture.h>

TCaptureSystem &captureSystem()
{
    static TAlsaCaptureSystem system;
    return system;
}
