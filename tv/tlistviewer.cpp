/*
 * Shows a scrolling list of range items in one or more columns, filled top to bottom and then left
 * to right. The mouse, wheel and key handlers work out a wanted item and pass it to focusItemNum,
 * which clamps it; focusItem then sets the focus, tells the vertical scroll bar and scrolls
 * topItem until the focus shows. The bar's change broadcast comes back through handleBroadcast
 * into the same path. Item text comes from getText, whose version here gives an empty string, and
 * a choice is announced to the owner by broadcast.
 */
#include <tvision/tlistviewer.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include <tvision/keys.h>
#include <tvision/tgroup.h>
#include <tvision/tscrollbar.h>

char TListViewer::separatorChar = '\xB3';

namespace
{

constexpr const char *emptyText = "<empty>";
// While the mouse is held outside the list, it scrolls one item per this many repeats.
constexpr int mouseAutosToSkip = 4;
// A notch of the wheel moves the focus this many items.
constexpr int wheelItems = 3;
constexpr int maxItemText = 255;

// Narrows a wide sum to int by clamping, so that an overflow ends at the limit instead of wrapping
// to the other sign.
int toItem(long long v)
{
    return int(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

} // namespace

TListViewer::TListViewer(const TRect &bounds, ushort aNumCols, TScrollBar *aHScrollBar,
                         TScrollBar *aVScrollBar) noexcept
    : TView(bounds), hScrollBar(aHScrollBar), vScrollBar(aVScrollBar),
      numCols(short(std::clamp<int>(aNumCols, 1, 0x7FFF))), topItem(0), focused(0), range(0)
{
    options |= ofFirstClick | ofSelectable;
    eventMask |= evBroadcast | evMouseWheel;
    if (vScrollBar) {
        // With several columns an arrow step moves a whole column and a page step a full view of
        // items; with one, they are 1 and the height less one.
        if (numCols == 1)
            vScrollBar->setStep(size.y - 1, 1);
        else
            vScrollBar->setStep(size.y * numCols, size.y);
    }
    if (hScrollBar)
        hScrollBar->setStep(size.x / numCols, 1);
}

void TListViewer::shutDown()
{
    hScrollBar = nullptr;
    vScrollBar = nullptr;
    TView::shutDown();
}

TPalette &TListViewer::getPalette() const
{
    static TPalette palette("\x1A\x1A\x1B\x1C\x1D", 5);
    return palette;
}

void TListViewer::changeBounds(const TRect &bounds)
{
    TView::changeBounds(bounds);
    if (hScrollBar)
        hScrollBar->setStep(size.x / numCols, hScrollBar->arStep);
    if (vScrollBar)
        vScrollBar->setStep(size.y, vScrollBar->arStep);
    // A list made taller shows as many items as fit, rather than leave items hidden above
    // while rows stay empty below; one made shorter keeps its focused item in view.
    if (range > 0) {
        const bool filled = fillRows(); // both steps run: each may move the top item
        if (scrollToFocused() || filled)
            drawView();
    }
}

// Lowers topItem when rows past the last item would stay empty, and reports whether it moved. With
// one column, 10 rows, 20 items and topItem 15, the view would end at 25, so topItem becomes 10.
bool TListViewer::fillRows()
{
    const int rows = std::max<int>(size.y, 1);
    const long long shown = static_cast<long long>(rows) * numCols;
    if (topItem <= 0 || topItem + shown <= range)
        return false;
    int top = toItem(std::max<long long>(range - shown, 0));
    if (numCols > 1)
        top -= top % rows; // columns start at a multiple of the rows, as scrolling keeps them
    if (top >= topItem)
        return false;
    topItem = top;
    return true;
}

void TListViewer::getText(char *dest, int, short)
{
    *dest = '\0';
}

Boolean TListViewer::isSelected(int item)
{
    return Boolean(item == focused);
}

// Turns the focused item into a cell: with 10 rows and columns 21 wide, an offset of 13 from
// topItem gives x 22, y 3. An item out of view leaves the cursor where it was.
void TListViewer::placeCursor()
{
    const int rows = std::max<int>(size.y, 1);
    const int colWidth = size.x / numCols + 1;
    const int offset = focused - topItem;
    if (offset >= 0 && offset < rows * numCols)
        setCursor((offset / rows) * colWidth + 1, offset % rows);
}

void TListViewer::draw()
{
    const bool lit = (state & (sfSelected | sfActive)) == (sfSelected | sfActive);
    const TColorAttr normal = TColorAttr(getColor(lit ? 1 : 2) & 0xFF);
    const TColorAttr focusedColor = TColorAttr(getColor(3) & 0xFF);
    const TColorAttr selected = TColorAttr(getColor(4) & 0xFF);
    const TColorAttr divider = TColorAttr(getColor(5) & 0xFF);
    const int width = std::min(size.x, maxViewWidth);
    // One cell wider than an even share, so the last column's divider falls past the right edge:
    // at width 40 with 2 columns, each takes 21 and the dividers would land at 20 and 41.
    const int colWidth = size.x / numCols + 1;
    const int indent = hScrollBar ? std::max(hScrollBar->value, 0) : 0;

    TDrawBuffer b;
    for (int i = 0; i < size.y; ++i) {
        for (int j = 0; j < numCols; ++j) {
            // Computed in a wider type, as rows past the end can exceed int; it is cast back only
            // once it is known to be below range.
            const long long item = static_cast<long long>(j) * size.y + i + topItem;
            const int curCol = j * colWidth;
            if (curCol >= width)
                break;
            TColorAttr color = normal;
            if (lit && item == focused && range > 0)
                color = focusedColor;
            else if (item < range && isSelected(int(item)))
                color = selected;
            const int cells = std::min(colWidth, width - curCol);
            b.moveChar(ushort(curCol), ' ', color, ushort(cells));
            if (item < range) {
                char text[maxItemText + 1];
                // The length asked for includes the part scrolled off to the left and is capped to
                // fit the buffer; the terminator set afterwards bounds strlen even if an override
                // fills the whole array.
                getText(text, int(item), short(std::min(colWidth + indent, maxItemText)));
                text[maxItemText] = '\0';
                const int len = int(strlen(text));
                for (int k = indent, x = curCol + 1; k < len && x < curCol + colWidth && x < width;
                     ++k, ++x)
                    b.putChar(ushort(x), text[k]);
            } else if (i == 0 && j == 0) {
                b.moveStr(ushort(curCol + 1), emptyText, TColorAttr(getColor(1) & 0xFF));
            }
            // Drawn after the text, which may run into this cell.
            if (curCol + colWidth - 1 < width)
                b.moveChar(ushort(curCol + colWidth - 1), separatorChar, divider, 1);
        }
        writeLine(0, i, size.x, 1, b);
    }
    placeCursor();
}

// focused is set before the bar is told, since the bar's broadcast can re-enter this method; the
// scrolling afterwards uses whatever focus resulted. The item must already be in range, as only
// focusItemNum clamps it.
void TListViewer::focusItem(int item)
{
    focused = item;
    if (vScrollBar)
        vScrollBar->setValue(item); // its broadcast may move the focus again
    else
        drawView();
    scrollToFocused();
    placeCursor();
}

// Moves topItem just far enough to show the focus and reports whether it changed. From topItem 0,
// one column of 10 rows with focus 12 gives 3. Three such columns with focus 34 give 34 - 4 - 20 =
// 10, so topItem stays at a column start and the focus lands in the last column.
bool TListViewer::scrollToFocused()
{
    const int rows = std::max<int>(size.y, 1);
    const int shown = rows * numCols;
    const int before = topItem;
    if (focused < topItem) {
        topItem = numCols == 1 ? focused : toItem(focused - focused % rows);
    } else if (focused >= topItem + shown) {
        topItem = numCols == 1 ? toItem(focused - rows + 1)
                               : toItem(focused - focused % rows - (shown - rows));
    }
    topItem = std::max(topItem, 0);
    return topItem != before;
}

void TListViewer::focusItemNum(int item)
{
    // An empty list has nothing to focus, and the clamp below needs a positive range.
    if (range <= 0)
        return;
    focusItem(std::clamp(item, 0, range - 1));
}

void TListViewer::selectItem(int)
{
    message(owner, evBroadcast, cmListItemSelected, this);
}

void TListViewer::setRange(int aRange)
{
    range = std::max(aRange, 0);
    if (focused >= range)
        focused = 0;
    if (vScrollBar)
        vScrollBar->setParams(focused, 0, range - 1, vScrollBar->pgStep, vScrollBar->arStep);
    else
        drawView();
}

void TListViewer::showScrollBars()
{
    const bool shown = (state & sfActive) && (state & sfVisible);
    for (TScrollBar *bar : {hScrollBar, vScrollBar}) {
        if (!bar)
            continue;
        if (shown)
            bar->show();
        else
            bar->hide();
    }
}

void TListViewer::setState(ushort aState, Boolean enable)
{
    TView::setState(aState, enable);
    if (aState & (sfSelected | sfActive | sfVisible)) {
        showScrollBars();
        drawView();
    }
}

// With 10 rows and columns 21 wide, the local point (25, 3) is in the second column: 3 + 10 * 1 +
// topItem. The result may lie past the last item, so callers must check or clamp it.
int TListViewer::itemAt(TPoint mouse)
{
    const int colWidth = size.x / numCols + 1;
    return mouse.y + size.y * (mouse.x / colWidth) + topItem;
}

void TListViewer::handleEvent(TEvent &event)
{
    TView::handleEvent(event);
    switch (event.what) {
    case evMouseDown:
        handleMouse(event);
        break;
    case evMouseWheel:
        handleWheel(event);
        break;
    case evKeyDown:
        handleKey(event);
        break;
    case evBroadcast:
        handleBroadcast(event);
        break;
    default:
        break;
    }
}

void TListViewer::handleMouse(TEvent &event)
{
    const bool doubleClick = (event.mouse.eventFlags & meDoubleClick) != 0;
    // Taken before the loop, which overwrites event with later mouse events.
    const bool onItem =
        mouseInView(event.mouse.where) && itemAt(makeLocal(event.mouse.where)) < range;
    int autos = 0;
    // The focus follows the mouse at once, and scrolls on slowly while the mouse is held
    // above or below the list (beside it, with columns).
    do {
        const TPoint mouse = makeLocal(event.mouse.where);
        int newItem = focused;
        if (mouseInView(event.mouse.where)) {
            newItem = itemAt(mouse);
        } else if (event.what == evMouseAuto && ++autos >= mouseAutosToSkip) {
            autos = 0;
            if (numCols == 1) {
                if (mouse.y < 0)
                    newItem = focused - 1;
                else if (mouse.y >= size.y)
                    newItem = focused + 1;
            } else {
                // Beside the list the focus jumps one column; above or below, it goes to the first
                // or last row of its own column, such as 10 or 19 from item 13 with 10 rows.
                if (mouse.x < 0)
                    newItem = focused - size.y;
                else if (mouse.x >= size.x)
                    newItem = focused + size.y;
                else if (mouse.y < 0)
                    newItem = focused - focused % size.y;
                else if (mouse.y >= size.y)
                    newItem = focused - focused % size.y + size.y - 1;
            }
        }
        if (newItem != focused) {
            focusItemNum(toItem(newItem));
            // Needed although focusItem can draw as well: it may scroll topItem after that draw.
            drawView();
        }
    } while (mouseEvent(event, evMouseMove | evMouseAuto));
    // A double click chooses the item it was made on, not the empty rows below the last.
    if (doubleClick && onItem && focused < range)
        selectItem(focused);
    clearEvent(event);
}

void TListViewer::handleWheel(TEvent &event)
{
    if (!(state & sfVisible) || !mouseInView(event.mouse.where))
        return;
    int dir = 0;
    if (event.mouse.wheel & mwUp)
        dir = -1;
    else if (event.mouse.wheel & mwDown)
        dir = 1;
    if (dir == 0)
        return;
    // As a notch on its own scroll bar would: the list takes the focus and moves.
    if (options & ofSelectable)
        select();
    focusItemNum(toItem(static_cast<long long>(focused) + dir * wheelItems));
    drawView();
    clearEvent(event);
}

void TListViewer::handleKey(TEvent &event)
{
    const int page = size.y * numCols;
    int newItem;
    if (event.keyDown.charScan.charCode == ' ' && focused < range) {
        selectItem(focused);
        // Read after the message, as its receiver may have moved the focus.
        newItem = focused;
    } else {
        switch (ctrlToArrow(event.keyDown.keyCode)) {
        case kbUp:
            newItem = focused - 1;
            break;
        case kbDown:
            newItem = focused + 1;
            break;
        case kbRight:
            if (numCols == 1)
                return;
            newItem = focused + size.y;
            break;
        case kbLeft:
            if (numCols == 1)
                return;
            newItem = focused - size.y;
            break;
        case kbPgDn:
            newItem = focused + page;
            break;
        case kbPgUp:
            newItem = focused - page;
            break;
        // Home and End stay within the visible page; Ctrl-PgUp and Ctrl-PgDn reach the ends of the
        // list.
        case kbHome:
            newItem = topItem;
            break;
        case kbEnd:
            newItem = topItem + page - 1;
            break;
        case kbCtrlPgDn:
            newItem = range - 1;
            break;
        case kbCtrlPgUp:
            newItem = 0;
            break;
        default:
            return;
        }
    }
    focusItemNum(toItem(newItem));
    drawView();
    clearEvent(event);
}

void TListViewer::handleBroadcast(TEvent &event)
{
    // A null sender must be dropped, or it would compare equal to a missing scroll bar.
    if (!(options & ofSelectable) || !event.message.infoPtr)
        return;
    const void *from = event.message.infoPtr;
    if (event.message.command == cmScrollBarClicked && (from == hScrollBar || from == vScrollBar)) {
        select();
    } else if (event.message.command == cmScrollBarChanged) {
        if (from == vScrollBar) {
            focusItemNum(toItem(vScrollBar->value));
            drawView();
        } else if (from == hScrollBar) {
            drawView();
        }
    }
}
