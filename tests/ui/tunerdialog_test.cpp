// TTunerDialog: its controls and their places, its data, its keys, and how it follows a new
// screen size.

#include "tunerfixture.h"

#include <typeinfo>

namespace
{

/// One control as the layout gives it: its class, its rectangle in the dialog's coordinates on
/// a W by H screen, and its text.
struct Control {
    // A reference to the type_info object of typeid, which lives until the program ends, so the
    // table can be returned and kept freely. A reference member also means that a Control can be
    // copied but not assigned.
    const std::type_info &type;
    TRect bounds;
    const char *text; ///< UTF-8; null where the control has none of its own
};

// The expected layout as plain arithmetic on W and H. The order of the entries matters as much as
// their places: expectLayout pairs them one to one with the inserted controls, and other tests
// pick entries by index (5 to 8 and 15 to 17), so an entry added in the middle shifts those.
std::vector<Control> layout(int W, int H)
{
    // The right and bottom edges are exclusive, and what hangs on W or H stays at a fixed distance
    // from the right or bottom edge. On 80 by 25 the name column {20, 3, W - 2, H - 7} is {20, 3,
    // 78, 18}: columns 20 to 77 and 15 rows, 3 to 17.
    return {
        {typeid(TStaticText), {3, 2, 12, 3}, " Частота "},
        {typeid(TStaticText), {35, 2, 60, 3}, " Название радиостанции "},
        {typeid(TLabel), {20, 1, 50, 2}, "Фиксированные настройки"},
        {typeid(TLabel), {W - 20, H - 6, W - 7, H - 5}, "Установки"},
        {typeid(TStaticText), {1, H - 4, 10, H - 3}, "Частота"},
        {typeid(TPresetList), {2, 3, 15, H - 7}, nullptr},
        {typeid(TPresetList), {20, 3, W - 2, H - 7}, nullptr},
        {typeid(TScrollBar), {17, 3, 18, H - 7}, nullptr},
        {typeid(TScrollBar), {1, H - 2, W - 1, H - 1}, nullptr},
        {typeid(TLabel), {20, H - 3, 40, H - 2}, "Ручная настройка"},
        {typeid(TButton), {15, H - 5, 22, H - 3}, "~<~--"},
        {typeid(TButton), {25, H - 5, 40, H - 3}, "Запомнить"},
        {typeid(TButton), {43, H - 5, 50, H - 3}, "--~>~"},
        {typeid(TStaticText), {20, H - 6, 45, H - 5}, "Автопоиск радиостанций"},
        {typeid(TButton), {2, H - 6, 10, H - 4}, "Звук"},
        {typeid(TCheckBoxes), {W - 25, H - 5, W - 2, H - 3}, nullptr},
        {typeid(TInputLine), {20, 3, W - 22, 4}, nullptr},
        {typeid(TInputLine), {1, H - 3, 10, H - 2}, nullptr},
        {typeid(THintRow), {1, H - 7, W - 1, H - 6}, nullptr},
        {typeid(TIndicator), {10, H - 3, 20, H - 2}, nullptr},
        {typeid(TRadioTextRow), {41, H - 3, W - 1, H - 2}, nullptr},
        {typeid(TCardLabel), {2, H - 1, 28, H}, nullptr}, // "AIMSlab RadioTrack 0x30F"
    };
}

/// The dialog's controls in the order they were inserted (the frame left out).
std::vector<TView *> controls(TTunerDialog &d)
{
    // The group keeps its views in a ring in which a newly inserted view goes in front of the
    // earlier ones, and last is the one inserted first, the frame. Stepping backwards from it
    // therefore meets the second inserted view first and the newest one last, and then the frame
    // again, which ends the loop.
    std::vector<TView *> out;
    TView *v = d.last;
    do {
        v = v->prev();
        out.push_back(v);
    } while (v != d.last);
    out.pop_back(); // back at the frame
    return out;
}

// Gives the text as the control stores it, converted from CP866 so that it compares with the UTF-8
// literals here. The tildes around a button's hot key stay in it, which is why the table has them
// too.
std::string textOf(TView *v)
{
    if (auto *b = dynamic_cast<TButton *>(v))
        return cp866::toUtf8(b->title);
    // Labels come through here as well, as TLabel derives from TStaticText. TButton does not, so
    // it needs the branch above.
    if (auto *t = dynamic_cast<TStaticText *>(v)) {
        char s[256];
        t->getText(s);
        return cp866::toUtf8(s);
    }
    return "";
}

// Rectangles are compared as strings so that a failure prints both sets of coordinates.
std::string describe(const TRect &r)
{
    return "(" + std::to_string(r.a.x) + ", " + std::to_string(r.a.y) + ", " +
           std::to_string(r.b.x) + ", " + std::to_string(r.b.y) + ")";
}

/// Each control against the layout of a W by H dialog.
void expectLayout(TTunerDialog &d, int W, int H)
{
    // The expected origin is 0, 0, so this helper fits only a window that has not been moved.
    EXPECT_EQ(describe(d.getBounds()), describe(TRect(0, 0, W, H)));
    const std::vector<TView *> views = controls(d);
    const std::vector<Control> expected = layout(W, H);
    // Stops before the loop indexes past the end of the shorter vector. Inside a helper ASSERT
    // leaves only the helper, so the calling test goes on.
    ASSERT_EQ(views.size(), expected.size());
    for (std::size_t i = 0; i < views.size(); ++i) {
        SCOPED_TRACE("control " + std::to_string(i + 1));
        const TView &view = *views[i];
        // typeid on a reference to a polymorphic object gives its dynamic class, so the match is
        // exact: a class derived from the expected one fails.
        EXPECT_EQ(typeid(view).name(), expected[i].type.name());
        EXPECT_EQ(describe(views[i]->getBounds()), describe(expected[i].bounds));
        if (expected[i].text) {
            EXPECT_EQ(textOf(views[i]), expected[i].text);
        }
    }
}

// The parameter goes to the fixture's constructor because the headless screen is built there,
// before SetUp creates the application on it.
class LayoutTest : public TunerTest, public ::testing::WithParamInterface<TPoint>
{
protected:
    LayoutTest() : TunerTest(GetParam()) {}
};

TEST_P(LayoutTest, EveryControlAtItsPlaceWithItsText)
{
    const TPoint s = GetParam();
    run({[&](TTunerDialog &d) {
        expectLayout(d, s.x, s.y);
        // The dialog's own pointers must lead to the very controls at these indexes of the layout
        // table, not just to others of the same class.
        EXPECT_EQ(d.freqList, controls(d)[5]);
        EXPECT_EQ(d.nameList, controls(d)[6]);
        EXPECT_EQ(d.presetScrollBar, controls(d)[7]);
        EXPECT_EQ(d.tuningBar, controls(d)[8]);
        EXPECT_EQ(d.optionBoxes, controls(d)[15]);
        EXPECT_EQ(d.editLine, controls(d)[16]);
        EXPECT_EQ(d.freqLine, controls(d)[17]);
    }});
}

TEST_P(LayoutTest, ScreenAfterConstruction)
{
    const TPoint s = GetParam();
    const int W = s.x, H = s.y;
    run({[&](TTunerDialog &d) {
        // The frame whole, top and bottom rows included: no menu bar, no status line.
        EXPECT_EQ(cells(0, 0, 6), "╔═[■]═");
        // While the dialog starts at 0, 0 and fills the screen, screen coordinates and dialog
        // coordinates are the same, so the table's numbers can be used here.
        EXPECT_EQ(cells(0, W - 1, W), "╗");
        EXPECT_EQ(cells(H - 1, 0, 1), "╚");
        EXPECT_EQ(cells(H - 1, W - 1, W), "╝");
        EXPECT_NE(row(0).find(" FM Радио Тюнер "), std::string::npos);

        // A label draws its text one column in from its left edge: the label at column 20 is read
        // from 21. A static text starts right at its edge, such as column 35 two lines below.
        EXPECT_EQ(cells(1, 21, 44), "Фиксированные настройки");
        EXPECT_EQ(cells(2, 3, 12), " Частота ");
        EXPECT_EQ(cells(2, 35, 58), " Название радиостанции ");
        EXPECT_EQ(cells(H - 6, W - 19, W - 10), "Установки");
        EXPECT_EQ(cells(H - 6, 20, 42), "Автопоиск радиостанций");
        EXPECT_EQ(cells(H - 6, 4, 8), "Звук");
        // The tildes in a button's title only mark the hot key and take no cell, so "~<~--" shows
        // as three characters.
        EXPECT_EQ(cells(H - 5, 17, 20), "<--");
        EXPECT_EQ(cells(H - 5, 28, 37), "Запомнить");
        EXPECT_EQ(cells(H - 5, 45, 48), "-->");
        // SetUp loads optSilentSeek alone, so the first box starts marked and the second clear.
        EXPECT_EQ(cells(H - 5, W - 25, W - 5), " [X] Бесшумный поиск");
        EXPECT_EQ(cells(H - 4, W - 25, W - 6), " [ ] Автосохранение");
        EXPECT_EQ(cells(H - 4, 1, 8), "Частота");
        EXPECT_EQ(cells(H - 3, 2, 8), "87.00 ") << "the frequency of the bar's position 0";
        EXPECT_EQ(cells(H - 3, 21, 37), "Ручная настройка");
        EXPECT_EQ(cells(H - 2, 1, 3), "◄■");
        EXPECT_EQ(cells(H - 2, W - 2, W - 1), "►");

        // The focus in the name column, on its first row; the frequency column shows the same
        // row as chosen but not focused.
        EXPECT_EQ(d.current, d.nameList);
        // attr takes the column first and then the row, the reverse of cells: this is column 21 of
        // row 3, the first row of the name column.
        EXPECT_EQ(screen.attr(21, 3), 0x2F);
        EXPECT_EQ(screen.attr(3, 3), 0x3E);
        EXPECT_FALSE(d.editLine->getState(sfVisible));
        EXPECT_EQ(d.soundEnabled, 1);
        EXPECT_EQ(d.seekDirection, 0);
        // With only the trailing row, nothing tunes the card.
        EXPECT_EQ(radio.frequency(), 0u);
    }});
}

TEST_P(LayoutTest, TakesEachNewScreenSizeButNotLessThanItsSmallest)
{
    const TPoint sizes[] = {{120, 40}, GetParam(), {76, 12}, {60, 8}, {200, 9}};
    // Shared by the stages through capture by reference, so it has to outlive run, as do the
    // sizes.
    std::size_t next = 0;
    std::vector<std::function<void(TTunerDialog &)>> stages;
    for (std::size_t i = 0; i <= std::size(sizes); ++i) {
        stages.push_back([&](TTunerDialog &d) {
            if (next > 0) {
                // A size pushed by one stage is handled before the script runs dry again, so the
                // stage after it is the first that can look at the result.
                const TPoint s = sizes[next - 1];
                SCOPED_TRACE("screen " + std::to_string(s.x) + " x " + std::to_string(s.y));
                // Below the minimum each dimension is held at its smallest value on its own: a
                // screen of 60 by 8 still gets the layout of 75 by 11.
                expectLayout(d, std::max(s.x, minTunerWidth), std::max(s.y, minTunerHeight));
            }
            if (next < std::size(sizes))
                screen.pushResize(sizes[next++]);
        });
    }
    stages.pop_back();
    run(stages);
}

INSTANTIATE_TEST_SUITE_P(Screens, LayoutTest, ::testing::Values(TPoint{80, 25}, TPoint{100, 30}),
                         [](const auto &param) {
                             // Names the instances 80x25 and 100x30. GoogleTest accepts only
                             // letters, digits and underscores in such a name.
                             return std::to_string(param.param.x) + "x" +
                                    std::to_string(param.param.y);
                         });

TEST(TunerLayout, SmallestSizeHasNoOverlapAndNoEmptyControl)
{
    // The in-place editor is meant to lie over a list row; every other pair must be apart,
    // inside the frame (the card's name in the bottom frame line, between its corners), and
    // not empty, at the smallest size and not one column or row less.
    auto fits = [](int W, int H) {
        // Works on the table alone, with no dialog built, so it holds for the real controls only
        // because expectLayout ties these to the same table.
        std::vector<Control> all = layout(W, H);
        for (std::size_t i = 0; i < all.size(); ++i) {
            const TRect &r = all[i].bounds;
            if (r.isEmpty())
                return false;
            const TRect inside = all[i].type == typeid(TCardLabel) ? TRect(1, H - 1, W - 1, H)
                                                                   : TRect(1, 1, W - 1, H - 1);
            // intersect changes the rectangle it is called on, hence the copies here and in the
            // pair check. A rectangle that lies wholly inside comes out unchanged.
            TRect clipped = r;
            clipped.intersect(inside);
            if (clipped != r)
                return false;
            // Index 16 is the in-place editor. It has passed the checks for emptiness and for the
            // frame by now; only the overlap check leaves it out, here as the first of a pair and
            // below as the second.
            if (i == 16)
                continue;
            for (std::size_t j = i + 1; j < all.size(); ++j) {
                if (j == 16)
                    continue;
                TRect both = r;
                both.intersect(all[j].bounds);
                if (!both.isEmpty())
                    return false;
            }
        }
        // The edit buffer (as wide as the name column) takes a whole frequency column.
        return W - 2 - 20 - 1 >= 13;
    };
    EXPECT_TRUE(fits(minTunerWidth, minTunerHeight));
    // At 74 columns the option boxes start at column 49, while the "--~>~" button covers columns
    // 43 to 49, so the two overlap. At 75 the boxes start at 50 and just clear it.
    EXPECT_FALSE(fits(minTunerWidth - 1, minTunerHeight));
    // The preset columns run from row 3 to H - 7. With 11 rows that leaves one row; with 10 both
    // edges are 3 and the columns are empty.
    EXPECT_FALSE(fits(minTunerWidth, minTunerHeight - 1));
}

} // namespace

