// TView: bounds, state, focus, events and commands. Writing to the screen is in tviewwrite.cpp.

#include <tvision/tview.h>

#include <tvision/keys.h>
#include <tvision/tgroup.h>

#include <algorithm>
#include <climits>

namespace
{

// The set covers commands 0 to 255; commandEnabled treats higher ones as enabled.
TCommandSet initialCommands()
{
    TCommandSet s;
    for (int i = 0; i < 256; ++i)
        s.enableCmd(i);
    // The window commands are enabled only while a window that can act on them is selected.
    for (ushort cmd : {cmZoom, cmClose, cmResize, cmNext, cmPrev})
        s.disableCmd(cmd);
    return s;
}

// The lower bound wins when lo exceeds hi, a case std::clamp does not allow.
int clampInt(int v, int lo, int hi)
{
    return std::max(lo, std::min(v, hi));
}

} // namespace

// Raised by setCommands when the set really changes.
Boolean TView::commandSetChanged = False;
TCommandSet TView::curCommandSet = initialCommands();
// The colour mapColor returns for an index that a palette cannot resolve.
uchar TView::errorAttr = 0xCF;
// When set, it overrides the search for a modal owner in TopView.
TView *TView::theTopView = nullptr;
TPoint TView::shadowSize = {2, 1};
uchar TView::shadowAttr = 0x08;

TView::TView(const TRect &bounds) noexcept
    : next(nullptr), size{0, 0}, options(0), eventMask(evMouseDown | evKeyDown | evCommand),
      state(sfVisible), origin{0, 0}, cursor{0, 0}, growMode(0), dragMode(dmLimitLoY),
      helpCtx(hcNoContext), owner(nullptr)
{
    // setBounds only stores the place; a view under construction has no owner to draw in.
    setBounds(bounds);
}

TView::~TView()
{
    // A view deleted while still in a group leaves it, so the group never holds a dangling link.
    if (owner) {
        if (owner->current == this)
            owner->current = nullptr;
        owner->removeView(this);
    }
    if (theTopView == this)
        theTopView = nullptr;
}

// Hiding comes first because setState repaints the area underneath only while the view still has
// an owner.
void TView::shutDown()
{
    hide();
    if (owner)
        owner->remove(this);
    TObject::shutDown();
}

// A view may not outgrow its owner unless gfFixed is set. locate and calcBounds both apply these
// limits.
void TView::sizeLimits(TPoint &min, TPoint &max)
{
    min = {0, 0};
    if (!(growMode & gfFixed) && owner)
        max = owner->size;
    else
        max = {INT_MAX, INT_MAX};
}

TRect TView::getBounds() const
{
    return TRect(origin, origin + size);
}

TRect TView::getExtent() const
{
    return TRect(0, 0, size.x, size.y);
}

// The owner's clip is in the owner's coordinates, as are this view's bounds; the final move makes
// the result local.
TRect TView::getClipRect() const
{
    TRect clip = getBounds();
    if (owner)
        clip.intersect(owner->clip);
    clip.move(-origin.x, -origin.y);
    return clip;
}

Boolean TView::mouseInView(TPoint mouse)
{
    return getExtent().contains(makeLocal(mouse)) ? True : False;
}

Boolean TView::containsMouse(TEvent &event)
{
    return (state & sfVisible) && mouseInView(event.mouse.where) ? True : False;
}

// Moves and resizes with the size limits applied, writing the adjusted rectangle back to the
// caller. Equal bounds cause no redraw.
void TView::locate(TRect &bounds)
{
    TPoint min, max;
    sizeLimits(min, max);
    bounds.b.x = bounds.a.x + clampInt(bounds.b.x - bounds.a.x, min.x, max.x);
    bounds.b.y = bounds.a.y + clampInt(bounds.b.y - bounds.a.y, min.y, max.y);
    TRect r = getBounds();
    if (bounds != r) {
        changeBounds(bounds);
        if (owner && (state & sfVisible)) {
            // changeBounds has drawn the view in its new place, so the old place is left to
            // repaint. With a shadow, the area grows to cover old and new bounds plus the shadow's
            // offset.
            if (state & sfShadow) {
                r.Union(bounds);
                r.b += shadowSize;
            }
            drawUnderRect(r, nullptr);
        }
    }
}

