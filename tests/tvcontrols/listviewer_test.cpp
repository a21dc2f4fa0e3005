// TListViewer: drawing, keys, mouse, the wheel, its scroll bar and two lists on one bar.

#include "fixture.h"

namespace
{

// Builds the labels item0 to item(n-1), so the text of a drawn row tells which index it shows. A
// count of 0 gives an empty vector, which the empty-list test relies on.
std::vector<std::string> names(int n)
{
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i)
        out.push_back("item" + std::to_string(i));
    return out;
}

// The usual path through a test: build the dialog, queue keys or mouse events on screen, then let
// run(d, stages) handle them. Events queued before run are handled before the first stage, and
// what a stage queues is handled before the next one, so a stage can look at a state in the middle
// of a sequence. Each test destroys its own dialog at the end.
class ListViewerTest : public ControlsTest
{
protected:
    RecordingDialog *d = nullptr;
    TScrollBar *bar = nullptr;
    TextList *list = nullptr;
    TInputLine *other = nullptr;

    // A 5-row list of `count` items with a vertical bar, and an input line to move the
    // focus to.
    void build(int count)
    {
        d = newDialog(TRect(0, 0, 40, 12), "List");
        bar = new TScrollBar(TRect(20, 2, 21, 7));
        // The list covers 18 columns and 5 rows. Its bar stands directly to the right, in column
        // 20, over the same rows.
        list = new TextList(TRect(2, 2, 20, 7), 1, nullptr, bar, names(count));
        other = new TInputLine(TRect(2, 9, 20, 10), 10);
        d->insert(bar);
        d->insert(list);
        d->insert(other);
        // Keys go to the focused view, so the list has to be current before a test queues any.
        // This comes after the inserts because selecting a view works through its owner.
        list->select();
        // Drops what was recorded during setup, so that counts start from the test's own actions.
        d->seen.clear();
    }
    std::string rowText(int row)
    {
        // The end column is exclusive: 18 reads list columns 0 to 17, the full width of the list
        // made by build.
        return chars(at(list, 0, row).y, at(list, 0, row).x, at(list, 18, row).x);
    }
    std::string rowAttr(int row)
    {
        // Reads the first cell of the row alone, so the result is a single hex attribute such as
        // 2F.
        return shown().attrs(at(list, 0, row).y, at(list, 0, row).x, at(list, 0, row).x + 1);
    }
};

TEST_F(ListViewerTest, ConstructionSetsTheBarSteps)
{
    build(3);
    EXPECT_EQ(bar->pgStep, 4); // height - 1
    EXPECT_EQ(bar->arStep, 1);
    // The bar's values are item indexes, so three items give a maximum of 2.
    EXPECT_EQ(bar->maxVal, 2);
    TObject::destroy(d);
}

TEST_F(ListViewerTest, DrawsFocusedRowByFocusAndActivity)
{
    build(8);
    list->focusItem(2);
    std::vector<std::string> text, focusedColours, unfocusedColours;
    run(d, {[&] {
                for (int r = 0; r < 5; ++r) {
                    text.push_back(rowText(r));
                    focusedColours.push_back(rowAttr(r));
                }
                // Queued at the end of the stage: the focused colours are already read, and the
                // key is handled before the next stage reads the unfocused ones.
                screen.pushKey(kbTab); // the input line takes the focus
            },
            [&] {
                for (int r = 0; r < 5; ++r)
                    unfocusedColours.push_back(rowAttr(r));
            }});
    const std::vector<std::string> expectedText = {" item0            ", " item1            ",
                                                   " item2            ", " item3            ",
                                                   " item4            "};
    EXPECT_EQ(text, expectedText);
    // Focused list in the active dialog: the focused row white on green.
    EXPECT_EQ(focusedColours, (std::vector<std::string>{"30", "30", "2F", "30", "30"}));
    // Without the focus: the focused row is shown as selected, yellow on cyan.
    EXPECT_EQ(unfocusedColours, (std::vector<std::string>{"30", "30", "3E", "30", "30"}));
    TObject::destroy(d);
}

