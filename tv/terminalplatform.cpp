#include <tvision/platform.h>

// The ncursesw terminal is not written yet: until it is, there is no terminal to take.
TPlatform *createTerminalPlatform()
{
    return nullptr;
}
