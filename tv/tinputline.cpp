/*
 * Edits one line of text in a buffer it owns, scrolling sideways when the text is wider than the
 * view. Column 0 and the last column are kept for scroll arrows, so text position firstPos appears
 * in column 1. The cursor, the block from selStart up to but not including selEnd, and the anchor
 * are text positions; key and mouse handlers change them and then redraw. The text may also be
 * written from outside, so lengths are measured afresh and positions clamped before keys edit it.
 */
#include <tvision/tinputline.h>

#include <algorithm>
#include <cstring>

#include <tvision/keys.h>

namespace
{

constexpr char rightArrow = '\x10', leftArrow = '\x11';
// The largest buffer: dataSize() must fit its ushort.
constexpr uint maxBuffer = 0xFFFF;

// The first text column shown: the cursor (drawn at column curPos - firstPos + 1) stays
// within the text area, columns 1 .. width - 1.
int scrolledFirst(int first, int cur, int width)
{
    // At width 10 with the cursor at 20, first 0 becomes 20 - 10 + 2 = 12 and the cursor lands in
    // column 9. If the cursor then moves to 5, first becomes 5 and it lands in column 1.
    first = std::min(first, cur);
    first = std::max(first, cur - width + 2);
    return std::max(first, 0);
}

} // namespace

// limit counts the terminating zero: 21 gives a maxLen of 20. A limit of 0 is raised to 1, which
// holds just the empty text.
TInputLine::TInputLine(const TRect &bounds, uint limit) noexcept
    : TView(bounds), data(nullptr), maxLen(0), curPos(0), firstPos(0), selStart(0), selEnd(0),
      bufSize(std::clamp<uint>(limit, 1, maxBuffer)), anchor(0)
{
    data = new char[bufSize]();
    maxLen = int(bufSize) - 1;
    state |= sfCursorVis;
    options |= ofSelectable | ofFirstClick;
}

TInputLine::~TInputLine()
{
    delete[] data;
}

int TInputLine::capacity() const
{
    // Clamped to the buffer, so a maxLen out of step with bufSize cannot lead a copy or an
    // insertion past its end.
    return std::clamp(maxLen, 0, int(bufSize) - 1);
}

int TInputLine::textLength()
{
    data[bufSize - 1] = '\0'; // whoever wrote into the buffer, the text ends inside it
    return int(strlen(data));
}

ushort TInputLine::dataSize()
{
    return ushort(capacity() + 1);
}

void TInputLine::getData(void *rec)
{
    const int n = std::min(textLength(), capacity());
    char *out = static_cast<char *>(rec);
    memcpy(out, data, size_t(n));
    // The rest of the record is zeroed, so it is terminated and holds no stale bytes: with
    // capacity 10, "abc" is followed by 8 zeros.
    memset(out + n, 0, size_t(dataSize() - n));
}

void TInputLine::setData(void *rec)
{
    // Reads at most capacity() bytes, so text too long, or without a terminator within that
    // length, is cut.
    const int n = int(strnlen(static_cast<const char *>(rec), size_t(capacity())));
    memcpy(data, rec, size_t(n));
    data[n] = '\0';
    selectAll(True);
}

TPalette &TInputLine::getPalette() const
{
    static TPalette palette("\x13\x13\x14\x15", 4);
    return palette;
}

Boolean TInputLine::valid(ushort)
{
    return True;
}

Boolean TInputLine::canScroll(int delta)
{
    if (delta < 0)
        return Boolean(firstPos > 0);
    if (delta > 0)
        return Boolean(textLength() - firstPos + 2 > size.x);
    return False;
}

void TInputLine::draw()
{
    const int width = std::min(size.x, maxViewWidth);
    if (width <= 0)
        return;
    const TColorAttr color = TColorAttr(getColor((state & sfFocused) ? 2 : 1) & 0xFF);
    const int len = textLength();
    TDrawBuffer b;
    b.moveChar(0, ' ', color, ushort(width));
    for (int x = 1; x < width && firstPos + x - 1 < len; ++x)
        b.putChar(ushort(x), data[firstPos + x - 1]);
    if (state & sfSelected) {
        const int l = std::max(selStart - firstPos, 0);
        const int r = std::min(selEnd - firstPos, width - 2);
        // Character 0 makes moveChar change just the colour, leaving the text drawn above. The
        // block stops before the last column, which belongs to the arrow.
        if (l < r)
            b.moveChar(ushort(l + 1), 0, TColorAttr(getColor(3) & 0xFF), ushort(r - l));
    }
    const TColorAttr arrows = TColorAttr(getColor(4) & 0xFF);
    if (canScroll(1))
        b.moveChar(ushort(width - 1), rightArrow, arrows, 1);
    if (canScroll(-1))
        b.moveChar(0, leftArrow, arrows, 1);
    writeLine(0, 0, size.x, size.y, b);
    setCursor(curPos - firstPos + 1, 0);
}

