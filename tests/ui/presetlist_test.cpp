// TPresetList: its three editing operations on each kind of row, the text it shows, and what it
// tells its owner.

#include "tunerfixture.h"

#include <cstring>

namespace
{

std::vector<std::string> strings(std::initializer_list<const char *> items)
{
    // The iterators point to const char *, which does not convert to std::string, so the braces
    // pick the constructor from a range and not a list of two strings.
    return {items.begin(), items.end()};
}

// Takes UTF-8 and stores a CP866 copy of each text, in the order given. The caller owns the
// collection.
TNSCollection *collectionOf(const std::vector<std::string> &items)
{
    auto *c = new TNSCollection(5, 2);
    for (const std::string &s : items)
        c->insert(newStr(cp866::fromUtf8(s).c_str()));
    return c;
}

/// The broadcasts that reach a dialog, and whether each came back cleared.
class TOwner : public TDialog
{
public:
    // TWindowInit is a virtual base, so this most derived class has to initialise it itself;
    // TDialog's own call is skipped.
    explicit TOwner(const TRect &r) : TWindowInit(&TDialog::initFrame), TDialog(r, "owner") {}
    void handleEvent(TEvent &event) override
    {
        // Leaves out the broadcasts that come with focus, scrolling, default buttons and idling,
        // so that a test can compare the whole of seen with what the list itself sent.
        if (event.what == evBroadcast && event.message.command != cmReceivedFocus &&
            event.message.command != cmReleasedFocus &&
            event.message.command != cmCommandSetChanged &&
            event.message.command != cmScrollBarChanged &&
            event.message.command != cmScrollBarClicked && event.message.command != cmGrabDefault &&
            event.message.command != cmReleaseDefault && event.message.command != cmTunerIdle)
            seen.push_back({event.message.command, event.message.infoPtr});
        // Every event still goes on to the dialog, recorded or not: the subviews get their keys
        // and broadcasts through it, and Esc becomes cmCancel there.
        TDialog::handleEvent(event);
    }
    // Command and infoPtr in order of arrival; the tests expect infoPtr to be the list that sent
    // it.
    std::vector<std::pair<ushort, void *>> seen;
};

class PresetListTest : public TunerTest
{
protected:
    TOwner *owner = nullptr;
    TScrollBar *bar = nullptr;
    TPresetList *left = nullptr;
    TPresetList *right = nullptr;
    // The fixture owns both collections and destroys them apart from the views that show them.
    TNSCollection *leftItems = nullptr;
    TNSCollection *rightItems = nullptr;

    // Two columns over one scroll bar, as the tuner dialog builds them.
    void build(const std::vector<std::string> &a, const std::vector<std::string> &b, int rows = 5)
    {
        leftItems = collectionOf(a);
        rightItems = collectionOf(b);
        owner = new TOwner(TRect(0, 0, 40, rows + 4));
        // The bar comes before the lists, since both take it in their constructors. Each list is
        // 12 columns wide and as high as the bar.
        bar = new TScrollBar(TRect(15, 2, 16, 2 + rows));
        left = new TPresetList(TRect(2, 2, 14, 2 + rows), bar, leftItems);
        right = new TPresetList(TRect(18, 2, 30, 2 + rows), bar, rightItems);
        owner->insert(left);
        owner->insert(right);
        owner->insert(bar);
        // Only after the inserts: a view needs an owner to be selected in, and the scripted keys
        // must reach the left column.
        left->select();
        TProgram::deskTop->insert(owner);
    }

    void TearDown() override
    {
        // The views go before the collections they point to. A test that has destroyed its own
        // sets the pointers to null, so nothing is destroyed twice.
        if (owner)
            TObject::destroy(owner);
        TObject::destroy(leftItems);
        TObject::destroy(rightItems);
        TunerTest::TearDown();
    }