namespace
{

TEST_F(TunerTest, GetDataMovesTheAutoSaveBitAndTakesTheBoxesBarAndFocus)
{
    struct Case {
        short optionsBefore;
        bool silentSeek, autoSave;
        short optionsAfter;
    };
    // Bits 0 and 1 of the result come from the two boxes, and bit 2 takes over the old bit 1; the
    // old bits 0 and 2 are dropped. So 0x0002 with both boxes clear gives 0x0004, and 0x0005,
    // whose bit 1 is clear, gives 0.
    const Case cases[] = {
        {0x0003, true, true, 0x0007},   {0x0001, false, true, 0x0002},
        {0x0006, false, false, 0x0004}, {0x0000, true, false, 0x0001},
        {0x0005, false, false, 0x0000}, {0x0002, false, false, 0x0004},
    };
    setPresets({{"87.50", "a"}, {"101.70", "b"}});
    for (const Case &c : cases) {
        SCOPED_TRACE("options " + std::to_string(c.optionsBefore));
        // The dialog is built from this global, with both boxes clear, so each press below marks
        // its box. The options to be carried over are not here but in the record given to getData.
        settings = {0, 37, 0};
        auto *d = new TTunerDialog(TRect(0, 0, 80, 25), "t", presetFreqs, presetNames);
        if (c.silentSeek)
            d->optionBoxes->press(0);
        if (c.autoSave)
            d->optionBoxes->press(1);
        d->nameList->focusItem(1); // the frequency column follows
        // The two -1 values fit neither the bar nor the rows, so a field that getData left alone
        // would show.
        TunerSettings rec = {c.optionsBefore, -1, -1};
        d->getData(&rec);
        EXPECT_EQ(rec.options, c.optionsAfter);
        EXPECT_EQ(rec.tuningPos, 37);
        EXPECT_EQ(rec.presetIndex, 1);
        // The dialog was never inserted in the desktop, so the test owns it. destroy runs shutDown
        // before deleting, which a plain delete of a Turbo Vision object would leave out.
        TObject::destroy(d);
    }
}

TEST_F(TunerTest, BuildsFromTheSettings)
{
    struct Case {
        TunerSettings loaded;
        bool silentSeek, autoSave;
        int barValue;
        const char *display;
        short focused;
    };
    // One bar position is 0.05 MHz above 87.00, so 294 gives 87.00 + 14.70 = 101.70 and 420 gives
    // 108.00. Positions outside 0 to 420 go to the nearer end: 500 to 420, -3 to 0. Two presets
    // and the empty entry make rows 0 to 2.
    const Case cases[] = {
        {{0x0001, 0, 0}, true, false, 0, "87.00 ", 0},
        {{0x0002, 294, 1}, false, true, 294, "101.70", 1},
        {{0x0003, 420, 2}, true, true, 420, "108.00", 2},
        {{0x0000, 500, 0}, false, false, 420, "108.00", 0},
        {{0x0000, -3, 0}, false, false, 0, "87.00 ", 0},
        // A preset index outside the rows focuses the nearest row, never a missing entry.
        {{0x0000, 0, 9}, false, false, 0, "87.00 ", 2},
        {{0x0000, 0, -2}, false, false, 0, "87.00 ", 0},
    };
    setPresets({{"87.50", "a"}, {"101.70", "b"}});
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("display ") + c.display + ", preset " +
                     std::to_string(c.loaded.presetIndex));
        settings = c.loaded;
        auto *d = new TTunerDialog(TRect(0, 0, 80, 25), "t", presetFreqs, presetNames);
        EXPECT_EQ(bool(d->optionBoxes->mark(0)), c.silentSeek);
        EXPECT_EQ(bool(d->optionBoxes->mark(1)), c.autoSave);
        EXPECT_EQ(d->tuningBar->value, c.barValue);
        EXPECT_EQ(d->tuningBar->minVal, 0);
        EXPECT_EQ(d->tuningBar->maxVal, 420);
        EXPECT_EQ(d->tuningBar->pgStep, 1);
        EXPECT_EQ(d->tuningBar->arStep, 1);
        // A Turbo Vision scroll bar is not selectable by default; without this flag Tab could not
        // stop on the tuning bar.
        EXPECT_TRUE(d->tuningBar->options & ofSelectable);
        EXPECT_EQ(cp866::toUtf8(d->freqLine->data), c.display);
        // With no option bits the frequency line cannot be selected, so it is display only and Tab
        // passes it by.
        EXPECT_EQ(d->freqLine->options, 0);
        EXPECT_EQ(d->freqList->focused, c.focused);
        EXPECT_EQ(d->nameList->focused, c.focused);
        EXPECT_EQ(d->current, d->nameList);
        TObject::destroy(d);
    }
    EXPECT_TRUE(cardSound()) << "the dialog turns the sound on";
}

