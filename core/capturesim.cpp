// The capture devices of build/fmtuner-sim: the simulated receivers' own, and ALSA's by name.

#include <core/capturebackend.h>

#include <sdr/alsacapture.h>
#include <sim/simcapture.h>

TCaptureSystem &captureSystem()
{
    static TAlsaCaptureSystem alsa;
    TSimV4l2Device *device = simulatedV4l2Device();
    if (!device)
        return alsa;
    static TSimCaptureSystem simulated(*device, &alsa);
    return simulated;
}
