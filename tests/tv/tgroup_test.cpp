// TGroup: routing order and phases, broadcasts, focus and current, Tab order, the modal loop.

#include "fixture.h"

namespace
{

using Log = std::vector<std::string>;

// Checks how TGroup routes events, picks its current view, walks its views and runs modal loops,
// using probes that append to a shared log when they are called. GroupTest puts one group with the
// probes a, b and c on the desktop; its tests act through handleEvent, message, select, focus or
// execView and then compare the log and the current pointer. A log entry is the probe's name,
// followed by the phase for events that go through the focus chain. Most expectations follow from
// one fact: insert puts the newest view in front, so the chain runs c, b, a, bottom. DeskTopTest
// applies the same order to windows on the desktop.
TEvent keyEvent(ushort keyCode)
{
    TEvent e{};
    e.what = evKeyDown;
    e.keyDown.keyCode = keyCode;
    return e;
}

// A group of probes inside the desktop: over an unselectable bottom view (as a window's
// frame or the desktop's background), a, b, c inserted in that order, all selectable.
class GroupTest : public AppTest
{
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        group = new TGroup(TRect(0, 0, 40, 10));
        // It has to be inserted first to end up last in the chain. With a selectable view in that
        // place, the choice of the current view comes out differently.
        bottom = new TView(group->getExtent());
        group->insert(bottom);
        a = new Probe(TRect(0, 0, 10, 1), &log, "a", ofSelectable);
        b = new Probe(TRect(0, 1, 10, 2), &log, "b", ofSelectable);
        c = new Probe(TRect(0, 2, 10, 3), &log, "c", ofSelectable);
        group->insert(a);
        group->insert(b);
        group->insert(c);
        TProgram::deskTop->insert(group);
        // Makes the group the desktop's current view, so that its own current probe holds the
        // focus and not just the selection.
        group->select();
    }

    Log log;
    // The views belong to the groups they are inserted in, so the fixture keeps plain pointers and
    // deletes nothing itself.
    TGroup *group = nullptr;
    TView *bottom = nullptr;
    Probe *a = nullptr, *b = nullptr, *c = nullptr;
};

} // namespace

TEST_F(GroupTest, InsertPutsTheNewestViewInFrontAndTheFirstOneLast)
{
    EXPECT_EQ(group->first(), c);
    EXPECT_EQ(group->last, bottom);
    EXPECT_EQ(c->next, b);
    EXPECT_EQ(a->next, bottom);
    // indexOf counts along next from 1 at the front; 0 means that the view is not in the group.
    EXPECT_EQ(group->indexOf(c), 1);
    EXPECT_EQ(group->at(group->indexOf(b)), b);
    // The most recently inserted selectable view is current.
    EXPECT_EQ(group->current, c);
    EXPECT_TRUE(c->getState(sfSelected | sfFocused));
}

TEST_F(GroupTest, FocusedEventsRunPreprocessFocusedPostprocessWithThePhaseReadable)
{
    // In the chain c, b, a the first pass skips c, which lacks ofPreProcess, and the last pass
    // skips a, which lacks ofPostProcess.
    a->options |= ofPreProcess;
    b->options |= ofPreProcess | ofPostProcess;
    c->options |= ofPostProcess;
    b->select();
    TEvent e = keyEvent('x');
    group->handleEvent(e);
    // Within a pass the most recently inserted view comes first; b is called in all three.
    EXPECT_EQ(log, (Log{"b:pre", "a:pre", "b:focused", "c:post", "b:post"}));
}

TEST_F(GroupTest, AClearedEventReachesNobodyElse)
{
    a->options |= ofPostProcess;
    // c clears the event in the focused pass, so the postprocess pass that would call a finds
    // nothing to deliver.
    c->clearKey = 'x';
    TEvent e = keyEvent('x');
    group->handleEvent(e);
    EXPECT_EQ(log, (Log{"c:focused"}));
    EXPECT_EQ(e.what, evNothing);
    // Clearing leaves the address of the clearing view in infoPtr, and message uses that to tell
    // who answered.
    EXPECT_EQ(e.message.infoPtr, c);
}

TEST_F(GroupTest, DisabledViewsGetBroadcastsButNoKeysOrClicks)
{
    b->options |= ofPreProcess;
    // Broadcasts reach only views whose eventMask asks for them. Neither a nor c asks, so the
    // single "b" in the log, without a phase, is the broadcast.
    b->eventMask |= evBroadcast;
    b->setState(sfDisabled, True);
    TEvent e = keyEvent('x');
    group->handleEvent(e);
    message(group, evBroadcast, cmCommandSetChanged, nullptr);
    EXPECT_EQ(log, (Log{"c:focused", "b"}));
}

