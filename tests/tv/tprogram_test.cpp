// TProgram and TApplication: construction, getEvent's order, the status line's keys, idle,
// resize and terminate requests, and the terminal taken and given back.

#include "fixture.h"

namespace
{

// Zeroes the whole event first, so a handler that looks at a field not set here finds nothing
// stale; infoPtr stays null, as for a command that has no sender.
TEvent command(ushort cmd)
{
    TEvent e{};
    e.what = evCommand;
    e.message.command = cmd;
    e.message.infoPtr = nullptr;
    return e;
}

// The factories are static and run while the application is still being constructed, so what they
// record cannot live in the object. SetUp empties the vector before each construction; entries
// left from an earlier test would raise the count above three.
std::vector<TRect> factoryRects;

// An application whose desktop covers the whole screen, as the tuner's does, and whose idle
// hook can post one event, as the tuner's seek does.
class FullApp : public TApplication
{
public:
    // TProgInit is a virtual base, so the most derived class has to initialise it; that is how
    // these three factories replace the library's own. The arguments go in the order status line,
    // menu bar, desktop.
    FullApp() : TProgInit(&FullApp::statusFactory, &FullApp::menuFactory, &FullApp::deskFactory) {}
    static TStatusLine *statusFactory(TRect r)
    {
        factoryRects.push_back(r);
        return initStatusLine(r);
    }
    static TMenuBar *menuFactory(TRect r)
    {
        factoryRects.push_back(r);
        return initMenuBar(r);
    }
    // Does not go through initDeskTop: r is taken as it comes, so the desktop has the
    // application's own extent and lies over the top and bottom rows too.
    static TDeskTop *deskFactory(TRect r)
    {
        factoryRects.push_back(r);
        return new TDeskTop(r);
    }
    void idle() override
    {
        ++idleCalls;
        // wakeAt takes an absolute time, so each offset is added to the present one; an offset of
        // 0 names a time that has already come. The times are asked for again on every idle call
        // until the test empties the vector.
        for (std::uint64_t ms : wakeIn)
            TEventQueue::wakeAt(TEventQueue::now() + ms);
        // Counts down so that one idle call posts at most one event. There is a single pending
        // slot, so a second putEvent in the same call would overwrite the first.
        if (postFromIdle) {
            --postFromIdle;
            TEvent e = command(cmYes);
            putEvent(e);
        }
        // The library's idle must still run: it sends the broadcast about a changed command set,
        // which another test here counts.
        TApplication::idle();
    }
    int idleCalls = 0;
    int postFromIdle = 0;
    std::vector<std::uint64_t> wakeIn; ///< times (ms from now) that idle asks the wait to end
};

class ProgramTest : public ::testing::Test
{
protected:
    // The order matters: the platform has to be installed before the application exists, because
    // the constructor takes the terminal at once, and the recorded rectangles have to be cleared
    // before the factories run.
    void SetUp() override
    {
        factoryRects.clear();
        TScreen::setPlatform(&screen);
        app = std::make_unique<FullApp>();
    }
    // The reverse of SetUp: the destructor gives the terminal back through the platform, so the
    // platform may be taken away only afterwards. A test that has already reset app loses nothing,
    // since resetting an empty pointer does nothing.
    void TearDown() override
    {
        app.reset();
        TScreen::setPlatform(nullptr);
    }
    // One turn of the event loop. It starts from a cleared event, so an evNothing result cannot be
    // confused with something left from the turn before; the caller drops or checks the event, and
    // nothing is dispatched to the views.
    TEvent next()
    {
        TEvent e{};
        app->getEvent(e);
        return e;
    }
    /// The screen once what was drawn has been sent to it (getEvent sends it only before it
    /// waits).
    THeadlessPlatform &shown()
    {
        TScreen::flushScreen();
        return screen;
    }

