/*
 * Plays a terminal without having one: a script of queued input goes in, and the cells of the
 * frames drawn come out as text or attributes. The push functions stamp items with the script's
 * time, poll() hands out the first one once it is due, and wait() moves the clock, virtual or
 * real, toward it. A wait that finds the script empty and nothing else to pass the time for queues
 * a terminate request, so a program that has used up its input is asked to end instead of waiting
 * forever. flush() takes frames only between start() and stop(); the readers show the last one
 * taken, even after stop().
 */
#include <tvision/theadless.h>

#include <base/codepage.h>
#include <tvision/keys.h>
#include <tvision/teventqueue.h>
#include <tvision/tscreen.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace
{

uint64_t realNow()
{
    using namespace std::chrono;
    return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

} // namespace

THeadlessPlatform::THeadlessPlatform(TPoint size) : screenSize(size) {}

THeadlessPlatform::~THeadlessPlatform()
{
    // Another platform may have been set since; that one must stay in place.
    if (TScreen::currentPlatform() == this)
        TScreen::setPlatform(nullptr);
}

bool THeadlessPlatform::start()
{
    // Counted before the refusal, so refused attempts show up in starts as well.
    ++starts;
    if (refuseStart)
        return false;
    isStarted = true;
    return true;
}

void THeadlessPlatform::stop()
{
    isStarted = false;
}

void THeadlessPlatform::flush(const TScreenFrame &frame)
{
    const TPoint size = frame.size;
    if (!isStarted || !frame.cells || !frame.damage || size.x <= 0 || size.y <= 0)
        return;
    const std::size_t count = std::size_t(size.x) * std::size_t(size.y);
    // Cells kept in rows of the old width would land in the wrong places: the start of row 1 is
    // index 80 at width 80 but 100 at width 100.
    if (size != cellsSize)
        cells.assign(count, 0);
    // Only the damage is copied: a frame whose damage misses a change shows the old cell, as
    // a terminal would.
    for (int y = 0; y < size.y; ++y) {
        // A row whose begin is not below its end copies nothing. The end is cut to the width so
        // that a range too long does not run into the next row.
        const TRowDamage d = frame.damage[y];
        const std::size_t row = std::size_t(y) * std::size_t(size.x);
        for (int x = d.begin; x < std::min<int>(d.end, size.x); ++x)
            cells[row + std::size_t(x)] = frame.cells[row + std::size_t(x)];
    }
    damage.assign(frame.damage, frame.damage + size.y);
    ++frames;
    cellsSize = size;
    cursor = frame.cursor;
    cursorShown = frame.cursorVisible;
    cursorIsBlock = frame.cursorBlock;
}

bool THeadlessPlatform::poll(TRawInput &input)
{
    if (script.empty() || script.front().dueAt > now())
        return false;
    // A copy, because pop_front() destroys the element before its fields are read below.
    const Item item = script.front();
    script.pop_front();
    input = item.input;
    heldMs = 0;
    // A wheel turn leaves heldButtons alone, so one sent with buttons 0 does not pass for a
    // release.
    if (input.kind == TRawInput::mouse && !input.wheel) {
        heldButtons = input.buttons;
    } else if (input.kind == TRawInput::resize) {
        // The screen changes size when the resize is polled, not when it was pushed. sizeShownAt
        // makes wait() let the resize delay run out before it treats an empty script as the end.
        screenSize = item.newSize;
        sizeShownAt = now() + TEventQueue::resizeDelay;
    } else if (input.kind == TRawInput::terminate) {
        heldButtons = 0;
    }
    return true;
}

void THeadlessPlatform::waitWith(int timeoutMs, int fd)
{
    // The descriptor is not watched, just recorded: wait() moves it to lastWatchedFd and resets
    // watchedNext, so a plain wait() afterwards records -1.
    watchedNext = fd;
    wait(timeoutMs);
}

void THeadlessPlatform::wait(int timeoutMs)
{
    lastWatchedFd = watchedNext;
    watchedNext = -1;
    ++waits;
    lastWaitMs = timeoutMs < 0 ? -1 : timeoutMs;
    if (!script.empty()) {
        // The next input may still lie ahead in the script's time: the wait lasts until then,
        // or as long as it was asked to.
        const uint64_t t = now(), due = script.front().dueAt;
        // With the clock at 200 and the next item due at 500, a timeout of 100 moves it to 300 and
        // a negative one to 500. An item already due costs no time.
        if (due > t)
            advance(timeoutMs >= 0 ? std::min(due - t, uint64_t(timeoutMs)) : due - t);
        return;
    }
    if (now() < sizeShownAt) {
        advance(sizeShownAt - now());
        return;
    }
    const uint64_t before = now();
    // The callback can push more input or advance the clock; either one ends this wait, and the
    // caller polls again.
    if (onEmpty) {
        onEmpty(*this);
        if (!script.empty() || now() != before)
            return;
    }
    // Lets time pass for a program that tracks a held button, up to a limit. With holdLimitMs 100
    // and timeouts of 40, three waits pass (40, 80, 120) and the fourth queues the terminate
    // request. Counting at least 1 ms makes a timeout of 0 reach the limit too.
    if (heldButtons && heldMs < holdLimitMs) {
        const uint64_t ms = timeoutMs > 0 ? uint64_t(timeoutMs) : 1;
        advance(ms);
        heldMs += ms;
        return;
    }
    pushTerminate();
}

uint64_t THeadlessPlatform::now()
{
    return realTime ? realNow() : virtualMs;
}

void THeadlessPlatform::advance(uint64_t ms)
{
    if (realTime)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    else
        virtualMs += ms;
}

void THeadlessPlatform::setRealTime(bool real)
{
    realTime = real;
}

std::string THeadlessPlatform::line(int y) const
{
    if (y < 0 || y >= cellsSize.y)
        return {};
    std::string s(size_t(cellsSize.x), ' ');
    // The low byte of a cell is its character and the high byte its attribute: 0x1F41 gives 'A'
    // here and 0x1F in attr().
    for (int x = 0; x < cellsSize.x; ++x)
        s[size_t(x)] = char(cells[size_t(y * cellsSize.x + x)] & 0xFF);
    return s;
}

std::string THeadlessPlatform::text() const
{
    std::string s;
    for (int y = 0; y < cellsSize.y; ++y) {
        if (y)
            s += '\n';
        s += line(y);
    }
    return s;
}

std::string THeadlessPlatform::utf8Line(int y) const
{
    // A glyph may take several bytes in UTF-8, so offsets in the result are not columns, as they
    // are in line().
    return cp866::glyphsToUtf8(line(y));
}

std::string THeadlessPlatform::utf8Text() const
{
    std::string s;
    for (int y = 0; y < cellsSize.y; ++y) {
        if (y)
            s += '\n';
        s += utf8Line(y);
    }
    return s;
}

uchar THeadlessPlatform::attr(int x, int y) const
{
    if (x < 0 || y < 0 || x >= cellsSize.x || y >= cellsSize.y)
        return 0;
    return uchar(cells[size_t(y * cellsSize.x + x)] >> 8);
}

std::string THeadlessPlatform::attrs(int y, int x0, int x1) const
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    // x1 is exclusive. Attributes 0x1F and 0x70 give "1F 70"; places outside the frame read as 00.
    for (int x = x0; x < x1; ++x) {
        if (x > x0)
            out += ' ';
        const uchar a = attr(x, y);
        out += hex[a >> 4];
        out += hex[a & 15];
    }
    return out;
}

