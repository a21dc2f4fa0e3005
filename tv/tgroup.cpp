/*
 * Holds child views in a circular list and passes events, state changes, drawing and data transfer
 * on to them. The owner keeps a pointer to the last child, whose next is the first, so both ends
 * are reached without a search. One child may be current: it receives focused events between a
 * pre-process and a post-process pass over its siblings. execView runs a view modally by calling
 * its execute, which loops until endModal stores a nonzero endState and valid agrees. Links, owner
 * pointers and current have to be kept in step, as the walks here follow them unchecked.
 */
#include <tvision/tgroup.h>

#include <tvision/tscreen.h>

namespace
{

// Ends every child of a group that is itself going away: no redrawing, no focus changes.
void destroyChildren(TGroup *g)
{
    // removeView moves last back to the predecessor, or to null after the final child, which ends
    // the loop. The links are cleared before destroy so that the dying child no longer refers to
    // this group.
    while (TView *p = g->last) {
        g->removeView(p);
        p->owner = nullptr;
        p->next = nullptr;
        // Off the screen now: nothing it does while it ends may draw.
        p->setState(sfExposed, False);
        TObject::destroy(p);
    }
    g->current = nullptr;
}

} // namespace

TGroup::TGroup(const TRect &bounds) noexcept
    : TView(bounds), current(nullptr), last(nullptr), clip(getExtent()), phase(phFocused),
      lockFlag(0), endState(0)
{
    options |= ofSelectable | ofBuffered;
    eventMask = 0xFFFF;
}

TGroup::~TGroup()
{
    destroyChildren(this);
}

void TGroup::shutDown()
{
    if (TView *p = last) {
        do {
            p->hide();
            p = p->prev();
        } while (p != last);
        // Nothing here resets last: the loop relies on destroying a view to take it off the ring.
        // The predecessor must be fetched first, while p still exists.
        while (last) {
            TView *before = p->prev();
            destroy(p);
            p = before;
        }
    }
    current = nullptr;
    TView::shutDown();
}

// Runs p as a modal view and returns the command that ended it. Options, top view, current view
// and enabled commands are saved first and put back afterwards, so a dialog may change them freely
// while it runs.
ushort TGroup::execView(TView *p)
{
    if (!p)
        return cmCancel;
    const ushort saveOptions = p->options;
    TGroup *const saveOwner = p->owner;
    TView *const saveTopView = theTopView;
    TView *const saveCurrent = current;
    TCommandSet saveCommands;
    getCommands(saveCommands);

    theTopView = p;
    p->options &= ~ofSelectable;
    p->setState(sfModal, True);
    setCurrent(p, enterSelect);
    // A view that already has an owner stays where it is; one without is inserted for the run and
    // removed again below.
    if (!saveOwner)
        insert(p);
    const ushort result = p->execute();
    if (!saveOwner) {
        remove(p);
        // The view has left the group; it gives up the focus it had as the current view.
        if (p->state & sfFocused)
            p->setState(sfFocused, False);
    }
    // Pairs with enterSelect above: the old current view stayed selected throughout, so it gets
    // back just the focus. Reselecting an input line, for instance, would reset its cursor and
    // block.
    setCurrent(saveCurrent, leaveSelect);
    p->setState(sfModal, False);
    p->options = saveOptions;
    theTopView = saveTopView;
    setCommands(saveCommands);
    return result;
}

// The inner loop handles events until endState is set. If valid refuses that command, endState is
// zeroed and the loop resumes, so a command of 0 can never end it.
ushort TGroup::execute()
{
    do {
        endState = 0;
        do {
            TEvent e{};
            getEvent(e);
            handleEvent(e);
            if (e.what != evNothing)
                eventError(e);
        } while (endState == 0);
    } while (!valid(endState));
    return endState;
}

void TGroup::awaken()
{
    forEach(
        [](TView *p, void *) {
            if (TGroup *g = dynamic_cast<TGroup *>(p))
                g->awaken();
        },
        nullptr);
}

