// The backends of build/fmtuner: the processor's I/O ports, the system's V4L2 devices and the
// sticks on the USB bus.

#include <app/backends.h>

#include <cards/rtlsdr/usbstick.h>

namespace
{

TBackendHelp hardwareHelp()
{
    return {"fmtuner", {}}; // the real cards read only the tuner's own settings
}

} // namespace

const TProgramBackends &programBackends()
{
    static const TProgramBackends backends{openPortBackend, giveUpPrivileges, v4l2Device,
                                           openUsbStick, hardwareHelp};
    return backends;
}
