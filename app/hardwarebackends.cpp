// The backends of build/fmtuner: the processor's I/O ports, the system's V4L2 devices and the
// sticks on the USB bus.

#include <app/backends.h>

#include <cards/rtlsdr/usbstick.h>

const TProgramBackends &programBackends()
{
    static const TProgramBackends backends{openPortBackend, giveUpPrivileges, systemV4l2Device,
                                           openUsbStick};
    return backends;
}