TEST_F(GroupTest, PositionalEventsGoToTheTopmostViewUnderTheMouse)
{
    // It covers columns 5 to 14 of rows 0 to 2. The point 6,1 lies in both over and b and goes to
    // over, which is in front; 2,1 lies in b alone; 30,8 hits just the bottom view, which logs
    // nothing.
    Probe *over = new Probe(TRect(5, 0, 15, 3), &log, "over");
    group->insert(over);
    TEvent e{};
    e.what = evMouseDown;
    e.mouse.where = group->makeGlobal({6, 1});
    group->handleEvent(e);
    // Handling may have cleared the event, so its kind is set again before each click.
    e.what = evMouseDown;
    e.mouse.where = group->makeGlobal({2, 1});
    group->handleEvent(e);
    e.what = evMouseDown;
    e.mouse.where = group->makeGlobal({30, 8});
    group->handleEvent(e);
    EXPECT_EQ(log, (Log{"over", "b"}));
}

TEST_F(GroupTest, MessageBroadcastsToEveryViewThatAsksForBroadcasts)
{
    a->eventMask |= evBroadcast;
    c->eventMask |= evBroadcast;
    // The result is null because no view cleared the event. A null receiver, below, gives the same
    // result instead of a crash.
    EXPECT_EQ(message(group, evBroadcast, cmCommandSetChanged, nullptr), nullptr);
    EXPECT_EQ(log, (Log{"c", "a"}));
    EXPECT_EQ(message(nullptr, evBroadcast, cmCommandSetChanged, nullptr), nullptr);
}

namespace
{

// Answers one broadcast by clearing it, as views report that they handled a message.
class Answerer : public TView
{
public:
    explicit Answerer(const TRect &r) : TView(r) { eventMask |= evBroadcast; }
    void handleEvent(TEvent &event) override
    {
        TView::handleEvent(event);
        if (event.what == evBroadcast && event.message.command == cmScrollBarChanged) {
            // The sender must be read before clearEvent, which overwrites infoPtr with the view's
            // own address.
            sender = event.message.infoPtr;
            clearEvent(event);
        }
    }
    void *sender = nullptr;
};

} // namespace

TEST_F(GroupTest, MessageReturnsTheViewThatClearedTheEvent)
{
    Answerer *answerer = new Answerer(TRect(0, 5, 5, 6));
    group->insert(answerer);
    // Only the address matters: it is a value that no view could have put there by itself.
    int token = 0;
    EXPECT_EQ(message(group, evBroadcast, cmScrollBarChanged, &token), answerer);
    EXPECT_EQ(answerer->sender, &token);
}

TEST_F(GroupTest, FocusBroadcastsReachTheSiblings)
{
    for (Probe *p : {a, b, c})
        p->eventMask |= evBroadcast;
    // Drops whatever the setup logged, so that just the broadcasts caused by the select below are
    // compared.
    log.clear();
    // Two broadcasts go out, and each visits c, b, a from front to back, which makes six entries.
    // The view that causes a broadcast hears it too.
    b->select();
    // c released the focus, b received it; a (and the others) heard both.
    EXPECT_EQ(log, (Log{"c", "b", "a", "c", "b", "a"}));
    EXPECT_TRUE(b->getState(sfFocused));
    EXPECT_FALSE(c->getState(sfSelected));
}

TEST_F(GroupTest, HidingAnyViewMakesTheLastInsertedVisibleSelectableViewCurrent)
{
    a->select();
    EXPECT_EQ(group->current, a);
    // Hiding b (not even current) moves the focus back to c, the last inserted.
    b->hide();
    EXPECT_EQ(group->current, c);
    // With b already hidden, a is the only candidate left. When a goes as well, just the
    // unselectable bottom view remains and current becomes null.
    c->hide();
    EXPECT_EQ(group->current, a);
    EXPECT_TRUE(a->getState(sfFocused));
    a->hide();
    EXPECT_EQ(group->current, nullptr);
    b->show();
    EXPECT_EQ(group->current, b);
}

TEST_F(GroupTest, TabOrderIsInsertionOrder)
{
    a->select();
    // False walks against next, from back to front: a, b, c, and then round to a, stepping over
    // the bottom view. True walks the other way, so from a it goes round to c.
    group->selectNext(False);
    EXPECT_EQ(group->current, b);
    group->selectNext(False);
    EXPECT_EQ(group->current, c);
    group->selectNext(False);
    EXPECT_EQ(group->current, a);
    group->selectNext(True);
    EXPECT_EQ(group->current, c);
}

