// The hardware backend where the processor's I/O ports cannot be reached from a program: it
// only says so, and opens nothing.

#include <cards/port/portbackend.h>

TBackendResult openPortBackend(const std::vector<TPortSpan> &ports)
{
    TBackendResult result;
    if (!ports.empty()) {
        result.status = TBackendResult::noPortAccess;
        result.message = "Доступа к портам ввода-вывода нет: эта система его не даёт.";
    }
    return result;
}

TBackendResult giveUpPrivileges()
{
    return {}; // nothing is held here
}
