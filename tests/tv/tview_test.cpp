// TView: bounds and grow modes, dragging, mouse tracking and the two-phase end.

#include "fixture.h"

namespace
{

class ViewTest : public AppTest
{
protected:
    // The base set-up has to come first, because the group is inserted into TProgram::deskTop. The
    // 40x20 size is what the limits and expected bounds in the tests are worked out from.
    void SetUp() override
    {
        AppTest::SetUp();
        owner = new TGroup(TRect(0, 0, 40, 20));
        TProgram::deskTop->insert(owner);
    }
    TGroup *owner = nullptr;
};

} // namespace

TEST_F(ViewTest, GrowModesMoveTheFlaggedEdgesWhenTheOwnerResizes)
{
    // Without gfGrowRel a flagged edge moves by the owner's growth, 20 columns or 10 rows:
    // gfGrowLoX with gfGrowHiX takes x from 10-20 to 30-40. With gfGrowRel it is scaled instead:
    // 10 * 60 / 40 = 15 and 8 * 30 / 20 = 12. Edges without a flag stay where they are.
    struct Case {
        uchar growMode;
        TRect after;
    };
    // The owner grows from 40x20 to 60x30; the view starts at (10, 4)-(20, 8).
    const Case cases[] = {
        {0, TRect(10, 4, 20, 8)},
        {gfGrowLoX | gfGrowHiX, TRect(30, 4, 40, 8)},
        {gfGrowHiX | gfGrowHiY, TRect(10, 4, 40, 18)},
        {gfGrowAll, TRect(30, 14, 40, 18)},
        {gfGrowAll | gfGrowRel, TRect(15, 6, 30, 12)},
        {gfGrowHiY | gfGrowRel, TRect(10, 4, 20, 12)},
    };
    for (const Case &c : cases) {
        // The view lives on the stack, so it must be removed from the owner before the loop body
        // ends, or the owner would keep a pointer to a dead object.
        TView v(TRect(10, 4, 20, 8));
        v.growMode = c.growMode;
        owner->insert(&v);
        owner->changeBounds(TRect(0, 0, 60, 30));
        EXPECT_EQ(v.getBounds(), c.after) << "growMode " << int(c.growMode);
        // Back to 40x20, so that the next case starts from the same owner size.
        owner->changeBounds(TRect(0, 0, 40, 20));
        owner->remove(&v);
    }
}

TEST_F(ViewTest, LocateKeepsTheSizeWithinTheLimits)
{
    TView *v = new TView(TRect(0, 0, 5, 5));
    owner->insert(v);
    // The request passes through the view's size limits: 100 columns are cut to the owner's 40,
    // and below, -4 is raised to 0.
    v->growTo(100, 3);
    EXPECT_EQ(v->size, (TPoint{40, 3})) << "at most the owner's size";
    v->growTo(-4, 2);
    EXPECT_EQ(v->size, (TPoint{0, 2}));
    v->growMode = gfFixed;
    v->growTo(100, 3);
    EXPECT_EQ(v->size, (TPoint{100, 3})) << "gfFixed views have no upper limit";
    v->moveTo(7, 8);
    EXPECT_EQ(v->origin, (TPoint{7, 8}));
}

TEST_F(ViewTest, MakeGlobalAndMakeLocalAreInverse)
{
    // Each level adds its origin. For the point (1, 1), x is 1 + 5 + 3 = 9 and y is 1 + 6 + 4 + 1
    // = 12, the last 1 being the desktop's row.
    owner->moveTo(3, 4);
    TView *v = new TView(TRect(5, 6, 10, 10));
    owner->insert(v);
    // The desktop starts on row 1.
    EXPECT_EQ(v->makeGlobal({1, 1}), (TPoint{9, 12}));
    EXPECT_EQ(v->makeLocal({9, 12}), (TPoint{1, 1}));
    // The argument is a screen position. The view is 5 wide and starts at screen column 8, so
    // column 12 is its last and 13 is already outside.
    EXPECT_TRUE(v->mouseInView({8, 11}));
    EXPECT_FALSE(v->mouseInView({13, 11}));
}

