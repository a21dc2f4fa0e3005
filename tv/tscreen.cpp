#include <tvision/tscreen.h>

#include <tvision/codepage.h>
#include <tvision/exitstatus.h>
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

// A blank in light grey on black: what the screen holds before anything is drawn.
constexpr ushort blankCell = 0x0720;

} // namespace

ushort TScreen::screenWidth = 0;
ushort TScreen::screenHeight = 0;
ushort *TScreen::screenBuffer = nullptr;
Boolean TScreen::clearOnSuspend = True;

void TScreen::setPlatform(TPlatform *p)
{
    if (chosen == p)
        return;
    chosen = p;
    chosenTerminal = false;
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
    if (!p) {
        tellUser("Терминал недоступен."_cp866);
        return false;
    }
    if (!p->started() && !p->start())
        return false;
    updateSize();
    std::fill(cells.begin(), cells.end(), blankCell);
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
    screenBuffer = cells.empty() ? nullptr : cells.data();
}

void TScreen::flushScreen()
{
    if (!active() || !screenBuffer)
        return;
    chosen->flush(screenBuffer, {screenWidth, screenHeight}, cursorPos, cursorShown, cursorIsBlock);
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