    // Declared before app, so it is destroyed after it: the application must not outlive the
    // platform it draws on.
    THeadlessPlatform screen{{80, 25}};
    std::unique_ptr<FullApp> app;
};

// A modal view that records the events it is handed and ends on Enter or a close command.
class Recorder : public TGroup
{
public:
    explicit Recorder(const TRect &r) : TGroup(r) {}
    // Ends the modal state in two ways that the caller can tell apart by execView's result: cmOK
    // for Enter, cmCancel for cmClose. Other commands, cmQuit among them, are recorded but end
    // nothing. The event is cleared after endModal so that nobody handles it a second time.
    void handleEvent(TEvent &event) override
    {
        // Copied before the group sees it, because handling may clear the event and the record
        // would then show evNothing.
        seen.push_back(event);
        TGroup::handleEvent(event);
        if (event.what == evKeyDown && event.keyDown.keyCode == kbEnter) {
            endModal(cmOK);
            clearEvent(event);
        } else if (event.what == evCommand && event.message.command == cmClose) {
            closedBy = event.message.infoPtr;
            endModal(cmCancel);
            clearEvent(event);
        }
    }
    std::vector<TEvent> seen;
    // Starts as a non-null marker. A test that later finds nullptr here knows that a close command
    // did arrive and carried no sender, not merely that the field was never written.
    void *closedBy = reinterpret_cast<void *>(1);
};

} // namespace

TEST_F(ProgramTest, TheConstructorTakesTheTerminalAndBuildsStatusLineMenuBarDesktopInOrder)
{
    EXPECT_EQ(screen.starts, 1);
    EXPECT_TRUE(screen.started());
    ASSERT_EQ(factoryRects.size(), 3u);
    for (const TRect &r : factoryRects)
        EXPECT_EQ(r, TRect(0, 0, 80, 25)) << "each factory gets the full extent";
    // Each part went in front of the ones before it: the desktop is frontmost.
    EXPECT_EQ(app->first(), TProgram::deskTop);
    EXPECT_EQ(TProgram::deskTop->next, TProgram::menuBar);
    // The views form a ring through next: desktop, menu bar, status line, then the desktop again.
    // last is the rearmost view, which is the one built first.
    EXPECT_EQ(app->last, TProgram::statusLine);
    EXPECT_EQ(TProgram::application, app.get());
    EXPECT_EQ(app->current, TProgram::deskTop);
    // The full-screen desktop hides the menu bar and the status line.
    EXPECT_EQ(shown().line(0), std::string(80, '\xB0'));
    EXPECT_EQ(shown().line(24), std::string(80, '\xB0'));
}

TEST_F(ProgramTest, TheDestructorGivesTheTerminalBack)
{
    app.reset();
    EXPECT_FALSE(screen.started());
    // The static pointers must be cleared along with the terminal, since code that runs after the
    // application tests them for null to learn whether there still is one.
    EXPECT_EQ(TProgram::application, nullptr);
    EXPECT_EQ(TProgram::deskTop, nullptr);
    TScreen::suspend(); // never taken again: nothing happens
    EXPECT_EQ(screen.starts, 1);
}

// Without a terminal the program cannot be built: the library tells the program's reports, which
// end it; without reports it ends all the same.
TEST(ProgramStart, WithoutAUsableTerminalTheReportsEndTheProgram)
{
    // In this style the child process runs the test binary afresh up to the death statement, so it
    // does not inherit the state that earlier tests left in the parent.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The two exit codes tell which report ended the child. terminalRefused only returns, so the
    // program gets past it and code 40 shows that noTerminal was called after all. _Exit leaves at
    // once, without running destructors on a half-built application.
    class Reports final : public TLibraryReports
    {
    public:
        void terminalRefused(TTerminalRefusal, std::string_view) override {}
        void noTerminal() override { std::_Exit(40); }
        void collectionFault(TCollectionFault) override { std::_Exit(41); }
    };
    // Runs only in the child process, so the reports and the platform it installs never reach the
    // parent's tests. refuseStart has to be set before the application is constructed, since that
    // is when the terminal is asked for.
    const auto start = [](bool withReports) {
        Reports reports;
        setLibraryReports(withReports ? &reports : nullptr);
        THeadlessPlatform screen;
        screen.refuseStart = true;
        TScreen::setPlatform(&screen);
        TApplication app;
    };
    // The first check wants exactly code 40; the second takes any end other than a normal exit
    // with 0, because without reports there is no agreed code.
    EXPECT_EXIT(start(true), ::testing::ExitedWithCode(40), "");
    EXPECT_DEATH(start(false), "");
}

