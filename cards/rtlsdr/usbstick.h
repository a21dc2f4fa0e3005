#pragma once
// A stick on the USB bus, through librtlsdr.

#include <cards/rtlsdr/iqsource.h>

#include <memory>
#include <string>

/// RADIO's argument after "rtlsdr": empty (the first stick) or the stick's index.
bool isStickArgument(const std::string &argument);
/// Opens the stick of that index; null with problem set when it cannot.
std::unique_ptr<TIqSource> openUsbStick(const std::string &argument, TSourceReport &problem);