TEST_F(ListViewerTest, EmptyListShowsEmpty)
{
    build(0);
    std::string row0, colour;
    run(d, {[&] {
            row0 = rowText(0);
            colour = rowAttr(0);
        }});
    EXPECT_EQ(row0, " <empty>          ");
    // The placeholder has the normal colour, not the 2F of a focused row, although the list has
    // the focus and its focused index is 0.
    EXPECT_EQ(colour, "30");
    EXPECT_EQ(list->focused, 0);
    TObject::destroy(d);
}

TEST_F(ListViewerTest, ColumnsHaveDividers)
{
    d = newDialog(TRect(0, 0, 40, 12), "Columns");
    // Three rows in two columns are filled downwards: items 0 to 2 in the first, 3 and 4 in the
    // second, which leaves the last cell blank. Both bar pointers are null, so this also covers a
    // list without bars.
    list = new TextList(TRect(2, 2, 22, 5), 2, nullptr, nullptr, names(5));
    d->insert(list);
    std::string row0, row2, divider;
    run(d, {[&] {
            // This list is 20 columns wide, so the row is read directly instead of through
            // rowText, which stops at 18.
            row0 = chars(at(list, 0, 0).y, at(list, 0, 0).x, at(list, 20, 0).x);
            row2 = chars(at(list, 0, 2).y, at(list, 0, 2).x, at(list, 20, 2).x);
            divider = screen.attrs(at(list, 10, 0).y, at(list, 10, 0).x, at(list, 11, 0).x);
        }});
    // Column width 20/2+1 = 11: the divider of the first column at 10, the second's outside.
    EXPECT_EQ(row0, " item0    │ item3   ");
    EXPECT_EQ(row2, " item2    │         ");
    EXPECT_EQ(divider, "31");
    TObject::destroy(d);
}

