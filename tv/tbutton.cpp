/*
 * A push button with a shadow, which turns a click, its hot key, the space bar or the default
 * broadcast into one command. All of these end in press(), which queues the command or broadcasts
 * it to the owner. amDefault says whether the button answers cmDefault, and it travels with the
 * focus: setState() calls makeDefault(), whose broadcast tells a button with bfDefault to give the
 * role up or take it back.
 */
#include <tvision/tbutton.h>

#include <cstring>

#include <base/codepage.h>
#include <tvision/keys.h>
#include <tvision/tgroup.h>

namespace
{

// The shadow: the right column of the top row, the right column below it, the bottom row.
constexpr char shadowTop = char(0xDC), shadowSide = char(0xDB), shadowBottom = char(0xDF);

} // namespace

TButton::TButton(const TRect &bounds, const char *aTitle, ushort aCommand, ushort aFlags) noexcept
    : TView(bounds), title(newStr(aTitle)), command(aCommand), flags(uchar(aFlags)),
      amDefault(Boolean((aFlags & bfDefault) != 0))
{
    options |= ofSelectable | ofFirstClick | ofPreProcess | ofPostProcess;
    eventMask |= evBroadcast;
    // The button starts in step with its command; cmCommandSetChanged keeps it so later.
    if (!commandEnabled(aCommand))
        state |= sfDisabled;
}

TButton::~TButton()
{
    delete[] title;
}

TPalette &TButton::getPalette() const
{
    static TPalette palette("\x0A\x0B\x0C\x0D\x0E\x0E\x0E\x0F", 8);
    return palette;
}

void TButton::draw()
{
    drawState(False);
}

void TButton::drawState(Boolean down)
{
    TAttrPair cButton;
    // The order decides when several states hold: disabled hides selected, and selected hides
    // default.
    if (state & sfDisabled)
        cButton = getColor(0x0404);
    else if ((state & sfActive) && (state & sfSelected))
        cButton = getColor(0x0703);
    else if ((state & sfActive) && amDefault)
        cButton = getColor(0x0602);
    else
        cButton = getColor(0x0501);
    const TColorAttr body = TColorAttr(cButton & 0xFF);
    const TColorAttr shadow = TColorAttr(getColor(8) & 0xFF);
    const int width = size.x > maxViewWidth ? maxViewWidth : size.x;
    if (width <= 0 || size.y <= 0)
        return;
    // s is the last column, which holds the shadow while the button is up. The title row is 0 for
    // heights 2 and 3, and 1 for height 4.
    const int s = width - 1;
    const int titleRow = size.y / 2 - 1;

    TDrawBuffer b;
    for (int y = 0; y <= size.y - 2; ++y) {
        b.moveChar(0, ' ', body, ushort(width));
        if (y == titleRow && title) {
            // For width 12 and a title of two characters, s is 11 and l is (11 - 2 - 1) / 2 = 4:
            // the title starts in column 5, or in 6 while the button is down.
            int l = (flags & bfLeftJust) ? 1 : (s - cstrlen(title) - 1) / 2;
            if (l < 1)
                l = 1;
            b.moveCStr(ushort(l + (down ? 2 : 1)), title, cButton);
        }
        // The shadow columns go on last, so a title too long for the body is cut there.
        b.moveChar(0, ' ', shadow, 1);
        // Pressed, the body shifts one column right: column 1 turns into background and the
        // shadow's column into body.
        if (down) {
            b.moveChar(1, ' ', shadow, 1);
            b.moveChar(ushort(s), ' ', body, 1);
        } else {
            b.moveChar(ushort(s), y == 0 ? shadowTop : shadowSide, shadow, 1);
        }
        writeLine(0, y, size.x, 1, b);
    }
    b.moveChar(0, ' ', shadow, ushort(width));
    // The bottom shadow starts in column 2 and runs through column s, so it looks offset from the
    // body; a pressed button shows none.
    if (!down && width > 2)
        b.moveChar(2, shadowBottom, shadow, ushort(s - 1));
    writeLine(0, size.y - 1, size.x, 1, b);
}

