#pragma once
// The headless terminal: a grid of cells in memory, input from a script, a clock the test
// controls. The same program, views and event loop run on it as on the real terminal.

#include <tvision/platform.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

class THeadlessPlatform : public TPlatform
{
public:
    explicit THeadlessPlatform(TPoint size = {80, 25});
    ~THeadlessPlatform() override;

    bool start() override;
    void stop() override;
    bool started() const override { return isStarted; }
    TPoint size() override { return screenSize; }
    void flush(const TScreenFrame &frame) override;
    bool poll(TRawInput &input) override;
    void wait(int timeoutMs) override;
    /// Waits as wait does, noting the descriptor in lastWatchedFd.
    void waitWith(int timeoutMs, int fd) override;
    uint64_t now() override;
    /// A terminate pushed and due, whatever comes before it: a signal does not wait behind keys.
    bool endRequested() override;

    // The screen as the last frame left it. Drawing reaches it when the screen is flushed:
    // the event loop does so before it waits, a test that draws outside the loop calls
    // TScreen::flushScreen() itself.
    std::string line(int y) const;     ///< the CP866 characters of row y
    std::string text() const;          ///< all rows joined with '\n'
    std::string utf8Line(int y) const; ///< row y in UTF-8, for readable test literals
    std::string utf8Text() const;
    uchar attr(int x, int y) const; ///< the BIOS attribute of a cell
    /// The attributes of row y from x0 to x1 (exclusive), two hex digits a cell, blank-separated.
    std::string attrs(int y, int x0, int x1) const;
    uchar charAt(int x, int y) const;
    TPoint cursorPos() const;
    bool cursorVisible() const;
    bool cursorBlock() const;

    // Scripted input, delivered in order by poll().
    void pushKey(ushort keyCode, ushort controlKeyState = 0);
    void pushText(const char *cp866);                             ///< one key event per character
    void pushMouse(TPoint where, uchar buttons, uchar wheel = 0); ///< a raw mouse state
    void click(TPoint where, uchar button = mbLeftButton);        ///< press, then release
    void doubleClick(TPoint where);
    void pushResize(TPoint newSize);
    void pushTerminate();
    /// Time between two inputs of the script: what is pushed after it arrives ms after what
    /// came before (on the clock, from now at the earliest). Until then poll() delivers nothing
    /// of it, and a wait lasts until it arrives, or as long as the wait was asked to.
    void pushPause(uint64_t ms);
    bool inputPending() const;

    // The clock: virtual by default (wait() advances it instead of sleeping); real when asked.
    void advance(uint64_t ms);
    void setRealTime(bool real);

    /// Called when the event loop waits with no scripted input left; the test may look at the
    /// screen and push more input, or advance the clock to let time pass. If it does neither,
    /// the platform delivers a terminate request, so a test whose script runs dry ends instead
    /// of hanging. While a mouse button is held, a wait lets its time pass instead (the
    /// library repeats the button as evMouseAuto), for at most holdLimitMs without new input.
    /// The library holds a new size until the sizes stop coming: a wait lets that time pass
    /// first, so that the test looks at the new size.
    std::function<void(THeadlessPlatform &)> onEmpty;
    uint64_t holdLimitMs = 30000;

    /// The rows' damage that the last frame carried (what changed since the one before), and
    /// how many frames arrived.
    std::vector<TRowDamage> damage;
    int frames = 0;

    /// How often the loop waited, and how many start() calls there were (for tests of the
    /// event loop and of taking the terminal).
    int waits = 0;
    /// The longest the latest wait was asked to last, in ms; -1 when it had no limit (only
    /// input or a signal would have ended it). Set before onEmpty runs, so that a test can let
    /// exactly that time pass.
    int lastWaitMs = 0;
    /// The descriptor the latest wait was also to end for (-1: none); set before onEmpty runs.
    int lastWatchedFd = -1;
    int starts = 0;
    /// When set, start() fails as a terminal that cannot be used does.
    bool refuseStart = false;

private:
    int watchedNext = -1;
    struct Item {
        TRawInput input;
        TPoint newSize;
        uint64_t dueAt; ///< when it arrives, on the clock
    };
    void push(const TRawInput &input, TPoint newSize = {0, 0});

    TPoint screenSize;
    bool isStarted = false;
    std::vector<ushort> cells;
    TPoint cellsSize = {0, 0};
    TPoint cursor = {0, 0};
    bool cursorShown = false;
    bool cursorIsBlock = false;
    std::deque<Item> script;
    uint64_t scriptTime = 0; ///< when what is pushed next arrives
    bool realTime = false;
    uint64_t virtualMs = 0;
    uint64_t heldMs = 0;
    uchar heldButtons = 0;
    uint64_t sizeShownAt = 0; ///< when the library shows the latest new size it was given
};