void TInputLine::selectAll(Boolean enable, Boolean scroll)
{
    selStart = 0;
    curPos = selEnd = enable ? textLength() : 0;
    anchor = 0;
    // With scroll the view is placed afresh: for a cursor at 8 in width 10, firstPos goes from 5
    // to 0. Without it, 5 is kept because the cursor already fits.
    if (scroll)
        firstPos = std::max(0, curPos - size.x + 2);
    firstPos = scrolledFirst(firstPos, curPos, size.x);
    drawView();
}

void TInputLine::setMaxLen(int aMaxLen)
{
    const uint limit = uint(std::clamp(aMaxLen, 0, int(maxBuffer) - 1)) + 1;
    // The buffer grows but never shrinks. Lowering the limit leaves longer text in place; getData
    // then cuts it and insertChar adds nothing until it is short enough.
    if (limit > bufSize) {
        textLength(); // terminated inside the old buffer, so the copy below is too
        char *grown = new char[limit]();
        memcpy(grown, data, bufSize);
        delete[] data;
        data = grown;
        bufSize = limit;
    }
    maxLen = int(limit) - 1;
}

void TInputLine::changeBounds(const TRect &bounds)
{
    setBounds(bounds);
    firstPos = scrolledFirst(firstPos, curPos, size.x);
    drawView();
}

void TInputLine::setState(ushort aState, Boolean enable)
{
    TView::setState(aState, enable);
    // Gaining selection marks the whole text, so the first character typed replaces it; losing it
    // clears the block and returns the cursor to 0.
    if ((aState & sfSelected) || ((aState & sfActive) && (state & sfSelected)))
        selectAll(enable);
    else if (aState & sfFocused)
        drawView();
}

int TInputLine::mouseDelta(TEvent &event)
{
    const TPoint mouse = makeLocal(event.mouse.where);
    if (mouse.x <= 0)
        return -1;
    if (mouse.x >= size.x - 1)
        return 1;
    return 0;
}

int TInputLine::mousePos(TEvent &event)
{
    const TPoint mouse = makeLocal(event.mouse.where);
    // Reverses the mapping in draw: with firstPos 4, column 3 is position 6. A click beyond the
    // text gives its end.
    const int pos = std::max(mouse.x, 1) + firstPos - 1;
    return std::clamp(pos, 0, textLength());
}

void TInputLine::deleteSelect()
{
    if (selStart < selEnd) {
        const int len = textLength();
        const int end = std::min(selEnd, len);
        // The + 1 carries the terminator along. In "abcdef" with block 2 to 4, three bytes move
        // and "abef" remains. selStart and selEnd stay as they were; handleKey resets them
        // afterwards.
        memmove(data + selStart, data + end, size_t(len - end + 1));
        curPos = selStart;
    }
}

// anchor is the end that stays put, so the block may extend to either side of it.
void TInputLine::adjustSelectBlock()
{
    selStart = std::min(curPos, anchor);
    selEnd = std::max(curPos, anchor);
}

void TInputLine::handleEvent(TEvent &event)
{
    TView::handleEvent(event);
    // TView's handler runs first and may select the view on a click; with ofFirstClick that same
    // click can go on to place the cursor.
    if (!(state & sfSelected))
        return;
    if (event.what == evMouseDown)
        handleMouse(event);
    else if (event.what == evKeyDown)
        handleKey(event);
}

