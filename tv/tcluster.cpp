/*
 * Keeps a list of labelled items, one of them selected, in columns as high as the view, and turns
 * mouse and keys into calls to press() and movedTo(). Those two do nothing here and mark() answers
 * False: a derived class overrides them to give value a meaning. row(), column() and findSel()
 * describe one layout, used for drawing and for the mouse alike, so a change to one must be
 * matched in the others. enableMask says which items can be chosen, and with none left the view
 * stops being selectable and ignores its events.
 */
#include <tvision/tcluster.h>

#include <cstring>

#include <base/codepage.h>
#include <tvision/keys.h>
#include <tvision/tgroup.h>

namespace
{

// Items past this many have no bit in value or enableMask.
constexpr int maskBits = 32;

uint32_t bit(int item)
{
    // Shifting a 32-bit value by a negative count or by 32 and more is undefined, so such items
    // get no bit, and buttonState() gives False for them.
    return item >= 0 && item < maskBits ? uint32_t(1) << item : 0;
}

} // namespace

// Takes over the chain: the labels are copied into strings and the TSItem nodes are deleted, so
// the caller must not use them again. A null chain gives an empty cluster.
TCluster::TCluster(const TRect &bounds, TSItem *aStrings) noexcept
    : TView(bounds), value(0), enableMask(0xFFFFFFFFu), sel(0), strings(nullptr)
{
    options |= ofSelectable | ofFirstClick | ofPreProcess | ofPostProcess;
    int n = 0;
    for (TSItem *p = aStrings; p; p = p->next)
        ++n;
    strings = new TNSCollection(n, 10);
    for (TSItem *p = aStrings; p;) {
        strings->insert(newStr(p->value));
        TSItem *done = p;
        p = p->next;
        done->next = nullptr; // the chain is taken apart one item at a time
        delete done;
    }
    setCursor(2, 0);
    showCursor();
}

TCluster::~TCluster()
{
    destroy(strings);
}

int TCluster::count() const
{
    return strings ? strings->count : 0;
}

ushort TCluster::dataSize()
{
    return sizeof(ushort);
}

void TCluster::getData(void *rec)
{
    // The record is a ushort, as dataSize() says, so the upper 16 bits of value are not passed on.
    // A derived class that needs them must override dataSize(), getData() and setData() together.
    const ushort v = ushort(value);
    memcpy(rec, &v, sizeof v);
    drawView();
}

void TCluster::setData(void *rec)
{
    ushort v;
    memcpy(&v, rec, sizeof v);
    value = v;
    drawView();
}

ushort TCluster::getHelpCtx()
{
    // Without a context of its own the cluster has none for its items either; otherwise they use
    // consecutive numbers: helpCtx 100 with item 2 selected gives 102.
    if (helpCtx == hcNoContext)
        return hcNoContext;
    return ushort(helpCtx + sel);
}

TPalette &TCluster::getPalette() const
{
    static TPalette palette("\x10\x11\x12\x12\x1F", 5);
    return palette;
}

Boolean TCluster::mark(int)
{
    return False;
}

uchar TCluster::multiMark(int item)
{
    // The result is an index into the marker string of drawMultiBox(); an override may return more
    // than 1 for items with several states.
    return mark(item) ? 1 : 0;
}

void TCluster::press(int) {}

void TCluster::movedTo(int) {}

Boolean TCluster::buttonState(int item)
{
    return Boolean((enableMask & bit(item)) != 0);
}

void TCluster::setButtonState(ulong aMask, Boolean enable)
{
    // aMask names the items to change and the others keep their state: disabling 0b010 in 0b111
    // leaves 0b101.
    if (enable)
        enableMask |= uint32_t(aMask);
    else
        enableMask &= ~uint32_t(aMask);
    // One enabled item is enough to keep the view selectable. The selection stays where it is,
    // even on an item just disabled.
    bool any = false;
    for (int i = 0; i < count() && !any; ++i)
        any = buttonState(i);
    if (any)
        options |= ofSelectable;
    else
        options &= ~ofSelectable;
    drawView();
}

