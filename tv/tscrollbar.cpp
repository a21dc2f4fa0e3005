/*
 * Maps a value in minVal..maxVal to a cell on the bar and back, and turns the mouse, wheel and
 * keys into new values. A width of exactly 1 makes the bar vertical. After construction value and
 * range change only in setParams, which the other setters and stepBy reach, so clamping, redrawing
 * and the cmScrollBarChanged broadcast happen in one place. User input that acts on the bar
 * broadcasts cmScrollBarClicked before it moves the value.
 */
#include <tvision/tscrollbar.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include <tvision/keys.h>
#include <tvision/tgroup.h>

TScrollChars TScrollBar::vChars = {'\x1E', '\x1F', '\xB1', '\xFE', '\xB2'};
TScrollChars TScrollBar::hChars = {'\x11', '\x10', '\xB1', '\xFE', '\xB2'};

namespace
{

// A notch of the wheel moves this many arrow steps.
constexpr int wheelSteps = 3;

// Adding in long long and clamping keeps a step past the int range at its end: INT_MAX plus 1
// stays INT_MAX instead of wrapping to a negative value, which would throw the bar to its minimum.
int clampedSum(long long a, long long b)
{
    return int(std::clamp(a + b, static_cast<long long>(INT_MIN), static_cast<long long>(INT_MAX)));
}

} // namespace

TScrollBar::TScrollBar(const TRect &bounds) noexcept
    : TView(bounds), value(0), chars{}, minVal(0), maxVal(0), pgStep(1), arStep(1)
{
    if (size.x == 1) {
        // A vertical bar follows its owner's right edge and stretches with the height; a
        // horizontal one follows the bottom edge and stretches with the width.
        growMode = gfGrowLoX | gfGrowHiX | gfGrowHiY;
        memcpy(chars, vChars, sizeof chars);
    } else {
        growMode = gfGrowLoY | gfGrowHiX | gfGrowHiY;
        memcpy(chars, hChars, sizeof chars);
    }
    // A bar made selectable is only focused by the click that selects it, as any view without
    // ofFirstClick; the wheel focuses it and moves it at once.
    eventMask |= evMouseWheel;
}

TPalette &TScrollBar::getPalette() const
{
    static TPalette palette("\x04\x05\x05", 3);
    return palette;
}

int TScrollBar::getSize()
{
    const int s = size.x == 1 ? size.y : size.x;
    // Two arrows and one indicator cell are the least a bar is reckoned with, so the size - 3 used
    // for scaling is never negative.
    return std::max(s, 3);
}

int TScrollBar::getPos()
{
    const long long range = static_cast<long long>(maxVal) - minVal;
    if (range <= 0)
        return 1;
    // Half the range is added to round to the nearest cell. For 0..100, value 50 and 13 cells: (50
    // * 10 + 50) / 100 = 5, plus 1 for the arrow gives cell 6.
    return int(((static_cast<long long>(value) - minVal) * (getSize() - 3) + range / 2) / range) +
           1;
}

int TScrollBar::positionValue(int p, int n)
{
    const int track = n - 3;
    // With a single indicator position there is nothing to scale by, and track would be a zero
    // divisor; the value stays.
    if (track <= 0)
        return value;
    const long long range = static_cast<long long>(maxVal) - minVal;
    // The inverse of getPos: cell 6 of 13 over 0..100 gives (5 * 100 + 5) / 10 = 50. The first and
    // last track cells give exactly minVal and maxVal.
    return int((static_cast<long long>(p - 1) * range + track / 2) / track + minVal);
}

void TScrollBar::draw()
{
    drawPos(getPos());
}

void TScrollBar::drawPos(int pos)
{
    const int n = std::min(getSize(), maxViewWidth);
    const int s = n - 1;
    TDrawBuffer b;
    const TColorAttr arrows = TColorAttr(getColor(2) & 0xFF);
    const TColorAttr page = TColorAttr(getColor(1) & 0xFF);
    b.moveChar(0, chars[0], arrows, 1);
    if (maxVal == minVal) {
        b.moveChar(1, chars[4], page, ushort(s - 1));
    } else {
        b.moveChar(1, chars[2], page, ushort(s - 1));
        if (pos >= 1 && pos < s)
            b.moveChar(ushort(pos), chars[3], TColorAttr(getColor(3) & 0xFF), 1);
    }
    b.moveChar(ushort(s), chars[1], arrows, 1);
    writeBuf(0, 0, size.x, size.y, b);
}

void TScrollBar::scrollDraw()
{
    message(owner, evBroadcast, cmScrollBarChanged, this);
}

int TScrollBar::scrollStep(int part)
{
    // Bit 0 of a part code is the direction and bit 1 picks page over arrow. The 4 that
    // getPartCode adds for a vertical bar leaves both bits alone.
    const int step = (part & 2) ? pgStep : arStep;
    return (part & 1) ? step : -step;
}

void TScrollBar::setParams(int aValue, int aMin, int aMax, int aPgStep, int aArStep)
{
    // std::clamp needs low <= high, so an inverted range first collapses to aMin.
    aMax = std::max(aMax, aMin);
    aValue = std::clamp(aValue, aMin, aMax);
    const int oldValue = value;
    // Any change redraws, but only a changed value is broadcast. Narrowing 0..100 to 0..50 with
    // value 80 counts as one, since the value becomes 50.
    if (oldValue != aValue || minVal != aMin || maxVal != aMax) {
        value = aValue;
        minVal = aMin;
        maxVal = aMax;
        drawView();
        if (oldValue != aValue)
            scrollDraw();
    }
    pgStep = aPgStep;
    arStep = aArStep;
}

