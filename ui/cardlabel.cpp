/*
 * Draws one line of text in the colour of an active window's frame, cut to leave a blank at each
 * end.
 */
#include "cardlabel.h"

#include <algorithm>
#include <utility>

TCardLabel::TCardLabel(const TRect &bounds, std::string aText) noexcept
    : TView(bounds), label(std::move(aText))
{
    // Both rows follow the owner's bottom edge, so the label stays in the bottom frame when the
    // height changes.
    growMode = gfGrowLoY | gfGrowHiY;
}

TPalette &TCardLabel::getPalette() const
{
    // The window's active frame colour, which the frame's own lines use.
    static TPalette palette("\x02", 1);
    return palette;
}

void TCardLabel::draw()
{
    const TColorAttr color = TColorAttr(getColor(1) & 0xFF);
    const int width = std::min(size.x, maxViewWidth);
    if (width <= 0)
        return;
    TDrawBuffer b;
    b.moveChar(0, ' ', color, ushort(width));
    b.moveStr(1, label.substr(0, std::size_t(std::max(width - 2, 0))).c_str(), color);
    writeLine(0, 0, size.x, 1, b);
}
