#pragma once
// The RTL-SDR stick an executable is built with, beside its port backend: fmtuner opens the
// sticks on the USB bus through librtlsdr, fmtuner-sim the simulated stick of FMTUNER_SIM_CARDS
// on the synthetic band. The network card needs no such choice: both reach a real rtl_tcp
// server.

#include <cards/rtlsdr/iqsource.h>

#include <memory>
#include <string>

/// Opens the stick that RADIO's argument after "rtlsdr" names (empty: the first); null with
/// problem set when it cannot.
std::unique_ptr<TIqSource> openStick(const std::string &argument, TSourceProblem &problem);