TEST_F(TunerTest, TabVisitsTheControlsInTheirOrderAndSkipsTheHiddenEditor)
{
    std::vector<std::string> visited;
    std::vector<std::function<void(TTunerDialog &)>> stages;
    // Eight stops and one more stage, which shows that the ring closes at the name column. Each
    // stage notes the focus before it pushes Tab, so the first entry is the focus the dialog opens
    // with.
    for (int i = 0; i < 9; ++i)
        stages.push_back([&](TTunerDialog &d) {
            TView *v = d.current;
            if (v == d.freqList)
                visited.push_back("freqList");
            else if (v == d.nameList)
                visited.push_back("nameList");
            else if (v == d.tuningBar)
                visited.push_back("tuningBar");
            else if (v == d.optionBoxes)
                visited.push_back("optionBoxes");
            else if (auto *b = dynamic_cast<TButton *>(v))
                visited.push_back(cp866::toUtf8(b->title));
            else
                visited.push_back("?");
            key(kbTab);
        });
    run(stages);
    const std::vector<std::string> expected = {"nameList",    "tuningBar", "~<~--",
                                               "Запомнить",   "--~>~",     "Звук",
                                               "optionBoxes", "freqList",  "nameList"};
    EXPECT_EQ(visited, expected);
}

TEST_F(TunerTest, EnterOutsideTheListsPressesTheSoundButton)
{
    run({[&](TTunerDialog &d) {
             key(kbTab); // to the tuning bar
             key(kbEnter);
             (void)d;
         },
         [&](TTunerDialog &d) {
             EXPECT_EQ(d.soundEnabled, 0);
             EXPECT_FALSE(cardSound());
             // From the bar the five steps are the three buttons of the seek row, the sound button
             // and then the boxes. Stopping earlier would leave the focus on a button, and Enter
             // would press that one.
             for (int i = 0; i < 5; ++i)
                 key(kbTab); // past the buttons to the option boxes
             key(kbEnter);
         },
         [&](TTunerDialog &d) {
             EXPECT_EQ(d.current, d.optionBoxes);
             EXPECT_EQ(d.soundEnabled, 1);
             EXPECT_TRUE(cardSound());
         }});
}