// The key was there before either command, yet it comes second: getEvent looks at the pending slot
// first. The slot holds one event, so cmYes is lost and only cmNo comes out.
TEST_F(ProgramTest, ThePendingEventComesBeforeInputAndASecondPutReplacesTheFirst)
{
    screen.pushKey('k');
    TEvent first = command(cmYes), second = command(cmNo);
    app->putEvent(first);
    app->putEvent(second);
    TEvent e = next();
    EXPECT_EQ(e.what, evCommand);
    EXPECT_EQ(e.message.command, cmNo);
    e = next();
    EXPECT_EQ(e.what, evKeyDown);
    EXPECT_EQ(e.keyDown.keyCode, 'k');
    EXPECT_EQ(app->idleCalls, 0) << "idle runs only when nothing waits";
}

TEST_F(ProgramTest, InputComesInTheOrderItArrived)
{
    screen.pushKey('1');
    screen.click({3, 3});
    screen.pushKey('2');
    std::vector<ushort> order;
    // Three pushes give four events, because a click is a press and a release.
    for (int i = 0; i < 4; ++i)
        order.push_back(next().what);
    EXPECT_EQ(order, (std::vector<ushort>{evKeyDown, evMouseDown, evMouseUp, evKeyDown}));
}

TEST_F(ProgramTest, WithNothingWaitingIdleRunsThenTheLoopWaitsAndReturnsTheEmptyEvent)
{
    // Runs when the script has no input left. Time has to move here, or the headless platform
    // takes the empty script for its end and asks the program to terminate, and the result would
    // be a command instead of evNothing.
    screen.onEmpty = [](THeadlessPlatform &s) { s.advance(20); };
    // Compared as a difference, so waits made before this point do not matter.
    const int waits = screen.waits;
    TEvent e = next();
    EXPECT_EQ(e.what, evNothing);
    EXPECT_EQ(app->idleCalls, 1);
    EXPECT_EQ(screen.waits, waits + 1);
}

TEST_F(ProgramTest, AnEventThatIdlePostsIsReturnedAtOnceWithoutWaiting)
{
    // Two turns, two idle calls, one event from each: the loop must look at the pending slot again
    // after idle and before it would wait.
    app->postFromIdle = 2;
    const int waits = screen.waits;
    for (int i = 0; i < 2; ++i) {
        TEvent e = next();
        EXPECT_EQ(e.what, evCommand);
        EXPECT_EQ(e.message.command, cmYes);
    }
    EXPECT_EQ(app->idleCalls, 2);
    EXPECT_EQ(screen.waits, waits) << "a seek step never waits for input";
}

// How long the loop's wait may last after idle: with nothing asked, until input or a signal;
// else until the nearest time that something asked for.
struct WaitCase {
    const char *name;
    std::vector<std::uint64_t> wakeIn; ///< ms from now that idle asks for
    // A press without a release is read before the measured turn, so that the button's repeat
    // competes with the times in wakeIn.
    bool buttonHeld;
    int limit; ///< the wait's limit in ms, -1 for none; 0: the time has come, no wait at all
};

class WaitLimitTest : public ProgramTest, public ::testing::WithParamInterface<WaitCase>
{
};

TEST_P(WaitLimitTest, TheLoopWaitsUntilTheNearestTimeAskedForOrForInput)
{
    const WaitCase &c = GetParam();
    // The press is read in a turn of its own, since only then is the button known to be held and
    // its repeat due. That turn has input, so idle does not run, and wakeIn is set only after it.
    if (c.buttonHeld) {
        screen.pushMouse({5, 5}, mbLeftButton);
        ASSERT_EQ(next().what, evMouseDown);
    }
    app->wakeIn = c.wakeIn;
    screen.onEmpty = [](THeadlessPlatform &s) { s.advance(1); };
    const int waits = screen.waits;
    EXPECT_EQ(next().what, evNothing);
    // With no wait at all lastWaitMs would still be that of some earlier wait, so only the count
    // is checked.
    if (c.limit == 0) {
        EXPECT_EQ(screen.waits, waits);
    } else {
        EXPECT_EQ(screen.waits, waits + 1);
        EXPECT_EQ(screen.lastWaitMs, c.limit);
    }
}