TEST_F(ListViewerTest, Keys)
{
    struct Case {
        const char *name;
        int start;
        ushort key;
        int focused, topItem;
    };
    // With 5 rows, focusing an item n below the view puts the top at n - 4. Start 7 therefore has
    // top 3, and Home goes to item 3, not to 0. PgDn moves by the 5 rows although the bar's page
    // step is 4, and PgUp from 3 would reach -2 and stops at 0.
    const Case cases[] = {
        {"Down", 0, kbDown, 1, 0},
        {"Up at the top stays", 0, kbUp, 0, 0},
        {"Down past the view scrolls", 4, kbDown, 5, 1},
        {"Down at the end stays", 19, kbDown, 19, 15},
        {"PgDn by the height", 0, kbPgDn, 5, 1},
        {"PgUp clamps at 0", 3, kbPgUp, 0, 0},
        {"Home is the first row shown", 7, kbHome, 3, 3},
        {"End is the last row shown", 0, kbEnd, 4, 0},
        {"Ctrl-PgDn is the last item", 0, kbCtrlPgDn, 19, 15},
        {"Ctrl-PgUp is the first item", 12, kbCtrlPgUp, 0, 0},
        {"^X is Down", 0, kbCtrlX, 1, 0},
        {"Right passes with one column", 2, kbRight, 2, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new dialog for each case keeps the focus and the scroll position of one key out of the
        // next.
        build(20);
        list->focusItem(short(c.start));
        screen.pushKey(c.key);
        run(d);
        EXPECT_EQ(list->focused, c.focused);
        EXPECT_EQ(list->topItem, c.topItem);
        // The bar has to follow the focused item, not the top item: after PgDn from 0 it holds 5,
        // while the top is 1.
        EXPECT_EQ(bar->value, c.focused);
        TObject::destroy(d);
    }
}

TEST_F(ListViewerTest, MoreItemsThanA16BitCountHolds)
{
    // 40000 is above 32767, so an index held in a signed 16-bit type would turn negative.
    build(40000);
    EXPECT_EQ(list->range, 40000);
    EXPECT_EQ(bar->maxVal, 39999);
    screen.pushKey(kbCtrlPgDn);
    screen.pushKey(kbUp);
    std::string row;
    run(d, {[&] { row = rowText(3); }});
    EXPECT_EQ(list->focused, 39998);
    // Ctrl-PgDn goes to item 39999 with the top at 39995. Up then stays inside the view, so the
    // top does not move and item 39998 is in row 3.
    EXPECT_EQ(list->topItem, 39995);
    EXPECT_EQ(row, " item39998        ");
    TObject::destroy(d);
}

TEST_F(ListViewerTest, SpaceAndDoubleClickSelectTheItem)
{
    build(6);
    screen.pushKey(kbDown);
    screen.pushText(" ");
    run(d);
    EXPECT_EQ(d->count(evBroadcast, cmListItemSelected, list), 1);
    EXPECT_EQ(list->focused, 1);

    screen.doubleClick(at(list, 3, 4));
    run(d);
    EXPECT_EQ(list->focused, 4);
    // The record is not cleared between runs, so the count adds up: one from the space bar and one
    // from the double click.
    EXPECT_EQ(d->count(evBroadcast, cmListItemSelected, list), 2);

    screen.advance(1000); // a new double click, not a triple one
    screen.doubleClick(at(list, 3, 4));
    run(d);
    EXPECT_EQ(d->count(evBroadcast, cmListItemSelected, list), 3);
    TObject::destroy(d);
}

TEST_F(ListViewerTest, DoubleClickBelowTheItemsSelectsNothing)
{
    build(2);
    // Row 4 is empty here, since the two items fill rows 0 and 1.
    screen.doubleClick(at(list, 3, 4));
    run(d);
    EXPECT_EQ(list->focused, 1); // the click focuses the last item
    EXPECT_EQ(d->count(evBroadcast, cmListItemSelected), 0);
    TObject::destroy(d);
}

TEST_F(ListViewerTest, ClickFocusesTheListAndTheItem)
{
    build(6);
    // Takes the focus away from the list first, so the click has to bring it back.
    other->select();
    screen.click(at(list, 3, 3));
    run(d);
    EXPECT_EQ(d->current, list);
    EXPECT_EQ(list->focused, 3);
    // A single click moves the focus without announcing a selection.
    EXPECT_EQ(d->count(evBroadcast, cmListItemSelected), 0);
    TObject::destroy(d);
}

TEST_F(ListViewerTest, DragFollowsTheMouse)
{
    build(6);
    // Both positions are queued with the button down and no release, so the stage runs while the
    // drag is still going on.
    screen.pushMouse(at(list, 3, 0), mbLeftButton);
    screen.pushMouse(at(list, 3, 2), mbLeftButton);
    // -1 is not a valid index, so the check also fails if the stage never runs.
    int during = -1;
    run(d, {[&] {
            during = list->focused;
            screen.pushMouse(at(list, 3, 4), mbLeftButton);
            screen.pushMouse(at(list, 3, 4), 0);
        }});
    EXPECT_EQ(during, 2);
    EXPECT_EQ(list->focused, 4);
    TObject::destroy(d);
}

TEST_F(ListViewerTest, FocusItemKeepsTheFocusInView)
{
    build(30);
    struct Step {
        short item;
        int topItem;
    };
    // The list scrolls just far enough. Item 10 is below the view, so it becomes the last row (10
    // - 4 = 6); item 8 is already within 6 to 10, so nothing moves; item 3 is above, so it becomes
    // the first row.
    for (Step s : {Step{10, 6}, Step{8, 6}, Step{3, 3}, Step{29, 25}, Step{0, 0}}) {
        list->focusItem(s.item);
        EXPECT_EQ(list->focused, s.item);
        EXPECT_EQ(list->topItem, s.topItem) << "item " << s.item;
        // The cursor row is relative to the view, so it must move both when the focus changes and
        // when the list scrolls.
        EXPECT_EQ(list->cursor.y, s.item - s.topItem);
    }
    // focusItemNum clamps to the range at both ends: 99 becomes 29, the last of 30 items, and -4
    // becomes 0.
    list->focusItemNum(99);
    EXPECT_EQ(list->focused, 29);
    list->focusItemNum(-4);
    EXPECT_EQ(list->focused, 0);
    TObject::destroy(d);
}

TEST_F(ListViewerTest, MadeShorterKeepsTheFocusInView)
{
    build(30);
    list->focusItem(4); // the last of the five rows shown
    list->changeBounds(TRect(2, 2, 20, 4));
    // Two rows remain, and item 4 must be one of them, so the top moves from 0 to 3.
    EXPECT_EQ(list->topItem, 3);
    EXPECT_EQ(rowText(1), " item4            ");
    list->changeBounds(TRect(2, 2, 20, 12)); // taller again: nothing needs to move
    EXPECT_EQ(list->topItem, 3);
    TObject::destroy(d);
}

TEST_F(ListViewerTest, MadeTallerShowsAsManyItemsAsFit)
{
    struct Case {
        int focused, rows, topItem;
    };
    // 10 items, 5 rows: the focus on the last item shows items 5 to 9; then each height.
    const Case cases[] = {
        {9, 2, 8},  // shorter: the focus stays in view
        {9, 5, 5},  // taller again: no empty row while items are hidden above
        {9, 12, 0}, // taller than the list: every item shown
        {3, 2, 2},  // a focus in the middle
        {3, 7, 2},  // nothing hidden above needs to come back while every row is used
        {3, 9, 1},
    };
    // The cases share one list, and each starts from the height and top the previous one left, so
    // their order matters. For example, 7 rows from top 2 show items 2 to 8 and are full, so the
    // top stays; 9 rows from top 2 would leave one empty, so it moves back to 10 - 9 = 1.
    build(10);
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.focused) + " in " + std::to_string(c.rows) + " rows");
        list->focusItem(c.focused);
        list->changeBounds(TRect(2, 2, 20, 2 + c.rows));
        EXPECT_EQ(list->topItem, c.topItem);
        EXPECT_EQ(list->focused, c.focused);
    }
    EXPECT_EQ(rowText(0), " item1            ");
    TObject::destroy(d);
}

