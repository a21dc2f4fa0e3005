// TStaticText wrapping and centring; TLabel and its linked view.

#include "fixture.h"

namespace
{

class StaticTextTest : public ControlsTest
{
protected:
    // The rows are read inside run(), while the dialog is on the screen. Each call builds a dialog
    // of its own and destroys it, so the cases of a table share no views.
    std::vector<std::string> show(const char *text, int width, int height)
    {
        auto *d = newDialog(TRect(0, 0, 40, 12), "Text");
        auto *t = new TStaticText(TRect(2, 2, 2 + width, 2 + height), text);
        d->insert(t);
        std::vector<std::string> rows;
        run(d, {[&] {
                // The end column is one past the view and chars() leaves it out, so a row comes
                // back exactly width characters long, padding blanks included.
                for (int y = 0; y < height; ++y)
                    rows.push_back(chars(at(t, 0, y).y, at(t, 0, y).x, at(t, width, y).x));
            }});
        TObject::destroy(d);
        return rows;
    }
};

TEST_F(StaticTextTest, WrapsAndCentres)
{
    struct Case {
        const char *name;
        const char *text;
        int width, height;
        std::vector<std::string> rows;
    };
    // In "one two three" at width 8, "one two " fills the first row and "three" moves down whole.
    // "  ab cd  " has nine characters, so at width 8 its last blank falls off. Centred in six
    // columns, "ab" gets two blanks on each side. The \x03 stands in a literal of its own because
    // a hex escape takes in every hex digit after it: "\x03ab" would be read as one escape.
    const Case cases[] = {
        {"fits", "Hello", 8, 1, {"Hello   "}},
        {"wraps before the word that does not fit",
         "one two three",
         8,
         2,
         {"one two ", "three   "}},
        {"keeps the blanks before a word, not after", "  ab cd  ", 8, 1, {"  ab cd "}},
        {"cuts a word wider than the view", "abcdefghij", 4, 3, {"abcd", "efgh", "ij  "}},
        {"line ends", "a\nb\n\nc", 4, 4, {"a   ", "b   ", "    ", "c   "}},
        {"centres with \\x03 until the line end",
         "\x03"
         "ab\ncd",
         6,
         2,
         {"  ab  ", "cd    "}},
        {"centring carries over wrapped rows",
         "\x03"
         "one two",
         5,
         2,
         {" one ", " two "}},
        {"leftover rows stay blank", "x", 3, 2, {"x  ", "   "}},
        {"empty text", "", 3, 1, {"   "}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(show(c.text, c.width, c.height), c.rows);
    }
}

TEST_F(StaticTextTest, TextIsCopiedAndCutAt255)
{
    std::string longText(300, 'x');
    TStaticText t(TRect(0, 0, 10, 1), longText.c_str());
    longText[0] = 'y'; // the view keeps its own copy
    // Room for 255 characters and the terminator, the longest text the view may hand out.
    char out[256];
    t.getText(out);
    EXPECT_EQ(strlen(out), 255u);
    EXPECT_EQ(out[0], 'x');

    TStaticText none(TRect(0, 0, 10, 1), nullptr);
    none.getText(out);
    EXPECT_STREQ(out, "");
}

class LabelTest : public ControlsTest
{
protected:
    RecordingDialog *d = nullptr;
    TLabel *label = nullptr;
    TInputLine *linked = nullptr;
    TInputLine *other = nullptr;

    void build(const char *text = "~N~ame")
    {
        d = newDialog(TRect(0, 0, 40, 10), "Label");
        linked = new TInputLine(TRect(10, 2, 25, 3), 10);
        label = new TLabel(TRect(2, 2, 9, 3), text, linked);
        other = new TInputLine(TRect(10, 4, 25, 5), 10);
        d->insert(label);
        d->insert(linked);
        d->insert(other);
        // The focus starts away from the linked line. Otherwise a test could not tell a label that
        // moved the focus from one that did nothing.
        other->select();
    }
    // The three cells are the label's left margin, the shortcut letter and the letter after it:
    // blank, "N" and "a" for the default text.
    std::string colours() const
    {
        const TPoint o = label->makeGlobal(TPoint{0, 0});
        return screen.attrs(o.y, o.x, o.x + 3);
    }
};

TEST_F(LabelTest, ClickFocusesTheLink)
{
    build();
    screen.click(at(label, 3, 0));
    run(d);
    EXPECT_EQ(d->current, linked);
}

TEST_F(LabelTest, HotKeys)
{
    struct Case {
        const char *name;
        bool alt;
        bool fromButton; // the focus on a button, so a plain letter reaches post-process
        bool focusesLink;
    };
    // In the second case the focus is on the input line "other", which takes the "n" as text
    // before the label sees it. A button has no use for the letter, so in the third case it gets
    // through to the label.
    const Case cases[] = {
        {"Alt+letter from an input line", true, false, true},
        {"plain letter is typed into the focused input line", false, false, false},
        {"plain letter in post-process", false, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        build();
        TButton *button = nullptr;
        if (c.fromButton) {
            button = new TButton(TRect(2, 6, 12, 8), "Go", 200, bfNormal);
            d->insert(button);
            button->select();
        }
        if (c.alt)
            screen.pushKey(kbAltN);
        else
            screen.pushText("n");
        run(d);
        EXPECT_EQ(d->current == linked, c.focusesLink);
        TObject::destroy(d);
    }
}

TEST_F(LabelTest, ACyrillicHotKeyAnswersItsSmallLetterInPostProcess)
{
    // In code page 866 the capital is 0x97 and the small letter 0xE7, so a match that folds case
    // for ASCII alone would miss this key.
    build("~Ч~астота"_cp866);
    TButton *button = new TButton(TRect(2, 6, 12, 8), "Go", 200, bfNormal);
    d->insert(button);
    button->select();
    screen.pushText("ч"_cp866);
    run(d);
    EXPECT_EQ(d->current, linked);
    TObject::destroy(d);
}

TEST_F(LabelTest, LitWhileTheLinkIsFocused)
{
    build();
    std::string before, lit, after;
    // A key pushed in one step shows its effect in the next. Alt-N moves the focus from "other" to
    // the link, and Tab moves it on to "other" again.
    run(d, {[&] {
                before = colours();
                screen.pushKey(kbAltN);
            },
            [&] {
                lit = colours();
                screen.pushKey(kbTab);
            },
            [&] { after = colours(); }});
    EXPECT_EQ(before, "70 7E 70");
    EXPECT_EQ(lit, "7F 7E 7F");
    EXPECT_EQ(after, "70 7E 70");
}

TEST_F(LabelTest, UnselectableLinkIsLeftAlone)
{
    d = newDialog(TRect(0, 0, 40, 10), "Label");
    auto *bar = new TScrollBar(TRect(10, 2, 25, 3));
    label = new TLabel(TRect(2, 2, 9, 3), "Bar", bar);
    other = new TInputLine(TRect(10, 4, 25, 5), 10);
    d->insert(label);
    d->insert(bar);
    d->insert(other);
    other->select();
    screen.click(at(label, 2, 0));
    // The letter shows where the focus is after the click: it has to land in "other".
    screen.pushText("x");
    run(d);
    EXPECT_EQ(d->current, other);
    EXPECT_STREQ(other->data, "x"); // the click was the label's, not passed on
}

} // namespace
