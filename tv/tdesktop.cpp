/*
 * Manages the desktop: a group whose background view lies behind its windows, with commands to
 * step through them and two ways to arrange them. cascade() and tile() both collect the visible
 * tileable windows front to back, check that they fit, and place them from the rearmost forward
 * while drawing is locked.
 */
#include <tvision/tdesktop.h>

#include <tvision/tbackground.h>

#include <vector>

const char TDeskTop::defaultBkgrnd = '\xB0';

TDeskInit::TDeskInit(TBackground *(*cBackground)(TRect)) : createBackground(cBackground) {}

TDeskTop::TDeskTop(const TRect &bounds)
    : TDeskInit(&TDeskTop::initBackground), TGroup(bounds), background(nullptr)
{
    growMode = gfGrowHiX | gfGrowHiY;
    // A missing or failing creator leaves the desktop without a background.
    if (createBackground && (background = createBackground(getExtent())) != nullptr)
        insert(background);
}

TBackground *TDeskTop::initBackground(TRect r)
{
    return new TBackground(r, defaultBkgrnd);
}

void TDeskTop::shutDown()
{
    // The group's shutdown destroys its subviews, the background among them, so the pointer is
    // dropped first.
    background = nullptr;
    TGroup::shutDown();
}

void TDeskTop::handleEvent(TEvent &event)
{
    TGroup::handleEvent(event);
    if (event.what != evCommand)
        return;
    switch (event.message.command) {
    case cmNext:
        // The current view may refuse to give up focus; the command is then used up without any
        // switch.
        if (valid(cmReleasedFocus))
            selectNext(False);
        break;
    case cmPrev:
        // Just in front of the background means behind all other windows.
        if (valid(cmReleasedFocus) && current)
            current->putInFrontOf(background);
        break;
    default:
        return;
    }
    clearEvent(event);
}

namespace
{

std::vector<TView *> tileable(TDeskTop *d)
{
    std::vector<TView *> views;
    for (TView *p = d->first(); p; p = p->nextView())
        if ((p->options & ofTileable) && (p->state & sfVisible))
            views.push_back(p);
    return views;
}

} // namespace

void TDeskTop::cascade(const TRect &r)
{
    // The bottom-most window at r's corner, each one in front one cell further in.
    std::vector<TView *> views = tileable(this);
    const int n = int(views.size());
    if (n == 0)
        return;
    TPoint min, max;
    views.front()->sizeLimits(min, max);
    // The front window is placed last and ends up smallest, so its limits decide: 4 windows in 80
    // by 23 leave it 77 by 20.
    if (r.b.x - r.a.x - (n - 1) < min.x || r.b.y - r.a.y - (n - 1) < min.y) {
        tileError();
        return;
    }
    lock();
    for (int i = 0; i < n; ++i) {
        TView *v = views[size_t(n - 1 - i)];
        TRect nr(r.a.x + i, r.a.y + i, r.b.x, r.b.y);
        v->locate(nr);
    }
    unlock();
}

void TDeskTop::tile(const TRect &r)
{
    // A grid of columns and rows as square as the count allows, columns filled first.
    std::vector<TView *> views = tileable(this);
    const int n = int(views.size());
    if (n == 0)
        return;
    int cols = 1;
    while (cols * cols < n)
        ++cols;
    // For 5 windows cols comes to 3, rows to 2, and cols again to 3, giving columns of 2, 2 and 1.
    const int rows = (n + cols - 1) / cols;
    cols = (n + rows - 1) / rows;
    const int w = r.b.x - r.a.x, h = r.b.y - r.a.y;
    if (w / cols < 1 || h / rows < 1) {
        tileError();
        return;
    }
    lock();
    for (int i = 0; i < n; ++i) {
        const int c = i / rows, row = i % rows;
        // The last column takes the rows left over when the count does not fill the grid.
        const int rowsHere = (c == cols - 1) ? n - c * rows : rows;
        // Each edge is computed from the full width, so neighbours meet without gaps: 80 cells in
        // 3 columns split at 26 and 53.
        TRect nr(r.a.x + w * c / cols, r.a.y + h * row / rowsHere, r.a.x + w * (c + 1) / cols,
                 r.a.y + h * (row + 1) / rowsHere);
        views[size_t(n - 1 - i)]->locate(nr);
    }
    unlock();
}

void TDeskTop::tileError() {}
