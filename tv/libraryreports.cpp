/*
 * Hands library faults to the one installed handler, if there is one; a refused terminal then
 * returns to the caller, while the other two faults abort.
 */
#include <tvision/libraryreports.h>

#include <cstdlib>

namespace
{

TLibraryReports *installed = nullptr;

} // namespace

TLibraryReports *setLibraryReports(TLibraryReports *reports) noexcept
{
    // The previous handler goes back to the caller, who can reinstall it later.
    TLibraryReports *before = installed;
    installed = reports;
    return before;
}

namespace tvreport
{

void terminalRefused(TTerminalRefusal why, std::string_view term)
{
    if (installed)
        installed->terminalRefused(why, term);
}

void noTerminal()
{
    if (installed)
        installed->noTerminal();
    std::abort();
}

void collectionFault(TCollectionFault fault)
{
    if (installed)
        installed->collectionFault(fault);
    std::abort();
}

} // namespace tvreport
