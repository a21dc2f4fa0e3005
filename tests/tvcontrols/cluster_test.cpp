// TCheckBoxes: drawing, press and mark, arrows and Space, hot keys, mouse, disabled items.

#include "fixture.h"

namespace
{

// Check boxes that show their selected item.
class Boxes : public TCheckBoxes
{
public:
    using TCheckBoxes::TCheckBoxes;
    // The index of the item the cursor is on, counted from 0 down each column. It is separate from
    // the marks: moving it ticks nothing.
    int selected() const { return sel; }
};

class CheckBoxesTest : public ControlsTest
{
protected:
    RecordingDialog *d = nullptr;
    Boxes *boxes = nullptr;
    TInputLine *line = nullptr;

    // Four boxes in two rows, so two columns: "One"/"Two" then "Three"/"Four".
    void build()
    {
        d = newDialog(TRect(0, 0, 40, 10), "Boxes");
        line = new TInputLine(TRect(2, 6, 20, 7), 10);
        d->insert(line);
        // Two rows for four items put indices 0 and 1 in the first column and 2 and 3 in the
        // second. The hot letter of "Three" is its h, since T already belongs to "Two".
        boxes = new Boxes(
            TRect(2, 2, 30, 4),
            new TSItem("~O~ne",
                       new TSItem("~T~wo", new TSItem("T~h~ree", new TSItem("~F~our", nullptr)))));
        d->insert(boxes);
        // The focus starts on the boxes; tests that need it on the input line move it with
        // line->select().
        boxes->select();
    }
    std::vector<bool> marks()
    {
        std::vector<bool> m;
        for (int i = 0; i < 4; ++i)
            m.push_back(boxes->mark(i));
        return m;
    }
};

TEST_F(CheckBoxesTest, DrawsItemsInColumns)
{
    build();
    // Pressed before the dialog is shown, so that one row is drawn with a mark and the other
    // without.
    boxes->press(1);
    std::string row0, row1, colours0;
    run(d, {[&] {
            const TPoint o = at(boxes, 0, 0);
            row0 = chars(o.y, o.x, o.x + 28);
            row1 = chars(o.y + 1, o.x, o.x + 28);
            colours0 = screen.attrs(o.y, o.x, o.x + 10);
        }});
    // The second column starts at the longest label of the first (3) + 6.
    EXPECT_EQ(row0, " [ ] One  [ ] Three         ");
    EXPECT_EQ(row1, " [X] Two  [ ] Four          ");
    // The selected item (sel 0, focused): white on cyan, its shortcut yellow.
    EXPECT_EQ(colours0, "3F 3F 3F 3F 3F 3E 3F 3F 3F 30");
    TObject::destroy(d);
}

TEST_F(CheckBoxesTest, PressTogglesAndMarkReads)
{
    build();
    boxes->press(2);
    EXPECT_EQ(marks(), (std::vector<bool>{false, false, true, false}));
    boxes->press(2);
    boxes->press(0);
    EXPECT_EQ(marks(), (std::vector<bool>{true, false, false, false}));
    // The marks are kept as bits, one per item. An index beyond them has to read as unmarked and
    // must not wrap round to some other item's bit.
    EXPECT_FALSE(boxes->mark(40));
    boxes->press(40); // no such bit: nothing happens
    ushort data = 0;
    boxes->getData(&data);
    // Only item 0 is still marked, and item i is bit i, so the value is 1.
    EXPECT_EQ(data, 1);
    // Binary 1010, which is bits 1 and 3: "Two" and "Four".
    data = 0x000A;
    boxes->setData(&data);
    EXPECT_EQ(marks(), (std::vector<bool>{false, true, false, true}));
    // getData and setData copy this many bytes through an untyped pointer, so the caller's
    // variable has to be a 2-byte ushort as here.
    EXPECT_EQ(boxes->dataSize(), 2);
    TObject::destroy(d);
}

TEST_F(CheckBoxesTest, ArrowsMoveAndSpacePresses)
{
    struct Case {
        const char *name;
        std::vector<ushort> keys;
        int sel;
        std::vector<bool> marks;
    };
    // On the screen the indices stand as 0 2 over 1 3. Down and Up follow the index and wrap at 3
    // and 0. Right goes from 0 to 2, then from 2 to 1 at the start of the next row. Left undoes
    // that, so from 1 it goes to 2, and from 0 it wraps to 3.
    const Case cases[] = {
        {"Down", {kbDown}, 1, {false, false, false, false}},
        {"Up wraps to the last", {kbUp}, 3, {false, false, false, false}},
        {"Down wraps to the first",
         {kbDown, kbDown, kbDown, kbDown},
         0,
         {false, false, false, false}},
        {"Right goes a column on", {kbRight}, 2, {false, false, false, false}},
        {"Right from the last column goes a row down",
         {kbRight, kbRight},
         1,
         {false, false, false, false}},
        {"Left from the first item wraps to the last", {kbLeft}, 3, {false, false, false, false}},
        {"Left from the first column goes a row up",
         {kbDown, kbLeft},
         2,
         {false, false, false, false}},
        {"Space presses the selected item", {kbDown, ' '}, 1, {false, true, false, false}},
        {"Space twice undoes it", {' ', ' '}, 0, {false, false, false, false}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        build();
        for (ushort k : c.keys) {
            // A space in the list means typed text, while the other entries are key codes, so the
            // two are pushed by different calls.
            if (k == ' ')
                screen.pushText(" ");
            else
                screen.pushKey(k);
        }
        run(d);
        EXPECT_EQ(boxes->selected(), c.sel);
        EXPECT_EQ(marks(), c.marks);
        TObject::destroy(d);
    }
}

TEST_F(CheckBoxesTest, ArrowsAreIgnoredWithoutTheFocus)
{
    build();
    line->select();
    screen.pushKey(kbDown);
    run(d);
    EXPECT_EQ(boxes->selected(), 0);
    TObject::destroy(d);
}

TEST_F(CheckBoxesTest, HotKeys)
{
    // typed is null only where alt is set, and the loop below then pushes Alt+H without looking at
    // it.
    struct Case {
        const char *name;
        bool lineFocused;
        bool alt;
        const char *typed;
        std::vector<bool> marks;
        const char *lineText;
    };
    const Case cases[] = {
        {"Alt+letter toggles from the input line",
         true,
         true,
         nullptr,
         {false, false, true, false},
         ""},
        {"plain letter goes into the focused input line",
         true,
         false,
         "h",
         {false, false, false, false},
         "h"},
        {"plain letter toggles while the boxes are focused",
         false,
         false,
         "h",
         {false, false, true, false},
         ""},
        {"upper case works the same", false, false, "H", {false, false, true, false}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        build();
        if (c.lineFocused)
            line->select();
        if (c.alt)
            screen.pushKey(kbAltH);
        else
            screen.pushText(c.typed);
        run(d);
        EXPECT_EQ(marks(), c.marks);
        EXPECT_STREQ(line->data, c.lineText);
        // An empty line means that the hot key reached the boxes, so focus and selection must have
        // moved to "Three", index 2. In the other case the input line kept the letter and there is
        // nothing to check here.
        if (!c.lineText[0]) {
            EXPECT_EQ(d->current, boxes); // the hot key focuses the boxes
            EXPECT_EQ(boxes->selected(), 2);
        }
        TObject::destroy(d);
    }
}

TEST_F(CheckBoxesTest, MouseClickTogglesTheItemUnderIt)
{
    build();
    line->select();
    // The second column of items starts at column 9, so column 12 in row 1 falls on index 3.
    screen.click(at(boxes, 12, 1)); // "Four"
    run(d);
    EXPECT_EQ(d->current, boxes);
    EXPECT_EQ(boxes->selected(), 3);
    EXPECT_EQ(marks(), (std::vector<bool>{false, false, false, true}));

    // Pressed on one item and released on another: nothing toggles.
    screen.pushMouse(at(boxes, 2, 0), mbLeftButton);
    screen.pushMouse(at(boxes, 2, 1), mbLeftButton);
    screen.pushMouse(at(boxes, 2, 1), 0);
    run(d);
    // The press alone selects the item under it, "One", although the release on "Two" cancels the
    // toggle. The mark on "Four" is left from the first run, as the dialog is the same.
    EXPECT_EQ(boxes->selected(), 0);
    EXPECT_EQ(marks(), (std::vector<bool>{false, false, false, true}));
    TObject::destroy(d);
}

TEST_F(CheckBoxesTest, DisabledItemsAreSkippedAndShownGrey)
{
    build();
    // The first argument is a mask with bit i for item i, so 0x2 is index 1 alone.
    boxes->setButtonState(0x2, False); // "Two"
    screen.pushKey(kbDown);
    screen.pushKey(kbAltT); // the hot key of a disabled item does nothing
    std::string colour;
    run(d, {[&] {
            const TPoint o = at(boxes, 0, 1);
            colour = screen.attrs(o.y, o.x, o.x + 1);
        }});
    // Down from index 0 passes over the disabled 1 and stops at 2. Alt+T after it must neither
    // mark "Two" nor move the selection back to it.
    EXPECT_EQ(boxes->selected(), 2);
    EXPECT_FALSE(boxes->mark(1));
    EXPECT_EQ(colour, "38");

    // 0xF covers all four items. With none left to stand on, the cluster clears its own
    // ofSelectable, so Tab has no reason to stop there.
    boxes->setButtonState(0xF, False); // none left: the cluster cannot be selected
    EXPECT_FALSE(boxes->options & ofSelectable);
    TObject::destroy(d);
}

} // namespace