namespace
{

// One step of a drag: the new place and size kept within the size limits, with at least one
// cell inside the limits, and the edges the mode names kept inside them.
void moveGrow(TView *v, TPoint p, TPoint s, const TRect &limits, TPoint minSize, TPoint maxSize,
              uchar mode)
{
    s.x = clampInt(s.x, minSize.x, maxSize.x);
    s.y = clampInt(s.y, minSize.y, maxSize.y);
    // With limits from 0 to 80 and a width of 20, p.x may run from -19 to 79, which leaves one
    // column inside. The size must be clamped first because this range depends on it.
    p.x = std::min(std::max(p.x, limits.a.x - s.x + 1), limits.b.x - 1);
    p.y = std::min(std::max(p.y, limits.a.y - s.y + 1), limits.b.y - 1);
    if (mode & dmLimitLoX)
        p.x = std::max(p.x, limits.a.x);
    if (mode & dmLimitLoY)
        p.y = std::max(p.y, limits.a.y);
    if (mode & dmLimitHiX)
        p.x = std::min(p.x, limits.b.x - s.x);
    if (mode & dmLimitHiY)
        p.y = std::min(p.y, limits.b.y - s.y);
    TRect r(p.x, p.y, p.x + s.x, p.y + s.y);
    v->locate(r);
}

// The arrow keys step a drag by one cell; with Ctrl by eight columns or four rows.
struct KeyStep {
    ushort key;
    TPoint delta;
};
constexpr KeyStep keySteps[] = {
    {kbLeft, {-1, 0}},     {kbRight, {1, 0}},     {kbUp, {0, -1}},     {kbDown, {0, 1}},
    {kbCtrlLeft, {-8, 0}}, {kbCtrlRight, {8, 0}}, {kbCtrlUp, {0, -4}}, {kbCtrlDown, {0, 4}},
};

// Null for a key that is not a step.
const KeyStep *keyStep(ushort key)
{
    for (const KeyStep &k : keySteps)
        if (k.key == key)
            return &k;
    return nullptr;
}

// A keyboard step: moves without Shift, resizes with Shift, as far as the mode allows.
void change(uchar mode, TPoint delta, TPoint &p, TPoint &s, ushort ctrlState)
{
    if ((mode & dmDragMove) && !(ctrlState & kbShift))
        p += delta;
    else if ((mode & dmDragGrow) && (ctrlState & kbShift))
        s += delta;
}

} // namespace