uchar THeadlessPlatform::charAt(int x, int y) const
{
    if (x < 0 || y < 0 || x >= cellsSize.x || y >= cellsSize.y)
        return 0;
    return uchar(cells[size_t(y * cellsSize.x + x)] & 0xFF);
}

TPoint THeadlessPlatform::cursorPos() const
{
    return cursor;
}

bool THeadlessPlatform::cursorVisible() const
{
    return cursorShown;
}

bool THeadlessPlatform::cursorBlock() const
{
    return cursorIsBlock;
}

void THeadlessPlatform::push(const TRawInput &input, TPoint newSize)
{
    // Items pushed with no pause between them share a due time and come out in the order they were
    // pushed.
    script.push_back(Item{input, newSize, scriptTime});
}

void THeadlessPlatform::pushPause(uint64_t ms)
{
    // Queues nothing itself, but delays what is pushed next. The pause counts from the present
    // when the script's time lies behind it: script time 100, clock 400 and a pause of 50 give
    // 450, not 150.
    scriptTime = std::max(scriptTime, now()) + ms;
}

void THeadlessPlatform::pushKey(ushort keyCode, ushort controlKeyState)
{
    TRawInput in{};
    in.kind = TRawInput::key;
    in.keyDown.keyCode = keyCode;
    in.keyDown.controlKeyState = controlKeyState;
    in.controlKeyState = controlKeyState;
    push(in);
}

void THeadlessPlatform::pushText(const char *cp866)
{
    if (!cp866)
        return;
    for (const char *p = cp866; *p; ++p) {
        switch (*p) {
        case '\r':
        case '\n':
            pushKey(kbEnter);
            break;
        case '\t':
            pushKey(kbTab);
            break;
        case '\x1B':
            pushKey(kbEsc);
            break;
        case '\b':
            pushKey(kbBack);
            break;
        default:
            // Without the cast to uchar, a character from 0x80 up could be sign-extended and fill
            // the scan code byte: 0x80 would become 0xFF80.
            pushKey(ushort(uchar(*p)));
            break;
        }
    }
}

void THeadlessPlatform::pushMouse(TPoint where, uchar buttons, uchar wheel)
{
    TRawInput in{};
    in.kind = TRawInput::mouse;
    in.where = where;
    in.buttons = buttons;
    in.wheel = wheel;
    push(in);
}

void THeadlessPlatform::click(TPoint where, uchar button)
{
    pushMouse(where, button);
    pushMouse(where, 0);
}

void THeadlessPlatform::doubleClick(TPoint where)
{
    // No pause lies between the clicks, so all four events have the same due time.
    click(where);
    click(where);
}

void THeadlessPlatform::pushResize(TPoint newSize)
{
    TRawInput in{};
    in.kind = TRawInput::resize;
    push(in, newSize);
}

void THeadlessPlatform::pushTerminate()
{
    TRawInput in{};
    in.kind = TRawInput::terminate;
    push(in);
}

bool THeadlessPlatform::endRequested()
{
    // Looks through the whole script, so a due request is found behind keys not yet polled. It
    // stays queued for poll().
    for (const Item &item : script)
        if (item.input.kind == TRawInput::terminate && item.dueAt <= now())
            return true;
    return false;
}

bool THeadlessPlatform::inputPending() const
{
    return !script.empty();
}
