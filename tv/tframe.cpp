/*
 * Draws a window's border and turns mouse presses on it into closing, zooming, moving and
 * resizing. Each row is worked out as connection masks, one for the frame and one for the boxes
 * around framed siblings, and the two are merged into box-drawing characters. The title, number
 * and icons are then laid over the finished line. The mouse handler tests the same columns the
 * icons are drawn in, so the two must change together. Close and zoom are posted as commands
 * carrying the window, while moves and resizes run directly through dragView.
 */
#include <tvision/tframe.h>

#include <cstring>

#include <tvision/tgroup.h>
#include <tvision/twindow.h>

namespace
{

// Line connections of one cell: the window frame's own and those of the single-line boxes
// drawn around framed siblings.
enum : uchar { up = 1, down = 2, left = 4, right = 8 };

// Single-line characters by connection mask (CP866 box drawing, same codes as CP437).
constexpr uchar singleLine[16] = {
    ' ',  0xB3, 0xB3, 0xB3, 0xC4, 0xD9, 0xBF, 0xB4, // -, u, d, ud, l, ul, dl, udl
    0xC4, 0xC0, 0xDA, 0xC3, 0xC4, 0xC1, 0xC2, 0xC5, // r, ur, dr, udr, lr, ulr, dlr, udlr
};

// The double frame of an active window: its corners and sides, and where a single line of a
// framed sibling meets a side, the mixed junctions ╟ ╢ ╤ ╧.
uchar doubleLine(uchar frame, uchar box)
{
    // Corners ignore the box mask, and a side looks only at the line that leaves it: a left-side
    // cell (up and down) with a box line to its right gives 0xC7. A box running along the side
    // leaves it a plain double line.
    switch (frame) {
    case down | right:
        return 0xC9;
    case down | left:
        return 0xBB;
    case up | right:
        return 0xC8;
    case up | left:
        return 0xBC;
    case up | down:
        if (box & right)
            return 0xC7;
        if (box & left)
            return 0xB6;
        return 0xBA;
    case left | right:
        if (box & down)
            return 0xD1;
        if (box & up)
            return 0xCF;
        return 0xCD;
    default:
        return singleLine[frame | box];
    }
}

} // namespace

TFrame::TFrame(const TRect &bounds) noexcept : TView(bounds)
{
    // The right and bottom edges follow the owner's, so the border keeps surrounding the window
    // when it is resized.
    growMode = gfGrowHiX | gfGrowHiY;
    eventMask |= evBroadcast | evMouseUp;
}

TPalette &TFrame::getPalette() const
{
    static TPalette palette("\x01\x01\x02\x02\x03", 5);
    return palette;
}