// Runs its own event loop until the mouse is released or, for a keyboard drag, until Enter, Esc or
// a command. limits belongs to the caller and may be changed here.
void TView::dragView(TEvent &event, uchar mode, TRect &limits, TPoint minSize, TPoint maxSize)
{
    setState(sfDragging, True);
    if (event.what == evMouseDown) {
        if (mode & dmDragMove) {
            // The distance from mouse to origin stays constant during the drag, so the view does
            // not jump to the pointer. It also absorbs the difference between screen and owner
            // coordinates.
            const TPoint grip = origin - event.mouse.where;
            do {
                moveGrow(this, event.mouse.where + grip, size, limits, minSize, maxSize, mode);
            } while (mouseEvent(event, evMouseMove));
        } else if (mode & dmDragGrowLeft) {
            // Resizing from the bottom-left corner: the left edge follows the mouse.
            const TPoint start = event.mouse.where;
            const TPoint startOrigin = origin, startSize = size;
            do {
                const TPoint d = event.mouse.where - start;
                TPoint s = {startSize.x - d.x, startSize.y + d.y};
                // The width is clamped before the left edge is worked out, so the right edge stays
                // put. From x = 10 and width 20, moving 3 columns left gives width 23 and x = 10 +
                // 20 - 23 = 7.
                s.x = clampInt(s.x, minSize.x, maxSize.x);
                TPoint p = {startOrigin.x + startSize.x - s.x, startOrigin.y};
                moveGrow(this, p, s, limits, minSize, maxSize, mode);
            } while (mouseEvent(event, evMouseMove));
        } else if (mode & dmDragGrow) {
            const TPoint grip = size - event.mouse.where;
            do {
                moveGrow(this, origin, event.mouse.where + grip, limits, minSize, maxSize, mode);
            } while (mouseEvent(event, evMouseMove));
        }
    } else {
        TRect saveBounds = getBounds();
        TPoint ownerSize = owner ? owner->size : TPoint{0, 0};
        for (;;) {
            getEvent(event);
            // A new screen size may have resized the owner, and this view with it, while the
            // event was awaited: the next step starts from the view as it is now (the size
            // limits of the old screen do not undo its new size), within the owner's new
            // extent, and Esc puts it back where the new size put its old place.
            if (owner && owner->size != ownerSize) {
                // Only limits that were the owner's whole extent follow its new size; narrower
                // ones chosen by the caller are kept.
                if (limits == TRect(0, 0, ownerSize.x, ownerSize.y))
                    limits = owner->getExtent();
                minSize = {std::min(minSize.x, size.x), std::min(minSize.y, size.y)};
                maxSize = {std::max(maxSize.x, size.x), std::max(maxSize.y, size.y)};
                // calcBounds works from the view's current bounds, so the saved place is put in
                // for the calculation and the present one restored. setBounds draws nothing, so
                // the swap is not seen.
                const TRect now = getBounds();
                setBounds(saveBounds);
                calcBounds(saveBounds, owner->size - ownerSize);
                setBounds(now);
                ownerSize = owner->size;
            }
            TPoint p = origin, s = size;
            if (event.what == evCommand) {
                // A command (a close or quit request) ends the drag where it is and is
                // handled next, so nothing waits for a key that may never come.
                putEvent(event);
                break;
            }
            if (event.what != evKeyDown)
                continue;
            const ushort key = event.keyDown.keyCode;
            if (key == kbEnter)
                break;
            if (key == kbEsc) {
                // locate may adjust its argument, so it gets a copy.
                TRect r = saveBounds;
                locate(r);
                break;
            }
            if (const KeyStep *k = keyStep(key))
                change(mode, k->delta, p, s, event.keyDown.controlKeyState);
            else if (key == kbHome)
                p.x = limits.a.x;
            else if (key == kbEnd)
                p.x = limits.b.x - s.x;
            else if (key == kbPgUp)
                p.y = limits.a.y;
            else if (key == kbPgDn)
                p.y = limits.b.y - s.y;
            // A key that is no step leaves p and s as they were, and locate then finds nothing to
            // do unless the limits require a change.
            moveGrow(this, p, s, limits, minSize, maxSize, mode);
        }
    }
    setState(sfDragging, False);
}

// Works out the bounds after the owner has changed size by delta; owner->size must already be the
// new size. The view itself is not changed.
void TView::calcBounds(TRect &bounds, TPoint delta)
{
    bounds = getBounds();
    auto grow = [this](int &coord, int newSize, int d) {
        const int oldSize = newSize - d;
        // Relative growth scales the edge with rounding: at 40 in an owner going from 80 to 100
        // columns, (40 * 100 + 40) / 80 gives 50. Other edges shift by the full difference, as
        // they do when the old size was not positive.
        if ((growMode & gfGrowRel) && oldSize > 0)
            coord = (coord * newSize + oldSize / 2) / oldSize;
        else
            coord += d;
    };
    const TPoint s = owner ? owner->size : size;
    if (growMode & gfGrowLoX)
        grow(bounds.a.x, s.x, delta.x);
    if (growMode & gfGrowHiX)
        grow(bounds.b.x, s.x, delta.x);
    if (growMode & gfGrowLoY)
        grow(bounds.a.y, s.y, delta.y);
    if (growMode & gfGrowHiY)
        grow(bounds.b.y, s.y, delta.y);
    TPoint min, max;
    sizeLimits(min, max);
    // The limits are kept by moving the right and bottom edges; the top left corner stays where
    // growth put it.
    bounds.b.x = bounds.a.x + clampInt(bounds.b.x - bounds.a.x, min.x, max.x);
    bounds.b.y = bounds.a.y + clampInt(bounds.b.y - bounds.a.y, min.y, max.y);
}