// Only links p in, with no drawing or checks. In a ring A, B with last B, inserting C before A
// gives B, C, A: C becomes first and last is unchanged. Without a target p becomes the new last,
// and a lone view points to itself.
void TGroup::insertView(TView *p, TView *target)
{
    p->owner = this;
    if (target) {
        TView *before = target->prev();
        p->next = before->next;
        before->next = p;
    } else {
        if (!last)
            p->next = p;
        else {
            p->next = last->next;
            last->next = p;
        }
        last = p;
    }
}

void TGroup::remove(TView *p)
{
    if (!p || p->owner != this)
        return;
    const ushort saveState = p->state;
    // Hidden while it still has its owner, so the place it covered can be redrawn. The show below
    // restores sfVisible, which a later insert reads to decide whether to display the view.
    p->hide();
    removeView(p);
    if (current == p)
        current = nullptr;
    p->owner = nullptr;
    p->next = nullptr;
    if (saveState & sfVisible)
        p->show();
}

void TGroup::removeView(TView *p)
{
    if (!last || !p)
        return;
    TView *s = last;
    do {
        if (s->next == p) {
            // A lone view is its own successor, so last becomes null; otherwise the predecessor
            // takes over when p was last.
            s->next = p->next;
            if (p == last)
                last = (p->next == p) ? nullptr : s;
            p->next = nullptr;
            return;
        }
        s = s->next;
    } while (s != last);
}

void TGroup::resetCurrent()
{
    setCurrent(firstMatch(sfVisible, ofSelectable), normalSelect);
}

// Moves focus and selection from the old current view to p, inside a lock so that the group
// redraws once at the end. enterSelect leaves the old view selected and leaveSelect does not
// select the new one; normalSelect does both changes.
void TGroup::setCurrent(TView *p, selectMode mode)
{
    if (current == p)
        return;
    lock();
    const bool focused = (state & sfFocused) != 0;
    if (current && focused)
        current->setState(sfFocused, False);
    if (current && mode != enterSelect)
        current->setState(sfSelected, False);
    if (p && mode != leaveSelect)
        p->setState(sfSelected, True);
    if (p && focused)
        p->setState(sfFocused, True);
    current = p;
    unlock();
}

namespace
{

// The next view after current (forwards: along next; backwards: along prev) that is visible,
// enabled and selectable; null when there is none but current.
TView *findNext(TGroup *g, Boolean forwards)
{
    TView *cur = g->current;
    if (!cur)
        return nullptr;
    // The p != cur test stops the search after one full turn even if cur itself no longer
    // qualifies.
    TView *p = cur;
    do {
        p = forwards ? p->next : p->prev();
    } while (
        !(((p->state & (sfVisible | sfDisabled)) == sfVisible) && (p->options & ofSelectable)) &&
        p != cur);
    return p != cur ? p : nullptr;
}

} // namespace

void TGroup::selectNext(Boolean forwards)
{
    if (TView *p = findNext(this, forwards))
        p->select();
}

Boolean TGroup::focusNext(Boolean forwards)
{
    if (TView *p = findNext(this, forwards))
        return p->focus();
    // With no other candidate the focus has nowhere to move, which counts as success.
    return True;
}

TView *TGroup::firstThat(Boolean (*func)(TView *, void *), void *args)
{
    if (!last)
        return nullptr;
    TView *p = last->next;
    for (;;) {
        // The successor and the last test are taken before the call, because func may unlink p.
        TView *following = p->next;
        const bool wasLast = (p == last);
        if (func(p, args))
            return p;
        if (wasLast || !last)
            return nullptr;
        p = following;
    }
}

void TGroup::forEach(void (*func)(TView *, void *), void *args)
{
    if (!last)
        return;
    // The end is fixed at the start, so views appended behind it by func are not visited in this
    // walk.
    TView *const term = last;
    TView *p = last->next;
    for (;;) {
        TView *following = p->next;
        func(p, args);
        if (p == term || !last)
            return;
        p = following;
    }
}

