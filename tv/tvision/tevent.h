/*
 * Carries one input or message as a tagged union: mouse, keyDown and message overlap in memory, so
 * test what before reading any of them.
 */
#pragma once
// The event record.

#include <tvision/tpoint.h>
#include <tvision/views.h>

struct MouseEventType {
    TPoint where; ///< global screen coordinates
    ushort eventFlags;
    ushort controlKeyState;
    uchar buttons;
    uchar wheel;
};

struct CharScanType {
    uchar charCode; ///< CP866
    uchar scanCode;
};

struct KeyDownEvent {
    union {
        // Both names read the same two bytes; on a little-endian machine keyCode 0x1C0D gives
        // charCode 0x0D and scanCode 0x1C.
        ushort keyCode;
        CharScanType charScan;
    };
    ushort controlKeyState;
};

struct MessageEvent {
    ushort command;
    union {
        void *infoPtr;
        long infoLong;
        ushort infoWord;
        short infoInt;
        uchar infoByte;
        char infoChar;
    };
};

struct TEvent {
    ushort what;
    union {
        MouseEventType mouse;
        KeyDownEvent keyDown;
        MessageEvent message;
    };
    void getMouseEvent();
    void getKeyEvent();
};