// Draws only the view itself. Repainting what it uncovers is left to locate.
void TView::changeBounds(const TRect &bounds)
{
    setBounds(bounds);
    drawView();
}

void TView::growTo(int x, int y)
{
    TRect r(origin.x, origin.y, origin.x + x, origin.y + y);
    locate(r);
}

void TView::moveTo(int x, int y)
{
    TRect r(x, y, x + size.x, y + size.y);
    locate(r);
}

void TView::setBounds(const TRect &bounds)
{
    origin = bounds.a;
    size = bounds.b - bounds.a;
}

// While dragView runs, the help context is that of dragging, whatever the view's own is.
ushort TView::getHelpCtx()
{
    if (state & sfDragging)
        return hcDragging;
    return helpCtx;
}

Boolean TView::valid(ushort)
{
    return True;
}

void TView::hide()
{
    if (state & sfVisible)
        setState(sfVisible, False);
}

void TView::show()
{
    if (!(state & sfVisible))
        setState(sfVisible, True);
}

// Asks the owners first, from the outside in, then lets the owner's current view refuse through
// valid if it has ofValidate. True means that nobody refused; select still does nothing for a view
// that is not selectable.
Boolean TView::focus()
{
    if (state & (sfSelected | sfModal))
        return True;
    if (!owner)
        return True;
    if (!owner->focus())
        return False;
    TView *cur = owner->current;
    if (!cur || !(cur->options & ofValidate) || cur->valid(cmReleasedFocus)) {
        select();
        return True;
    }
    return False;
}

ushort TView::dataSize()
{
    return 0;
}

void TView::getData(void *) {}

void TView::setData(void *) {}

void TView::blockCursor()
{
    setState(sfCursorIns, True);
}

void TView::normalCursor()
{
    setState(sfCursorIns, False);
}

void TView::setCursor(int x, int y)
{
    cursor = {x, y};
    drawCursor();
}

void TView::showCursor()
{
    setState(sfCursorVis, True);
}

void TView::hideCursor()
{
    setState(sfCursorVis, False);
}

// Only the focused view may move the screen cursor; others just keep their position and flags.
void TView::drawCursor()
{
    if (state & sfFocused)
        resetCursor();
}

// Leaves the handler's address in the event, which message returns to tell the sender who
// answered.
void TView::clearEvent(TEvent &event)
{
    event.what = evNothing;
    event.message.infoPtr = this;
}

// Peeks by taking an event and putting it back, so the event is still there for the next getEvent.
Boolean TView::eventAvail()
{
    TEvent event;
    getEvent(event);
    if (event.what != evNothing)
        putEvent(event);
    return event.what != evNothing ? True : False;
}

// Passes the request up the chain of owners. A view without an owner gets evNothing.
void TView::getEvent(TEvent &event)
{
    if (owner)
        owner->getEvent(event);
    else
        event.what = evNothing;
}

void TView::handleEvent(TEvent &event)
{
    // The generic click: a click on a selectable view that is not selected focuses it, and
    // only views with ofFirstClick also act on that first click.
    if (event.what == evMouseDown && !(state & (sfSelected | sfDisabled)) &&
        (options & ofSelectable)) {
        // When the focus is refused, or the view ignores first clicks, the click is used up here,
        // and a derived handler that calls this first sees evNothing.
        if (!focus() || !(options & ofFirstClick))
            clearEvent(event);
    }
}

void TView::putEvent(TEvent &event)
{
    if (owner)
        owner->putEvent(event);
}

// Commands above 255 have no place in the set and cannot be disabled.
Boolean TView::commandEnabled(ushort command)
{
    return command > 255 || curCommandSet.has(command) ? True : False;
}

// The functions that enable or disable commands edit a copy and pass it here, so the comparison
// can tell whether anything changed.
void TView::setCommands(TCommandSet &commands)
{
    if (curCommandSet != commands)
        commandSetChanged = True;
    curCommandSet = commands;
}