TEST_F(TunerTest, AltF3EndsTheDialogAndAltXDoesNot)
{
    settings = {optAutoSave, 0, 0};
    // Two stages are needed for the Alt-X half: if that key ended the dialog, the second stage
    // would not run and the check at the end of run would fail.
    run({[&](TTunerDialog &) { key(kbAltX); }, [&](TTunerDialog &) { key(kbAltF3); }});
    EXPECT_EQ(dryRuns, 0) << "Alt-F3 ended the dialog, not the end of the script";
    // The auto-save box is still marked, and the bit it was loaded with has moved up to
    // optAutoSaveWasOn, as getData does it.
    EXPECT_EQ(settings.options, optAutoSave | optAutoSaveWasOn) << "its state was taken";
}

} // namespace

namespace
{

TEST_F(TunerTest, AnEditFollowsItsRowWhenTheScreenGetsSmaller)
{
    Presets presets;
    for (int i = 0; i < 12; ++i)
        presets.push_back({"", "станция " + std::to_string(i)});
    setPresets(presets);
    // Row 11 is the last named preset; the empty entry follows as row 12. On 25 rows the columns
    // show 15, so all 13 fit and nothing is scrolled yet.
    settings = {optSilentSeek, 0, 11};
    run({[&](TTunerDialog &d) {
             EXPECT_EQ(d.nameList->topItem, 0);
             key(kbEnter);
             type("Маяк");
         },
         [&](TTunerDialog &d) {
             EXPECT_EQ(d.editLine->origin.y, 3 + 11);
             screen.pushResize({80, 15}); // the columns now show 5 rows
             key(kbF8);                   // an event after it, as the loop's next one
         },
         [&](TTunerDialog &d) {
             EXPECT_EQ(d.current, d.editLine) << "the edit goes on";
             // Five rows that end with row 11 start at row 7, so the edited row is the fifth one
             // shown, at screen row 3 + 4 = 7.
             EXPECT_EQ(d.nameList->topItem, 7);
             EXPECT_EQ(d.editLine->origin.y, 3 + 4) << "over the edited row, the list's last";
             EXPECT_EQ(d.editLine->size.x, d.nameList->size.x);
             EXPECT_EQ(cells(7, 21, 25), "Маяк");
             key(kbEnter);
         },
         [&](TTunerDialog &) { EXPECT_EQ(texts(presetNames)[11], "Маяк"); }});
}

TEST_F(TunerTest, TheDialogReachesTheScreenBeforeTheCardIsFirstTuned)
{
    // The first tuning, to the focused preset, holds the loop for the card's waits (48 ms to
    // 79 ms): the user sees the dialog before it, not after.
    setPresets({{"87.50", "a"}});
    std::vector<std::uint32_t> kHzAtScreen; // the card at each screen that shows the dialog
    screen.onFlush = [&](const ushort *, TPoint) {
        // A screen can be sent when there is no desktop or when its current view is not the
        // dialog; such screens do not count.
        auto *d =
            TProgram::deskTop ? dynamic_cast<TTunerDialog *>(TProgram::deskTop->current) : nullptr;
        if (d && d->owner)
            kHzAtScreen.push_back(cardKHz());
    };
    app->runTunerDialog(); // the first wait finds no input: the terminal's terminate ends it
    // The callback refers to a local vector, and the screen outlives this function's locals, so it
    // must be cleared before they go.
    screen.onFlush = nullptr;
    ASSERT_FALSE(kHzAtScreen.empty());
    EXPECT_EQ(kHzAtScreen.front(), 0u) << "the first screen waited for the card";
    EXPECT_EQ(cardKHz(), 87500u) << "the card follows the focused preset all the same";
}

} // namespace

