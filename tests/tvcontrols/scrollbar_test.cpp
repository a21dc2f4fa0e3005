// TScrollBar: parameters and their broadcasts, drawing, mouse, wheel and keys.

#include "fixture.h"

namespace
{

// Both bars sit in one dialog that records the broadcasts. The tests tell two of them apart:
// cmScrollBarChanged reports a new value, while cmScrollBarClicked reports that the user worked
// the bar, even if the value stayed the same.
class ScrollBarTest : public ControlsTest
{
protected:
    RecordingDialog *d = nullptr;
    TScrollBar *hbar = nullptr; // 22 cells: 20 cells of track, range 0..40
    TScrollBar *vbar = nullptr; // 8 cells, range 0..10

    void build()
    {
        d = newDialog(TRect(0, 0, 40, 14), "Bars");
        hbar = new TScrollBar(TRect(2, 10, 24, 11));
        // The arguments are value, minimum, maximum, page step and arrow step. The value starts in
        // the middle, so steps in either direction can be seen.
        hbar->setParams(20, 0, 40, 5, 1);
        d->insert(hbar);
        vbar = new TScrollBar(TRect(30, 2, 31, 10));
        vbar->setParams(0, 0, 10, 3, 1);
        d->insert(vbar);
        // Setup may broadcast too, so the record is emptied before a test counts.
        d->seen.clear();
    }
    // Counts by sender, so the other bar's broadcasts do not disturb the result.
    int changed(TScrollBar *bar) const { return d->count(evBroadcast, cmScrollBarChanged, bar); }
    int clicked(TScrollBar *bar) const { return d->count(evBroadcast, cmScrollBarClicked, bar); }
};

TEST_F(ScrollBarTest, SetParamsBroadcastsExactlyWhenTheValueChanges)
{
    struct Case {
        const char *name;
        std::function<void(TScrollBar *)> change;
        int value, minVal, maxVal;
        int broadcasts;
    };
    // All cases start from value 20 in 0 to 40. A range change broadcasts just when clamping moves
    // the value: 0 to 30 keeps 20, while 25 to 30 lifts it to 25. For 10 to 5 the maximum is
    // raised to 10, which leaves 10 as the one possible value.
    const Case cases[] = {
        {"new value", [](TScrollBar *b) { b->setValue(7); }, 7, 0, 40, 1},
        {"same value", [](TScrollBar *b) { b->setValue(20); }, 20, 0, 40, 0},
        {"clamped to the maximum", [](TScrollBar *b) { b->setValue(99); }, 40, 0, 40, 1},
        {"clamped to the minimum", [](TScrollBar *b) { b->setValue(-5); }, 0, 0, 40, 1},
        {"range change that keeps the value", [](TScrollBar *b) { b->setRange(0, 30); }, 20, 0, 30,
         0},
        {"range change that moves the value", [](TScrollBar *b) { b->setRange(25, 30); }, 25, 25,
         30, 1},
        {"maximum below minimum becomes the minimum", [](TScrollBar *b) { b->setRange(10, 5); }, 10,
         10, 10, 1},
        {"steps only", [](TScrollBar *b) { b->setStep(9, 2); }, 20, 0, 40, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        build();
        c.change(hbar);
        EXPECT_EQ(hbar->value, c.value);
        EXPECT_EQ(hbar->minVal, c.minVal);
        EXPECT_EQ(hbar->maxVal, c.maxVal);
        EXPECT_EQ(changed(hbar), c.broadcasts);
        TObject::destroy(d);
    }
    build();
    // The table above checks that setting the steps leaves the value alone; this checks that they
    // are stored.
    hbar->setStep(9, 2);
    EXPECT_EQ(hbar->pgStep, 9);
    EXPECT_EQ(hbar->arStep, 2);
    TObject::destroy(d);
}

TEST_F(ScrollBarTest, DrawsBothOrientations)
{
    build();
    std::string h, hColours, v;
    run(d, {[&] {
            const TPoint o = at(hbar, 0, 0);
            h = chars(o.y, o.x, o.x + 22);
            hColours = screen.attrs(o.y, o.x, o.x + 3);
            const TPoint p = at(vbar, 0, 0);
            // The vertical bar is one column wide, so its text is collected cell by cell from top
            // to bottom.
            for (int y = 0; y < 8; ++y)
                v += chars(p.y + y, p.x, p.x + 1);
        }});
    // value 20 of 0..40 over 19 steps: the middle cell (pos = (20*19+20)/40+1 = 11).
    EXPECT_EQ(h, "◄▒▒▒▒▒▒▒▒▒▒■▒▒▒▒▒▒▒▒▒►");
    EXPECT_EQ(hColours, "13 13 13");
    // At the minimum the indicator is in cell 1, directly after the arrow.
    EXPECT_EQ(v, "▲■▒▒▒▒▒▼");
    TObject::destroy(d);
}

TEST_F(ScrollBarTest, EmptyRangeHasNoIndicator)
{
    build();
    // With minimum equal to maximum there is nothing to scroll, so the whole track gets a
    // different fill character.
    vbar->setRange(0, 0);
    std::string v;
    run(d, {[&] {
            const TPoint p = at(vbar, 0, 0);
            for (int y = 0; y < 8; ++y)
                v += chars(p.y + y, p.x, p.x + 1);
        }});
    EXPECT_EQ(v, "▲▓▓▓▓▓▓▼");
    TObject::destroy(d);
}

TEST_F(ScrollBarTest, ClicksStepByArrowOrPage)
{
    struct Case {
        const char *name;
        bool vertical;
        int cell; // along the bar
        int value;
    };
    // The horizontal indicator starts in cell 11 and the vertical one in cell 1. A track cell
    // before the indicator pages back and one after it pages forward: cell 3 gives 20 - 5 = 15,
    // cell 18 gives 25. Cells 21 and 7 are the end arrows.
    const Case cases[] = {
        {"left arrow", false, 0, 19},
        {"right arrow", false, 21, 21},
        {"page left", false, 3, 15},
        {"page right", false, 18, 25},
        {"indicator click keeps the value", false, 11, 20},
        {"up arrow at the minimum", true, 0, 0},
        {"down arrow", true, 7, 1},
        {"page down", true, 5, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        build();
        TScrollBar *bar = c.vertical ? vbar : hbar;
        screen.click(c.vertical ? at(bar, 0, c.cell) : at(bar, c.cell, 0));
        run(d);
        EXPECT_EQ(bar->value, c.value);
        // The click is announced once in all cases, including those where the value cannot or does
        // not change.
        EXPECT_EQ(clicked(bar), 1);
        TObject::destroy(d);
    }
}

TEST_F(ScrollBarTest, HeldArrowRepeatsAndHeldPageStepsUntilTheIndicator)
{
    build();
    // Held on the right arrow: a step now and one per repeat while held.
    screen.pushMouse(at(hbar, 21, 0), mbLeftButton);
    int held = 0;
    // Runs as one stage after another: 39 times it moves the clock on and reports the button still
    // down, and the 40th time it releases. Without the release the bar would go on waiting for the
    // mouse.
    std::function<void()> hold = [&] {
        if (++held < 40) {
            screen.advance(100);
            screen.pushMouse(at(hbar, 21, 0), mbLeftButton);
        } else {
            screen.pushMouse(at(hbar, 21, 0), 0);
        }
    };
    // The 40 copies capture held by reference, so they share one counter.
    std::vector<std::function<void()>> stages(40, hold);
    run(d, stages);
    // The press alone gives 21, so a value above 22 needs at least two repeats.
    EXPECT_GT(hbar->value, 22);
    // However many steps the hold makes, it is announced as one click.
    EXPECT_EQ(clicked(hbar), 1);

    // Held on the page area left of the indicator: pages until the indicator is there.
    hbar->setValue(40);
    // The counter must start again at 0, or the new stages would release the button at once.
    held = 0;
    screen.pushMouse(at(hbar, 5, 0), mbLeftButton);
    hold = [&] {
        if (++held < 40) {
            screen.advance(100);
            screen.pushMouse(at(hbar, 5, 0), mbLeftButton);
        } else {
            screen.pushMouse(at(hbar, 5, 0), 0);
        }
    };
    std::vector<std::function<void()>> stages2(40, hold);
    run(d, stages2);
    // Whole pages from 40, until the indicator has passed the mouse (cell 5).
    EXPECT_EQ(hbar->value, 5);
    TObject::destroy(d);
}

TEST_F(ScrollBarTest, DraggingTheIndicatorChangesTheValueLive)
{
    build();
    // The press lands on the indicator itself, in cell 11 for value 20, which starts a drag
    // instead of a page step.
    screen.pushMouse(at(hbar, 11, 0), mbLeftButton);
    screen.pushMouse(at(hbar, 15, 0), mbLeftButton);
    int midValue = -1, midBroadcasts = -1;
    run(d, {[&] {
            midValue = hbar->value;
            midBroadcasts = changed(hbar);
            screen.pushMouse(at(hbar, 20, 0), mbLeftButton);
            screen.pushMouse(at(hbar, 20, 0), 0);
        }});
    // Cell 15 of 1..20: ((15-1)*40 + 9)/19 = 29.
    EXPECT_EQ(midValue, 29);
    EXPECT_EQ(midBroadcasts, 1);
    // Cell 20 is the last of the track: ((20-1)*40 + 9)/19 = 40, exactly the maximum.
    EXPECT_EQ(hbar->value, 40);
    // One broadcast per new value; the release in the same cell adds none.
    EXPECT_EQ(changed(hbar), 2);
    EXPECT_EQ(clicked(hbar), 1);
    TObject::destroy(d);
}

TEST_F(ScrollBarTest, WheelStepsThreeArrowStepsWhenOverTheBar)
{
    build();
    screen.pushMouse(at(vbar, 0, 3), 0, mwDown);
    screen.pushMouse(at(vbar, 0, 3), 0, mwDown);
    screen.pushMouse(at(hbar, 5, 0), 0, mwUp);
    screen.pushMouse(at(vbar, 5, 3), 0, mwDown); // beside the bar: nothing
    run(d);
    // Two wheel steps of three arrow steps each, with an arrow step of 1.
    EXPECT_EQ(vbar->value, 6);
    EXPECT_EQ(hbar->value, 17);
    EXPECT_EQ(clicked(vbar), 2);
    TObject::destroy(d);
}

TEST_F(ScrollBarTest, KeysWhenTheBarIsSelectable)
{
    struct Case {
        const char *name;
        bool vertical;
        ushort key;
        int value;
        bool handled;
    };
    const Case cases[] = {
        {"Left", false, kbLeft, 19, true},
        {"Right", false, kbRight, 21, true},
        {"Ctrl-Left", false, kbCtrlLeft, 15, true},
        {"Ctrl-Right", false, kbCtrlRight, 25, true},
        {"Home", false, kbHome, 0, true},
        {"End", false, kbEnd, 40, true},
        {"^D is Right", false, kbCtrlD, 21, true},
        {"Up on a horizontal bar passes", false, kbUp, 20, false},
        {"Down", true, kbDown, 1, true},
        {"PgDn", true, kbPgDn, 3, true},
        {"Ctrl-PgDn", true, kbCtrlPgDn, 10, true},
        {"Ctrl-PgUp", true, kbCtrlPgUp, 0, true},
        {"Left on a vertical bar passes", true, kbLeft, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        build();
        TScrollBar *bar = c.vertical ? vbar : hbar;
        // The option must be set before select, since a view without it does not take the focus
        // and would get no keys.
        bar->options |= ofSelectable;
        bar->select();
        // Selecting the bar may be recorded as well, so the record is emptied once more before the
        // key.
        d->seen.clear();
        screen.pushKey(c.key);
        run(d);
        EXPECT_EQ(bar->value, c.value);
        // The click broadcast shows whether the key was used. Ctrl-PgUp at the minimum leaves 0
        // but counts as handled, while Left on the vertical bar also leaves 0 and is not.
        EXPECT_EQ(clicked(bar), c.handled ? 1 : 0);
        TObject::destroy(d);
    }
}

TEST_F(ScrollBarTest, WheelOnASelectableBarFocusesItAsAClickDoes)
{
    build();
    auto *line = new TInputLine(TRect(2, 2, 20, 3), 10);
    d->insert(line);
    hbar->options |= ofSelectable;
    line->select();
    screen.pushMouse(at(hbar, 5, 0), 0, mwDown);
    screen.pushMouse(at(vbar, 0, 3), 0, mwDown); // not selectable: it only moves
    run(d);
    // The later wheel step over the vertical bar moves its value from 0 to 3 but leaves the focus
    // where the first step put it.
    EXPECT_EQ(d->current, hbar);
    EXPECT_EQ(hbar->value, 23);
    EXPECT_EQ(vbar->value, 3);
    TObject::destroy(d);
}

TEST_F(ScrollBarTest, FirstClickOnASelectableBarOnlyFocusesItAndTheNextOneSteps)
{
    build();
    auto *line = new TInputLine(TRect(2, 2, 20, 3), 10);
    d->insert(line);
    hbar->options |= ofSelectable;
    line->select();
    // Read after the select call, so it is the value just before the first click.
    const int before = hbar->value;
    screen.click(at(hbar, 21, 0));
    // The stage runs after the first click has been handled, and the second click is queued here,
    // so the effect of each can be checked separately.
    run(d, {[&] {
            EXPECT_EQ(d->current, hbar);
            EXPECT_EQ(hbar->value, before) << "the first click only focuses";
            screen.click(at(hbar, 21, 0));
        }});
    EXPECT_EQ(hbar->value, 21);
    TObject::destroy(d);
}

} // namespace