void TView::disableCommands(TCommandSet &commands)
{
    TCommandSet s = curCommandSet;
    s.disableCmd(commands);
    setCommands(s);
}

void TView::enableCommands(TCommandSet &commands)
{
    TCommandSet s = curCommandSet;
    s.enableCmd(commands);
    setCommands(s);
}

void TView::disableCommand(ushort command)
{
    TCommandSet s = curCommandSet;
    s.disableCmd(command);
    setCommands(s);
}

void TView::enableCommand(ushort command)
{
    TCommandSet s = curCommandSet;
    s.enableCmd(command);
    setCommands(s);
}

void TView::getCommands(TCommandSet &commands)
{
    commands = curCommandSet;
}

void TView::setCmdState(TCommandSet &commands, Boolean enable)
{
    if (enable)
        enableCommands(commands);
    else
        disableCommands(commands);
}

// Hands the request to the top modal view. Called on that view itself, this version does nothing.
void TView::endModal(ushort command)
{
    TView *top = TopView();
    if (top && top != this)
        top->endModal(command);
}

ushort TView::execute()
{
    return cmCancel;
}

// Maps two palette indices at once, one in each byte. A zero high byte means a single colour and
// is left zero, not mapped to errorAttr.
TAttrPair TView::getColor(ushort color)
{
    TAttrPair pair = 0;
    if (color >> 8)
        pair = TAttrPair(mapColor(uchar(color >> 8)) << 8);
    return TAttrPair(pair | mapColor(uchar(color & 0xFF)));
}

TPalette &TView::getPalette() const
{
    static TPalette empty(nullptr, 0);
    return empty;
}

// Translates the index through each palette from this view up to the outermost owner. If the first
// palette holds 5 at entry 2, index 2 becomes 5 and the next owner's palette is asked for entry 5.
TColorAttr TView::mapColor(uchar index)
{
    if (index == 0)
        return errorAttr;
    for (TView *v = this; v; v = v->owner) {
        const TPalette &p = v->getPalette();
        // Entry 0 holds the palette's length. An empty palette passes the index on unchanged.
        if (p[0] != 0) {
            if (index > p[0])
                return errorAttr;
            index = p[index];
            if (index == 0)
                return errorAttr;
        }
    }
    return index;
}

// True only if all the flags asked for are set.
Boolean TView::getState(ushort aState) const
{
    return (state & aState) == aState ? True : False;
}

void TView::select()
{
    if (!(options & ofSelectable))
        return;
    // A top-select view becomes current by moving to the front: putInFrontOf ends with
    // resetCurrent.
    if (options & ofTopSelect)
        makeFirst();
    else if (owner)
        owner->setCurrent(this, normalSelect);
}

// Pass one flag at a time: the switch compares the whole value, so a combination would change the
// bits without the redraws and messages that belong to them.
void TView::setState(ushort aState, Boolean enable)
{
    if (enable)
        state |= aState;
    else
        state &= ~aState;
    // Without an owner there is nothing to draw in or notify, so only the bits change.
    if (!owner)
        return;
    switch (aState) {
    case sfVisible:
        // Exposure follows visibility only inside an exposed owner, and is updated before the view
        // is shown or hidden.
        if (owner->state & sfExposed)
            setState(sfExposed, enable);
        if (enable)
            drawShow(nullptr);
        else
            drawHide(nullptr);
        // Showing or hiding a selectable view can change which view should be current.
        if (options & ofSelectable)
            owner->resetCurrent();
        break;
    case sfCursorVis:
    case sfCursorIns:
        drawCursor();
        break;
    case sfShadow:
        drawUnderView(True, nullptr);
        break;
    case sfFocused:
        resetCursor();
        message(owner, evBroadcast, enable ? cmReceivedFocus : cmReleasedFocus, this);
        break;
    default:
        break;
    }
}

// Discards other events until a key arrives. It needs an owner, since getEvent has no other
// source.
void TView::keyEvent(TEvent &event)
{
    do {
        getEvent(event);
    } while (event.what != evKeyDown);
}