void TCluster::setState(ushort aState, Boolean enable)
{
    TView::setState(aState, enable);
    if (aState & sfSelected)
        drawView();
}

int TCluster::row(int item)
{
    // A view of height 0 counts as one row, here and in the functions below, to avoid dividing by
    // zero.
    return item % (size.y > 0 ? size.y : 1);
}

int TCluster::column(int item)
{
    const int h = size.y > 0 ? size.y : 1;
    int col = 0, width = 0;
    // Adds up the columns before the item, each as wide as its longest label plus 6: five cells
    // for the box and one blank after the label. With height 2 and labels of 3, 5 and 4
    // characters, item 2 starts at 5 + 6 = 11.
    for (int i = 0; i < item; ++i) {
        if (i < count()) {
            int l = cstrlen(static_cast<const char *>(strings->at(i)));
            if (l > width)
                width = l;
        }
        if ((i + 1) % h == 0) { // the next item starts a column
            col += width + 6;
            width = 0;
        }
    }
    return col;
}

int TCluster::findSel(TPoint p)
{
    if (!getExtent().contains(p))
        return -1;
    const int h = size.y > 0 ? size.y : 1;
    int first = 0;
    // first is the top item of a column and moves on while p.x reaches the next column, so the gap
    // after a label belongs to the label's column.
    while (first + h < count() && p.x >= column(first + h))
        first += h;
    const int s = first + p.y;
    // The last column may be short: with 5 items and height 3, its bottom row would be item 5,
    // which does not exist.
    return s < count() ? s : -1;
}

void TCluster::moveSel(int item)
{
    sel = item;
    movedTo(sel);
    drawView();
}

void TCluster::drawMultiBox(const char *icon, const char *marker)
{
    const TAttrPair cNorm = getColor(0x0301), cSel = getColor(0x0402), cDis = getColor(0x0505);
    const int width = size.x > maxViewWidth ? maxViewWidth : size.x;
    const int h = size.y > 0 ? size.y : 1;
    const int markers = int(strlen(marker));
    TDrawBuffer b;
    for (int y = 0; y < size.y; ++y) {
        b.moveChar(0, ' ', TColorAttr(cNorm & 0xFF), ushort(width > 0 ? width : 0));
        // Items h apart share a screen row, one from each column.
        for (int item = y; item < count(); item += h) {
            const int col = column(item);
            if (col >= width)
                break;
            TAttrPair color = cNorm;
            if (!buttonState(item))
                color = cDis;
            else if (item == sel && (state & sfSelected))
                color = cSel;
            // Paints to the right edge in the item's colour; the next item paints over it from its
            // own column on.
            b.moveChar(ushort(col), ' ', TColorAttr(color & 0xFF), ushort(width - col));
            b.moveCStr(ushort(col), icon, color);
            const int m = multiMark(item);
            // A state with no marker leaves the icon's own character in place.
            if (m < markers)
                b.putChar(ushort(col + 2), marker[m]);
            b.moveCStr(ushort(col + 5), static_cast<const char *>(strings->at(item)), color);
        }
        writeLine(0, y, size.x, 1, b);
    }
    // The cursor sits on the selected item's marker, two cells into its column.
    setCursor(column(sel) + 2, row(sel));
}

void TCluster::drawBox(const char *icon, char marker)
{
    // Index 0 is the blank and index 1 the marker, matching the 0 and 1 that multiMark() gives by
    // default.
    const char markers[3] = {' ', marker, '\0'};
    drawMultiBox(icon, markers);
}

void TCluster::handleEvent(TEvent &event)
{
    TView::handleEvent(event);
    if (!(options & ofSelectable) || count() == 0)
        return;
    if (event.what == evMouseDown)
        handleMouse(event);
    else if (event.what == evKeyDown)
        handleKey(event);
}

