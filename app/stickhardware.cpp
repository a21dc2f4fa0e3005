// The sticks of build/fmtuner: those on the USB bus.

#include <app/stickbackend.h>

#include <cards/rtlsdr/usbstick.h>

std::unique_ptr<TIqSource> openStick(const std::string &argument, TSourceProblem &problem)
{
    return openUsbStick(argument, problem);
}
