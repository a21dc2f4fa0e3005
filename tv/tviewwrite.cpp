// How views reach the screen. There are no group buffers: every write goes straight into
// TScreen's cell buffer, clipped to each owner (and its clip rectangle) and to the views in
// front at every level; cells under a shadow in front keep their character and take the
// shadow attribute.

#include <tvision/tgroup.h>
#include <tvision/tscreen.h>
#include <tvision/tview.h>

#include <algorithm>
#include <cstring>

namespace
{

// A span of one row, cells[x - cellsX] for x in [x1, x2).
struct Span {
    int y, x1, x2;
    const ushort *cells;
    int cellsX;
    bool shadow;
};

void spanInView(TView *v, Span s);

// The span is in the coordinates of v's owner; the siblings from `from` up to v are in front.
void spanInOwner(TView *v, TView *from, Span s)
{
    for (TView *p = from; p && p != v; p = p->next) {
        if (!(p->state & sfVisible))
            continue;
        const int top = p->origin.y, bottom = p->origin.y + p->size.y;
        const int left = p->origin.x, right = p->origin.x + p->size.x;
        if (s.y >= top && s.y < bottom && s.x1 < right && s.x2 > left) {
            if (s.x1 < left) {
                Span l = s;
                l.x2 = left;
                spanInOwner(v, p->next, l);
            }
            if (s.x2 <= right)
                return;
            s.x1 = right;
        }
        if ((p->state & sfShadow) && !s.shadow) {
            int a = 0, b = 0;
            if (s.y >= top + TView::shadowSize.y && s.y < bottom) {
                a = right;
                b = right + TView::shadowSize.x;
            } else if (s.y >= bottom && s.y < bottom + TView::shadowSize.y) {
                a = left + TView::shadowSize.x;
                b = right + TView::shadowSize.x;
            }
            if (a < b && s.x1 < b && s.x2 > a) {
                if (s.x1 < a) {
                    Span l = s;
                    l.x2 = a;
                    spanInOwner(v, p->next, l);
                }
                Span m = s;
                m.x1 = std::max(s.x1, a);
                m.x2 = std::min(s.x2, b);
                m.shadow = true;
                spanInOwner(v, p->next, m);
                if (s.x2 <= b)
                    return;
                s.x1 = b;
            }
        }
    }
    spanInView(v->owner, s);
}

void toScreen(const TView *root, Span s)
{
    const int y = s.y + root->origin.y;
    if (y < 0 || y >= TScreen::screenHeight || !TScreen::screenBuffer)
        return;
    const int x1 = std::max(s.x1 + root->origin.x, 0);
    const int x2 = std::min(s.x2 + root->origin.x, int(TScreen::screenWidth));
    ushort *row = TScreen::screenBuffer + y * TScreen::screenWidth;
    for (int x = x1; x < x2; ++x) {
        ushort c = s.cells[x - root->origin.x - s.cellsX];
        if (s.shadow)
            c = ushort((c & 0x00FF) | (TView::shadowAttr << 8));
        row[x] = c;
    }
}

// The span is in v's own coordinates.
void spanInView(TView *v, Span s)
{
    if (!(v->state & sfVisible))
        return;
    if (s.y < 0 || s.y >= v->size.y)
        return;
    s.x1 = std::max(s.x1, 0);
    s.x2 = std::min(s.x2, v->size.x);
    if (s.x1 >= s.x2)
        return;
    TGroup *g = v->owner;
    if (!g) {
        // Only the root that is on the screen (the program) writes to it.
        if (v->state & sfExposed)
            toScreen(v, s);
        return;
    }
    s.y += v->origin.y;
    s.x1 += v->origin.x;
    s.x2 += v->origin.x;
    s.cellsX += v->origin.x;
    if (s.y < g->clip.a.y || s.y >= g->clip.b.y)
        return;
    s.x1 = std::max(s.x1, g->clip.a.x);
    s.x2 = std::min(s.x2, g->clip.b.x);
    if (s.x1 >= s.x2)
        return;
    spanInOwner(v, g->first(), s);
}

void writeRows(TView *v, int x, int y, int w, int h, const ushort *cells, int stride)
{
    if (w <= 0 || h <= 0 || !cells)
        return;
    w = std::min(w, maxViewWidth);
    for (int i = 0; i < h; ++i)
        spanInView(v, Span{y + i, x, x + w, cells + i * stride, x, false});
}

// Whether a point of v (in v's coordinates) is on the screen and not covered by any view in
// front at any level.
bool pointShown(TView *v, TPoint p)
{
    for (;;) {
        if (!(v->state & sfVisible))
            return false;
        if (p.x < 0 || p.y < 0 || p.x >= v->size.x || p.y >= v->size.y)
            return false;
        TGroup *g = v->owner;
        p += v->origin;
        if (!g)
            return (v->state & sfExposed) != 0;
        for (TView *s = g->first(); s && s != v; s = s->next)
            if ((s->state & sfVisible) && s->getBounds().contains(p))
                return false;
        v = g;
    }
}

bool lockedAbove(const TView *v)
{
    for (const TGroup *g = v->owner; g; g = g->owner)
        if (g->lockFlag)
            return true;
    return false;
}

} // namespace

