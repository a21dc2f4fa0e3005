#pragma once
// TDrawBuffer, TPalette and the colour types.

#include <tvision/views.h>

typedef uchar TColorAttr; ///< a BIOS attribute: background * 16 + foreground
typedef ushort TAttrPair; ///< low byte the normal attribute, high byte the "~highlight~" one

/// One row of screen cells to write with TView::writeLine or writeBuf. A cell is a ushort:
/// low byte the CP866 character, high byte the attribute.
class TDrawBuffer
{
public:
    TDrawBuffer();
    /// count copies of c (attribute too when attr is nonzero; c 0 keeps the characters).
    void moveChar(ushort indent, char c, TColorAttr attr, ushort count);
    /// The string from indent on; attr 0 keeps the attributes. Returns the width written.
    ushort moveStr(ushort indent, const char *str, TColorAttr attr);
    /// The string with "~" marks switching between the low and the high attribute of attrs.
    ushort moveCStr(ushort indent, const char *str, TAttrPair attrs);
    void moveBuf(ushort indent, const void *source, TColorAttr attr, ushort count);
    void putAttribute(ushort indent, TColorAttr attr);
    void putChar(ushort indent, char c);
    ushort data[maxViewWidth];
};

/// A palette: its first byte is its length, then one index into the owner's palette per entry.
class TPalette
{
public:
    TPalette(const char *d, ushort len);
    TPalette(const TPalette &) = default;
    TPalette &operator=(const TPalette &) = default;
    uchar &operator[](int index) { return data[index]; }
    const uchar &operator[](int index) const { return data[index]; }
    uchar data[256];
};

/// Length of a cell string in columns, "~" marks not counted.
int cstrlen(const char *s);