void TGroup::insert(TView *p)
{
    // New views go in front of the others; in an empty group first() is null and the view is
    // appended instead.
    insertBefore(p, first());
}

void TGroup::insertBefore(TView *p, TView *target)
{
    if (!p || p->owner || (target && target->owner != this))
        return;
    if (p->options & ofCenterX)
        p->origin.x = (size.x - p->size.x) / 2;
    if (p->options & ofCenterY)
        p->origin.y = (size.y - p->size.y) / 2;
    const ushort saveState = p->state;
    // Hidden while being linked, so that show draws it with its owner and final position set.
    p->hide();
    insertView(p, target);
    if (saveState & sfVisible)
        p->show();
    if (saveState & sfActive)
        p->setState(sfActive, True);
}

// Counts from last: 0 gives the last view and 1 the first. Larger numbers go round the ring again,
// so at() matches the 1-based results of indexOf.
TView *TGroup::at(int index)
{
    TView *p = last;
    while (p && index-- > 0)
        p = p->next;
    return p;
}

// Needs every bit of both masks. The search begins at last, so with A, B, C in the ring the order
// tried is C, A, B.
TView *TGroup::firstMatch(ushort aState, ushort aOptions)
{
    if (!last)
        return nullptr;
    TView *p = last;
    do {
        if ((p->state & aState) == aState && (p->options & aOptions) == aOptions)
            return p;
        p = p->next;
    } while (p != last);
    return nullptr;
}

int TGroup::indexOf(TView *p)
{
    if (!last || !p)
        return 0;
    int index = 0;
    TView *s = last;
    do {
        ++index;
        s = s->next;
    } while (s != p && s != last);
    return s == p ? index : 0;
}

TView *TGroup::first()
{
    return last ? last->next : nullptr;
}

// Activity and dragging reach each child, focus just the current one, and exposure just the
// visible ones, since a hidden child must not start drawing.
void TGroup::setState(ushort aState, Boolean enable)
{
    TView::setState(aState, enable);
    if (aState & (sfActive | sfDragging)) {
        lock();
        for (TView *p = first(); p; p = p->nextView())
            p->setState(aState, enable);
        unlock();
    }
    if ((aState & sfFocused) && current)
        current->setState(sfFocused, enable);
    if (aState & sfExposed) {
        for (TView *p = first(); p; p = p->nextView())
            if (p->state & sfVisible)
                p->setState(sfExposed, enable);
    }
}

namespace
{

struct Dispatch {
    TGroup *group;
    TEvent *event;
};

void doHandleEvent(TView *p, void *arg)
{
    Dispatch &d = *static_cast<Dispatch *>(arg);
    TEvent &event = *d.event;
    // p is null when there is no current view or none under the mouse. Disabled views still get
    // broadcasts, so they can react to changes that concern them.
    if (!p || ((p->state & sfDisabled) && (event.what & (positionalEvents | focusedEvents))))
        return;
    switch (d.group->phase) {
    case TView::phPreProcess:
        if (!(p->options & ofPreProcess))
            return;
        break;
    case TView::phPostProcess:
        if (!(p->options & ofPostProcess))
            return;
        break;
    default:
        break;
    }
    // A view that clears the event leaves evNothing, which matches no mask bit, so later views in
    // the same walk skip it.
    if (event.what & p->eventMask)
        p->handleEvent(event);
}

Boolean hasMouse(TView *p, void *arg)
{
    return p->containsMouse(*static_cast<TEvent *>(arg));
}

} // namespace