// The limit is the smallest of all that is asked: of 700, 250 and 400 it is 250. A held button
// alone gives 440 ms until its repeat, and a time asked for at 100 comes before that. With nothing
// asked the limit is -1.
INSTANTIATE_TEST_SUITE_P(
    Asks, WaitLimitTest,
    ::testing::Values(WaitCase{"Nothing", {}, false, -1}, WaitCase{"OneTime", {300}, false, 300},
                      WaitCase{"TheNearestOfSeveral", {700, 250, 400}, false, 250},
                      WaitCase{"ATimeThatHasCome", {0}, false, 0},
                      WaitCase{"AHeldButtonsRepeat", {}, true, 440},
                      WaitCase{"ATimeSoonerThanTheRepeat", {100}, true, 100}),
    [](const auto &param) { return std::string(param.param.name); });

TEST_F(ProgramTest, ATimeAskedForCountsForOneWaitOnly)
{
    app->wakeIn = {300};
    // Lets the wait run its full length, so the clock goes from 0 to exactly 300 and the time
    // asked for has passed.
    screen.onEmpty = [](THeadlessPlatform &s) { s.advance(std::uint64_t(s.lastWaitMs)); };
    next();
    EXPECT_EQ(screen.lastWaitMs, 300);
    EXPECT_EQ(screen.now(), 300u);
    app->wakeIn.clear();
    // The handler must be replaced before the next wait: its limit is -1, which the cast above
    // would turn into an enormous step.
    screen.onEmpty = [](THeadlessPlatform &s) { s.advance(1); };
    next();
    EXPECT_EQ(screen.lastWaitMs, -1) << "nothing asked again: no limit";
}

TEST_F(ProgramTest, TheScreenIsSentBeforeTheLoopWaits)
{
    TView *v = new TView(TRect(0, 0, 3, 1));
    TProgram::deskTop->insert(v);
    std::string shown;
    screen.onEmpty = [&](THeadlessPlatform &s) {
        // Called from inside the wait, so the row shows just what had been sent by then; shown()
        // would send it and prove nothing. The four cells are the view's three blanks and one cell
        // of desktop beside it.
        shown = s.line(0).substr(0, 4);
        s.advance(20);
    };
    // Reading through the platform would flush: look at the flushed cells from outside.
    TEvent e = next();
    EXPECT_EQ(e.what, evNothing);
    EXPECT_EQ(shown, "   \xB0");
}

TEST_F(ProgramTest, TheStatusLineTurnsItsKeysIntoCommandsBeforeTheModalViewSeesThem)
{
    // A status key is turned into its command only while that command is enabled.
    TView::enableCommand(cmClose);
    Recorder *dialog = new Recorder(TRect(0, 0, 80, 25));
    screen.pushKey(kbAltF3);
    EXPECT_EQ(TProgram::deskTop->execView(dialog), cmCancel);
    ASSERT_FALSE(dialog->seen.empty());
    // The first event the dialog ever sees is already the command: the key was replaced inside
    // getEvent, before dispatch.
    EXPECT_EQ(dialog->seen.front().what, evCommand);
    EXPECT_EQ(dialog->seen.front().message.command, cmClose);
    EXPECT_EQ(dialog->closedBy, nullptr);
    // execView leaves the view alive, which is why its records can still be read above; the caller
    // destroys it.
    TObject::destroy(dialog);
}

TEST_F(ProgramTest, AStatusKeyWhoseCommandIsDisabledStaysAKey)
{
    TView::disableCommand(cmClose);
    // Hidden for both presses, so the only difference between them is whether cmClose is enabled.
    TProgram::statusLine->hide();
    screen.pushKey(kbAltF3);
    TEvent e = next();
    EXPECT_EQ(e.what, evKeyDown);
    TView::enableCommand(cmClose);
    screen.pushKey(kbAltF3);
    e = next();
    EXPECT_EQ(e.what, evCommand) << "hidden, the status line still turns keys into commands";
    EXPECT_EQ(e.message.command, cmClose);
}

TEST_F(ProgramTest, AltXInsideTheModalViewDoesNotEndIt)
{
    Recorder *dialog = new Recorder(TRect(0, 0, 80, 25));
    screen.pushKey(kbAltX);
    // Alt-X reaches the dialog as cmQuit, which Recorder lets pass, so something else has to end
    // it. The result cmOK shows that Enter did so and not the command before it.
    screen.pushKey(kbEnter);
    EXPECT_EQ(TProgram::deskTop->execView(dialog), cmOK);
    EXPECT_EQ(dialog->seen.front().message.command, cmQuit);
    TObject::destroy(dialog);
}

