#pragma once
// A headless application for the control tests, a dialog that records what reaches it, and
// a helper to read a row of the screen as it shows.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <tvision/theadless.h>
#include <tvision/tv.h>

class TestApp : public TApplication
{
public:
    TestApp() : TProgInit(&TProgram::initStatusLine, &TProgram::initMenuBar, &TProgram::initDeskTop)
    {
    }
};

struct Seen {
    ushort what;
    ushort command;
    void *info;
};

/// A dialog that keeps every command and broadcast it is handed, before handling it.
class RecordingDialog : public TDialog
{
public:
    RecordingDialog(const TRect &r, const char *aTitle)
        : TWindowInit(&TDialog::initFrame), TDialog(r, aTitle)
    {
    }
    void handleEvent(TEvent &event) override
    {
        if (event.what & (evCommand | evBroadcast))
            seen.push_back({event.what, event.message.command, event.message.infoPtr});
        TDialog::handleEvent(event);
    }
    /// The commands (or broadcasts) seen, in order, of one kind, leaving out the library's
    /// own chatter about focus, the command set and history.
    std::vector<ushort> commands(ushort what) const
    {
        std::vector<ushort> out;
        for (const Seen &s : seen)
            if (s.what == what && s.command != cmReceivedFocus && s.command != cmReleasedFocus &&
                s.command != cmCommandSetChanged && s.command != cmRecordHistory &&
                s.command != cmGrabDefault && s.command != cmReleaseDefault)
                out.push_back(s.command);
        return out;
    }
    int count(ushort what, ushort command, void *info = nullptr) const
    {
        int n = 0;
        for (const Seen &s : seen)
            if (s.what == what && s.command == command && (!info || s.info == info))
                ++n;
        return n;
    }
    std::vector<Seen> seen;
};

class ControlsTest : public ::testing::Test
{
protected:
    THeadlessPlatform screen{TPoint{80, 25}};
    std::unique_ptr<TestApp> app;

    void SetUp() override
    {
        TScreen::setPlatform(&screen);
        app = std::make_unique<TestApp>();
    }
    void TearDown() override
    {
        app.reset();
        TScreen::setPlatform(nullptr);
    }

    /// What run() returns when the script ran dry with the dialog still open.
    static constexpr ushort ranDryCommand = 999;

    /// Runs the dialog modally in the desktop over the scripted input. Each time the
    /// script runs dry, the next stage runs: it may look at the screen and the views and
    /// push more input. When no stage is left, the dialog is ended with ranDryCommand (and
    /// ranDry set), so every pushed input has been handled by then.
    ushort run(TGroup *d, std::vector<std::function<void()>> stages = {})
    {
        if (!d->owner)
            TProgram::deskTop->insert(d);
        ranDry = false;
        size_t next = 0;
        screen.onEmpty = [&](THeadlessPlatform &p) {
            if (next < stages.size()) {
                stages[next++]();
            } else if (!ranDry) {
                ranDry = true;
                d->endModal(ranDryCommand);
            }
            if (!p.inputPending())
                p.advance(1); // time passes: the platform asks for no terminate
        };
        const ushort result = TProgram::deskTop->execView(d);
        screen.onEmpty = nullptr;
        return result;
    }

    /// A recording dialog, not yet in the desktop: it goes there (and becomes the active
    /// window) once it is complete, at the first at() or run().
    RecordingDialog *newDialog(const TRect &r, const char *aTitle)
    {
        return new RecordingDialog(r, aTitle);
    }

    /// Puts the window that holds v into the desktop, if it is not there yet.
    static void place(TView *v)
    {
        while (v->owner)
            v = v->owner;
        if (v != TProgram::application)
            TProgram::deskTop->insert(v);
    }

    /// Global screen coordinates of a point of a view (its window placed first).
    static TPoint at(TView *v, int x, int y)
    {
        place(v);
        return v->makeGlobal(TPoint{x, y});
    }

    /// The headless screen once what was drawn has been sent to it, as the event loop sends it
    /// before it waits; for reads after drawing outside the loop.
    THeadlessPlatform &shown()
    {
        if (TProgram::application)
            TProgram::application->resetCursor();
        TScreen::flushScreen();
        return screen;
    }

    /// The characters of a screen row from x0 to x1 (exclusive), as the screen shows them
    /// now, in UTF-8.
    std::string chars(int y, int x0, int x1)
    {
        std::string cells;
        for (int x = x0; x < x1; ++x)
            cells += char(shown().charAt(x, y));
        return cp866::glyphsToUtf8(cells);
    }

    bool ranDry = false;
};

/// A list viewer over a fixed vector of texts.
class TextList : public TListViewer
{
public:
    TextList(const TRect &r, ushort cols, TScrollBar *h, TScrollBar *v,
             std::vector<std::string> someItems)
        : TListViewer(r, cols, h, v), items(std::move(someItems))
    {
        setRange(int(items.size()));
    }
    void getText(char *dest, int item, short maxLen) override
    {
        std::string s = item >= 0 && size_t(item) < items.size() ? items[size_t(item)] : "";
        s = s.substr(0, size_t(maxLen));
        memcpy(dest, s.c_str(), s.size() + 1);
    }
    std::vector<std::string> items;
};
