// The backends of build/fmtuner: the processor's I/O ports, the system's V4L2 devices with
// their ALSA capture devices, and the sticks on the USB bus.

#include <app/backends.h>

#include <cards/rtlsdr/usbstick.h>

namespace
{

TBackendHelp hardwareHelp()
{
    return {"fmtuner", {}}; // the real cards read only the tuner's own settings
}

TCaptureSystem &alsaCaptureSystem()
{
    static TAlsaCaptureSystem system;
    return system;
}

} // namespace

const TProgramBackends &programBackends()
{
    static const TProgramBackends backends{openPortBackend, giveUpPrivileges,  systemV4l2Device,
                                           openUsbStick,    alsaCaptureSystem, hardwareHelp};
    return backends;
}