TEST_F(ProgramTest, AltXEndsTheProgramsOwnLoop)
{
    screen.pushKey(kbAltX);
    // With no modal view open the application itself is the modal one, so here the same cmQuit
    // ends the loop and becomes its result.
    EXPECT_EQ(app->execute(), cmQuit);
}

TEST_F(ProgramTest, IdleBroadcastsAChangedCommandSetOnce)
{
    struct Listener : TView {
        // A group hands an event only to views whose mask has its class, and a plain view's mask
        // leaves broadcasts out.
        Listener() : TView(TRect(0, 0, 1, 1)) { eventMask |= evBroadcast; }
        void handleEvent(TEvent &event) override
        {
            if (event.what == evBroadcast && event.message.command == cmCommandSetChanged)
                ++heard;
            TView::handleEvent(event);
        }
        int heard = 0;
    };
    Listener *l = new Listener;
    TProgram::deskTop->insert(l);
    // Drops a change that construction or an earlier test may have left waiting, so that the count
    // starts from this test's own changes.
    TView::commandSetChanged = False;
    TView::disableCommand(cmOK);
    TView::disableCommand(cmOK); // no change: no new broadcast due
    app->idle();
    app->idle();
    EXPECT_EQ(l->heard, 1);
    // A second change makes a second broadcast due. It also puts the command back: the command set
    // is static and would stay changed for later tests.
    TView::enableCommand(cmOK);
    app->idle();
    EXPECT_EQ(l->heard, 2);
}

TEST_F(ProgramTest, ValidViewGivesBackValidViewsAndDestroysOthers)
{
    // Refuses cmValid alone, the question validView asks. The destructor reports through a pointer
    // to a variable of the test, because the object itself cannot be looked at once it is gone.
    struct Refuser : TView {
        explicit Refuser(bool *aGone) : TView(TRect(0, 0, 1, 1)), gone(aGone) {}
        ~Refuser() override { *gone = true; }
        Boolean valid(ushort c) override { return c == cmValid ? False : True; }
        bool *gone;
    };
    bool gone = false;
    EXPECT_EQ(app->validView(new Refuser(&gone)), nullptr);
    EXPECT_TRUE(gone);
    EXPECT_EQ(app->validView(nullptr), nullptr);
    TView *ok = new TView(TRect(0, 0, 1, 1));
    EXPECT_EQ(app->validView(ok), ok);
    // An accepted view stays the caller's; it was never inserted, so no group would destroy it.
    TObject::destroy(ok);
}

