#pragma once
// TEventQueue: mouse and key events made from the terminal's raw input, with double clicks
// and the evMouseAuto repeat generated while a button is held, and the wait for input that
// ends only for input, a signal or a time something asked for.

#include <tvision/platform.h>
#include <tvision/tevent.h>

#include <cstdint>

class TEventQueue
{
public:
    /// The next mouse event, or evNothing.
    static void getMouseEvent(TEvent &event);
    /// The next key event, or evNothing.
    static void getKeyEvent(TEvent &event);
    /// A resize or terminate request of the terminal, when it is the next input in line.
    static bool getSystemInput(TRawInput::Kind &kind);
    /// Blocks until input may be waiting, a signal came, or the nearest of these has passed:
    /// timeoutMs (negative: no limit), the next evMouseAuto while a button is held, the time a
    /// new size is shown, the time asked with wakeAt().
    static void waitForEvents(int timeoutMs);
    /// Asks the next wait to end at ms on the platform's clock at the latest (the earliest of
    /// several asks counts). Every wait forgets it: a view that needs the time again asks again,
    /// on its next idle call.
    static void wakeAt(std::uint64_t ms);
    /// Asks the next wait to end also once descriptor fd has data to read (the last ask
    /// counts; negative: none). As wakeAt, it counts for the next wait only.
    static void watch(int fd);
    /// Ms on the platform's clock; 0 when there is no platform.
    static std::uint64_t now();
    /// Forgets all input and the mouse state (a new terminal was chosen).
    static void reset();
    /// Ms between two presses that make a double click; between press and the first auto
    /// event; between auto events.
    static ushort doubleDelay, repeatDelay, autoDelay;
    /// Ms: a new size of the terminal is shown once no new size has come for this long, so
    /// that a storm of sizes is shown once, at its last size.
    static ushort resizeDelay;
    static Boolean mouseReverse;
};