// Fills n cells of row y in two passes, first gathering masks and then choosing characters,
// because a junction depends on both the frame and the boxes meeting in that cell.
void TFrame::frameLine(TDrawBuffer &frameBuf, int y, int n, TColorAttr color)
{
    // Double lines need sfActive set and sfDragging clear; while being dragged an active window
    // falls back to single lines.
    const bool doubled = (state & (sfActive | sfDragging)) == sfActive;
    uchar frame[maxViewWidth] = {};
    uchar box[maxViewWidth] = {};
    // The mask arrays hold maxViewWidth cells, so a wider request is cut before they are indexed.
    n = n > maxViewWidth ? maxViewWidth : n;
    if (n <= 0)
        return;

    const int bottom = size.y - 1;
    for (int x = 0; x < n; ++x) {
        uchar m = 0;
        bool edgeX = x == 0 || x == n - 1;
        if (y == 0 || y == bottom) {
            if (x > 0)
                m |= left;
            if (x < n - 1)
                m |= right;
            // The top left cell of an ordinary frame gets right and down, 8 + 2 = 10, and entry 10
            // of singleLine is 0xDA. The comparisons with bottom keep a frame one row high from
            // growing lines up or down.
            if (edgeX) {
                if (y == 0 && y < bottom)
                    m |= down;
                if (y == bottom && y > 0)
                    m |= up;
            }
        } else if (edgeX) {
            m = up | down;
        }
        frame[x] = m;
    }

    // Boxes around the siblings that ask for one (ofFramed), clipped to the window.
    if (owner) {
        // The siblings form a ring with no null at its end, so the walk starts after last and must
        // break once last has been looked at.
        for (TView *v = owner->last ? owner->last->next : nullptr; v; v = v->next) {
            if (v != this && (v->options & ofFramed) && (v->state & sfVisible)) {
                // The box lies one cell outside the sibling. One at (3, 2) sized 10 by 1 gives
                // corners (2, 1) and (14, 4); the far corner is exclusive, so lines run through
                // columns 2 to 13 and rows 1 to 3.
                TRect r(v->origin.x - 1, v->origin.y - 1, v->origin.x + v->size.x + 1,
                        v->origin.y + v->size.y + 1);
                const int top = r.a.y, bot = r.b.y - 1, lx = r.a.x, rx = r.b.x - 1;
                if (y >= top && y <= bot) {
                    for (int x = lx; x <= rx; ++x) {
                        if (x < 0 || x >= n)
                            continue;
                        uchar m = 0;
                        const bool side = x == lx || x == rx;
                        if (y == top || y == bot) {
                            if (x > lx)
                                m |= left;
                            if (x < rx)
                                m |= right;
                            if (side)
                                m |= y == top ? down : up;
                        } else if (side) {
                            m = up | down;
                        }
                        // Masks are or-ed, so boxes sharing an edge join: a right end (left and
                        // down) over a left start (right and down) becomes a T junction.
                        box[x] |= m;
                    }
                }
            }
            if (v == owner->last)
                break;
        }
    }

    for (int x = 0; x < n; ++x) {
        uchar c;
        // Inside the frame an empty box mask picks entry 0, a blank, which also wipes what the
        // reused buffer held from the row before.
        if (frame[x] == 0)
            c = singleLine[box[x]];
        else if (doubled)
            c = doubleLine(frame[x], box[x]);
        else
            c = singleLine[frame[x] | box[x]];
        frameBuf.moveChar(x, char(c), color, 1);
    }
}

void TFrame::draw()
{
    TAttrPair cFrame, cTitle;
    bool icons;
    // Dragging is tested before activity, as a dragged window is usually active too. The low byte
    // of each pair colours the lines; the high byte colours the parts of icon strings between
    // tildes.
    if (state & sfDragging) {
        cFrame = getColor(0x0505);
        cTitle = getColor(0x0005);
        icons = false;
    } else if (!(state & sfActive)) {
        cFrame = getColor(0x0101);
        cTitle = getColor(0x0002);
        icons = false;
    } else {
        cFrame = getColor(0x0503);
        cTitle = getColor(0x0004);
        icons = true;
    }
    const TColorAttr frameColor = TColorAttr(cFrame & 0xFF);
    const TColorAttr titleColor = TColorAttr(cTitle & 0xFF);
    const int width = size.x > maxViewWidth ? maxViewWidth : size.x;
    if (width <= 0 || size.y <= 0)
        return;

    // In an owner that is not a TWindow the frame draws its lines alone, with flags 0 and no title
    // or icons.
    auto *window = dynamic_cast<TWindow *>(owner);
    const uchar flags = window ? window->flags : 0;

    TDrawBuffer b;
    frameLine(b, 0, width, frameColor);
    if (window) {
        const char *title = window->getTitle(short(width - 10));
        if (title) {
            int l = int(strlen(title));
            if (l > width - 10)
                l = width - 10;
            if (l < 0)
                l = 0;
            // The title is centred with a blank on either side. At width 40 an 8-character title
            // starts at column 16, with blanks at 15 and 24.
            const int i = (width - l) / 2;
            if (i - 1 >= 0)
                b.putChar(ushort(i - 1), ' ');
            for (int k = 0; k < l; ++k)
                b.moveChar(ushort(i + k), title[k], titleColor, 1);
            if (i + l < width)
                b.putChar(ushort(i + l), ' ');
        }
        // There is one cell for the number, hence 1 to 9. It moves left to width - 7 when the zoom
        // icon takes width - 5 to width - 3.
        if (window->number > 0 && window->number < 10) {
            const int x = width - ((flags & wfZoom) ? 7 : 3);
            if (x >= 0)
                b.putChar(ushort(x), char('0' + window->number));
        }
        if (icons) {
            if ((flags & wfClose) && width >= 5)
                b.moveCStr(2, "[~\xFE~]", cFrame);
            if ((flags & wfZoom) && width >= 8) {
                TPoint minSize, maxSize;
                window->sizeLimits(minSize, maxSize);
                b.moveCStr(ushort(width - 5), window->size == maxSize ? "[~\x12~]" : "[~\x18~]",
                           cFrame);
            }
        }
    }
    writeLine(0, 0, size.x, 1, b);

    for (int y = 1; y < size.y - 1; ++y) {
        frameLine(b, y, width, frameColor);
        writeLine(0, y, size.x, 1, b);
    }

    if (size.y > 1) {
        frameLine(b, size.y - 1, width, frameColor);
        // Written after frameLine, since it replaces the corner and the cell before it.
        if (icons && (flags & wfGrow) && width >= 2)
            b.moveCStr(ushort(width - 2), "~\xC4\xD9~", cFrame);
        writeLine(0, size.y - 1, size.x, 1, b);
    }
}