    /// Runs the owner modally over the scripted input; ends when the script runs dry.
    ushort runOwner(std::function<void()> stage = nullptr)
    {
        screen.onEmpty = [&](THeadlessPlatform &) {
            if (stage) {
                // Moved out and nulled before the call, so the stage runs once, the first time the
                // input runs dry. Whatever it queues is then handled in the same modal run.
                auto s = std::move(stage);
                stage = nullptr;
                s();
            }
        };
        const ushort result = TProgram::deskTop->execView(owner);
        // The hook holds a reference to the parameter stage, so it must not outlive this call.
        screen.onEmpty = nullptr;
        return result;
    }
};

TEST_F(PresetListTest, StartsWithARowPerEntryAndTheScrollBarOverThem)
{
    build(strings({"87.50", "101.70", ""}), strings({"a", "b", ""}));
    EXPECT_EQ(left->range, 3);
    EXPECT_EQ(left->focused, 0);
    EXPECT_EQ(bar->minVal, 0);
    // The bar counts row indexes: three rows give 0 to 2.
    EXPECT_EQ(bar->maxVal, 2);
    EXPECT_EQ(bar->value, 0);
}

TEST_F(PresetListTest, EditingOperationsOnEachKindOfRow)
{
    struct Case {
        const char *name;
        std::vector<std::string> before;
        int focused;
        // Takes the list as an argument because each case builds a new one.
        std::function<void(TPresetList &)> op;
        std::vector<std::string> after;
    };
    // Captures only the pointer, which is enough for string literals: they last as long as the
    // program.
    auto store = [](const char *t) { return [t](TPresetList &l) { l.storeText(t); }; };
    auto insert = [](TPresetList &l) { l.insertEmpty(); };
    auto remove = [](TPresetList &l) { l.deleteFocused(); };
    const std::vector<std::string> three = strings({"a", "b", ""});
    // The last entry is always the empty trailing row, not a preset. Storing "x" at index 2 of a,
    // b, "" therefore gives a, b, x, "": four rows, the bar's maximum at 3 and the focus still on
    // 2, now the new preset. Deleting b at index 1 leaves the focus on the trailing row.
    const std::vector<Case> cases = {
        {"store on the first preset replaces it", three, 0, store("x"), strings({"x", "b", ""})},
        {"store on the last preset replaces it", three, 1, store("x"), strings({"a", "x", ""})},
        {"store on the trailing row adds a preset", three, 2, store("x"),
         strings({"a", "b", "x", ""})},
        {"store of nothing leaves an empty preset", three, 0, store(""), strings({"", "b", ""})},
        {"store on an only trailing row", strings({""}), 0, store("x"), strings({"x", ""})},
        {"insert before the first preset", three, 0, insert, strings({"", "a", "b", ""})},
        {"insert before the last preset", three, 1, insert, strings({"a", "", "b", ""})},
        {"insert on the trailing row", three, 2, insert, strings({"a", "b", "", ""})},
        {"insert on an only trailing row", strings({""}), 0, insert, strings({"", ""})},
        {"delete the first preset", three, 0, remove, strings({"b", ""})},
        {"delete the last preset", three, 1, remove, strings({"a", ""})},
        {"delete on the trailing row does nothing", three, 2, remove, three},
        {"delete on an only trailing row does nothing", strings({""}), 0, remove, strings({""})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        build(c.before, c.before);
        left->focusItem(short(c.focused));
        c.op(*left);
        EXPECT_EQ(texts(leftItems), c.after);
        EXPECT_EQ(left->range, leftItems->getCount()) << "a row per entry";
        EXPECT_EQ(left->focused, c.focused) << "the focus stays on its index";
        EXPECT_EQ(bar->maxVal, left->range - 1);
        // The next build overwrites these pointers, so each case clears up after itself; the nulls
        // keep TearDown from destroying the last case's objects again.
        TObject::destroy(owner);
        owner = nullptr;
        TObject::destroy(leftItems);
        TObject::destroy(rightItems);
        leftItems = rightItems = nullptr;
    }
}

TEST_F(PresetListTest, GetTextCutsToMaxLenAndAlwaysEnds)
{
    build(strings({"Радио России", ""}), strings({"", ""}));
    struct Case {
        short maxLen;
        const char *text;
    };
    // CP866 has one byte per character, so the 12 characters fit a maxLen of 12 exactly, and 5
    // ends after the first word. The terminator comes on top of maxLen.
    const Case cases[] = {{40, "Радио России"}, {12, "Радио России"}, {5, "Радио"}, {0, ""}};
    for (const Case &c : cases) {
        char dest[64];
        // The filler shows where writing stopped: with maxLen 0 the terminator is at index 0 and
        // index 1 must still be '#'.
        std::memset(dest, '#', sizeof dest);
        left->getText(dest, 0, c.maxLen);
        EXPECT_EQ(cp866::toUtf8(dest), c.text) << "maxLen " << c.maxLen;
        EXPECT_EQ(dest[std::strlen(dest) + 1], '#') << "nothing written past the terminator";
    }
}

TEST_F(PresetListTest, ShowsEachEntryCutToTheColumn)
{
    build(strings({"87.50", "Очень длинное название станции", ""}), strings({"", "", ""}));
    // No input is scripted; the run is there to get the columns drawn.
    runOwner();
    const TPoint o = at(left);
    EXPECT_EQ(cells(o.y, o.x, o.x + 12), " 87.50      ");
    // The first of the 12 cells stays blank, which leaves 11 characters for the text.
    EXPECT_EQ(cells(o.y + 1, o.x, o.x + 12), " Очень длинн");
    EXPECT_EQ(cells(o.y + 2, o.x, o.x + 12), "            ");
}

TEST_F(PresetListTest, TellsTheOwnerOfDoubleClickSpaceEnterAndEsc)
{
    build(strings({"87.50", "101.70", ""}), strings({"a", "b", ""}));
    const TPoint row1 = at(left, 3, 1);
    screen.doubleClick(row1);
    // The double click is already queued, so the stage finds it handled and can check it before
    // sending the keys.
    const ushort result = runOwner([&] {
        EXPECT_EQ(owner->seen, (std::vector<std::pair<ushort, void *>>{{cmListItemSelected, left}}))
            << "the double click";
        EXPECT_EQ(left->focused, 1);
        // Keeps the double click out of the comparison below, which covers the keys alone.
        owner->seen.clear();
        key(kbDown);
        type(" ");
        key(kbEnter);
        key(kbEsc);
    });
    const std::vector<std::pair<ushort, void *>> expected = {
        {cmListItemSelected, left}, // the space bar on row 2
        {cmEditPreset, left},       // Enter, which goes no further (no cmDefault follows)
        {cmQuit, left},             // Esc, which then still cancels the dialog
    };
    EXPECT_EQ(owner->seen, expected);
    EXPECT_EQ(left->focused, 2);
    EXPECT_EQ(result, cmCancel);
}

TEST_F(PresetListTest, BothColumnsKeepTheSameFocusedRow)
{
    build(strings({"1", "2", "3", "4", "5", "6", "7", ""}),
          strings({"a", "b", "c", "d", "e", "f", "g", ""}), 3);
    struct Step {
        ushort key;
        short focused;
    };
    // Eight rows, three in view: Down goes from 0 to 1, PgDn adds the three visible rows to make
    // 4, Ctrl+PgDn goes to the last row, 7, Up to 6 and Ctrl+PgUp back to 0.
    const Step steps[] = {{kbDown, 1}, {kbPgDn, 4}, {kbCtrlPgDn, 7}, {kbUp, 6}, {kbCtrlPgUp, 0}};
    std::vector<short> seenLeft, seenRight;
    std::size_t next = 0;
    // Each call comes when the key before has been handled, so it first records where that key led
    // and then sends the next. The first call has nothing to record; the sixth records the last
    // key and sends none, which ends the run. The stage of runOwner would not do, as it runs only
    // once.
    screen.onEmpty = [&](THeadlessPlatform &) {
        if (next > 0) {
            seenLeft.push_back(left->focused);
            seenRight.push_back(right->focused);
        }
        if (next < std::size(steps))
            key(steps[next++].key);
    };
    TProgram::deskTop->execView(owner);
    screen.onEmpty = nullptr;
    std::vector<short> expected;
    for (const Step &s : steps)
        expected.push_back(s.focused);
    EXPECT_EQ(seenLeft, expected);
    EXPECT_EQ(seenRight, expected) << "the other column follows";
}

} // namespace
