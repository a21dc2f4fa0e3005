// TButton: drawing, the default role, keys, mouse and the command set.

#include "fixture.h"

namespace
{

const ushort cmAction = 200; // a command no dialog ends on

// build() fills all four pointers afresh. The controls belong to the dialog, so once d is
// destroyed none of the pointers may be used until the next build().
class ButtonTest : public ControlsTest
{
protected:
    RecordingDialog *d = nullptr;
    TInputLine *input = nullptr;
    TButton *ok = nullptr;
    TButton *action = nullptr;

    // In Tab order: the input line, "OK" (the default button), "Act" (Alt-A, plain A).
    void build(ushort actionFlags = bfNormal)
    {
        d = newDialog(TRect(0, 0, 40, 12), "Buttons");
        input = new TInputLine(TRect(2, 2, 20, 3), 10);
        d->insert(input);
        ok = new TButton(TRect(2, 4, 12, 6), "O~K~", cmOK, bfDefault);
        d->insert(ok);
        action = new TButton(TRect(14, 4, 26, 6), "~A~ct", cmAction, actionFlags);
        d->insert(action);
        // Done after the inserts so that the focus starts here. The tab counts in the tests depend
        // on it: one Tab reaches "OK", two "Act", and three come back to the input line.
        input->select();
    }
    // A cell of a button's title row, in screen coordinates.
    TPoint body(TButton *b, int x = 4) { return at(b, x, 0); }
};

TEST_F(ButtonTest, DrawsBodyShadowAndShortcut)
{
    build();
    std::string top, bottom, topAttrs, bottomAttrs;
    // The screen is read in a step that runs while the dialog is open, and the strings are
    // compared after it has closed.
    run(d, {[&] {
            const TPoint o = at(ok, 0, 0);
            top = chars(o.y, o.x, o.x + 10);
            bottom = chars(o.y + 1, o.x, o.x + 10);
            topAttrs = screen.attrs(o.y, o.x, o.x + 10);
            bottomAttrs = screen.attrs(o.y + 1, o.x, o.x + 10);
        }});
    // Of the 10 columns the first is a blank margin and the last holds the shadow, which leaves
    // columns 1 to 8 for the green body. The shadow row begins a column further right than the
    // body.
    EXPECT_EQ(top, "    OK   ▄");
    EXPECT_EQ(bottom, "  ▀▀▀▀▀▀▀▀");
    // The default button (the focus is on the input line): light cyan on green, K yellow.
    EXPECT_EQ(topAttrs, "70 2B 2B 2B 2B 2E 2B 2B 2B 70");
    EXPECT_EQ(bottomAttrs, "70 70 70 70 70 70 70 70 70 70");
}

TEST_F(ButtonTest, DrawsPressedWhileHeld)
{
    build();
    std::string top, bottom, topAttrs;
    const TPoint o = at(ok, 0, 0);
    // The press is queued before the dialog runs, so the button is already held down when the step
    // looks at it.
    screen.pushMouse(body(ok), mbLeftButton);
    const ushort result = run(d, {[&] {
                                  top = chars(o.y, o.x, o.x + 10);
                                  bottom = chars(o.y + 1, o.x, o.x + 10);
                                  topAttrs = screen.attrs(o.y, o.x, o.x + 10);
                                  // Released only after the cells have been read. The release
                                  // completes the click, and cmOK then ends the dialog.
                                  screen.pushMouse(body(ok), 0);
                              }});
    // The title is one column further right than in the unpressed button: O stands in column 5
    // instead of 4, and the body covers columns 2 to 9.
    EXPECT_EQ(top, "     OK   ");
    EXPECT_EQ(bottom, "          ");
    // Shifted right, no shadow; the click gave it the focus.
    EXPECT_EQ(topAttrs, "70 70 2F 2F 2F 2F 2E 2F 2F 2F");
    EXPECT_EQ(result, cmOK);
}

TEST_F(ButtonTest, EnterPressesTheDefaultButtonAndTheRoleFollowsTheFocus)
{
    // cmAction does not close the dialog, so when "Act" is pressed the run goes on until the input
    // is used up and returns ranDryCommand. The acted count is what shows that the button worked.
    struct Case {
        const char *name;
        int tabs;      // from the input line
        ushort result; // how the dialog ended
        int acted;     // cmAction commands
    };
    const Case cases[] = {
        {"input line focused: the bfDefault button", 0, cmOK, 0},
        {"OK focused", 1, cmOK, 0},
        {"Act focused: it took the default role", 2, ranDryCommand, 1},
        {"back on the input line: the role went back", 3, cmOK, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        build();
        for (int i = 0; i < c.tabs; ++i)
            screen.pushKey(kbTab);
        screen.pushKey(kbEnter);
        EXPECT_EQ(run(d), c.result);
        EXPECT_EQ(d->count(evCommand, cmAction), c.acted);
        // Enter reaches the buttons as one cmDefault broadcast whichever view has the focus; the
        // button holding the default role at that moment answers it.
        EXPECT_EQ(d->count(evBroadcast, cmDefault), 1);
        // Each case builds its own dialog, so focus, default role and recorded events do not carry
        // over into the next one.
        TObject::destroy(d);
    }
}

TEST_F(ButtonTest, DefaultColourMovesWithTheFocus)
{
    build();
    screen.pushKey(kbTab);
    screen.pushKey(kbTab); // onto "Act"
    std::string okAttr, actAttr, okAfter, actAfter;
    // Two steps are needed: the Tab pushed at the end of the first has to be handled and the
    // buttons redrawn before the second reads the colours again.
    run(d, {[&] {
                okAttr = screen.attrs(body(ok).y, body(ok).x, body(ok).x + 1);
                actAttr = screen.attrs(body(action, 5).y, body(action, 5).x, body(action, 5).x + 1);
                screen.pushKey(kbTab); // back to the input line
            },
            [&] {
                okAfter = screen.attrs(body(ok).y, body(ok).x, body(ok).x + 1);
                actAfter =
                    screen.attrs(body(action, 5).y, body(action, 5).x, body(action, 5).x + 1);
            }});
    EXPECT_EQ(okAttr, "20");  // plain: the focused button has the default role
    EXPECT_EQ(actAttr, "2F"); // focused
    EXPECT_EQ(okAfter, "2B"); // the default role is back
    EXPECT_EQ(actAfter, "20");
}

TEST_F(ButtonTest, KeysThatPress)
{
    // A null typed stands for Alt+A; otherwise the text is typed as plain characters.
    struct Case {
        const char *name;
        int tabs;
        const char *typed;
        int pressed; // cmAction commands
        const char *inputText;
    };
    // A plain letter gets to "Act" only if the focused view leaves it alone: the input line keeps
    // the "a" as text, while "OK" lets it pass. Space belongs to the focused button, so after one
    // Tab it presses "OK" and cmAction is not sent.
    const Case cases[] = {
        {"Alt+hot key while the input line has the focus", 0, nullptr, 1, ""},
        {"plain hot key goes to the focused input line", 0, "a", 0, "a"},
        {"plain hot key in post-process (OK focused)", 1, "a", 1, ""},
        {"upper-case hot key in post-process", 1, "A", 1, ""},
        {"Space on the focused button", 2, " ", 1, ""},
        {"Space on another button presses that one", 1, " ", 0, ""},
        {"another letter presses nothing", 1, "b", 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        build();
        for (int i = 0; i < c.tabs; ++i)
            screen.pushKey(kbTab);
        if (c.typed)
            screen.pushText(c.typed);
        else
            screen.pushKey(kbAltA);
        run(d);
        EXPECT_EQ(d->count(evCommand, cmAction, action), c.pressed);
        // Shows where the key went: a letter that pressed the button must not turn up in the input
        // line as well.
        EXPECT_STREQ(input->data, c.inputText);
        TObject::destroy(d);
    }
}

TEST_F(ButtonTest, MouseTracksThePressAndTakesTheFocus)
{
    using Mouse = std::vector<std::pair<TPoint, uchar>>; // button-local points
    struct Case {
        const char *name;
        Mouse mouse;
        int pressed;
        bool focused;
    };
    // "Act" is 12 columns by 2 rows, so column 11 and row 1 are its shadow and column 0 its
    // margin. A press that starts there neither sends the command nor takes the focus. Once the
    // button is held, the right column counts as inside, which is why column 11 gives 0 in the
    // second case and 1 in the last.
    const Case cases[] = {
        {"click on the body", {{{4, 0}, mbLeftButton}, {{4, 0}, 0}}, 1, true},
        {"click on the shadow column", {{{11, 0}, mbLeftButton}, {{11, 0}, 0}}, 0, false},
        {"click on the bottom shadow row", {{{4, 1}, mbLeftButton}, {{4, 1}, 0}}, 0, false},
        {"click on the left column", {{{0, 0}, mbLeftButton}, {{0, 0}, 0}}, 0, false},
        {"press, leave, release outside",
         {{{4, 0}, mbLeftButton}, {{4, 3}, mbLeftButton}, {{4, 3}, 0}},
         0,
         true},
        {"press, leave, come back, release",
         {{{4, 0}, mbLeftButton}, {{4, 3}, mbLeftButton}, {{5, 0}, mbLeftButton}, {{5, 0}, 0}},
         1,
         true},
        {"released over the right column while held",
         {{{4, 0}, mbLeftButton}, {{11, 0}, mbLeftButton}, {{11, 0}, 0}},
         1,
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        build();
        // The whole gesture is queued before the run, with the button-local points turned into
        // screen positions. The release at the end of each list is what ends the button's
        // tracking.
        for (auto [p, buttons] : c.mouse)
            screen.pushMouse(at(action, p.x, p.y), buttons);
        run(d);
        EXPECT_EQ(d->count(evCommand, cmAction, action), c.pressed);
        // The cast gives both branches a common type, as TButton and TInputLine pointers do not
        // convert to each other. A press that starts on the body moves the focus even if it is
        // released outside.
        EXPECT_EQ(d->current, c.focused ? static_cast<TView *>(action) : input);
        TObject::destroy(d);
    }
}

TEST_F(ButtonTest, BroadcastFlagSendsTheCommandToTheOwner)
{
    // With bfBroadcast the same key press sends cmAction as a broadcast in place of a command, so
    // the second count has to stay at zero.
    build(bfBroadcast);
    screen.pushKey(kbAltA);
    run(d);
    EXPECT_EQ(d->count(evBroadcast, cmAction, action), 1);
    EXPECT_EQ(d->count(evCommand, cmAction), 0);
}

TEST_F(ButtonTest, DisabledCommandDisablesTheButton)
{
    build();
    // The set of enabled commands is shared by all views, not kept per dialog, so the test enables
    // cmAction again further down.
    TView::disableCommand(cmAction);
    std::string colour;
    // The buttons learn of the change when the program is next idle: input comes after.
    run(d, {[&] {
                // Mouse and hot key are both tried, since each has its own way to the button, and
                // neither may send the command.
                screen.click(body(action));
                screen.pushKey(kbAltA);
            },
            [&] { colour = screen.attrs(body(action).y, body(action).x, body(action).x + 1); }});
    EXPECT_TRUE(action->getState(sfDisabled));
    EXPECT_EQ(colour, "78");
    EXPECT_EQ(d->count(evCommand, cmAction), 0);

    // Enabled again, it works again.
    TView::enableCommand(cmAction);
    // The same dialog runs a second time, so the button has to drop sfDisabled by itself when the
    // command set changes; it is not built anew.
    run(d, {[&] { screen.pushKey(kbAltA); }});
    EXPECT_FALSE(action->getState(sfDisabled));
    EXPECT_EQ(d->count(evCommand, cmAction), 1);
}

} // namespace
