/*
 * Draws a caption and passes the focus to a linked view when the caption is clicked or its hot key
 * is pressed. The link is borrowed: shutDown drops the pointer and destroys nothing. Focus
 * broadcasts refresh the light flag from the linked view's state, and draw picks its colours by
 * that flag.
 */
#include <tvision/tlabel.h>

#include <base/codepage.h>
#include <tvision/keys.h>
#include <tvision/tgroup.h>

TLabel::TLabel(const TRect &bounds, const char *aText, TView *aLink) noexcept
    : TStaticText(bounds, aText), link(aLink), light(False)
{
    // The label sees keys both before and after the focused view. Alt with the hot key works in
    // either pass, the bare letter only in the second, so a focused input line can use that letter
    // first.
    options |= ofPreProcess | ofPostProcess;
    eventMask |= evBroadcast;
}

void TLabel::shutDown()
{
    link = nullptr;
    TStaticText::shutDown();
}

TPalette &TLabel::getPalette() const
{
    static TPalette palette("\x07\x08\x09\x09", 4);
    return palette;
}

void TLabel::draw()
{
    const TAttrPair color = light ? getColor(0x0402) : getColor(0x0301);
    const int width = size.x > maxViewWidth ? maxViewWidth : size.x;
    if (width <= 0)
        return;
    TDrawBuffer b;
    b.moveChar(0, ' ', TColorAttr(color & 0xFF), ushort(width));
    if (text && width > 1)
        b.moveCStr(1, text, color);
    writeLine(0, 0, size.x, 1, b);
    if (size.y > 1) {
        b.moveChar(0, ' ', TColorAttr(color & 0xFF), ushort(width));
        writeLine(0, 1, size.x, size.y - 1, b);
    }
}

void TLabel::handleEvent(TEvent &event)
{
    TStaticText::handleEvent(event);
    auto focusLink = [&] {
        if (link && (link->options & ofSelectable))
            link->focus();
        // Cleared even when the link is null or cannot be selected, so the click or key goes no
        // further.
        clearEvent(event);
    };
    if (event.what == evMouseDown) {
        focusLink();
    } else if (event.what == evKeyDown) {
        const uchar c = uchar(hotKey(text));
        if (c == 0)
            return;
        const ushort altCode = getAltCode(char(c));
        const bool postProcess = owner && owner->phase == phPostProcess;
        if ((altCode != 0 && event.keyDown.keyCode == altCode) ||
            (postProcess && cp866::upper(event.keyDown.charScan.charCode) == c))
            focusLink();
    } else if (event.what == evBroadcast && link &&
               (event.message.command == cmReceivedFocus ||
                event.message.command == cmReleasedFocus)) {
        // The state is read from the link, not inferred from the command, since the broadcast may
        // be about another view.
        light = Boolean((link->state & sfFocused) != 0);
        drawView();
    }
}
