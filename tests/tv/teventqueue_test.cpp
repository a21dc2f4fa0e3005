// TEventQueue: mouse events made from raw mouse states on the platform's clock.

#include "fixture.h"

namespace
{

// Drives TEventQueue with raw mouse states, keys and clock steps scripted on a headless platform,
// and compares the events that come out with short strings. A test pushes states, moves the clock
// with advance where time matters, and calls drain, which polls getMouseEvent until it gives
// evNothing. Double clicks and auto events depend on the platform's clock alone, so the results do
// not hang on how fast the test runs. The platform is installed before TScreen::resume and taken
// away only after TScreen::suspend.
class EventQueueTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TScreen::setPlatform(&screen);
        ASSERT_TRUE(TScreen::resume());
    }
    void TearDown() override
    {
        TScreen::suspend();
        TScreen::setPlatform(nullptr);
    }
    TEvent mouse()
    {
        TEvent e{};
        TEventQueue::getMouseEvent(e);
        return e;
    }
    // Every mouse event that is ready now, as "what@x,y" with "2" for a double click.
    std::vector<std::string> drain()
    {
        std::vector<std::string> out;
        // evNothing also comes back when a key or a terminate request is next in line, so drain
        // can stop with input still queued behind it.
        for (TEvent e = mouse(); e.what != evNothing; e = mouse()) {
            std::string name = e.what == evMouseDown   ? "down"
                               : e.what == evMouseUp   ? "up"
                               : e.what == evMouseMove ? "move"
                               : e.what == evMouseAuto ? "auto"
                                                       : "wheel";
            if (e.mouse.eventFlags & meDoubleClick)
                name += "2";
            if (e.mouse.eventFlags & meTripleClick)
                name += "3";
            out.push_back(name + "@" + std::to_string(e.mouse.where.x) + "," +
                          std::to_string(e.mouse.where.y));
        }
        return out;
    }

    THeadlessPlatform screen;
};

using Events = std::vector<std::string>;

} // namespace

TEST_F(EventQueueTest, PressMoveAndReleaseMakeDownMoveUp)
{
    // Five states give five events: the fourth repeats the third and gives none, while the fifth
    // changes both place and button and gives two.
    screen.pushMouse({1, 1}, 0);
    screen.pushMouse({2, 1}, mbLeftButton);
    screen.pushMouse({3, 1}, mbLeftButton);
    screen.pushMouse({3, 1}, mbLeftButton); // no change: nothing
    screen.pushMouse({4, 2}, 0);            // released elsewhere: a move, then the release
    EXPECT_EQ(drain(), (Events{"move@1,1", "down@2,1", "move@3,1", "move@4,2", "up@4,2"}));
}

TEST_F(EventQueueTest, ASecondPressAtThePlaceSoonAfterIsADoubleClick)
{
    screen.doubleClick({5, 5});
    EXPECT_EQ(drain(), (Events{"down@5,5", "up@5,5", "down2@5,5", "up@5,5"}));
    // A third makes a triple click; a fourth starts again.
    screen.click({5, 5});
    screen.click({5, 5});
    EXPECT_EQ(drain(), (Events{"down3@5,5", "up@5,5", "down@5,5", "up@5,5"}));
}

TEST_F(EventQueueTest, PressesTooLateElsewhereOrWithAnotherButtonAreSingle)
{
    struct Case {
        const char *name;
        TPoint second;
        uchar button;
        uint64_t gap;
        bool dbl;
    };
    // Each row after the first changes one condition of it. The limit itself still counts: a gap
    // of doubleDelay doubles, doubleDelay + 1 does not.
    const Case cases[] = {
        {"at once", {5, 5}, mbLeftButton, 0, true},
        {"at the limit", {5, 5}, mbLeftButton, TEventQueue::doubleDelay, true},
        {"too late", {5, 5}, mbLeftButton, TEventQueue::doubleDelay + 1u, false},
        {"elsewhere", {6, 5}, mbLeftButton, 0, false},
        {"other button", {5, 5}, mbRightButton, 0, false},
    };
    for (const Case &c : cases) {
        screen.advance(10000); // no double click with what came before
        screen.click({5, 5});
        drain();
        screen.advance(c.gap);
        screen.pushMouse(c.second, c.button);
        TEvent e{};
        // The loop ends only on a press, so the state pushed above has to produce one.
        do
            e = mouse();
        while (e.what != evMouseDown);
        EXPECT_EQ((e.mouse.eventFlags & meDoubleClick) != 0, c.dbl) << c.name;
        // The button must be up before the next row moves the clock by 10000, or auto events would
        // come in between.
        screen.pushMouse(c.second, 0);
        drain();
    }
}

