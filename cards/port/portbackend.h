#pragma once
// The port backend of the hardware (hardware/), which build/fmtuner hands to the port cards
// with its other backends; the simulated one of build/fmtuner-sim answers in the same terms. The
// entry point opens it with the ports the drivers may use, before anything else reads the
// environment, and nothing above the port operations knows which one it got.

#include <cards/port/portcards.h>

#include <string>
#include <vector>

struct TBackendResult {
    enum Status {
        ready,          ///< the bus is installed
        noPortAccess,   ///< the ports cannot be had here (no such access, or no privilege)
        badSetting,     ///< a setting of the backend in the environment is malformed
        privilegesKept, ///< elevated privileges could not be given up; nothing was touched
    };
    Status status = ready;
    /// What the user is told when the backend is not ready: one line without the program's
    /// name or a line end. It is UTF-8, since the card layer stands below the library that
    /// holds the program's code page; the entry point shows it in the program's encoding.
    std::string message;
};

/// Opens the port backend for these addresses and no others, and installs its bus. The
/// hardware backend asks the kernel for exactly these ports and then gives up every elevated
/// privilege the program has, whatever the outcome; an empty list opens nothing and only
/// gives the privileges up.
TBackendResult openPortBackend(const std::vector<TPortSpan> &ports);

/// Gives up every elevated privilege the program has and opens no port, for a run that needs
/// none (a RADIO that is refused, --help).
TBackendResult giveUpPrivileges();
