#pragma once
// TScreen: the screen buffer and the terminal behind it.

#include <tvision/platform.h>
#include <tvision/ttypes.h>

class TScreen
{
public:
    static ushort screenWidth;
    static ushort screenHeight;
    /// screenWidth * screenHeight cells (CP866 character | attribute << 8), row by row.
    static ushort *screenBuffer;

    /// Chooses the terminal before the application is built; null (the default) means the
    /// ncursesw terminal. The screen does not own the platform.
    static void setPlatform(TPlatform *platform);
    static TPlatform *platform();
    /// The platform chosen so far, or null; unlike platform() it never creates the terminal.
    static TPlatform *currentPlatform();

    /// Takes the terminal (again); the application must redraw afterwards.
    /// Returns false (after a message) when there is no usable terminal.
    static bool resume();
    /// Gives the terminal back exactly as it was; nothing happens when it was not taken.
    static void suspend();
    static bool active();

    /// Re-reads the terminal's size and reallocates the buffer (after a resize).
    static void updateSize();
    /// Sends the changed cells and the cursor to the terminal.
    static void flushScreen();
    static void setCursorPos(int x, int y);
    static void setCursorType(bool visible, bool block);
};