void TFrame::dragWindow(TEvent &event, uchar mode)
{
    auto *window = owner;
    // The drag limits come from the window's owner, so a window not inserted anywhere cannot be
    // dragged.
    if (!window || !window->owner)
        return;
    TRect limits = window->owner->getExtent();
    TPoint minSize, maxSize;
    window->sizeLimits(minSize, maxSize);
    window->dragView(event, uchar(window->dragMode | mode), limits, minSize, maxSize);
    clearEvent(event);
}

void TFrame::handleEvent(TEvent &event)
{
    TView::handleEvent(event);
    if (event.what != evMouseDown)
        return;
    auto *window = dynamic_cast<TWindow *>(owner);
    if (!window)
        return;
    const uchar flags = window->flags;
    const bool active = (state & sfActive) != 0;
    TPoint mouse = makeLocal(event.mouse.where);

    if (mouse.y == 0) {
        // Columns 2 to 4 are where draw puts the close icon, which also appears just on an active
        // frame.
        if ((flags & wfClose) && active && mouse.x >= 2 && mouse.x <= 4) {
            // The close icon acts on release, and only when released over it.
            while (mouseEvent(event, evMouseMove))
                ;
            // The loop has overwritten event with the release, so the position has to be computed
            // again.
            mouse = makeLocal(event.mouse.where);
            if (mouse.y == 0 && mouse.x >= 2 && mouse.x <= 4) {
                event.what = evCommand;
                event.message.command = cmClose;
                event.message.infoPtr = window;
                putEvent(event);
            }
            clearEvent(event);
        } else if ((flags & wfZoom) && active &&
                   ((mouse.x >= size.x - 5 && mouse.x <= size.x - 3) ||
                    (event.mouse.eventFlags & meDoubleClick))) {
            event.what = evCommand;
            event.message.command = cmZoom;
            event.message.infoPtr = window;
            putEvent(event);
            clearEvent(event);
        } else if (flags & wfMove) {
            dragWindow(event, dmDragMove);
        }
    } else if (active && mouse.y >= size.y - 1 && (flags & wfGrow) && mouse.x >= size.x - 2) {
        dragWindow(event, dmDragGrow);
    }
}

void TFrame::setState(ushort aState, Boolean enable)
{
    TView::setState(aState, enable);
    // Both flags select colours, line style and icons in draw, so a change of either needs a
    // repaint.
    if (aState & (sfActive | sfDragging))
        drawView();
}
