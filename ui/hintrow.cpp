#include "hintrow.h"

#include "tunerdialog.h"

#include <algorithm>
#include <cstring>

namespace
{

// The hints, each a key and what it does, two blanks apart. The band scan's is the one that a
// click also works on.
const char *const hints[] = {"Enter правка"_cp866, "Ins/Del строка"_cp866, "< > поиск"_cp866,
                             "F9 скан"_cp866, "Esc выход"_cp866};
constexpr int scanHint = 3;
constexpr int gap = 2;
// The hints start under the preset columns' left edge.
constexpr int firstColumn = 1;

/// The columns of hint i: from, to (exclusive).
void hintSpan(int i, int &from, int &to)
{
    from = firstColumn;
    for (int k = 0; k < i; ++k)
        from += int(std::strlen(hints[k])) + gap;
    to = from + int(std::strlen(hints[i]));
}

} // namespace

THintRow::THintRow(const TRect &bounds) noexcept : TView(bounds)
{
    growMode = gfGrowLoY | gfGrowHiY | gfGrowHiX;
}

TPalette &THintRow::getPalette() const
{
    static TPalette palette("\x06", 1);
    return palette;
}

/// Where the hints that fit end.
int THintRow::hintsEnd() const
{
    int end = 0;
    for (int i = 0; i < int(std::size(hints)); ++i) {
        int from, to;
        hintSpan(i, from, to);
        if (to > size.x)
            break;
        end = to;
    }
    return end;
}

int THintRow::extraRoom() const
{
    // One blank at the right edge, as at the left.
    return std::max(0, size.x - 1 - hintsEnd() - gap);
}

void THintRow::draw()
{
    const TColorAttr color = TColorAttr(getColor(1) & 0xFF);
    const int width = size.x > maxViewWidth ? maxViewWidth : size.x;
    if (width <= 0)
        return;
    TDrawBuffer b;
    b.moveChar(0, ' ', color, ushort(width));
    for (int i = 0; i < int(std::size(hints)); ++i) {
        int from, to;
        hintSpan(i, from, to);
        if (to > width)
            break;
        b.moveStr(ushort(from), hints[i], color);
    }
    if (!extra.empty() && int(extra.size()) <= extraRoom())
        b.moveStr(ushort(width - 1 - int(extra.size())), extra.c_str(), color);
    writeLine(0, 0, size.x, 1, b);
}

void THintRow::handleEvent(TEvent &event)
{
    TView::handleEvent(event);
    if (event.what != evMouseDown)
        return;
    int from, to;
    hintSpan(scanHint, from, to);
    const TPoint p = makeLocal(event.mouse.where);
    if (p.x >= from && p.x < to && to <= size.x) {
        TEvent scan{};
        scan.what = evCommand;
        scan.message.command = cmBandScan;
        scan.message.infoPtr = nullptr;
        putEvent(scan);
    }
    clearEvent(event);
}

void THintRow::setExtra(const std::string &text)
{
    if (text == extra)
        return;
    extra = text;
    drawView();
}
