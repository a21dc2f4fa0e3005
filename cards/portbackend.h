#pragma once
// The port backend an executable is built with: fmtuner links the hardware backend
// (cards/hardware), fmtuner-sim the simulated cards (sim/). The entry point opens it before
// anything else reads the environment, and nothing above the port operations knows which one
// it got.

#include <string>

struct TBackendResult {
    enum Status {
        ready,            ///< the bus is installed
        unsupported,      ///< this system gives no access to I/O ports at all
        noPrivilege,      ///< port access needs the CAP_SYS_RAWIO capability or root
        privilegesKept,   ///< elevated privileges could not be given up; nothing was touched
        badConfiguration, ///< the backend's settings in the environment are malformed
    };
    Status status = ready;
    /// For badConfiguration: what is wrong, a CP866 text of one or more lines.
    std::string detail;
};

/// Opens the port backend and installs its bus. The hardware backend asks for the port window
/// once and then gives up every elevated privilege the program has, whatever the outcome.
TBackendResult openPortBackend();
