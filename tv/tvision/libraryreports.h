#pragma once
// What the library has to tell the program built on it: why the terminal cannot be taken, that
// the program started without one, and a fault in the use of a collection. The library words
// none of it and chooses no exit status: the program installs its reports and says each in its
// own words.

#include <string_view>

/// Why the terminal platform cannot take the terminal.
enum class TTerminalRefusal {
    notATerminal,       ///< standard input or output is no terminal
    noTermVariable,     ///< TERM is unset or empty
    modesUnreadable,    ///< the terminal's modes cannot be read
    unknownType,        ///< curses knows no terminal of TERM's type
    noCursorAddressing, ///< a terminal of TERM's type cannot place the cursor
    sizeTooLarge,       ///< COLUMNS, LINES or the terminal's size is beyond what curses holds
};

/// A fault in the use of a collection: a fault of the program, which cannot go on.
enum class TCollectionFault {
    overflow, ///< the collection could not grow
    index,    ///< an index outside the collection
};

class TLibraryReports
{
public:
    virtual ~TLibraryReports() = default;
    /// The terminal platform's start fails, before it returns false. term is TERM's value for
    /// unknownType and noCursorAddressing (as it stands, control characters and all), the size
    /// that is too large for sizeTooLarge ("COLUMNS=100000", or the terminal's "100000x40"),
    /// empty for the others.
    virtual void terminalRefused(TTerminalRefusal why, std::string_view term) = 0;
    /// TProgram finds no terminal to take when it is built (terminalRefused has said why).
    [[noreturn]] virtual void noTerminal() = 0;
    /// A collection was used outside its bounds or could not grow.
    [[noreturn]] virtual void collectionFault(TCollectionFault fault) = 0;
};

/// Installs the program's reports (the program keeps ownership; null for none) and returns the
/// ones installed before. Without reports a refusal is told to no one, and no terminal or a
/// collection fault ends the program with std::abort.
TLibraryReports *setLibraryReports(TLibraryReports *reports) noexcept;

namespace tvreport
{
void terminalRefused(TTerminalRefusal why, std::string_view term = {});
[[noreturn]] void noTerminal();
[[noreturn]] void collectionFault(TCollectionFault fault);
} // namespace tvreport