namespace
{

TEST_F(TunerTest, AShortListGrownAgainShowsItsFirstPresets)
{
    setPresets({{"87.50", "a"}, {"95.00", "b"}, {"101.70", "c"}});
    // Index 3 is the empty entry after the three presets. Two rows that end with it start at row
    // 2; on 25 rows all four fit, so the top can go back to 0.
    settings = {optSilentSeek, 0, 3}; // the trailing row
    run({[&](TTunerDialog &) {
             screen.pushResize({80, 12});
         }, // two rows a column
         [&](TTunerDialog &d) {
             EXPECT_EQ(d.nameList->topItem, 2) << "the focused row in view";
             screen.pushResize({80, 25});
         },
         [&](TTunerDialog &d) {
             EXPECT_EQ(d.nameList->topItem, 0);
             EXPECT_EQ(d.freqList->topItem, 0);
             EXPECT_EQ(cells(3, 21, 22), "a");
             EXPECT_EQ(cells(3, 3, 8), "87.50");
             EXPECT_EQ(d.nameList->focused, 3) << "the focus stays";
         }});
}

TEST_F(TunerTest, AStormOfNewSizesEndsAtTheLastSizeAndAKeyTunesWhileItLasts)
{
    settings = {optSilentSeek, 20, 0}; // 88.00 MHz
    bool tunedDuringTheStorm = false;
    int wholeFrames = 0;
    // With no presets only the empty row exists, which tunes nothing. The card reaches the bar's
    // 88.00 once the focus is on the bar.
    run({[&](TTunerDialog &) { key(kbTab); }, // the bar
         [&](TTunerDialog &) {
             ASSERT_EQ(cardKHz(), 88000u);
             screen.onFlush = [&](const ushort *, TPoint size) {
                 // The comparison adds 1 when each row of the frame is marked as changed from its
                 // first column to its last, that is, for a full repaint. Smaller updates, such as
                 // the new frequency, add 0.
                 wholeFrames +=
                     screen.damage ==
                     std::vector<TRowDamage>(std::size_t(size.y), TRowDamage{0, ushort(size.x)});
                 // Row 22 is where the frequency line stands on 25 rows (H - 3), so this finds
                 // 88.05 only while the old layout is still shown. Input still pending means that
                 // the rest of the storm has yet to be read.
                 if (cells(22, 1, 10).find("88.05") != std::string::npos)
                     tunedDuringTheStorm = tunedDuringTheStorm || screen.inputPending();
             };
             // A thousand sizes a millisecond apart, an arrow key in the middle of them.
             for (int i = 0; i < 1000; ++i) {
                 // The last index, 999, is odd, so the storm ends at 100 by 30, the size checked
                 // afterwards.
                 screen.pushResize(i % 2 ? TPoint{100, 30} : TPoint{90, 28});
                 screen.pushPause(1);
                 if (i == 500)
                     key(kbRight);
             }
         },
         [&](TTunerDialog &d) {
             // Cleared first, so that no later frame adds to the count.
             screen.onFlush = nullptr;
             EXPECT_EQ(cardKHz(), 88050u);
             EXPECT_TRUE(tunedDuringTheStorm) << "the new frequency showed before the storm ended";
             EXPECT_EQ(wholeFrames, 1) << "one repaint, at the last size";
             expectLayout(d, 100, 30);
         }});
}

TEST_F(TunerTest, ANewSizeDuringTheKeyboardMoveIsKept)
{
    // Ctrl-F5, a new size while the window is being moved, then Esc: the window fills the new
    // screen. Again, a larger size, then a step and Enter: that size, one column to the right.
    run({[&](TTunerDialog &) { key(kbCtrlF5); },
         [&](TTunerDialog &) {
             // This stage runs inside the move's own event loop, since the key before it started
             // the move and nothing has ended it yet.
             screen.pushResize({100, 30});
         },
         [&](TTunerDialog &d) {
             EXPECT_EQ(describe(d.getBounds()), describe(TRect(0, 0, 100, 30)));
             key(kbEsc);
         },
         [&](TTunerDialog &d) {
             expectLayout(d, 100, 30);
             key(kbCtrlF5);
         },
         [&](TTunerDialog &) {
             screen.pushResize({120, 40});
         },
         [&](TTunerDialog &) {
             key(kbRight);
             key(kbEnter);
         },
         [&](TTunerDialog &d) {
             // The window keeps its full 120 columns and so reaches one column past the right
             // edge: a move by hand shifts the window and does not shrink it.
             EXPECT_EQ(describe(d.getBounds()), describe(TRect(1, 0, 121, 40)));
             key(kbEnd); // the move has ended: the key is the name column's again
         },
         [&](TTunerDialog &d) {
             EXPECT_EQ(describe(d.getBounds()), describe(TRect(1, 0, 121, 40)));
         }});
}

TEST_F(TunerTest, TheCursorFollowsAnEditAtOnceWhenTheScreenChanges)
{
    Presets presets;
    for (int i = 0; i < 12; ++i)
        presets.push_back({"", "станция " + std::to_string(i)});
    setPresets(presets);
    settings = {optSilentSeek, 0, 11};
    run({[&](TTunerDialog &) {
             key(kbEnter);
             key(kbHome);
         },
         [&](TTunerDialog &) {
             EXPECT_TRUE(screen.sentCursorVisible);
             // Home puts the cursor on the first character, one column inside the editor: column
             // 20 + 1, row 3 + 11.
             EXPECT_EQ(screen.sentCursor, (TPoint{21, 14}));
             screen.pushResize({80, 15}); // the edited row is now the columns' fifth
         },
         [&](TTunerDialog &) {
             // The screen sent after the resize, with no key since.
             EXPECT_TRUE(screen.sentCursorVisible);
             EXPECT_EQ(screen.sentCursor, (TPoint{21, 7}));
         }});
}

TEST_F(TunerTest, TheWheelOverTheTuningBarFocusesItAndTurnedUpTunesUp)
{
    setPresets({{"101.70", "b"}});
    settings = {optSilentSeek, 100, 0}; // 92.00 MHz
    run({[&](TTunerDialog &d) {
             EXPECT_EQ(cardKHz(), 101700u) << "the card follows the focused preset";
             screen.pushMouse(at(d.tuningBar, 10, 0), 0, mwUp);
         },
         [&](TTunerDialog &d) {
             EXPECT_EQ(d.current, d.tuningBar);
             // One notch of the wheel moves the bar three positions: 100 to 103, or 92.00 to 92.15
             // MHz. The two notches down then take it by six to 97, which is 91.85 MHz.
             EXPECT_EQ(d.tuningBar->value, 103);
             EXPECT_EQ(cardKHz(), 92150u);
             EXPECT_EQ(cp866::toUtf8(d.freqLine->data), "92.15 ");
             screen.pushMouse(at(d.tuningBar, 10, 0), 0, mwDown);
             screen.pushMouse(at(d.tuningBar, 10, 0), 0, mwDown);
         },
         [&](TTunerDialog &d) {
             EXPECT_EQ(d.tuningBar->value, 97);
             EXPECT_EQ(cardKHz(), 91850u);
             // The preset columns' bar keeps the wheel's usual way: up goes back up the list.
             EXPECT_EQ(d.presetScrollBar->value, 0);
         }});
}

TEST_F(TunerTest, AWindowMovedWithCtrlF5StaysInsideTheScreenAfterANewSize)
{
    run({[&](TTunerDialog &) {
             key(kbCtrlF5);
             key(kbRight);
             key(kbRight);
             key(kbDown);
             key(kbEnter);
         },
         [&](TTunerDialog &d) {
             EXPECT_EQ(describe(d.getBounds()), describe(TRect(2, 1, 82, 26)));
             screen.pushResize({100, 30});
         },
         [&](TTunerDialog &d) {
             // The offset stays, the window ends at the screen's edge.
             EXPECT_EQ(describe(d.getBounds()), describe(TRect(2, 1, 100, 30)));
             // The smallest window is 75 by 11, so this screen leaves room for an offset of 76 -
             // 75 = 1 column and 11 - 11 = 0 rows. The old offset of 2, 1 is cut down to that.
             screen.pushResize({76, 11});
         },
         [&](TTunerDialog &d) {
             // Only as much offset as leaves the smallest window inside the screen.
             EXPECT_EQ(describe(d.getBounds()), describe(TRect(1, 0, 76, 11)));
         }});
}

TEST_F(TunerTest, BelowTheSmallestSizeOneCentredLineSaysSoUntilTheScreenIsLargeEnough)
{
    setPresets({{"95.00", "Ретро"}});
    run({[&](TTunerDialog &) {
             key(kbEnter);
             type("Ма");
         },
         [&](TTunerDialog &) {
             EXPECT_FALSE(app->tooSmallNote->getState(sfVisible));
             // Too small both ways. The middle one of the 9 rows is row 4, the only one that may
             // show text.
             screen.pushResize({70, 9});
         },
         [&](TTunerDialog &d) {
             EXPECT_TRUE(app->tooSmallNote->getState(sfVisible));
             for (int y = 0; y < 9; ++y) {
                 const std::string r = row(y);
                 if (y == 4)
                     EXPECT_NE(
                         r.find("Окно терминала слишком мало (70 на 9), нужно хотя бы 75 на 11."),
                         std::string::npos)
                         << r;
                 else
                     EXPECT_EQ(r, std::string(70, ' ')) << "row " << y;
             }
             // Typed blind, keys and clicks change nothing.
             type("xyz");
             key(kbDown);
             screen.click({3, 3});
             // The keys and the click just pushed are read only after this stage returns. Whether
             // they had an effect shows in the next stages, where the editor must still hold "Ма"
             // and the focus.
             EXPECT_EQ(d.current, d.editLine);
         },
         [&](TTunerDialog &) {
             screen.pushResize({80, 25});
         },
         [&](TTunerDialog &d) {
             EXPECT_FALSE(app->tooSmallNote->getState(sfVisible));
             EXPECT_EQ(d.current, d.editLine) << "the edit goes on";
             EXPECT_EQ(cp866::toUtf8(d.editLine->data), "Ма");
             // The hint row is at H - 7, row 18 on 25 rows, and must again show the keys of an
             // edit in progress.
             EXPECT_NE(row(18).find("Enter сохранить"), std::string::npos);
             // Completes the word begun before the screen shrank, so the saved name proves that
             // the edit kept both its text and its cursor.
             type("як");
             key(kbEnter);
         },
         [&](TTunerDialog &) {
             EXPECT_EQ(texts(presetNames), (std::vector<std::string>{"Маяк", ""}));
         }});
}

} // namespace