void TGroup::handleEvent(TEvent &event)
{
    TView::handleEvent(event);
    Dispatch d{this, &event};
    // Keys and commands take three passes, and the phase field tells doHandleEvent which option to
    // require. A current view with ofPreProcess can therefore see an event again in the second
    // pass.
    if (event.what & focusedEvents) {
        phase = phPreProcess;
        forEach(doHandleEvent, &d);
        phase = phFocused;
        doHandleEvent(current, &d);
        phase = phPostProcess;
        forEach(doHandleEvent, &d);
    } else {
        phase = phFocused;
        // The walk starts at the front, so where views overlap the frontmost one gets the mouse
        // event.
        if (event.what & positionalEvents)
            doHandleEvent(firstThat(hasMouse, &event), &d);
        else
            forEach(doHandleEvent, &d);
    }
    phase = phFocused;
}

void TGroup::drawSubViews(TView *p, TView *bottom)
{
    while (p && p != bottom) {
        p->drawView();
        p = p->nextView();
    }
}

void TGroup::changeBounds(const TRect &bounds)
{
    // The change in size, which children use to work out their new bounds: from 80 by 25 to 100 by
    // 30 it is (20, 5). A pure move gives (0, 0) and needs just a redraw.
    const TPoint d = {(bounds.b.x - bounds.a.x) - size.x, (bounds.b.y - bounds.a.y) - size.y};
    setBounds(bounds);
    clip = getExtent();
    if (d.x == 0 && d.y == 0) {
        drawView();
        return;
    }
    lock();
    forEach(
        [](TView *p, void *arg) {
            TRect r;
            p->calcBounds(r, *static_cast<TPoint *>(arg));
            p->changeBounds(r);
        },
        const_cast<TPoint *>(&d));
    unlock();
}

ushort TGroup::dataSize()
{
    ushort n = 0;
    for (TView *p = first(); p; p = p->nextView())
        n = ushort(n + p->dataSize());
    return n;
}

void TGroup::getData(void *rec)
{
    if (!last || !rec)
        return;
    ushort i = 0;
    // Walks from last to first. As insert puts new views in front, this is the order of insertion:
    // views inserted as A, B, C fill the record as A, B, C. setData must use the same order and
    // step sizes.
    TView *p = last;
    do {
        p->getData(static_cast<char *>(rec) + i);
        i = ushort(i + p->dataSize());
        p = p->prev();
    } while (p != last);
}

void TGroup::setData(void *rec)
{
    if (!last || !rec)
        return;
    ushort i = 0;
    TView *p = last;
    do {
        p->setData(static_cast<char *>(rec) + i);
        i = ushort(i + p->dataSize());
        p = p->prev();
    } while (p != last);
}

void TGroup::draw()
{
    redraw();
}

void TGroup::redraw()
{
    drawSubViews(first(), nullptr);
}

void TGroup::lock()
{
    ++lockFlag;
}

void TGroup::unlock()
{
    // Locks nest, and the outermost unlock redraws. An unlock without a lock does nothing.
    if (lockFlag && --lockFlag == 0)
        drawView();
}

void TGroup::resetCursor()
{
    if (current)
        current->resetCursor();
    else if (state & sfFocused)
        TScreen::setCursorType(false, false);
}

void TGroup::endModal(ushort command)
{
    // Sets the flag that execute polls; a group that is not modal passes the request on through
    // TView.
    if (state & sfModal)
        endState = command;
    else
        TView::endModal(command);
}

void TGroup::eventError(TEvent &event)
{
    if (owner)
        owner->eventError(event);
}

ushort TGroup::getHelpCtx()
{
    ushort h = current ? current->getHelpCtx() : hcNoContext;
    if (h == hcNoContext)
        h = TView::getHelpCtx();
    return h;
}

Boolean TGroup::valid(ushort command)
{
    // When focus leaves, only the current view has a say, and only if it asks for validation.
    // Other commands need the consent of each child, and the first refusal ends the check.
    if (command == cmReleasedFocus) {
        if (current && (current->options & ofValidate))
            return current->valid(command);
        return True;
    }
    for (TView *p = first(); p; p = p->nextView())
        if (!p->valid(command))
            return False;
    return True;
}