TEST_F(GroupTest, TabSkipsHiddenDisabledAndUnselectableViews)
{
    a->select();
    b->setState(sfDisabled, True);
    group->selectNext(False);
    EXPECT_EQ(group->current, c);
    c->options &= ~ofSelectable;
    // The line above changes only an option bit and moves no focus, so a is made current again by
    // hand. With b disabled and c unselectable, selectNext comes round to a itself.
    a->select();
    group->selectNext(False);
    EXPECT_EQ(group->current, a) << "nothing else to go to";
}

namespace
{

// Refuses to let the focus go while its flag is set.
class Stubborn : public Probe
{
public:
    using Probe::Probe;
    // A False for cmReleasedFocus is what makes focus() on another view fail. The flag is read at
    // each call, so a test can switch it while the view is current.
    Boolean valid(ushort command) override
    {
        if (command == cmReleasedFocus && holdFocus)
            return False;
        return command == cmValid ? validOnStart : True;
    }
    bool holdFocus = false;
    Boolean validOnStart = True;
};

} // namespace

TEST_F(GroupTest, FocusAsksTheCurrentViewToLetGoOnlyWithOfValidate)
{
    Stubborn *s = new Stubborn(TRect(0, 4, 10, 5), &log, "s", ofSelectable);
    // Inserted last and selectable, s becomes current, so a->focus() has to take the focus away
    // from it.
    group->insert(s);
    s->holdFocus = true;
    EXPECT_TRUE(a->focus()) << "without ofValidate the current view is not asked";
    s->select();
    s->options |= ofValidate;
    EXPECT_FALSE(a->focus());
    EXPECT_EQ(group->current, s);
    // Asked directly, the group gives the answer of its current view, so a refusal deep inside a
    // nest of groups can hold the focus outside too.
    EXPECT_FALSE(group->valid(cmReleasedFocus));
    s->holdFocus = false;
    EXPECT_TRUE(a->focus());
    EXPECT_EQ(group->current, a);
}

TEST_F(GroupTest, AClickFocusesASelectableViewAndOnlyOfFirstClickViewsActOnIt)
{
    TEvent e{};
    e.what = evMouseDown;
    e.mouse.where = a->makeGlobal({1, 0});
    group->handleEvent(e);
    EXPECT_EQ(group->current, a);
    EXPECT_EQ(e.what, evNothing) << "the first click only focuses";
    b->options |= ofFirstClick;
    // The first click was cleared, so the event is armed again. With ofFirstClick the same click
    // both focuses b and is passed on to it, and the probe leaves it uncleared.
    e.what = evMouseDown;
    e.mouse.where = b->makeGlobal({1, 0});
    group->handleEvent(e);
    EXPECT_EQ(group->current, b);
    EXPECT_EQ(e.what, evMouseDown);
}

TEST_F(GroupTest, PutInFrontOfReordersAndResetsCurrent)
{
    b->select();
    // The chain changes from c, b, a, bottom to a, c, b, bottom. Reordering picks the current view
    // anew, so b loses its place although it was selected by hand.
    a->makeFirst();
    EXPECT_EQ(group->first(), a);
    EXPECT_EQ(a->next, c);
    EXPECT_EQ(group->current, a) << "the frontmost selectable view above the bottom one";
    // This puts a back just above the bottom view, which restores c, b, a and makes c current.
    a->putInFrontOf(bottom);
    EXPECT_EQ(a->next, bottom);
    EXPECT_EQ(group->current, c);
}

TEST_F(GroupTest, WithoutAnUnselectableBottomViewTheFirstInsertedBecomesCurrent)
{
    TGroup *g = new TGroup(TRect(0, 0, 10, 3));
    TView *first = new Probe(TRect(0, 0, 5, 1), nullptr, "1", ofSelectable);
    // The group has no background view, so this selectable one ends up last in the chain.
    g->insert(first);
    g->insert(new Probe(TRect(0, 1, 5, 2), nullptr, "2", ofSelectable));
    // firstMatch looks at the last view (the first inserted) before the others.
    EXPECT_EQ(g->current, first);
    // The group was never inserted anywhere, so the test has to destroy it, and its views go with
    // it.
    TObject::destroy(g);
}

