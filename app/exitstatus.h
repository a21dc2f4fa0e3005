#pragma once
// The exit statuses of the program, all in one place, and its one way out with a message: the
// terminal is given back first, then the message goes on standard error in the terminal's
// encoding, then the program ends.

#include <string>
#include <string_view>

/// Every status the program can end with.
enum TExitStatus : int {
    exitOk = 0,
    exitNoCard = 1,       ///< no card answered (the apology)
    exitNoPortAccess = 1, ///< no access to the I/O ports, or the privileges could not be given up
    exitBadRadio = 1,     ///< RADIO names a port that the card's jumpers cannot give it
    exitBadSetting = 2,   ///< a malformed setting of the port backend in the environment
    exitNoTerminal = 2,   ///< no terminal to take
    exitTerminalTooSmall = 2,
    exitCollectionOverflow = 208, ///< a collection could not grow
    exitCollectionIndex = 211,    ///< an index outside a collection: a fault of the program
};

/// The name that starts every message of the program on standard error.
inline constexpr std::string_view programName = "fmtuner";

/// One message as it is written: "fmtuner: ", the line (CP866), a line end.
std::string messageLine(std::string_view line);

/// Writes the message line (CP866) on standard error in the terminal's encoding.
void tellUser(std::string_view line);

/// Gives the terminal back, writes text (CP866, whole lines as they stand) on standard error in
/// the terminal's encoding and ends the program with status.
[[noreturn]] void exitWriting(int status, std::string_view text);

/// Ends the program with status, the card list's cards stopped first: every way out of the
/// program after the cards are made goes through here or through main's return.
[[noreturn]] void exitProgram(int status);

/// Gives the terminal back, says the message line and ends the program with status.
[[noreturn]] void exitTelling(int status, std::string_view line);

/// A text from the user or the environment as a message may quote it: printable ASCII as it
/// stands, any other byte as '?' (so that nothing of it can act on the terminal), and a text
/// longer than a line cut with "...".
std::string quotable(std::string_view text);
