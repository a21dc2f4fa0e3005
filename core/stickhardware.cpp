// The sticks of build/fmtuner: those on the USB bus.

#include <core/stickbackend.h>

#include <sdr/usbstick.h>

std::unique_ptr<TIqSource> openStick(const std::string &argument, TSourceProblem &problem)
{
    return openUsbStick(argument, problem);
}