TEST_F(ProgramTest, AResizeResizesTheApplicationWithGrowModesAndRedraws)
{
    TView *fixed = new TView(TRect(2, 2, 10, 5));
    TView *stretched = new TView(TRect(2, 10, 40, 20));
    // From 80x25 to 100x30 the owner grows by 20 and 5. stretched moves only its far corner by
    // that, from (40,20) to (60,25). relative scales its edges instead: 40 * 100 / 80 = 50 and 80
    // becomes 100. fixed has no grow mode and stays where it is.
    stretched->growMode = gfGrowHiX | gfGrowHiY;
    TView *relative = new TView(TRect(40, 0, 80, 25));
    relative->growMode = gfGrowAll | gfGrowRel;
    TProgram::deskTop->insert(fixed);
    TProgram::deskTop->insert(stretched);
    TProgram::deskTop->insert(relative);
    screen.pushResize({100, 30});
    // A size is acted on only after it has rested for resizeDelay. Without the pause the key would
    // come out while the old size still held.
    screen.pushPause(TEventQueue::resizeDelay);
    screen.pushKey('x');
    EXPECT_EQ(next().what, evNothing) << "the size is held while more may come";
    EXPECT_EQ(next().what, evKeyDown) << "then it is handled on the way to the next event";
    EXPECT_EQ(TScreen::screenWidth, 100);
    EXPECT_EQ(TScreen::screenHeight, 30);
    EXPECT_EQ(app->getBounds(), TRect(0, 0, 100, 30));
    EXPECT_EQ(TProgram::deskTop->getBounds(), TRect(0, 0, 100, 30));
    EXPECT_EQ(fixed->getBounds(), TRect(2, 2, 10, 5));
    EXPECT_EQ(stretched->getBounds(), TRect(2, 10, 60, 25));
    EXPECT_EQ(relative->getBounds(), TRect(50, 0, 100, 30));
    EXPECT_EQ(shown().line(29).size(), 100u);
    // Column 45 of the last row lies below the old 25 rows and left of relative, which now starts
    // at 50, so the desktop itself must have drawn it.
    EXPECT_EQ(shown().charAt(45, 29), 0xB0) << "the new area is drawn";
    screen.pushResize({20, 5});
    screen.pushPause(TEventQueue::resizeDelay);
    screen.pushKey('x');
    next();
    next();
    // From 100x30 to 20x5 the change is -80 and -25, which would put the far corner at (-20,0),
    // before the near one at (2,10). It is held at the near corner, leaving an empty view.
    EXPECT_EQ(stretched->getBounds(), TRect(2, 10, 2, 10)) << "sizes never go below zero";
    // A terminal of no size at all draws nothing and comes back whole.
    screen.pushResize({0, 0});
    screen.pushPause(TEventQueue::resizeDelay);
    screen.pushResize({80, 25});
    screen.pushPause(TEventQueue::resizeDelay);
    screen.pushKey('x');
    // How many empty turns the two sizes take is not fixed here; the loop reads up to the key,
    // four turns at most.
    for (int i = 0; i < 4 && next().what != evKeyDown; ++i) {
    }
    EXPECT_EQ(TProgram::deskTop->getBounds(), TRect(0, 0, 80, 25));
    EXPECT_EQ(shown().charAt(1, 24), 0xB0);
}

/// The headless terminal, counting the frames that repaint every cell.
class TRepaintCounter final : public THeadlessPlatform
{
public:
    void flush(const TScreenFrame &frame) override
    {
        THeadlessPlatform::flush(frame);
        // An empty frame does not count. Otherwise each row must be damaged from column 0 to the
        // full width, and one row short of that makes it a partial repaint.
        bool whole = frame.size.y > 0;
        for (int y = 0; y < frame.size.y; ++y)
            whole = whole && frame.damage[y] == TRowDamage{0, ushort(frame.size.x)};
        wholeFrames += whole;
    }
    int wholeFrames = 0;
};

/// An application whose idle hook holds the loop for a while, as a station test does.
class TBusyApp final : public TApplication
{
public:
    // Keeps only a reference to the platform, so the platform must outlive the application.
    TBusyApp(THeadlessPlatform &aScreen, std::uint64_t aBusyMs)
        : TProgInit(&TProgram::initStatusLine, &TProgram::initMenuBar, &TProgram::initDeskTop),
          screen(aScreen), busyMs(aBusyMs)
    {
    }
    void idle() override
    {
        // Moves the scripted clock instead of sleeping: the loop gets control back busyMs later,
        // while the test itself takes no real time.
        screen.advance(busyMs);
        TApplication::idle();
    }

private:
    THeadlessPlatform &screen;
    std::uint64_t busyMs;
};

// The parameter is how many milliseconds each idle call holds the loop. The test builds its own
// platform and application, so it does not use ProgramTest.
class ResizeStormTest : public ::testing::TestWithParam<std::uint64_t>
{
};