TEST_F(ListViewerTest, SetRangeKeepsOrResetsTheFocus)
{
    build(10);
    list->focusItem(6);
    // Item 6 still exists among 8 items, so the focus stays.
    list->setRange(8);
    EXPECT_EQ(list->focused, 6);
    EXPECT_EQ(bar->maxVal, 7);
    // With 6 items the last index is 5. The focus on 6 is no longer valid and goes back to 0, not
    // to the nearest remaining item.
    list->setRange(6);
    EXPECT_EQ(list->focused, 0);
    EXPECT_EQ(bar->value, 0);
    EXPECT_EQ(bar->maxVal, 5);
    list->setRange(0);
    // An empty list gives a maximum of 0, not -1.
    EXPECT_EQ(bar->maxVal, 0);
    list->focusItemNum(3); // nothing to focus
    EXPECT_EQ(list->focused, 0);
    TObject::destroy(d);
}

TEST_F(ListViewerTest, FollowsItsOwnScrollBar)
{
    build(10);
    auto *stranger = new TScrollBar(TRect(30, 2, 31, 7));
    stranger->setParams(0, 0, 10, 1, 1);
    d->insert(stranger);
    stranger->setValue(7); // another bar's change is not the list's
    EXPECT_EQ(list->focused, 0);
    // The list follows the value of its bar and scrolls as if the item had been focused directly:
    // 7 - 4 = 3.
    bar->setValue(7);
    EXPECT_EQ(list->focused, 7);
    EXPECT_EQ(list->topItem, 3);

    other->select();
    // Cell 4 is the last of the bar's five, the down arrow, so the value also goes from 7 to 8.
    screen.click(at(bar, 0, 4)); // a click on its bar selects the list
    run(d);
    EXPECT_EQ(d->current, list);
    EXPECT_EQ(list->focused, 8);
    TObject::destroy(d);
}

TEST_F(ListViewerTest, WheelMovesTheFocusWhenOverTheList)
{
    build(10);
    screen.pushMouse(at(list, 3, 1), 0, mwDown);
    screen.pushMouse(at(list, 3, 1), 0, mwDown);
    screen.pushMouse(at(list, 3, 1), 0, mwUp);
    screen.pushMouse(at(other, 3, 0), 0, mwDown); // not over the list
    run(d);
    // A wheel step moves three items: 0 to 3, to 6, and back to 3.
    EXPECT_EQ(list->focused, 3);
    TObject::destroy(d);
}

