#include <tvision/teventqueue.h>

#include <tvision/tscreen.h>

#include <algorithm>
#include <climits>
#include <deque>

namespace
{

// Raw input is read as it arrives and made into events at once, in arrival order, so a key
// typed before a click is handled before it; mouse, key and terminal requests share the line.
struct Item {
    enum Kind { mouse, key, system } kind;
    TEvent event;
    TRawInput::Kind systemKind;
};

struct MouseState {
    uchar buttons = 0;
    TPoint where = {-1, -1};
    ushort controlKeyState = 0;
    // The last press, for double and triple clicks.
    uchar downButtons = 0;
    TPoint downWhere = {-1, -1};
    uint64_t downTime = 0;
    int clicks = 0;
    // The evMouseAuto repeat: the time of the press or of the last auto event.
    uint64_t autoTime = 0;
    bool autoStarted = false;
};

// New sizes of the terminal are held until none has come for resizeDelay, then shown once at
// the terminal's size then: a storm of sizes (a window dragged, a script) costs one repaint, not
// one each, even where the loop was busy while they came (a station test holds it for a while).
struct ResizeState {
    bool held = false;   ///< a size waits for the sizes to stop coming
    uint64_t lastAt = 0; ///< when the latest size was seen
};

// The time a view asked the next wait to end by (wakeAt), when it asked.
struct WakeRequest {
    bool asked = false;
    uint64_t at = 0;
    int fd = -1; ///< a descriptor whose data also ends the wait
};

std::deque<Item> line;
MouseState mouse;
ResizeState resize;
WakeRequest wake;

// Input is read from the chosen terminal even after it was given back: it may still have a
// request to deliver (a terminate), and it says itself when it has nothing.
TPlatform *source()
{
    return TScreen::currentPlatform();
}

uint64_t now()
{
    return TEventQueue::now();
}

void pushSystem(TRawInput::Kind kind)
{
    Item item{Item::system, {}, kind};
    line.push_back(item);
}

/// Ms from t to the time at, 0 when it has come.
long long msUntil(uint64_t at, uint64_t t)
{
    return at > t ? static_cast<long long>(std::min<uint64_t>(at - t, INT_MAX)) : 0;
}

void pushMouse(ushort what, TPoint where, ushort flags, uchar buttons, uchar wheel)
{
    Item item{Item::mouse, {}, TRawInput::mouse};
    item.event.what = what;
    item.event.mouse.where = where;
    item.event.mouse.eventFlags = flags;
    item.event.mouse.controlKeyState = mouse.controlKeyState;
    item.event.mouse.buttons = buttons;
    item.event.mouse.wheel = wheel;
    line.push_back(item);
}

uchar reversed(uchar buttons)
{
    if (!TEventQueue::mouseReverse)
        return buttons;
    const uchar lr = buttons & (mbLeftButton | mbRightButton);
    const uchar swapped = uchar(((lr & mbLeftButton) ? mbRightButton : 0) |
                                ((lr & mbRightButton) ? mbLeftButton : 0));
    return uchar((buttons & ~(mbLeftButton | mbRightButton)) | swapped);
}

void cookMouse(const TRawInput &raw)
{
    const uint64_t t = now();
    const uchar buttons = reversed(raw.buttons);
    mouse.controlKeyState = raw.controlKeyState;
    if (raw.wheel) {
        mouse.where = raw.where;
        pushMouse(evMouseWheel, raw.where, 0, mouse.buttons, raw.wheel);
        return;
    }
    const bool moved = raw.where != mouse.where;
    const uchar pressed = uchar(buttons & ~mouse.buttons);
    if (pressed) {
        if (moved && mouse.buttons)
            pushMouse(evMouseMove, raw.where, meMouseMoved, mouse.buttons, 0);
        const bool again = buttons == mouse.downButtons && raw.where == mouse.downWhere &&
                           t - mouse.downTime <= TEventQueue::doubleDelay;
        mouse.clicks = (again && mouse.clicks < 3) ? mouse.clicks + 1 : 1;
        const ushort flags = mouse.clicks == 2   ? meDoubleClick
                             : mouse.clicks == 3 ? meTripleClick
                                                 : 0;
        pushMouse(evMouseDown, raw.where, flags, buttons, 0);
        mouse.downButtons = buttons;
        mouse.downWhere = raw.where;
        mouse.downTime = t;
        mouse.autoTime = t;
        mouse.autoStarted = false;
    } else if (buttons == 0 && mouse.buttons != 0) {
        if (moved)
            pushMouse(evMouseMove, raw.where, meMouseMoved, mouse.buttons, 0);
        pushMouse(evMouseUp, raw.where, 0, 0, 0);
    } else if (moved) {
        pushMouse(evMouseMove, raw.where, meMouseMoved, buttons, 0);
    }
    mouse.buttons = buttons;
    mouse.where = raw.where;
}

void pump()
{
    TPlatform *p = source();
    if (!p)
        return;
    const std::size_t earlier = line.size();
    TRawInput raw{};
    while (p->poll(raw)) {
        switch (raw.kind) {
        case TRawInput::key: {
            Item item{Item::key, {}, TRawInput::key};
            item.event.what = evKeyDown;
            item.event.keyDown = raw.keyDown;
            line.push_back(item);
            break;
        }
        case TRawInput::mouse:
            cookMouse(raw);
            break;
        case TRawInput::resize:
            resize.held = true;
            resize.lastAt = now();
            break;
        case TRawInput::terminate:
            pushSystem(TRawInput::terminate);
            // The terminal is gone: no button is held any more.
            mouse.buttons = 0;
            break;
        }
        raw = TRawInput{};
    }
    // Only once what waited has been read: the loop may have been busy while more sizes came.
    if (resize.held && now() - resize.lastAt >= TEventQueue::resizeDelay) {
        // The sizes have stopped coming; the terminal's size now is the last. It goes in line
        // before what came after it.
        resize.held = false;
        line.insert(line.begin() + std::ptrdiff_t(earlier),
                    Item{Item::system, {}, TRawInput::resize});
    }
}

bool take(Item::Kind kind, Item &out)
{
    pump();
    if (line.empty() || line.front().kind != kind)
        return false;
    out = line.front();
    line.pop_front();
    return true;
}

// Ms until the next evMouseAuto is due (0: now), or -1 when no button is held.
long autoDue()
{
    if (!mouse.buttons)
        return -1;
    const uint64_t delay = mouse.autoStarted ? TEventQueue::autoDelay : TEventQueue::repeatDelay;
    const uint64_t elapsed = now() - mouse.autoTime;
    return elapsed >= delay ? 0 : long(delay - elapsed);
}

} // namespace