TEST_P(ResizeStormTest, IsShownOnceAtItsLastSizeWhileKeysStillCome)
{
    TRepaintCounter screen;
    TScreen::setPlatform(&screen);
    auto app = std::make_unique<TBusyApp>(screen, GetParam());
    // Sends the first full drawing now and then zeroes the counter, so only repaints caused by the
    // storm are counted.
    TScreen::flushScreen();
    screen.wholeFrames = 0;
    // A thousand sizes a millisecond apart, a key in the middle of them.
    for (int i = 0; i < 1000; ++i) {
        // Odd steps give 100x30 and even ones 90x28. The last step, 999, is odd, so 100x30 is the
        // size that must remain.
        screen.pushResize(i % 2 ? TPoint{100, 30} : TPoint{90, 28});
        screen.pushPause(1);
        if (i == 500)
            screen.pushKey('k');
    }
    bool keyDuringTheStorm = false;
    // -1 means no key was seen. It differs from 0, so a lost key fails the check below and does
    // not pass for a key without repaints.
    int repaintsAtKey = -1;
    // The bound keeps the test from hanging if the request to quit never comes.
    for (int turn = 0; turn < 5000; ++turn) {
        TEvent e{};
        app->getEvent(e);
        if (e.what == evKeyDown) {
            // Input still pending at this moment means that the rest of the storm is yet to come.
            keyDuringTheStorm = screen.inputPending();
            repaintsAtKey = screen.wholeFrames;
        }
        if (e.what == evCommand && e.message.command == cmQuit)
            break; // the script has run dry
    }
    EXPECT_TRUE(keyDuringTheStorm) << "the key is not held until the storm is over";
    EXPECT_EQ(repaintsAtKey, 0);
    EXPECT_EQ(screen.wholeFrames, 1) << "the last size, once";
    EXPECT_EQ(app->getBounds(), TRect(0, 0, 100, 30));
    EXPECT_EQ(screen.line(29).size(), 100u);
    app.reset();
    TScreen::setPlatform(nullptr);
}

INSTANTIATE_TEST_SUITE_P(IdleTakes, ResizeStormTest, ::testing::Values(0, 120),
                         [](const auto &param) { return std::to_string(param.param) + "ms"; });

TEST_F(ProgramTest, ATerminateRequestClosesTheModalView)
{
    Recorder *dialog = new Recorder(TRect(0, 0, 80, 25));
    screen.pushTerminate();
    // While a modal view runs the request arrives as cmClose, the one command Recorder answers
    // with cmCancel; in the program's own loop it is cmQuit.
    EXPECT_EQ(TProgram::deskTop->execView(dialog), cmCancel);
    EXPECT_EQ(dialog->closedBy, nullptr);
    TObject::destroy(dialog);
}

TEST_F(ProgramTest, ATerminateRequestQuitsTheProgramsOwnLoop)
{
    screen.pushTerminate();
    EXPECT_EQ(app->execute(), cmQuit);
}

TEST_F(ProgramTest, ATerminateRequestIsRepeatedUntilEveryModalViewHasEnded)
{
    // A modal view inside the modal view: each close request ends one of them.
    struct Outer : Recorder {
        using Recorder::Recorder;
        // Runs the inner view from within the outer one's handler, so two modal loops are nested.
        // The single request ends the inner loop first; control then returns here, and the outer
        // loop must be given the request again to end as well. The key is cleared so that the base
        // class does not act on it.
        void handleEvent(TEvent &event) override
        {
            if (event.what == evKeyDown && event.keyDown.keyCode == 'i') {
                Recorder *inner = new Recorder(TRect(10, 5, 30, 10));
                innerResult = owner->execView(inner);
                TObject::destroy(inner);
                clearEvent(event);
            }
            Recorder::handleEvent(event);
        }
        ushort innerResult = 0;
    };
    Outer *outer = new Outer(TRect(0, 0, 80, 25));
    screen.pushKey('i');
    screen.pushTerminate();
    EXPECT_EQ(TProgram::deskTop->execView(outer), cmCancel);
    EXPECT_EQ(outer->innerResult, cmCancel);
    TObject::destroy(outer);
}

TEST_F(ProgramTest, ARepeatedTerminateRequestWaitsForInputBetweenTheRepeats)
{
    // Nothing ends on the request here: the loop goes on, but it never spins.
    screen.pushTerminate();
    screen.onEmpty = [](THeadlessPlatform &s) { s.advance(20); };
    const int waits = screen.waits;
    std::vector<ushort> got;
    for (int i = 0; i < 6; ++i) {
        TEvent e = next();
        // Puts commands and empty turns into one list: a command is noted by its number, anything
        // else by its event class.
        got.push_back(e.what == evCommand ? e.message.command : e.what);
    }
    EXPECT_EQ(got, (std::vector<ushort>{cmQuit, evNothing, cmQuit, evNothing, cmQuit, evNothing}));
    // Six turns make three requests and three empty turns, and each empty turn waits once.
    EXPECT_EQ(screen.waits, waits + 3);
}