TEST_F(EventQueueTest, AHeldButtonRepeatsAsAutoEventsOnTheClock)
{
    screen.pushMouse({7, 3}, mbLeftButton);
    EXPECT_EQ(drain(), (Events{"down@7,3"})) << "a press elsewhere is no move";
    // Both delays are checked on each side of their limit: nothing one tick before, one event on
    // the tick itself. The first repeat waits for repeatDelay, the later ones for autoDelay.
    screen.advance(TEventQueue::repeatDelay - 1);
    EXPECT_EQ(drain(), Events{}) << "not before the repeat delay";
    screen.advance(1);
    EXPECT_EQ(drain(), (Events{"auto@7,3"}));
    screen.advance(TEventQueue::autoDelay - 1);
    EXPECT_EQ(drain(), Events{});
    screen.advance(1);
    EXPECT_EQ(drain(), (Events{"auto@7,3"}));
    // A move while held is reported, and the repeat goes on where the mouse now is.
    screen.pushMouse({8, 3}, mbLeftButton);
    screen.advance(TEventQueue::autoDelay);
    EXPECT_EQ(drain(), (Events{"move@8,3", "auto@8,3"}));
    screen.pushMouse({8, 3}, 0);
    // The release is still unread while the clock moves on, yet no auto event is reported ahead of
    // it.
    screen.advance(1000);
    EXPECT_EQ(drain(), (Events{"up@8,3"}));
}

TEST_F(EventQueueTest, WaitingWhileAButtonIsHeldEndsWhenTheNextAutoEventIsDue)
{
    screen.pushMouse({7, 3}, mbLeftButton);
    drain();
    // The platform's wait is asked for no more than the time left to the repeat.
    int asked = -1;
    // The script runs inside the platform's wait. Moving the clock by 1 lets the wait return, so
    // the time ends at 1 and not at 5000.
    screen.onEmpty = [&](THeadlessPlatform &s) {
        s.advance(1);
        asked = s.waits;
    };
    TEventQueue::waitForEvents(5000);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(screen.now(), 1u);
    screen.onEmpty = nullptr;
    // With no script, held time passes in steps that end exactly when the repeat is due.
    TEventQueue::waitForEvents(5000);
    EXPECT_EQ(screen.now(), TEventQueue::repeatDelay);
    EXPECT_EQ(drain(), (Events{"auto@7,3"}));
}

TEST_F(EventQueueTest, TheWheelAndKeysPassThrough)
{
    screen.pushMouse({2, 2}, 0, mwDown);
    screen.pushKey(kbEnter, kbShift);
    TEvent e = mouse();
    EXPECT_EQ(e.what, evMouseWheel);
    EXPECT_EQ(e.mouse.wheel, mwDown);
    // Polling for the mouse leaves the key in the queue, where getKeyEvent finds it next.
    EXPECT_EQ(mouse().what, evNothing) << "a key is next in line";
    TEventQueue::getKeyEvent(e);
    EXPECT_EQ(e.what, evKeyDown);
    EXPECT_EQ(e.keyDown.keyCode, kbEnter);
    EXPECT_EQ(e.keyDown.controlKeyState, kbShift);
    TEventQueue::getKeyEvent(e);
    EXPECT_EQ(e.what, evNothing);
}

TEST_F(EventQueueTest, ATerminateRequestReleasesTheHeldButton)
{
    screen.pushMouse({1, 1}, mbLeftButton);
    screen.pushTerminate();
    // Reading the press first makes the button count as held and leaves the terminate request as
    // the next input.
    drain();
    TRawInput::Kind kind;
    ASSERT_TRUE(TEventQueue::getSystemInput(kind));
    EXPECT_EQ(kind, TRawInput::terminate);
    screen.advance(10000);
    EXPECT_EQ(drain(), Events{}) << "no auto events from a terminal that is gone";
}
