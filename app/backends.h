#pragma once
// The backends the program was built with, handed to the kinds of card as one object: fmtuner's
// are the hardware (the processor's I/O ports, the system's V4L2 devices and their ALSA capture
// devices, the sticks on the USB bus; hardwarebackends.cpp), fmtuner-sim's the simulation of
// FMTUNER_SIM_CARDS (simulatedbackends.cpp). Nothing above them knows which it got.

#include <cards/port/portbackend.h>
#include <cards/rtlsdr/rtlsdrcard.h>
#include <cards/v4l2/v4l2audio.h>
#include <cards/v4l2/v4l2device.h>

#include <string>
#include <vector>

/// What --help says of the executable: the program's name, and the lines on the settings in
/// the environment that only its backends read (UTF-8 like the backends' messages, each line
/// ending in a line end; empty where there are none).
struct TBackendHelp {
    const char *program;
    std::string variables;
};

struct TProgramBackends {
    /// Opens the port backend for these addresses and no others and installs its bus; then
    /// every elevated privilege is given up (see portbackend.h).
    TPortReport (*openPorts)(const std::vector<TPortSpan> &ports);
    /// Gives up every elevated privilege and opens no port.
    TPortReport (*giveUpPrivileges)();
    /// The V4L2 device calls, once the port backend is open.
    TV4l2Device &(*v4l2Device)();
    /// Opens the stick RADIO's argument after "rtlsdr" names.
    TRtlSdrCard::TOpener openStick;
    /// The capture devices of the V4L2 receivers without a line out, whose sound the tuner
    /// plays: ALSA's, found through sysfs (fmtuner), or the simulated receivers' own and ALSA's
    /// by name (fmtuner-sim).
    TCaptureSystem &(*captureSystem)();
    /// What --help says of this executable.
    TBackendHelp (*help)();
};

/// The program's backends: each executable defines it once.
const TProgramBackends &programBackends();
