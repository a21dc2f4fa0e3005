#pragma once
// The port backend an executable is built with: fmtuner links the hardware backend
// (cards/hardware), fmtuner-sim the simulated cards (sim/). The entry point opens it before
// anything else reads the environment, and nothing above the port operations knows which one
// it got. The entry point turns a failure into the user's message.

#include <string>

struct TBackendResult {
    enum Status {
        ready,            ///< the bus is installed
        unsupported,      ///< this system gives no access to I/O ports at all
        noPrivilege,      ///< port access needs the CAP_SYS_RAWIO capability or root
        privilegesKept,   ///< elevated privileges could not be given up; nothing was touched
        badConfiguration, ///< a setting of the backend in the environment is malformed
    };
    /// What is wrong with a malformed setting.
    enum Problem {
        none,
        cardSyntax,        ///< an item that is not key@hexport
        unknownCard,       ///< a key that no card has
        badPort,           ///< a port that is not a hexadecimal number
        portOutsideWindow, ///< a card that would reach outside the port window
        portTaken,         ///< a card on an address another card already uses
        badFrequency,      ///< a station that is not a frequency in MHz
        cannotOpen,        ///< a file that cannot be opened for writing
    };
    Status status = ready;
    Problem problem = none;
    std::string variable; ///< the environment variable that holds the malformed setting
    /// The malformed item as given, reduced to printable ASCII ('?' for anything else).
    std::string item;
};

/// Opens the port backend and installs its bus. The hardware backend asks for the port window
/// once and then gives up every elevated privilege the program has, whatever the outcome.
TBackendResult openPortBackend();
