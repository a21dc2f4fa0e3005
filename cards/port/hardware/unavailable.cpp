// The hardware backend where the processor's I/O ports cannot be reached from a program: it
// only says so, and opens nothing.

#include <cards/port/portbackend.h>

#include <cerrno>

TPortReport openPortBackend(const std::vector<TPortSpan> &ports)
{
    // The system has no call that gives a program its ports.
    if (!ports.empty())
        return {TPortFault::noPortAccess, ENOSYS};
    return {};
}

TPortReport giveUpPrivileges()
{
    return {}; // nothing is held here
}