namespace
{

// A window-like view that can be dragged.
class Draggable : public TView
{
public:
    explicit Draggable(const TRect &r) : TView(r) {}
    // The maximum stays as the base class computes it; only the minimum is raised, to 16x6.
    void sizeLimits(TPoint &min, TPoint &max) override
    {
        TView::sizeLimits(min, max);
        min = {16, 6};
    }
};

} // namespace

TEST_F(ViewTest, KeyboardDragMovesResizesAndEndsOnEnterOrEsc)
{
    Draggable *v = new Draggable(TRect(10, 5, 30, 12));
    owner->insert(v);
    TRect limits = owner->getExtent();
    TPoint min, max;
    v->sizeLimits(min, max);
    // The keys are queued before dragView is called, because it reads events itself and returns
    // only when the drag ends. Each list therefore has to finish with Enter or Esc. Starting from
    // a command, not a mouse press, selects the keyboard way of dragging.
    auto drag = [&](std::initializer_list<std::pair<ushort, ushort>> keys) {
        for (auto [key, shift] : keys)
            screen->pushKey(key, shift);
        TEvent e{};
        e.what = evCommand;
        e.message.command = cmResize;
        v->dragView(e, dmDragMove | dmDragGrow | dmLimitLoY, limits, min, max);
    };
    // Two steps right and one down give (12, 6)-(32, 13); Shift+Right then moves only the right
    // edge, to 33.
    drag({{kbRight, 0}, {kbRight, 0}, {kbDown, 0}, {kbRight, kbShift}, {kbEnter, 0}});
    EXPECT_EQ(v->getBounds(), TRect(12, 6, 33, 13));
    EXPECT_FALSE(v->getState(sfDragging));
    drag({{kbLeft, 0}, {kbUp, kbShift}, {kbEsc, 0}});
    EXPECT_EQ(v->getBounds(), TRect(12, 6, 33, 13)) << "Esc puts it back";
    // Home and PgUp go to the left and top limits, and the 21x7 size is kept. End and PgDn below
    // put the far edges on the limits: 40 - 21 = 19 and 20 - 7 = 13.
    drag({{kbHome, 0}, {kbPgUp, 0}, {kbEnter, 0}});
    EXPECT_EQ(v->getBounds(), TRect(0, 0, 21, 7));
    drag({{kbEnd, 0}, {kbPgDn, 0}, {kbEnter, 0}});
    EXPECT_EQ(v->getBounds(), TRect(19, 13, 40, 20));
    // Never smaller than the minimum; never above the top; one cell stays inside.
    drag({{kbUp, kbShift},
          {kbCtrlLeft, 0},
          {kbCtrlLeft, 0},
          {kbCtrlLeft, 0},
          {kbCtrlLeft, 0},
          {kbCtrlLeft, 0},
          {kbPgUp, 0},
          {kbUp, 0},
          {kbEnter, 0}});
    // Shift+Up takes the height from 7 to the minimum of 6. With a width of 21 the origin can go
    // no further left than -20, which leaves column 0 covered. The last Up changes nothing, since
    // dmLimitLoY holds the top at row 0.
    EXPECT_EQ(v->getBounds(), TRect(-20, 0, 1, 6));
}

TEST_F(ViewTest, KeyboardDragEndsOnACommandAndLeavesItToBeHandled)
{
    Draggable *v = new Draggable(TRect(10, 5, 30, 12));
    owner->insert(v);
    TRect limits = owner->getExtent();
    screen->pushKey(kbRight);
    screen->pushTerminate(); // no Enter ever comes
    TEvent e{};
    e.what = evCommand;
    v->dragView(e, dmDragMove, limits, {16, 6}, {40, 20});
    // The move made before the command is kept, unlike after Esc.
    EXPECT_EQ(v->origin, (TPoint{11, 5}));
    TEvent after{};
    // The command that ended the drag must still be there for the program's own loop, otherwise a
    // request to quit would be lost in the drag.
    app->getEvent(after);
    EXPECT_EQ(after.what, evCommand);
    EXPECT_EQ(after.message.command, cmQuit);
}