TEST_F(GroupTest, DataWalksTheViewsInInsertionOrder)
{
    // Each field holds one byte. The group gives every view the part of the record that starts
    // where the view before it ended, as measured by dataSize.
    struct Field : TView {
        Field(const TRect &r, char aValue) : TView(r), value(aValue) {}
        ushort dataSize() override { return 1; }
        void getData(void *rec) override { *static_cast<char *>(rec) = value; }
        void setData(void *rec) override { value = *static_cast<char *>(rec); }
        char value;
    };
    TGroup *g = new TGroup(TRect(0, 0, 10, 3));
    g->insert(new Field(TRect(0, 0, 1, 1), 'x'));
    g->insert(new Field(TRect(0, 1, 1, 2), 'y'));
    g->insert(new Field(TRect(0, 2, 1, 3), 'z'));
    // Three bytes for the fields and one that stays zero, so the record can be compared as a
    // string.
    char rec[4] = {};
    EXPECT_EQ(g->dataSize(), 3);
    g->getData(rec);
    EXPECT_STREQ(rec, "xyz");
    char in[] = "abc";
    g->setData(in);
    g->getData(rec);
    EXPECT_STREQ(rec, "abc");
    TObject::destroy(g);
}

namespace
{

// A modal group ended by a key, counting how often it was asked whether it may end.
class Modal : public TGroup
{
public:
    explicit Modal(const TRect &r) : TGroup(r) {}
    // The inner views get the event first through TGroup::handleEvent. A key they leave uncleared
    // is used up here, whether or not it ends the loop.
    void handleEvent(TEvent &event) override
    {
        TGroup::handleEvent(event);
        if (event.what == evKeyDown) {
            if (event.keyDown.keyCode == kbEnter)
                endModal(cmOK);
            else if (event.keyDown.keyCode == kbEsc)
                endModal(cmCancel);
            clearEvent(event);
        }
        if (event.what == evCommand && event.message.command == cmClose) {
            endModal(cmCancel);
            clearEvent(event);
        }
    }
    Boolean valid(ushort command) override
    {
        ++validCalls;
        // The count goes down only when the command is cmOK. With refuseOk at 1 the first cmOK
        // sees 1 > 0 and is refused, the second sees 0 and is accepted.
        return command == cmOK && refuseOk-- > 0 ? False : True;
    }
    int validCalls = 0;
    int refuseOk = 0;
};

} // namespace

TEST_F(GroupTest, ExecViewRunsTheViewModallyAndRestoresEverything)
{
    Modal *m = new Modal(TRect(20, 2, 40, 8));
    Probe *inside = new Probe(TRect(0, 0, 5, 1), &log, "in", ofSelectable);
    m->insert(inside);
    TCommandSet before;
    TView::getCommands(before);
    TView *topDuring = nullptr;
    bool modalDuring = false;
    // The hook runs when the loop has no input left, which is the one moment to look at the state
    // during the run. It disables cmOK to give execView something to restore, then sends the key
    // that ends the loop.
    screen->onEmpty = [&](THeadlessPlatform &s) {
        topDuring = TView::theTopView;
        modalDuring = m->getState(sfModal);
        TView::disableCommand(cmOK);
        s.pushKey(kbEnter);
    };
    const ushort saved = m->options;
    EXPECT_EQ(TProgram::deskTop->execView(m), cmOK);
    EXPECT_EQ(topDuring, m);
    EXPECT_TRUE(modalDuring);
    EXPECT_EQ(m->owner, nullptr) << "inserted for the run, removed after";
    EXPECT_FALSE(m->getState(sfModal));
    EXPECT_FALSE(m->getState(sfFocused));
    EXPECT_EQ(m->options, saved);
    EXPECT_EQ(TView::theTopView, nullptr);
    EXPECT_EQ(TProgram::deskTop->current, group);
    EXPECT_TRUE(group->getState(sfFocused));
    TCommandSet after;
    TView::getCommands(after);
    EXPECT_TRUE(after == before) << "the command set is restored";
    EXPECT_EQ(log.front(), "in:focused") << "keys reach the modal view's current view";
    // execView took m out of the desktop again, so it has no owner and the test must destroy it.
    TObject::destroy(m);
}

TEST_F(GroupTest, ExecuteGoesOnUntilTheViewIsValidForItsEnd)
{
    Modal *m = new Modal(TRect(20, 2, 40, 8));
    m->refuseOk = 1;
    // The first Enter asks for cmOK and is refused, so the loop goes on and reads the second. If
    // the loop ended too early, that key would still be pending below.
    screen->pushKey(kbEnter);
    screen->pushKey(kbEnter);
    EXPECT_EQ(TProgram::deskTop->execView(m), cmOK);
    EXPECT_EQ(m->validCalls, 2);
    EXPECT_FALSE(screen->inputPending());
    TObject::destroy(m);
}

