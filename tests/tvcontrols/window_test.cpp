// TFrame, TWindow and TDialog: the frame's look and mouse actions, the modal ends, Tab,
// the keyboard move, centring, shadow and TProgram::executeDialog.

#include "fixture.h"

namespace
{

class DialogTest : public ControlsTest
{
protected:
    RecordingDialog *d = nullptr;
    TInputLine *first = nullptr;
    TInputLine *second = nullptr;

    // The default bounds make a dialog of 30 columns by 10 rows with its corner at (10, 3) on the
    // desktop. The offsets and expected positions in the tests below are worked out from these
    // numbers.
    void build(TRect r = TRect(10, 3, 40, 13))
    {
        d = newDialog(r, "Title");
        first = new TInputLine(TRect(2, 2, 20, 3), 10);
        second = new TInputLine(TRect(2, 4, 20, 5), 10);
        d->insert(first);
        d->insert(second);
        first->select();
    }
};

TEST_F(DialogTest, FrameOfTheActiveDialog)
{
    build();
    std::string top, side, bottom, topColours;
    run(d, {[&] {
            const TPoint o = at(d, 0, 0);
            top = chars(o.y, o.x, o.x + 30);
            side = chars(o.y + 1, o.x, o.x + 30);
            bottom = chars(o.y + 9, o.x, o.x + 30);
            // Six cells cover the corner, a line, the bracketed icon and one more line. The icon
            // is the fourth, so 7A stands at index 3, while its brackets keep the frame's colour.
            topColours = screen.attrs(o.y, o.x, o.x + 6);
        }});
    EXPECT_EQ(top, "╔═[■]══════ Title ═══════════╗");
    EXPECT_EQ(side, "║                            ║");
    EXPECT_EQ(bottom, "╚════════════════════════════╝");
    // Frame white on grey, the close icon light green, the title white.
    EXPECT_EQ(topColours, "7F 7F 7F 7A 7F 7F");
    // A five-letter title in 30 columns starts at column 12, so column 13 is its second letter.
    EXPECT_EQ(screen.attrs(at(d, 0, 0).y, at(d, 13, 0).x, at(d, 14, 0).x), "7F");
}

TEST_F(DialogTest, FrameOfAnInactiveWindow)
{
    // This window is inserted first and stays behind, while run() makes the dialog the active one.
    // The bounds do not overlap, so the whole frame can be read. Inactive, it has a single line
    // and no icons, but still shows its number 3.
    auto *w = new TWindow(TRect(0, 0, 20, 6), "Win", 3);
    w->palette = wpGrayWindow;
    TProgram::deskTop->insert(w);
    build(TRect(30, 3, 60, 13)); // the dialog in front is the active one
    std::string top, bottom, topColours;
    run(d, {[&] {
            const TPoint o = at(w, 0, 0);
            top = chars(o.y, o.x, o.x + 20);
            bottom = chars(o.y + 5, o.x, o.x + 20);
            topColours = screen.attrs(o.y, o.x, o.x + 2);
        }});
    EXPECT_EQ(top, "┌────── Win ─3─────┐");
    EXPECT_EQ(bottom, "└──────────────────┘");
    EXPECT_EQ(topColours, "70 70");
}

TEST_F(DialogTest, ShadowDarkensWhatIsUnderIt)
{
    build();
    std::string right, below;
    run(d, {[&] {
            // Columns and rows count from 0, so column 30 and row 10 are the first ones outside a
            // 30 by 10 dialog.
            const TPoint o = at(d, 30, 1); // the two columns right of the dialog
            right = screen.attrs(o.y, o.x, o.x + 2);
            const TPoint b = at(d, 2, 10); // the row below, from column 2
            below = screen.attrs(b.y, b.x, b.x + 2);
        }});
    EXPECT_EQ(right, "08 08");
    EXPECT_EQ(below, "08 08");
}

TEST_F(DialogTest, EndsOnEscAndTheCloseCommandButNotOnAltX)
{
    struct Case {
        const char *name;
        std::vector<ushort> keys;
        ushort result;
        // True when the dialog was still open after the last queued key. The Alt-X, then Esc case
        // shows that such a dialog still takes input and can be ended normally.
        bool ranDry;
    };
    const Case cases[] = {
        {"Esc", {kbEsc}, cmCancel, false},
        {"Alt-F3 through the status line", {kbAltF3}, cmCancel, false},
        {"Alt-X leaves the dialog open", {kbAltX}, ranDryCommand, true},
        {"Alt-X, then Esc", {kbAltX, kbEsc}, cmCancel, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        build();
        for (ushort k : c.keys)
            screen.pushKey(k);
        EXPECT_EQ(run(d), c.result);
        EXPECT_EQ(ranDry, c.ranDry);
        TObject::destroy(d);
    }
}

TEST_F(DialogTest, EndsOnTheEndingCommands)
{
    for (ushort command : {cmOK, cmCancel, cmYes, cmNo}) {
        SCOPED_TRACE(command);
        build();
        auto *b = new TButton(TRect(2, 6, 12, 8), "Go", command, bfNormal);
        d->insert(b);
        screen.click(at(b, 3, 0));
        EXPECT_EQ(run(d), command);
        EXPECT_FALSE(ranDry);
        TObject::destroy(d);
    }
}

TEST_F(DialogTest, CloseIconEndsTheModalDialog)
{
    build();
    screen.click(at(d, 3, 0));
    EXPECT_EQ(run(d), cmCancel);
    EXPECT_FALSE(ranDry);
    // The icon does not end the dialog by itself: it sends one cmClose, which the modal dialog
    // turns into the cmCancel checked above.
    EXPECT_EQ(d->count(evCommand, cmClose, d), 1);

    // Pressed on the icon and released elsewhere: nothing.
    screen.pushMouse(at(d, 3, 0), mbLeftButton);
    // The button is still held here, so this is a move off the icon. The release comes with the
    // next event, whose button state is 0.
    screen.pushMouse(at(d, 8, 2), mbLeftButton);
    screen.pushMouse(at(d, 8, 2), 0);
    run(d);
    EXPECT_TRUE(ranDry);
}

TEST_F(DialogTest, TabAndShiftTabMoveTheFocus)
{
    build();
    auto *third = new TInputLine(TRect(2, 6, 20, 7), 10);
    d->insert(third);
    // Selected again after the insert, so that the walk has a known start whatever inserting a
    // view does to the focus.
    first->select();
    std::vector<TView *> seen;
    // Each step notes the focus before it pushes a key, so the key's effect is seen by the step
    // after it. The third Tab wraps from the last line to the first, and Shift-Tab wraps back the
    // other way.
    run(d, {[&] {
                seen.push_back(d->current);
                screen.pushKey(kbTab);
            },
            [&] {
                seen.push_back(d->current);
                screen.pushKey(kbTab);
            },
            [&] {
                seen.push_back(d->current);
                screen.pushKey(kbTab);
            },
            [&] {
                seen.push_back(d->current);
                screen.pushKey(kbShiftTab);
            },
            [&] { seen.push_back(d->current); }});
    EXPECT_EQ(seen, (std::vector<TView *>{first, second, third, first, third}));
}

TEST_F(DialogTest, KeyboardMoveThroughCtrlF5)
{
    build();
    screen.pushKey(kbCtrlF5);
    screen.pushKey(kbRight);
    screen.pushKey(kbRight);
    screen.pushKey(kbDown);
    screen.pushKey(kbEnter);
    run(d);
    // From (10, 3), two steps right and one down give (12, 4). Enter keeps the new place.
    EXPECT_EQ(d->origin, (TPoint{12, 4}));
    EXPECT_EQ(d->size, (TPoint{30, 10})); // a dialog cannot grow (no wfGrow)

    // Esc puts it back where the move started.
    screen.pushKey(kbCtrlF5);
    screen.pushKey(kbLeft);
    screen.pushKey(kbEsc);
    run(d);
    EXPECT_EQ(d->origin, (TPoint{12, 4}));
}

TEST_F(DialogTest, DragByTheTopRow)
{
    build();
    // The three positions are turned into screen coordinates before the dialog moves. Going from
    // column 10, row 0 to column 15, row 2 shifts it by (5, 2), from (10, 3) to (15, 5). Column 10
    // is clear of the close icon, which would start a close instead.
    screen.pushMouse(at(d, 10, 0), mbLeftButton);
    screen.pushMouse(at(d, 15, 2), mbLeftButton);
    screen.pushMouse(at(d, 15, 2), 0);
    run(d);
    EXPECT_EQ(d->origin, (TPoint{15, 5}));
}

TEST_F(DialogTest, CentredOnInsertWithOfCentered)
{
    d = new RecordingDialog(TRect(0, 0, 30, 9), "Centre");
    // The option has to be set before the insert, which is when the centring happens, so this test
    // does not use build().
    d->options |= ofCentered;
    TProgram::deskTop->insert(d);
    const TPoint desk = TProgram::deskTop->size;
    EXPECT_EQ(d->origin, (TPoint{(desk.x - 30) / 2, (desk.y - 9) / 2}));
}

TEST_F(DialogTest, ExecuteDialogTransfersData)
{
    // The layout must follow the dialog's data: one field for each input line in the order of
    // insertion, each as long as the line's limit of 10, terminator included. The button adds no
    // data.
    struct Record {
        char first[10];
        char second[10];
    };
    Record rec = {"alpha", "beta"};
    build();
    // The line's text is selected when it gets the focus, so "x" replaces "alpha" instead of
    // joining it. Enter then presses the default button.
    screen.pushText("x");
    screen.pushKey(kbEnter);
    auto *ok = new TButton(TRect(2, 6, 12, 8), "O~K~", cmOK, bfDefault);
    d->insert(ok);
    first->select();
    EXPECT_EQ(app->executeDialog(d, &rec), cmOK);
    EXPECT_STREQ(rec.first, "x");
    EXPECT_STREQ(rec.second, "beta");

    // Cancelled: the record is left as it was.
    build();
    screen.pushText("y");
    screen.pushKey(kbEsc);
    EXPECT_EQ(app->executeDialog(d, &rec), cmCancel);
    EXPECT_STREQ(rec.first, "x");
}

TEST_F(DialogTest, NonModalWindowIsClosedByItsCommand)
{
    auto *w = new TWindow(TRect(0, 0, 20, 6), "Win", 1);
    EXPECT_EQ(app->insertWindow(w), w);
    EXPECT_EQ(w->owner, TProgram::deskTop);
    TEvent e{};
    e.what = evCommand;
    e.message.command = cmClose;
    // With no window named in the event, the close applies to the window that handles it.
    e.message.infoPtr = nullptr;
    w->handleEvent(e);
    EXPECT_EQ(e.what, evNothing);
    bool found = false;
    // The loop compares addresses and never looks into w, since closing a window that is not modal
    // destroys it.
    for (TView *v = TProgram::deskTop->first(); v && !found; v = v->nextView())
        found = v == w;
    EXPECT_FALSE(found);
}

TEST_F(DialogTest, WindowCommandsFollowTheSelection)
{
    build();
    place(d);
    d->select();
    EXPECT_TRUE(TView::commandEnabled(cmClose));
    EXPECT_TRUE(TView::commandEnabled(cmResize));
    EXPECT_FALSE(TView::commandEnabled(cmZoom)); // a dialog has no zoom
    // Losing the selection must switch the window commands off again, or they would stay enabled
    // with no window to act on.
    d->setState(sfSelected, False);
    EXPECT_FALSE(TView::commandEnabled(cmClose));
}

} // namespace

namespace
{

class WindowTest : public ControlsTest
{
protected:
    TWindow *w = nullptr;
    void build()
    {
        w = new TWindow(TRect(5, 2, 35, 12), "Win", wnNoNumber);
        w->palette = wpGrayWindow;
    }
    // Uses the window's present width, so it reads the whole row both zoomed and restored.
    std::string topRow() { return chars(at(w, 0, 0).y, at(w, 0, 0).x, at(w, w->size.x, 0).x); }
};

TEST_F(WindowTest, ZoomByTheKeyAndByTheIcon)
{
    build();
    const TPoint desk = TProgram::deskTop->size;
    std::string zoomedTop;
    screen.pushKey(kbF5); // through the status line
    // The sizes are checked inside the steps because each zoom is undone or followed by another
    // before run() returns. The click needs the restored width of 30: the icon is at 30 - 4 = 26.
    run(w, {[&] {
                EXPECT_EQ(w->size, desk);
                EXPECT_EQ(w->origin, (TPoint{0, 0}));
                zoomedTop = topRow();
                screen.pushKey(kbF5);
            },
            [&] {
                EXPECT_EQ(w->getBounds(), TRect(5, 2, 35, 12));
                screen.click(at(w, 26, 0)); // the zoom icon, width - 4
            },
            [&] { EXPECT_EQ(w->size, desk); }});
    // Zoomed, the icon shows the restore arrow.
    EXPECT_TRUE(zoomedTop.ends_with("[↕]═╗")) << zoomedTop;
}

TEST_F(WindowTest, FramedSiblingGetsABoxJoinedToTheFrame)
{
    build();
    // The text covers columns 1 to 9 of row 2, so its box takes rows 1 and 3 and column 10. On the
    // left it shares column 0 with the window's double frame, hence the joining corners.
    auto *v = new TStaticText(TRect(1, 2, 10, 3), "framed");
    v->options |= ofFramed;
    w->insert(v);
    std::vector<std::string> rows;
    run(w, {[&] {
            for (int y = 1; y <= 3; ++y)
                rows.push_back(chars(at(w, 0, y).y, at(w, 0, y).x, at(w, 12, y).x));
        }});
    EXPECT_EQ(rows, (std::vector<std::string>{"╟─────────┐ ", "║framed   │ ", "╟─────────┘ "}));
}

TEST_F(WindowTest, ResizeCornerGrowsTheWindow)
{
    build();
    // Column 29, row 9 is the bottom right corner of the 30 by 10 window. Dragging it by (4, 2)
    // gives 34 by 12.
    screen.pushMouse(at(w, 29, 9), mbLeftButton);
    screen.pushMouse(at(w, 33, 11), mbLeftButton);
    screen.pushMouse(at(w, 33, 11), 0);
    run(w);
    EXPECT_EQ(w->size, (TPoint{34, 12}));
}

} // namespace
