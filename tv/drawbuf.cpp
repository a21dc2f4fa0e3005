/*
 * Builds one row of screen cells in the shared array data, each cell a 16-bit value with the
 * character in the low byte and the attribute in the high byte. Writers take a starting column and
 * drop whatever falls past maxViewWidth, so callers may pass text longer than the row. The
 * constructor blanks the row, and later writes replace parts of it.
 */
#include <tvision/drawbuf.h>

#include <algorithm>
#include <cstring>
#include <iterator>

namespace
{

constexpr ushort cell(uchar c, TColorAttr attr)
{
    return ushort(c | (attr << 8));
}

void setChar(ushort &cellRef, uchar c)
{
    cellRef = ushort((cellRef & 0xFF00) | c);
}

void setAttr(ushort &cellRef, TColorAttr attr)
{
    cellRef = ushort((cellRef & 0x00FF) | (attr << 8));
}

// Cells past the end of the buffer are dropped, so a long text never writes outside it.
int room(ushort indent, int count)
{
    // The column test comes first so the subtraction below stays positive: two columns before the
    // edge, a count of 5 becomes 2.
    if (indent >= maxViewWidth || count <= 0)
        return 0;
    return std::min(count, maxViewWidth - int(indent));
}

} // namespace

TDrawBuffer::TDrawBuffer()
{
    std::fill(std::begin(data), std::end(data), cell(' ', 0x07));
}

void TDrawBuffer::moveChar(ushort indent, char c, TColorAttr attr, ushort count)
{
    const int n = room(indent, count);
    for (int i = 0; i < n; ++i) {
        ushort &d = data[indent + i];
        // Zero for c or attr leaves that half of the cell alone, so one call can recolour text
        // without retyping it.
        if (c != 0)
            setChar(d, uchar(c));
        if (attr != 0)
            setAttr(d, attr);
    }
}

ushort TDrawBuffer::moveStr(ushort indent, const char *str, TColorAttr attr)
{
    if (!str)
        return 0;
    const int n = room(indent, int(std::strlen(str)));
    for (int i = 0; i < n; ++i) {
        ushort &d = data[indent + i];
        setChar(d, uchar(str[i]));
        if (attr != 0)
            setAttr(d, attr);
    }
    return ushort(n);
}

ushort TDrawBuffer::moveCStr(ushort indent, const char *str, TAttrPair attrs)
{
    if (!str)
        return 0;
    // The low byte colours text outside tildes, the high byte text between them: "~F~ile" with
    // 0x2470 gives F 0x24 and ile 0x70, and returns 4.
    const TColorAttr attr[2] = {TColorAttr(attrs & 0xFF), TColorAttr(attrs >> 8)};
    int which = 0;
    int x = indent;
    for (const char *p = str; *p && x < maxViewWidth; ++p) {
        if (*p == '~') {
            which ^= 1;
            continue;
        }
        data[x++] = cell(uchar(*p), attr[which]);
    }
    return ushort(x - indent);
}

void TDrawBuffer::moveBuf(ushort indent, const void *source, TColorAttr attr, ushort count)
{
    if (!source)
        return;
    const uchar *s = static_cast<const uchar *>(source);
    const int n = room(indent, count);
    for (int i = 0; i < n; ++i) {
        ushort &d = data[indent + i];
        setChar(d, s[i]);
        if (attr != 0)
            setAttr(d, attr);
    }
}

void TDrawBuffer::putAttribute(ushort indent, TColorAttr attr)
{
    if (indent < maxViewWidth)
        setAttr(data[indent], attr);
}

void TDrawBuffer::putChar(ushort indent, char c)
{
    if (indent < maxViewWidth)
        setChar(data[indent], uchar(c));
}

TPalette::TPalette(const char *d, ushort len) : data{}
{
    // Entry 0 holds the length, so it is capped at what one byte can store.
    const ushort n = std::min<ushort>(len, 255);
    data[0] = uchar(n);
    if (d)
        std::memcpy(data + 1, d, n);
}

int cstrlen(const char *s)
{
    int n = 0;
    if (s)
        for (; *s; ++s)
            if (*s != '~')
                ++n;
    return n;
}
