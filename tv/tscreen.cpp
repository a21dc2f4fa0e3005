#include <tvision/tscreen.h>

#include <tvision/teventqueue.h>
#include <tvision/tview.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace
{

TPlatform *chosen = nullptr;
bool chosenTerminal = false;
std::vector<ushort> cells;
TPoint cursorPos = {0, 0};
bool cursorShown = false;
bool cursorIsBlock = false;

// What the terminal was last sent, so that a flush sends only the cells that changed.
struct Sent {
    std::vector<ushort> cells; ///< empty when the terminal has no picture of ours to keep
    TPoint cursor = {0, 0};
    bool cursorShown = false, cursorIsBlock = false;
};
Sent sent;
std::vector<TRowDamage> damage;

/// The columns of row y that differ from what was sent; all of them when nothing was.
TRowDamage rowDamage(int y, int width)
{
    const ushort *now = cells.data() + std::size_t(y) * std::size_t(width);
    if (sent.cells.size() != cells.size())
        return {0, ushort(width)};
    const ushort *before = sent.cells.data() + std::size_t(y) * std::size_t(width);
    int begin = 0, end = width;
    while (begin < width && now[begin] == before[begin])
        ++begin;
    if (begin == width)
        return {};
    while (end > begin && now[end - 1] == before[end - 1])
        --end;
    return {ushort(begin), ushort(end)};
}

// A blank in light grey on black: what the screen holds before anything is drawn.
constexpr ushort blankCell = 0x0720;

} // namespace

ushort TScreen::screenWidth = 0;
ushort TScreen::screenHeight = 0;
ushort *TScreen::screenBuffer = nullptr;

void TScreen::setPlatform(TPlatform *p)
{
    if (chosen == p)
        return;
    chosen = p;
    chosenTerminal = false;
    sent.cells.clear();
    TEventQueue::reset();
}

TPlatform *TScreen::platform()
{
    if (!chosen && !chosenTerminal) {
        chosen = createTerminalPlatform();
        chosenTerminal = true;
    }
    return chosen;
}

TPlatform *TScreen::currentPlatform()
{
    return chosen;
}

bool TScreen::resume()
{
    TPlatform *p = platform();
    if (!p->started() && !p->start())
        return false;
    updateSize();
    std::fill(cells.begin(), cells.end(), blankCell);
    sent.cells.clear(); // a terminal taken (again) shows nothing of ours
    return true;
}

void TScreen::suspend()
{
    TPlatform *p = chosen;
    if (p && p->started())
        p->stop();
}

bool TScreen::active()
{
    return chosen && chosen->started();
}

void TScreen::updateSize()
{
    TPoint s = chosen ? chosen->size() : TPoint{0, 0};
    s.x = std::clamp(s.x, 0, int(maxViewWidth));
    s.y = std::clamp(s.y, 0, 4096);
    if (s.x != screenWidth || s.y != screenHeight || cells.size() != size_t(s.x) * size_t(s.y)) {
        cells.assign(size_t(s.x) * size_t(s.y), blankCell);
        screenWidth = ushort(s.x);
        screenHeight = ushort(s.y);
    }
    // Asked after the terminal changed its size or was taken again: what it showed is lost.
    sent.cells.clear();
    screenBuffer = cells.empty() ? nullptr : cells.data();
}

void TScreen::flushScreen()
{
    if (!active() || !screenBuffer)
        return;
    const int width = screenWidth, height = screenHeight;
    damage.resize(std::size_t(height));
    bool changed = false;
    for (int y = 0; y < height; ++y) {
        damage[std::size_t(y)] = rowDamage(y, width);
        changed = changed || damage[std::size_t(y)].begin != damage[std::size_t(y)].end;
    }
    if (!changed && sent.cursor == cursorPos && sent.cursorShown == cursorShown &&
        sent.cursorIsBlock == cursorIsBlock)
        return;
    TScreenFrame frame;
    frame.cells = screenBuffer;
    frame.size = {width, height};
    frame.damage = damage.data();
    frame.cursor = cursorPos;
    frame.cursorVisible = cursorShown;
    frame.cursorBlock = cursorIsBlock;
    chosen->flush(frame);
    sent.cells = cells;
    sent.cursor = cursorPos;
    sent.cursorShown = cursorShown;
    sent.cursorIsBlock = cursorIsBlock;
}

void TScreen::setCursorPos(int x, int y)
{
    cursorPos = {x, y};
}

void TScreen::setCursorType(bool visible, bool block)
{
    cursorShown = visible;
    cursorIsBlock = block;
}
