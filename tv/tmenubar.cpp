/*
 * Fills its row with blanks in the normal menu colour; its right edge follows the owner's when
 * that is resized.
 */
#include <tvision/tmenubar.h>

#include <algorithm>

TMenuBar::TMenuBar(const TRect &bounds) : TView(bounds)
{
    growMode = gfGrowHiX;
    options |= ofPreProcess;
    eventMask |= evBroadcast;
}

void TMenuBar::draw()
{
    TDrawBuffer b;
    // The clamp keeps the fill inside the buffer.
    b.moveChar(0, ' ', TColorAttr(getColor(1)), ushort(std::clamp(size.x, 0, maxViewWidth)));
    writeLine(0, 0, size.x, 1, b);
}

TPalette &TMenuBar::getPalette() const
{
    // Normal, disabled, shortcut, selected, selected disabled, selected shortcut.
    static TPalette palette("\x02\x03\x04\x05\x06\x07", 6);
    return palette;
}
