#pragma once
// TEventQueue: mouse and key events made from the terminal's raw input, with double clicks
// and the evMouseAuto repeat generated while a button is held.

#include <tvision/tevent.h>

class TEventQueue {
public:
    /// The next mouse event, or evNothing.
    static void getMouseEvent(TEvent &event);
    /// The next key event, or evNothing.
    static void getKeyEvent(TEvent &event);
    /// Blocks until input may be waiting or timeoutMs has passed.
    static void waitForEvents(int timeoutMs);
    /// Ms between two presses that make a double click; between press and the first auto
    /// event; between auto events.
    static ushort doubleDelay, repeatDelay, autoDelay;
    static Boolean mouseReverse;
};
