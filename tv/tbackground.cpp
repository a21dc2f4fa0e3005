/*
 * Fills its whole area with one pattern character: a single row is built, and writeLine repeats it
 * over the full height.
 */
#include <tvision/tbackground.h>

#include <algorithm>

TBackground::TBackground(const TRect &bounds, char aPattern) : TView(bounds), pattern(aPattern)
{
    growMode = gfGrowHiX | gfGrowHiY;
}

void TBackground::draw()
{
    TDrawBuffer b;
    b.moveChar(0, pattern, TColorAttr(getColor(1)), ushort(std::clamp(size.x, 0, maxViewWidth)));
    writeLine(0, 0, size.x, size.y, b);
}

TPalette &TBackground::getPalette() const
{
    static TPalette palette("\x01", 1);
    return palette;
}
