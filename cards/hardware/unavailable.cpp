// The hardware backend where the processor's I/O ports cannot be reached from a program: it
// only says so.

#include <cards/portbackend.h>

TBackendResult openPortBackend()
{
    TBackendResult result;
    result.status = TBackendResult::unsupported;
    return result;
}
