#pragma once
// The port backend of the hardware (hardware/), which build/fmtuner hands to the port cards
// with its other backends; the simulated one of build/fmtuner-sim answers in the same terms. The
// entry point opens it with the ports the drivers may use, before anything else reads the
// environment, and nothing above the port operations knows which one it got.

#include <base/report.h>
#include <cards/port/portcards.h>

#include <string>
#include <vector>

/// What kept the port backend from being ready.
enum class TPortFault {
    noPortAccess,   ///< the ports cannot be had here: the errno the kernel gave (EPERM or EACCES:
                    ///< no privilege), or the detail saying what withholds them
    badSetting,     ///< a setting of the backend in the environment is malformed: the detail is
                    ///< the line that says which and how
    privilegesKept, ///< elevated privileges could not be given up; nothing was touched
};

/// Empty when the backend is ready and its bus installed. The entry point words the rest.
using TPortReport = TReport<TPortFault>;

/// Opens the port backend for these addresses and no others, and installs its bus. The
/// hardware backend asks the kernel for exactly these ports and then gives up every elevated
/// privilege the program has, whatever the outcome; an empty list opens nothing and only
/// gives the privileges up.
TPortReport openPortBackend(const std::vector<TPortSpan> &ports);

/// Gives up every elevated privilege the program has and opens no port, for a run that needs
/// none (a RADIO that is refused, --help).
TPortReport giveUpPrivileges();
