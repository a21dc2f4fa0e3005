#pragma once
// The seam between the library and a terminal: the ncursesw terminal and the headless
// screen of the tests both implement TPlatform. Nothing above TScreen and TEventQueue
// knows which one runs.

#include <cstdint>

#include <tvision/tevent.h>
#include <tvision/tpoint.h>

/// One item of raw input, as the terminal delivers it.
struct TRawInput {
    enum Kind : uchar {
        key,       ///< keyDown filled: keyCode (CP866 character in charCode), controlKeyState
        mouse,     ///< the mouse's whole state now: where, buttons held, wheel (one notch),
                   ///< controlKeyState
        resize,    ///< the terminal has a new size; size() tells it
        terminate, ///< SIGTERM or SIGHUP arrived: the terminal has already been given back
    };
    Kind kind;
    KeyDownEvent keyDown;
    TPoint where;
    uchar buttons;
    uchar wheel; ///< mwUp, mwDown, mwLeft or mwRight for a wheel notch, else 0
    ushort controlKeyState;
};

/// The columns [begin, end) of one screen row that changed since the last frame sent; none
/// when begin == end.
struct TRowDamage {
    ushort begin = 0, end = 0;
    friend bool operator==(const TRowDamage &, const TRowDamage &) = default;
};

/// What the screen sends the terminal: all its cells, which of them changed, and the cursor.
struct TScreenFrame {
    /// size.x * size.y cells row by row, each the CP866 character in the low byte and the
    /// BIOS attribute in the high byte.
    const ushort *cells = nullptr;
    TPoint size = {0, 0};
    const TRowDamage *damage = nullptr; ///< size.y rows
    TPoint cursor = {0, 0};
    bool cursorVisible = false;
    bool cursorBlock = false;
};

class TPlatform
{
public:
    virtual ~TPlatform() = default;

    /// Takes the terminal over (alternate screen, raw keys, mouse, cursor hidden).
    /// On failure returns false after writing one clear line to standard error.
    virtual bool start() = 0;
    /// Gives the terminal back exactly as it was before start(); safe to call when not started.
    virtual void stop() = 0;
    virtual bool started() const = 0;

    /// Columns and rows now. After a resize was reported, the first call takes the new size:
    /// until then frames are drawn at the old one, as changes.
    virtual TPoint size() = 0;
    /// Shows a frame: the cells that changed since the last frame (every cell when the
    /// terminal lost its picture: once a new size was taken, after a continue or a stop), and
    /// the cursor at its place when visible (as a block when cursorBlock is set), hidden
    /// otherwise. Does nothing while not started.
    virtual void flush(const TScreenFrame &frame) = 0;

    /// The next raw input item, without blocking; false when none is waiting.
    virtual bool poll(TRawInput &input) = 0;
    /// Blocks until input may be waiting or timeoutMs milliseconds have passed.
    virtual void wait(int timeoutMs) = 0;
    /// As wait, and also ends once descriptor fd has data to read. The default waits as wait
    /// does: a platform without descriptors (the headless one) has its own idea of time.
    virtual void waitWith(int timeoutMs, int fd)
    {
        (void)fd;
        wait(timeoutMs);
    }
    /// Milliseconds on a monotonic clock.
    virtual uint64_t now() = 0;
    /// Whether a request to end (SIGTERM, SIGHUP, a closed terminal) waits to be delivered,
    /// without taking it: the program asks before its first event loop, where a long start
    /// may be cut short.
    virtual bool endRequested() { return false; }
};

/// The ncursesw terminal on standard input and output.
TPlatform *createTerminalPlatform();