// Waits for an event in mask or a release, and returns False for the release. Loops of the form do
// ... while (mouseEvent(...)) therefore handle the press first and then each wanted event.
Boolean TView::mouseEvent(TEvent &event, ushort mask)
{
    TEvent last = event;
    for (;;) {
        getEvent(event);
        if (event.what & (mask | evMouseUp))
            break;
        // Unwanted mouse events are dropped, but the latest is remembered for its position.
        if (event.what & evMouse)
            last = event;
        else if (event.what == evCommand) {
            // A command (a close or quit request) ends the tracking as a release where the
            // mouse was, and is handled next: tracking never waits for a release that may
            // never come once the terminal is gone.
            putEvent(event);
            event = last;
            event.what = evMouseUp;
            event.mouse.buttons = 0;
            break;
        }
    }
    return event.what != evMouseUp ? True : False;
}

// Adds the origins of this view and its owners, since each origin is relative to the next owner
// out; makeLocal subtracts them.
TPoint TView::makeGlobal(TPoint source)
{
    for (TView *v = this; v; v = v->owner)
        source += v->origin;
    return source;
}

TPoint TView::makeLocal(TPoint source)
{
    for (TView *v = this; v; v = v->owner)
        source -= v->origin;
    return source;
}

// The owner's views form a ring in which the last one links back to the first, so the end must be
// tested for rather than found as a null link.
TView *TView::nextView()
{
    if (!owner || this == owner->last)
        return nullptr;
    return next;
}

TView *TView::prevView()
{
    if (!owner || this == owner->first())
        return nullptr;
    return prev();
}

// A ring linked one way has no back pointer, so this walks around until it meets the view before
// this one. For a view outside a ring it returns the view itself.
TView *TView::prev()
{
    TView *p = this;
    while (p->next && p->next != this)
        p = p->next;
    return p;
}

void TView::makeFirst()
{
    if (owner)
        putInFrontOf(owner->first());
}

// Changes the stacking order. A null target means behind the others; a target that is this view,
// already follows it or belongs to another owner changes nothing.
void TView::putInFrontOf(TView *target)
{
    if (!owner || target == this || target == nextView() || (target && target->owner != owner))
        return;
    // A hidden view needs no repainting, only new links.
    if (!(state & sfVisible)) {
        owner->removeView(this);
        owner->insertView(this, target);
        return;
    }
    // Views between the old and the new place are the ones to redraw: moving back, the area
    // under this view; moving forward, this view over them.
    TView *lastView = nextView();
    // Searches from target towards the back for the old neighbour. In the order A B C D, moving C
    // before A finds D, so C moves forward; moving A before D does not find B, so A moves back and
    // D becomes the end of the redraw.
    if (lastView) {
        TView *p = target;
        while (p && p != lastView)
            p = p->nextView();
        if (!p)
            lastView = target;
    }
    // The flag is changed directly, not through setState, which would also change exposure and the
    // current view while the links are being altered.
    state &= ~sfVisible;
    if (lastView == target)
        drawHide(lastView);
    owner->removeView(this);
    owner->insertView(this, target);
    state |= sfVisible;
    if (lastView != target)
        drawShow(lastView);
    if (options & ofSelectable)
        owner->resetCurrent();
}

// Without an override, finds the nearest modal view among this one and its owners; null if there
// is none.
TView *TView::TopView()
{
    if (theTopView)
        return theTopView;
    TView *p = this;
    while (p && !(p->state & sfModal))
        p = p->owner;
    return p;
}

// Calls the receiver at once, not through the event queue. The result is non-null only if a
// handler cleared the event, and is then the handler's address as left by clearEvent.
void *message(TView *receiver, ushort what, ushort command, void *infoPtr)
{
    if (!receiver)
        return nullptr;
    TEvent event{};
    event.what = what;
    event.message.command = command;
    event.message.infoPtr = infoPtr;
    receiver->handleEvent(event);
    return event.what == evNothing ? event.message.infoPtr : nullptr;
}