void TView::writeBuf(int x, int y, int w, int h, const void *buf)
{
    writeRows(this, x, y, w, h, static_cast<const ushort *>(buf), w);
}

void TView::writeBuf(int x, int y, int w, int h, const TDrawBuffer &buf)
{
    writeRows(this, x, y, w, h, buf.data, w);
}

void TView::writeLine(int x, int y, int w, int h, const TDrawBuffer &buf)
{
    writeRows(this, x, y, w, h, buf.data, 0);
}

void TView::writeLine(int x, int y, int w, int h, const void *buf)
{
    writeRows(this, x, y, w, h, static_cast<const ushort *>(buf), 0);
}

void TView::writeChar(int x, int y, char c, uchar color, int count)
{
    if (count <= 0)
        return;
    TDrawBuffer b;
    b.moveChar(0, c, mapColor(color), ushort(std::min(count, maxViewWidth)));
    writeLine(x, y, count, 1, b);
}

void TView::writeStr(int x, int y, const char *str, uchar color)
{
    if (!str)
        return;
    TDrawBuffer b;
    const ushort n = b.moveStr(0, str, mapColor(color));
    writeLine(x, y, n, 1, b);
}

void TView::draw()
{
    TDrawBuffer b;
    b.moveChar(0, ' ', TColorAttr(getColor(1)), ushort(std::clamp(size.x, 0, maxViewWidth)));
    writeLine(0, 0, size.x, size.y, b);
}

Boolean TView::exposed()
{
    return (state & sfExposed) && size.x > 0 && size.y > 0 ? True : False;
}

void TView::drawView()
{
    // A locked group redraws itself whole when it is unlocked.
    if (exposed() && !lockedAbove(this)) {
        draw();
        drawCursor();
    }
}

void TView::drawHide(TView *lastView)
{
    drawCursor();
    drawUnderView((state & sfShadow) ? True : False, lastView);
}

void TView::drawShow(TView *lastView)
{
    drawView();
    if (state & sfShadow)
        drawUnderView(True, lastView);
}

void TView::drawUnderRect(TRect &r, TView *lastView)
{
    if (!owner)
        return;
    const TRect saved = owner->clip;
    owner->clip.intersect(r);
    owner->drawSubViews(nextView(), lastView);
    owner->clip = saved;
}

void TView::drawUnderView(Boolean doShadow, TView *lastView)
{
    TRect r = getBounds();
    if (doShadow)
        r.b += shadowSize;
    drawUnderRect(r, lastView);
}

void TView::resetCursor()
{
    const ushort need = sfVisible | sfCursorVis | sfFocused;
    if ((state & need) == need && pointShown(this, cursor)) {
        const TPoint p = makeGlobal(cursor);
        TScreen::setCursorPos(p.x, p.y);
        TScreen::setCursorType(true, (state & sfCursorIns) != 0);
    } else {
        TScreen::setCursorType(false, false);
    }
}