// In milliseconds: the PC's 8 and 1 timer ticks of 55 ms.
ushort TEventQueue::doubleDelay = 440;
ushort TEventQueue::repeatDelay = 440;
ushort TEventQueue::autoDelay = 55;
ushort TEventQueue::resizeDelay = 50;
Boolean TEventQueue::mouseReverse = False;

void TEventQueue::getMouseEvent(TEvent &event)
{
    Item item;
    if (take(Item::mouse, item)) {
        event = item.event;
        return;
    }
    event.what = evNothing;
    if (line.empty() && autoDue() == 0) {
        mouse.autoTime = now();
        mouse.autoStarted = true;
        event.what = evMouseAuto;
        event.mouse.where = mouse.where;
        event.mouse.eventFlags = 0;
        event.mouse.controlKeyState = mouse.controlKeyState;
        event.mouse.buttons = mouse.buttons;
        event.mouse.wheel = 0;
    }
}

void TEventQueue::getKeyEvent(TEvent &event)
{
    Item item;
    if (take(Item::key, item))
        event = item.event;
    else
        event.what = evNothing;
}

bool TEventQueue::getSystemInput(TRawInput::Kind &kind)
{
    Item item;
    if (!take(Item::system, item))
        return false;
    kind = item.systemKind;
    return true;
}

void TEventQueue::waitForEvents(int timeoutMs)
{
    // What was asked counts for this wait only.
    const WakeRequest asked = wake;
    wake = WakeRequest{};
    pump();
    if (!line.empty())
        return;
    const uint64_t t = now();
    long long limit = timeoutMs;
    const auto shorten = [&limit](long long ms) {
        if (ms >= 0 && (limit < 0 || ms < limit))
            limit = ms;
    };
    shorten(autoDue());
    if (resize.held)
        shorten(msUntil(resize.lastAt + resizeDelay, t));
    if (asked.asked)
        shorten(msUntil(asked.at, t));
    if (limit == 0)
        return;
    // Also after the terminal was given back (a terminate request): the loop still never spins.
    if (TPlatform *p = TScreen::currentPlatform()) {
        if (asked.fd >= 0)
            p->waitWith(int(limit), asked.fd);
        else
            p->wait(int(limit));
    }
}

void TEventQueue::wakeAt(std::uint64_t ms)
{
    if (!wake.asked || ms < wake.at) {
        wake.asked = true;
        wake.at = ms;
    }
}

void TEventQueue::watch(int fd)
{
    wake.fd = fd;
}

std::uint64_t TEventQueue::now()
{
    TPlatform *p = TScreen::currentPlatform();
    return p ? p->now() : 0;
}

void TEventQueue::reset()
{
    line.clear();
    mouse = MouseState{};
    resize = ResizeState{};
    wake = WakeRequest{};
}

void TEvent::getMouseEvent()
{
    TEventQueue::getMouseEvent(*this);
}

void TEvent::getKeyEvent()
{
    TEventQueue::getKeyEvent(*this);
}
