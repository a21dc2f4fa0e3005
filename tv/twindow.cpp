/*
 * Runs a framed, numbered window: a group that builds its frame through a function handed to
 * TWindowInit and turns window commands into dragging, closing and zooming. Subviews see an event
 * first, and only what they leave is handled here. The flags decide whether resize, close and zoom
 * work, both when such a command arrives and when a change of selection switches the commands on
 * or off. The inserted frame belongs to the group; the pointer kept here is dropped before
 * teardown.
 */
#include <tvision/twindow.h>

#include <tvision/keys.h>
#include <tvision/tframe.h>
#include <tvision/tscrollbar.h>

TPoint TWindow::minWinSize = {16, 6};

TWindowInit::TWindowInit(TFrame *(*cFrame)(TRect)) : createFrame(cFrame) {}

TWindow::TWindow(const TRect &bounds, const char *aTitle, short aNumber) noexcept
    : TWindowInit(&TWindow::initFrame), TGroup(bounds), flags(wfMove | wfGrow | wfClose | wfZoom),
      zoomRect(getBounds()), number(aNumber), palette(wpBlueWindow), frame(nullptr),
      title(newStr(aTitle))
{
    state |= sfShadow;
    options |= ofSelectable | ofTopSelect;
    growMode = gfGrowAll | gfGrowRel;
    if (createFrame && (frame = createFrame(getExtent())) != nullptr)
        insert(frame);
}

TWindow::~TWindow()
{
    delete[] title;
}

void TWindow::shutDown()
{
    // Cleared before the group destroys its subviews, the frame among them, so that a setState on
    // the way does not reach a deleted frame.
    frame = nullptr;
    TGroup::shutDown();
}

TFrame *TWindow::initFrame(TRect r)
{
    return new TFrame(r);
}

void TWindow::close()
{
    // The group's valid asks the subviews too, so one of them can refuse and keep the window open.
    if (valid(cmClose)) {
        frame = nullptr;
        destroy(this);
    }
}

TPalette &TWindow::getPalette() const
{
    static TPalette blue("\x08\x09\x0A\x0B\x0C\x0D\x0E\x0F", 8);
    static TPalette cyan("\x10\x11\x12\x13\x14\x15\x16\x17", 8);
    static TPalette gray("\x18\x19\x1A\x1B\x1C\x1D\x1E\x1F", 8);
    switch (palette) {
    case wpCyanWindow:
        return cyan;
    case wpGrayWindow:
        return gray;
    default:
        return blue;
    }
}

const char *TWindow::getTitle(short)
{
    return title;
}

void TWindow::handleEvent(TEvent &event)
{
    TGroup::handleEvent(event);
    if (event.what == evCommand) {
        const ushort command = event.message.command;
        // A command without an infoPtr is for whichever window receives it; otherwise only the
        // window named there reacts. Resizing does not look at this.
        const bool forMe = event.message.infoPtr == nullptr || event.message.infoPtr == this;
        if (command == cmResize && (flags & (wfMove | wfGrow)) && owner) {
            TRect limits = owner->getExtent();
            TPoint minSize, maxSize;
            sizeLimits(minSize, maxSize);
            // wfMove and wfGrow have the same bits as dmDragMove and dmDragGrow (1 and 2), so the
            // flags serve as drag modes unchanged.
            dragView(event, uchar(dragMode | (flags & (wfMove | wfGrow))), limits, minSize,
                     maxSize);
            clearEvent(event);
        } else if (command == cmClose && (flags & wfClose) && forMe) {
            clearEvent(event);
            if (!(state & sfModal)) {
                close(); // may destroy this window: nothing of it is touched afterwards
                return;
            }
            // A modal window is ended by its modal loop, as a cancel.
            event.what = evCommand;
            event.message.command = cmCancel;
            putEvent(event);
            clearEvent(event);
        } else if (command == cmZoom && (flags & wfZoom) && forMe) {
            zoom();
            clearEvent(event);
        }
    } else if (event.what == evKeyDown) {
        if (event.keyDown.keyCode == kbTab) {
            focusNext(False);
            clearEvent(event);
        } else if (event.keyDown.keyCode == kbShiftTab) {
            focusNext(True);
            clearEvent(event);
        }
    } else if (event.what == evBroadcast && event.message.command == cmSelectWindowNum &&
               event.message.infoInt == number && number != wnNoNumber &&
               (options & ofSelectable)) {
        // wnNoNumber is 0, so a window without a number is not selected by a broadcast carrying 0.
        select();
        clearEvent(event);
    }
}

void TWindow::setState(ushort aState, Boolean enable)
{
    TGroup::setState(aState, enable);
    if (aState & sfSelected) {
        // This re-enters setState with sfActive alone, so the sfSelected block is not run a second
        // time.
        setState(sfActive, enable);
        if (frame)
            frame->setState(sfActive, enable);
        TCommandSet windowCommands;
        windowCommands += cmNext;
        windowCommands += cmPrev;
        if (flags & (wfGrow | wfMove))
            windowCommands += cmResize;
        if (flags & wfClose)
            windowCommands += cmClose;
        if (flags & wfZoom)
            windowCommands += cmZoom;
        if (enable)
            enableCommands(windowCommands);
        else
            disableCommands(windowCommands);
    }
}

void TWindow::sizeLimits(TPoint &min, TPoint &max)
{
    // The base supplies both limits; only the minimum is replaced, and the maximum stays for zoom
    // to use.
    TView::sizeLimits(min, max);
    min = minWinSize;
}

TScrollBar *TWindow::standardScrollBar(ushort aOptions)
{
    TRect r = getExtent();
    if (aOptions & sbVertical)
        r = TRect(r.b.x - 1, r.a.y + 1, r.b.x, r.b.y - 1);
    else
        r = TRect(r.a.x + 2, r.b.y - 1, r.b.x - 2, r.b.y);
    // In a 40 by 12 window the vertical bar takes column 39, rows 1 to 10, and the horizontal one
    // row 11, columns 2 to 37, so the frame's corners stay free. Inserting the bar makes the
    // window its owner.
    auto *bar = new TScrollBar(r);
    insert(bar);
    if (aOptions & sbHandleKeyboard)
        bar->options |= ofPostProcess;
    return bar;
}

void TWindow::zoom()
{
    TPoint minSize, maxSize;
    sizeLimits(minSize, maxSize);
    // Any size but the largest counts as unzoomed: its bounds are saved and the window fills the
    // maximum from 0, 0. At the largest size it returns to the saved bounds, which are those of
    // construction until a first zoom.
    if (size != maxSize) {
        zoomRect = getBounds();
        TRect r(0, 0, maxSize.x, maxSize.y);
        locate(r);
    } else {
        locate(zoomRect);
    }
}