TEST_F(ViewTest, MouseDragMovesWithTheMouseAndResizesFromTheCorner)
{
    Draggable *v = new Draggable(TRect(10, 5, 30, 12));
    owner->insert(v);
    TRect limits = owner->getExtent();
    // The desktop is one row down, so the view's top-left corner is (10, 6) on the screen.
    screen->pushMouse({14, 7}, mbLeftButton);
    TEvent e{};
    // dragView needs the press itself as its starting event, so that is fetched here; the moves
    // and the release are queued afterwards for its own loop.
    app->getEvent(e);
    ASSERT_EQ(e.what, evMouseDown);
    screen->pushMouse({16, 9}, mbLeftButton);
    screen->pushMouse({17, 9}, 0);
    v->dragView(e, dmDragMove | dmLimitLoY, limits, {16, 6}, {40, 20});
    // From the press at (14, 7) to the release at (17, 9) is 3 columns and 2 rows, so the origin
    // goes from (10, 5) to (13, 7).
    EXPECT_EQ(v->getBounds(), TRect(13, 7, 33, 14));
    screen->pushMouse({32, 13}, mbLeftButton);
    app->getEvent(e);
    screen->pushMouse({35, 15}, mbLeftButton);
    screen->pushMouse({35, 15}, 0);
    v->dragView(e, dmDragGrow, limits, {16, 6}, {40, 20});
    // Again only the distance counts: (32, 13) to (35, 15) adds 3 columns and 2 rows to the far
    // corner, and the origin stays.
    EXPECT_EQ(v->getBounds(), TRect(13, 7, 36, 16));
}

TEST_F(ViewTest, MouseTrackingEndsOnACommandAsARelease)
{
    TView *v = new TView(TRect(0, 0, 10, 10));
    owner->insert(v);
    screen->pushMouse({3, 3}, mbLeftButton);
    TEvent e{};
    app->getEvent(e);
    screen->pushMouse({4, 3}, mbLeftButton);
    screen->pushTerminate();
    int moves = 0;
    // The first call returns the queued move. The second meets the command, turns e into a release
    // and returns false, so a caller's tracking loop ends as if the button had been let go.
    while (v->mouseEvent(e, evMouseMove))
        ++moves;
    EXPECT_EQ(moves, 1);
    EXPECT_EQ(e.what, evMouseUp);
    EXPECT_EQ(e.mouse.where, (TPoint{4, 3})) << "released where the mouse was last";
    app->getEvent(e);
    EXPECT_EQ(e.what, evCommand) << "the command is handled next";
}

TEST_F(ViewTest, DestroyEndsInTwoPhasesAndADeletedViewLeavesItsOwner)
{
    // Records whether the view still has an owner at each stage of its end. The log is the test's
    // own vector, because it has to be readable after the view is gone.
    struct Phases : TView {
        Phases(std::vector<std::string> *aLog) : TView(TRect(0, 0, 1, 1)), log(aLog) {}
        void shutDown() override
        {
            log->push_back(owner ? "shutDown in owner" : "shutDown alone");
            TView::shutDown();
        }
        ~Phases() override { log->push_back(owner ? "delete in owner" : "delete alone"); }
        std::vector<std::string> *log;
    };
    std::vector<std::string> log;
    Phases *p = new Phases(&log);
    owner->insert(p);
    // shutDown runs while the view is still in the group, and TView::shutDown takes it out, so the
    // destructor finds no owner.
    TObject::destroy(p);
    EXPECT_EQ(log, (std::vector<std::string>{"shutDown in owner", "delete alone"}));
    TView *q = new TView(TRect(0, 0, 1, 1));
    // Being selectable is what makes the view current on insertion, so the delete below has two
    // references to clear: the owner's list and its current pointer.
    q->options |= ofSelectable;
    owner->insert(q);
    EXPECT_EQ(owner->current, q);
    // A plain delete, without destroy, must still unlink the view, or the owner would be left
    // pointing at freed memory.
    delete q;
    EXPECT_EQ(owner->current, nullptr);
    EXPECT_EQ(owner->first(), nullptr);
}