void TButton::handleEvent(TEvent &event)
{
    // The area that takes a click leaves out the blank left column, the right shadow column and
    // the bottom row.
    TRect clickRect = getExtent();
    clickRect.a.x++;
    clickRect.b.x--;
    clickRect.b.y--;

    // Cleared before TView sees it, so that a click on the shadow does not focus the button.
    if (event.what == evMouseDown && !clickRect.contains(makeLocal(event.mouse.where)))
        clearEvent(event);
    // A click on the button focuses it, as a click focuses every other control
    // (bfGrabFocus or not); then the press is tracked.
    TView::handleEvent(event);

    switch (event.what) {
    case evMouseDown:
        if (!(state & sfDisabled)) {
            clickRect.b.x++; // while the button is held its right column counts too
            bool down = false;
            // The first pass handles the press itself, later ones the moves; drawing only on a
            // change avoids needless output.
            do {
                const bool inside = clickRect.contains(makeLocal(event.mouse.where));
                if (inside != down) {
                    down = inside;
                    drawState(Boolean(down));
                }
            } while (mouseEvent(event, evMouseMove));
            // down holds the last position tracked, so letting go outside the button cancels the
            // press.
            if (down) {
                press();
                drawState(False);
            }
        }
        clearEvent(event);
        break;

    case evKeyDown: {
        const uchar c = uchar(hotKey(title));
        // Zero stands for no hot key; the tests against 0 below keep a key event with code 0 from
        // matching such a button.
        const ushort altCode = c ? getAltCode(char(c)) : 0;
        // The plain letter counts only in the post-process phase, after the focused view had its
        // chance to use it as text.
        const bool postProcess = owner && owner->phase == phPostProcess;
        if ((altCode != 0 && event.keyDown.keyCode == altCode) ||
            (c != 0 && postProcess && cp866::upper(event.keyDown.charScan.charCode) == c) ||
            ((state & sfFocused) && event.keyDown.charScan.charCode == ' ')) {
            // A disabled button still uses up its key, though it does nothing.
            if (!(state & sfDisabled))
                press();
            clearEvent(event);
        }
        break;
    }

    case evBroadcast:
        switch (event.message.command) {
        case cmDefault:
            if (amDefault && !(state & sfDisabled)) {
                press();
                clearEvent(event);
            }
            break;
        case cmGrabDefault:
        case cmReleaseDefault:
            // Not cleared, since the broadcast is meant for whichever sibling has bfDefault.
            if (flags & bfDefault) {
                amDefault = Boolean(event.message.command == cmReleaseDefault);
                drawView();
            }
            break;
        case cmCommandSetChanged:
            // The two sides are equal exactly when the button is out of step: disabled with its
            // command enabled, or the reverse.
            if (bool(state & sfDisabled) == commandEnabled(command)) {
                setState(sfDisabled, Boolean(!commandEnabled(command)));
                drawView();
            }
            break;
        default:
            break;
        }
        break;

    default:
        break;
    }
}

void TButton::makeDefault(Boolean enable)
{
    // A button with bfDefault has the role without asking. When another one gets the focus,
    // cmGrabDefault turns the first one's amDefault off; when it loses the focus, cmReleaseDefault
    // turns it on again.
    if (!(flags & bfDefault)) {
        message(owner, evBroadcast, enable ? cmGrabDefault : cmReleaseDefault, this);
        amDefault = enable;
        drawView();
    }
}

void TButton::press()
{
    // Sent first, so that input histories are recorded before the command acts.
    message(owner, evBroadcast, cmRecordHistory, nullptr);
    // A broadcast reaches the owner's views before press() returns, while a command waits in the
    // event queue.
    if (flags & bfBroadcast) {
        message(owner, evBroadcast, command, this);
    } else {
        TEvent e{};
        e.what = evCommand;
        e.message.command = command;
        e.message.infoPtr = this;
        putEvent(e);
    }
}

void TButton::setState(ushort aState, Boolean enable)
{
    // The base class goes first because the drawing below reads the new state.
    TView::setState(aState, enable);
    if (aState & (sfSelected | sfActive))
        drawView();
    if (aState & sfFocused)
        makeDefault(enable);
}