void TScrollBar::setRange(int aMin, int aMax)
{
    setParams(value, aMin, aMax, pgStep, arStep);
}

void TScrollBar::setStep(int aPgStep, int aArStep)
{
    setParams(value, minVal, maxVal, aPgStep, aArStep);
}

void TScrollBar::setValue(int aValue)
{
    setParams(aValue, minVal, maxVal, pgStep, arStep);
}

void TScrollBar::stepBy(int delta)
{
    setValue(clampedSum(value, delta));
}

int TScrollBar::getPartCode(TPoint mouse, int pos, int n)
{
    TRect extent = getExtent();
    // One cell of slack around the bar keeps a held button working when the mouse slips just off
    // it.
    extent.grow(1, 1);
    if (!extent.contains(mouse))
        return -1;
    const int mark = size.x == 1 ? mouse.y : mouse.x;
    const int s = n - 1;
    int part;
    // With an empty range no indicator is drawn, so its cell counts as a page area.
    if (mark == pos && maxVal != minVal)
        return sbIndicator;
    if (mark < 1)
        part = sbLeftArrow;
    else if (mark < pos)
        part = sbPageLeft;
    else if (mark < s)
        part = sbPageRight;
    else
        part = sbRightArrow;
    return size.x == 1 ? part + 4 : part;
}

void TScrollBar::handleEvent(TEvent &event)
{
    TView::handleEvent(event);
    switch (event.what) {
    case evMouseWheel:
        handleWheel(event);
        break;
    case evMouseDown:
        handleMouse(event);
        break;
    case evKeyDown:
        handleKey(event);
        break;
    default:
        break;
    }
}

void TScrollBar::handleWheel(TEvent &event)
{
    if (!(state & sfVisible) || !mouseInView(event.mouse.where))
        return;
    int dir = 0;
    if (event.mouse.wheel & (mwUp | mwLeft))
        dir = -1;
    else if (event.mouse.wheel & (mwDown | mwRight))
        dir = 1;
    if (dir == 0)
        return;
    // A bar that can take the focus takes it, as a click on it would, before it moves.
    if ((options & ofSelectable) && !(state & sfSelected) && !focus()) {
        clearEvent(event);
        return;
    }
    message(owner, evBroadcast, cmScrollBarClicked, this);
    setValue(clampedSum(value, static_cast<long long>(dir) * wheelSteps * arStep));
    clearEvent(event);
}

void TScrollBar::handleMouse(TEvent &event)
{
    message(owner, evBroadcast, cmScrollBarClicked, this);
    const int n = getSize();
    const int s = n - 1;
    const int part = getPartCode(makeLocal(event.mouse.where), getPos(), n);
    if (part == sbIndicator) {
        // The indicator follows the mouse, and the value with it, until release.
        TRect extent = getExtent();
        extent.grow(1, 1);
        int p = getPos();
        do {
            const TPoint mouse = makeLocal(event.mouse.where);
            if (extent.contains(mouse)) {
                // Over an arrow the mouse counts as being on the nearest track cell, so dragging
                // there reaches the end of the range.
                const int i = std::clamp(size.x == 1 ? mouse.y : mouse.x, 1, s - 1);
                // Setting the value only on a new cell keeps what rounding would lose: in 0..1000
                // on 13 cells, 520 sits on cell 6, which maps back to 500, so merely clicking the
                // indicator must not set it.
                if (i != p) {
                    p = i;
                    setValue(positionValue(p, n));
                }
            }
        } while (mouseEvent(event, evMouseMove));
    } else if (part != -1) {
        // Arrows and page areas step once now and once per repeat while held there;
        // a page area stops stepping when the indicator reaches the mouse.
        do {
            if (getPartCode(makeLocal(event.mouse.where), getPos(), n) == part)
                stepBy(scrollStep(part));
        } while (mouseEvent(event, evMouseAuto));
    } else {
        while (mouseEvent(event, evMouseMove))
            ;
    }
    clearEvent(event);
}

void TScrollBar::handleKey(TEvent &event)
{
    if (!(state & sfVisible))
        return;
    const ushort key = ctrlToArrow(event.keyDown.keyCode);
    const bool vertical = size.x == 1;
    const bool toMin = key == (vertical ? kbCtrlPgUp : kbHome);
    const bool toMax = key == (vertical ? kbCtrlPgDn : kbEnd);
    const int part = keyPart(key);
    // A key the bar has no use for is left uncleared and unannounced, so other views can still
    // take it.
    if (part == -1 && !toMin && !toMax)
        return;
    message(owner, evBroadcast, cmScrollBarClicked, this);
    if (toMin)
        setValue(minVal);
    else if (toMax)
        setValue(maxVal);
    else
        stepBy(scrollStep(part));
    clearEvent(event);
}

// Keys of the other direction give -1, so a horizontal and a vertical bar can be offered the same
// keys and only one moves.
int TScrollBar::keyPart(ushort key) const
{
    if (size.x != 1) {
        switch (key) {
        case kbLeft:
            return sbLeftArrow;
        case kbRight:
            return sbRightArrow;
        case kbCtrlLeft:
            return sbPageLeft;
        case kbCtrlRight:
            return sbPageRight;
        default:
            return -1;
        }
    }
    switch (key) {
    case kbUp:
        return sbUpArrow;
    case kbDown:
        return sbDownArrow;
    case kbPgUp:
        return sbPageUp;
    case kbPgDn:
        return sbPageDown;
    default:
        return -1;
    }
}