TEST_F(GroupTest, EndModalFromAnInnerViewEndsTheModalView)
{
    Modal *m = new Modal(TRect(20, 2, 40, 8));
    TView *inner = new TView(TRect(0, 0, 1, 1));
    m->insert(inner);
    // The call ends the loop without any input: the loop notices at its next turn.
    screen->onEmpty = [&](THeadlessPlatform &s) {
        // inner is not modal itself, so the call is passed up through its owner to m. Moving the
        // clock lets the platform's wait return, so the loop can see the result.
        inner->endModal(cmYes);
        s.advance(1);
    };
    EXPECT_EQ(TProgram::deskTop->execView(m), cmYes);
    TObject::destroy(m);
}

TEST_F(GroupTest, ExecViewOfNothingIsACancel)
{
    EXPECT_EQ(TProgram::deskTop->execView(nullptr), cmCancel);
    // A plain view has no loop of its own, so execute returns at once, even without an owner.
    TView plain(TRect(0, 0, 1, 1));
    EXPECT_EQ(plain.execute(), cmCancel);
}

TEST_F(GroupTest, DestroyEndsTheChildrenAndLeavesTheOwner)
{
    TGroup *g = new TGroup(TRect(0, 0, 10, 3));
    bool ended = false;
    // The flag lives in the test and not in the view, because it is read after the view is gone.
    struct Watch : TView {
        Watch(const TRect &r, bool *aFlag) : TView(r), flag(aFlag) {}
        ~Watch() override { *flag = true; }
        bool *flag;
    };
    g->insert(new Watch(TRect(0, 0, 1, 1), &ended));
    group->insert(g);
    // g is still inserted at this point. Destroying it ends its child and unlinks it from group,
    // so c is in front again.
    TObject::destroy(g);
    EXPECT_TRUE(ended);
    EXPECT_EQ(group->first(), c);
    EXPECT_EQ(group->indexOf(g), 0);
}

namespace
{

// Three top-selecting views on the desktop, as windows are: w1, w2, w3 inserted in order.
class DeskTopTest : public AppTest
{
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        for (int i = 0; i < 3; ++i) {
            w[i] = new TView(TRect(i * 5, i * 2, i * 5 + 20, i * 2 + 8));
            // ofTopSelect brings a view to the front when it is selected, and ofTileable lets tile
            // and cascade arrange it.
            w[i]->options |= ofSelectable | ofTopSelect | ofTileable;
            TProgram::deskTop->insert(w[i]);
        }
    }
    // Hands the command straight to the desktop and checks that it was used up, so a command that
    // nobody handles fails here.
    void command(ushort cmd)
    {
        TEvent e{};
        e.what = evCommand;
        e.message.command = cmd;
        TProgram::deskTop->handleEvent(e);
        EXPECT_EQ(e.what, evNothing);
    }
    TView *w[3] = {};
};

} // namespace

TEST_F(DeskTopTest, NextBringsTheBottomWindowToTheFrontAndPrevSendsTheFrontOneBack)
{
    TDeskTop *d = TProgram::deskTop;
    EXPECT_EQ(d->current, w[2]);
    // The order goes from w2, w1, w0 to w0, w2, w1. cmPrev then puts w0 back above the background,
    // which gives w2, w1, w0 and makes w2 current again.
    command(cmNext);
    EXPECT_EQ(d->first(), w[0]);
    EXPECT_EQ(d->current, w[0]);
    command(cmPrev);
    EXPECT_EQ(d->current, w[2]);
    EXPECT_EQ(d->last->prev(), w[0]) << "just above the background";
}

TEST_F(DeskTopTest, TileAndCascadeArrangeTheTileableViews)
{
    TDeskTop *d = TProgram::deskTop;
    // Three views in two columns leave two in the left one and one in the right. The 23 rows split
    // into 11 and 12, the odd row going to the lower view.
    d->tile(d->getExtent());
    // Two columns over the 80 x 23 desktop; the bottom-most view comes first.
    EXPECT_EQ(w[0]->getBounds(), TRect(0, 0, 40, 11));
    EXPECT_EQ(w[1]->getBounds(), TRect(0, 11, 40, 23));
    EXPECT_EQ(w[2]->getBounds(), TRect(40, 0, 80, 23));
    // Each view starts one column and one row further in than the one beneath it, while all keep
    // the far corner at 80,23.
    d->cascade(d->getExtent());
    EXPECT_EQ(w[0]->getBounds(), TRect(0, 0, 80, 23));
    EXPECT_EQ(w[1]->getBounds(), TRect(1, 1, 80, 23));
    EXPECT_EQ(w[2]->getBounds(), TRect(2, 2, 80, 23));
}