void TInputLine::handleMouse(TEvent &event)
{
    int delta = mouseDelta(event);
    // A press on an edge that cannot scroll, or on the text itself, goes on to the cursor cases
    // below.
    if (canScroll(delta)) {
        // Held on a scroll arrow: one column now and one per repeat.
        do {
            if (canScroll(delta)) {
                firstPos += delta;
                drawView();
            }
        } while (mouseEvent(event, evMouseAuto));
    } else if (event.mouse.eventFlags & meDoubleClick) {
        selectAll(True);
    } else {
        anchor = mousePos(event);
        do {
            // Holding the button at an edge scrolls one column per repeat, before the position is
            // read, so the block grows with the text.
            if (event.what == evMouseAuto) {
                delta = mouseDelta(event);
                if (canScroll(delta))
                    firstPos += delta;
            }
            curPos = mousePos(event);
            adjustSelectBlock();
            drawView();
        } while (mouseEvent(event, evMouseMove | evMouseAuto));
    }
    clearEvent(event);
}

void TInputLine::handleKey(TEvent &event)
{
    // The WordStar keys become cursor keys for whoever handles the event next, too.
    event.keyDown.keyCode = ctrlToArrow(event.keyDown.keyCode);
    const ushort key = event.keyDown.keyCode;
    const int len = textLength();
    // The owner may have written a shorter text into data since the last key: the cursor and
    // the block are kept inside it, so no edit reaches past its end.
    curPos = std::min(curPos, len);
    selEnd = std::min(selEnd, len);
    selStart = std::min(selStart, selEnd);
    bool extendBlock = false;
    if ((event.keyDown.controlKeyState & kbShift) &&
        (key == kbLeft || key == kbRight || key == kbHome || key == kbEnd)) {
        // An existing block is extended from the end opposite the cursor. With block 2 to 5 and
        // the cursor at 2, the anchor is 5, and Shift-Right leaves 3 to 5.
        if (selStart == selEnd)
            anchor = curPos;
        else
            anchor = curPos == selStart ? selEnd : selStart;
        extendBlock = true;
    }

    if (!editKey(key, event.keyDown.charScan.charCode, len))
        return; // Enter, Esc, Tab, Up, Down, function keys: for the others

    // Other handled keys drop the block, which also discards the positions deleteSelect left
    // behind.
    if (extendBlock)
        adjustSelectBlock();
    else
        selStart = selEnd = 0;
    curPos = std::clamp(curPos, 0, textLength());
    firstPos = scrolledFirst(firstPos, curPos, size.x);
    drawView();
    clearEvent(event);
}

bool TInputLine::editKey(ushort key, uchar c, int len)
{
    switch (key) {
    case kbLeft:
        if (curPos > 0)
            --curPos;
        break;
    case kbRight:
        if (curPos < len)
            ++curPos;
        break;
    case kbHome:
        curPos = 0;
        break;
    case kbEnd:
        curPos = len;
        break;
    case kbBack:
        // The character before the cursor goes, whatever is selected.
        if (curPos > 0) {
            memmove(data + curPos - 1, data + curPos, size_t(len - curPos + 1));
            --curPos;
            // Scrolling back along with the cursor keeps it in the same column while the text
            // before it moves in.
            if (firstPos > 0)
                --firstPos;
        }
        break;
    case kbDel:
        // Without a block, Del makes one of the character at the cursor, so deleteSelect serves
        // both cases; at the end of the text nothing goes.
        if (selStart == selEnd && curPos < len) {
            selStart = curPos;
            selEnd = curPos + 1;
        }
        deleteSelect();
        break;
    case kbIns:
        setState(sfCursorIns, Boolean(!(state & sfCursorIns)));
        break;
    default:
        if (c >= ' ' && key != kbCtrlBack)
            insertChar(c);
        else if (c == kbCtrlY) {
            data[0] = '\0';
            curPos = 0;
        } else
            return false;
        break;
    }
    return true;
}

void TInputLine::insertChar(uchar c)
{
    deleteSelect();
    int n = textLength();
    if ((state & sfCursorIns) && curPos < n) { // overwrite: the character under the cursor goes
        // n - curPos bytes include the terminator: in "abc" at 1, "c" and the zero move down. The
        // place freed lets overwriting work in a full line.
        memmove(data + curPos, data + curPos + 1, size_t(n - curPos));
        --n;
    }
    // In a full line the character is dropped, yet the key still counts as handled. Otherwise the
    // tail and its terminator move up one to make room.
    if (n < capacity()) {
        memmove(data + curPos + 1, data + curPos, size_t(n - curPos + 1));
        data[curPos++] = char(c);
    }
}
