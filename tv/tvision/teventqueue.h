#pragma once
// TEventQueue: mouse and key events made from the terminal's raw input, with double clicks
// and the evMouseAuto repeat generated while a button is held.

#include <tvision/platform.h>
#include <tvision/tevent.h>

class TEventQueue
{
public:
    /// The next mouse event, or evNothing.
    static void getMouseEvent(TEvent &event);
    /// The next key event, or evNothing.
    static void getKeyEvent(TEvent &event);
    /// A resize or terminate request of the terminal, when it is the next input in line.
    static bool getSystemInput(TRawInput::Kind &kind);
    /// Blocks until input may be waiting or timeoutMs has passed (less while a mouse button
    /// is held and the next evMouseAuto is due sooner).
    static void waitForEvents(int timeoutMs);
    /// Forgets all input and the mouse state (a new terminal was chosen).
    static void reset();
    /// Ms between two presses that make a double click; between press and the first auto
    /// event; between auto events.
    static ushort doubleDelay, repeatDelay, autoDelay;
    static Boolean mouseReverse;
};