TEST_F(ProgramTest, AltDigitsAskTheWindowsForTheirNumber)
{
    struct Numbered : TView {
        Numbered() : TView(TRect(0, 0, 1, 1)) { eventMask |= evBroadcast; }
        void handleEvent(TEvent &event) override
        {
            // Clearing the broadcast is the answer: it tells the application that a window has
            // this number, and the application then clears the key. For 4 nobody does so, and the
            // key is left for others.
            if (event.what == evBroadcast && event.message.command == cmSelectWindowNum &&
                event.message.infoInt == 3)
                clearEvent(event);
        }
    };
    TProgram::deskTop->insert(new Numbered);
    TEvent e{};
    e.what = evKeyDown;
    e.keyDown.keyCode = kbAlt3;
    app->handleEvent(e);
    EXPECT_EQ(e.what, evNothing);
    // The first call cleared the event, so its class has to be set again before it is reused.
    e.what = evKeyDown;
    e.keyDown.keyCode = kbAlt4;
    app->handleEvent(e);
    EXPECT_EQ(e.what, evKeyDown) << "nobody answered";
}

TEST_F(AppTest, AClickOnTheStatusLineItemPostsItsCommand)
{
    screen->click({2, 24});
    TEvent e{};
    // This turn consumes the click inside getEvent; the status line only posts its command, so
    // cmQuit comes out of the next turn.
    app->getEvent(e);
    EXPECT_EQ(e.what, evNothing) << "the status line handled the click";
    app->getEvent(e);
    EXPECT_EQ(e.what, evCommand);
    EXPECT_EQ(e.message.command, cmQuit);
    // A click beside the items posts nothing.
    screen->click({40, 24});
    // Consumes the click beside the items. Had a command been posted, the next call would return
    // it instead of evNothing.
    app->getEvent(e);
    screen->onEmpty = [](THeadlessPlatform &s) { s.advance(20); };
    app->getEvent(e);
    EXPECT_EQ(e.what, evNothing);
}

namespace
{

// Two status definitions: one item for help contexts 0-9, another for 10-20.
class HelpApp : public TApplication
{
public:
    HelpApp() : TProgInit(&HelpApp::statusFactory, &initMenuBar, &initDeskTop) {}
    static TStatusLine *statusFactory(TRect r)
    {
        // The factory gets the full screen; only the bottom row is kept. For a height of 5 that is
        // row 4.
        r.a.y = r.b.y - 1;
        // The additions run from left to right, and an item goes to the definition added last
        // before it: F1 belongs to contexts 0-9, F2 to 10-20. The status line takes over the
        // allocated definitions and items.
        return new TStatusLine(
            r, *new TStatusDef(0, 9) + *new TStatusItem("~F1~ One", kbF1, cmYes) +
                   *new TStatusDef(10, 20) + *new TStatusItem("~F2~ Two", kbF2, cmNo));
    }
};

} // namespace

TEST(StatusLine, ShowsAndActsOnTheItemsOfTheTopViewsHelpContext)
{
    THeadlessPlatform screen({30, 5});
    TScreen::setPlatform(&screen);
    {
        // Lives in a block of its own, so that it is destroyed before the platform is taken away
        // below.
        HelpApp app;
        TScreen::flushScreen();
        EXPECT_EQ(screen.line(4), " F1 One                       ");
        TView *top = new TView(TRect(0, 0, 1, 1));
        top->helpCtx = 15;
        // Set by hand in place of running a modal view. idle then makes the status line ask this
        // view for its context, and 15 falls into the second definition.
        TView::theTopView = top;
        app.idle();
        TScreen::flushScreen();
        EXPECT_EQ(screen.line(4), " F2 Two                       ");
        TEvent e{};
        e.what = evKeyDown;
        e.keyDown.keyCode = kbF1;
        TProgram::statusLine->handleEvent(e);
        EXPECT_EQ(e.what, evKeyDown) << "F1 is not an item of this context";
        // The unanswered event is still a key event, so changing the code is enough to send
        // another.
        e.keyDown.keyCode = kbF2;
        TProgram::statusLine->handleEvent(e);
        EXPECT_EQ(e.what, evCommand);
        EXPECT_EQ(e.message.command, cmNo);
        // The pointer is static and must not be left on the deleted view, which the application or
        // a later test could still reach through it.
        TView::theTopView = nullptr;
        delete top;
    }
    TScreen::setPlatform(nullptr);
}