TEST_F(ListViewerTest, ScrollBarShownOnlyWhileTheListIsActive)
{
    d = newDialog(TRect(0, 0, 40, 12), "Bars");
    bar = new TScrollBar(TRect(20, 2, 21, 7));
    list = new TextList(TRect(2, 2, 20, 7), 1, nullptr, bar, names(8));
    d->insert(bar);
    d->insert(list);
    EXPECT_FALSE(bar->getState(sfVisible)); // the dialog is not active yet
    bool shownWhileRunning = false;
    run(d, {[&] { shownWhileRunning = bar->getState(sfVisible); }});
    EXPECT_TRUE(shownWhileRunning);
    // Hiding the list must take its bar along, or the bar would be left standing alone.
    list->hide();
    EXPECT_FALSE(bar->getState(sfVisible));
    TObject::destroy(d);
}

// The two lists are given no pointer to each other; the shared bar is the link. Moving the focus
// in one sets the bar's value, and the bar's change broadcast makes the other follow. Both have 6
// rows and 12 items.
class TwoListsTest : public ControlsTest
{
protected:
    RecordingDialog *d = nullptr;
    TScrollBar *bar = nullptr;
    TextList *left = nullptr;
    TextList *right = nullptr;

    void build()
    {
        d = newDialog(TRect(0, 0, 50, 12), "Two");
        bar = new TScrollBar(TRect(14, 2, 15, 8));
        left = new TextList(TRect(2, 2, 12, 8), 1, nullptr, bar, names(12));
        right = new TextList(TRect(16, 2, 40, 8), 1, nullptr, bar, names(12));
        d->insert(left);
        d->insert(right);
        d->insert(bar);
        // The right list starts with the focus, so a test needs Shift-Tab or a click to work in
        // the left one.
        right->select();
    }
};

TEST_F(TwoListsTest, MoveTogetherFromEitherSide)
{
    struct Case {
        const char *name;
        bool fromLeft;
        std::vector<ushort> keys;
        int focused;
    };
    const Case cases[] = {
        {"Down in the right list", false, {kbDown, kbDown}, 2},
        {"PgDn in the left list", true, {kbPgDn}, 6},
        {"Ctrl-PgDn in the left list", true, {kbCtrlPgDn}, 11},
        {"Down then Up in the right list", false, {kbDown, kbDown, kbDown, kbUp}, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        build();
        if (c.fromLeft)
            screen.pushKey(kbShiftTab);
        for (ushort k : c.keys)
            screen.pushKey(k);
        run(d);
        EXPECT_EQ(d->current, c.fromLeft ? left : right);
        EXPECT_EQ(left->focused, c.focused);
        EXPECT_EQ(right->focused, c.focused);
        // The tops can be compared because the heights are equal. PgDn from 0 focuses item 6 and
        // gives 6 - 5 = 1 in both.
        EXPECT_EQ(left->topItem, right->topItem);
        EXPECT_EQ(bar->value, c.focused);
        TObject::destroy(d);
    }
}

TEST_F(TwoListsTest, ClickInOneListMovesTheOther)
{
    build();
    screen.click(at(left, 2, 4));
    run(d);
    EXPECT_EQ(d->current, left);
    EXPECT_EQ(right->focused, 4);
    // Six rows hold items 0 to 5, so focusing item 4 scrolled neither list and row 1 is still item
    // 1.
    screen.click(at(right, 2, 1));
    run(d);
    EXPECT_EQ(left->focused, 1);
    TObject::destroy(d);
}

TEST_F(TwoListsTest, BothRowsDrawnAfterAMove)
{
    build();
    screen.pushKey(kbDown);
    std::string leftColour, rightColour;
    run(d, {[&] {
            leftColour = screen.attrs(at(left, 0, 1).y, at(left, 0, 1).x, at(left, 1, 1).x);
            rightColour = screen.attrs(at(right, 0, 1).y, at(right, 0, 1).x, at(right, 1, 1).x);
        }});
    // The list with the focus shows the shared item as focused, and the other shows it as
    // selected. Both must be redrawn for the single key.
    EXPECT_EQ(rightColour, "2F");
    EXPECT_EQ(leftColour, "3E");
    TObject::destroy(d);
}

} // namespace