void TCluster::handleMouse(TEvent &event)
{
    int i = findSel(makeLocal(event.mouse.where));
    // A press on a disabled item or an empty place leaves the selection as it was.
    if (i != -1 && buttonState(i))
        sel = i;
    drawView();
    do {
        // The cursor shows whether letting go here would count: it is hidden while the mouse is
        // off the selected item.
        if (findSel(makeLocal(event.mouse.where)) == sel)
            showCursor();
        else
            hideCursor();
    } while (mouseEvent(event, evMouseMove));
    showCursor();
    // What counts is where the button is released, so dragging off the item cancels the press and
    // coming back restores it.
    if (findSel(makeLocal(event.mouse.where)) == sel && buttonState(sel)) {
        press(sel);
        drawView();
    }
    clearEvent(event);
}

void TCluster::handleKey(TEvent &event)
{
    const bool focused = (state & sfFocused) != 0;
    const ushort key = ctrlToArrow(event.keyDown.keyCode);
    if (key == kbUp || key == kbDown || key == kbRight || key == kbLeft) {
        // Without the focus, arrows are left for other views. With it they are used up even when
        // no item can be reached.
        if (focused) {
            const int s = nextEnabled(key);
            if (s != -1)
                moveSel(s);
            clearEvent(event);
        }
        return;
    }
    if (pressHotKey(event, focused))
        return;
    if (focused && event.keyDown.charScan.charCode == ' ') {
        if (buttonState(sel)) {
            press(sel);
            drawView();
        }
        clearEvent(event);
    }
}

int TCluster::nextEnabled(ushort key)
{
    const int n = count();
    const int h = size.y > 0 ? size.y : 1;
    // Steps through the items from sel in the key's direction, skipping the disabled ones;
    // stays on sel when no other item is enabled, and gives -1 when sel is not enabled either.
    int s = sel;
    // At most n steps, so the search ends even when the path never comes back to sel.
    for (int tries = 0; tries < n; ++tries) {
        switch (key) {
        case kbUp:
            s = s > 0 ? s - 1 : n - 1;
            break;
        case kbDown:
            s = s + 1 < n ? s + 1 : 0;
            break;
        case kbRight:
            // One column on, at the end the first column one row lower.
            s += h;
            if (s >= n) {
                // With 5 items and height 2, item 3 goes to 5, past the end, and on to (5 + 1) % 2
                // = 0. Item 4 goes to 6 and on to 7 % 2 = 1.
                s = (s + 1) % h;
                if (s >= n)
                    s = 0;
            }
            break;
        default:
            // One column back, at the start the last column one row higher.
            if (s == 0) {
                s = n - 1;
            } else {
                s -= h;
                if (s < 0) {
                    // With 5 items and height 2 there are 3 columns: item 1 goes to -1, then to -1
                    // + 6 - 1 = 4. A place missing from a short last column becomes the last item.
                    const int columns = (n + h - 1) / h;
                    s += columns * h - 1;
                    if (s >= n)
                        s = n - 1;
                }
            }
            break;
        }
        if (buttonState(s) || s == sel)
            break;
    }
    return buttonState(s) ? s : -1;
}

bool TCluster::pressHotKey(TEvent &event, bool focused)
{
    // True means that the key belongs to an item, and handleKey() then looks no further. For a
    // disabled item the event is not cleared, so other views can still use the key.
    const bool postProcess = owner && owner->phase == phPostProcess;
    const uchar typed = cp866::upper(event.keyDown.charScan.charCode);
    for (int i = 0; i < count(); ++i) {
        const uchar c = uchar(hotKey(static_cast<const char *>(strings->at(i))));
        if (c == 0)
            continue;
        const ushort altCode = getAltCode(char(c));
        // Alt with the letter works in any phase; the letter alone needs the focus or the
        // post-process phase, so that it does not take text from the focused view.
        if ((altCode != 0 && event.keyDown.keyCode == altCode) ||
            ((postProcess || focused) && typed == c)) {
            if (buttonState(i)) {
                // focus() fails when the view that has the focus will not give it up; the
                // selection then stays, but the key is still used up.
                if (focus()) {
                    sel = i;
                    movedTo(sel);
                    press(sel);
                    drawView();
                }
                clearEvent(event);
            }
            return true;
        }
    }
    return false;
}
