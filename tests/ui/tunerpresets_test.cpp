// The presets in the dialog: the card following the focused one, choosing one, remembering the
// displayed frequency, inserting and deleting rows, and editing a row in place.

#include "fakecard.h"
#include "tunerfixture.h"

namespace
{

using Texts = std::vector<std::string>;

// Walks down all six rows and back to the top. A stage checks the result of the key pushed by the
// stage before it, then pushes the next one; step 0 has no key and checks the start.
TEST_F(TunerTest, TheCardFollowsTheFocusedPreset)
{
    setPresets({{"87.50", "a"},
                {"", "no frequency"},
                {"101.7", "b"},
                {"200", "outside"},
                {"abc", "letters"}});
    struct Step {
        ushort key;
        std::uint32_t kHz;  // the card afterwards
        const char *stored; // the focused row's frequency text afterwards
    };
    // The card's frequency changes at two of the five downward steps. Rows that tune nothing leave
    // 101700 in place, which tells a kept frequency from a retuned one.
    const Step steps[] = {
        {kbNoKey, 87500, "87.50 "}, // the first event tunes the focused row (normalised)
        {kbDown, 87500, ""},        // an empty frequency tunes nothing
        {kbDown, 101700, "101.70"}, // tuned and normalised
        {kbDown, 101700, ""},       // outside the band: cleared, the card stays
        {kbDown, 101700, ""},       // no number: cleared, the card having been tuned
        {kbDown, 101700, ""},       // the trailing row
        {kbCtrlPgUp, 87500, "87.50 "},
    };
    std::vector<std::function<void(TTunerDialog &)>> stages;
    // The index is captured by value, because the stages run after this loop has ended; steps is
    // captured by reference and lives until run returns.
    for (std::size_t i = 0; i < std::size(steps); ++i)
        stages.push_back([&, i](TTunerDialog &d) {
            SCOPED_TRACE("step " + std::to_string(i));
            const Step &s = steps[i];
            EXPECT_EQ(cardKHz(), s.kHz);
            // Tuning rewrites the text with two decimals, padded to six characters: "101.7"
            // becomes "101.70" and "87.50" becomes "87.50 ".
            EXPECT_EQ(texts(presetFreqs)[std::size_t(d.freqList->focused)], s.stored);
            // Following a preset moves neither the bar nor the display; choosing one does, as a
            // later test shows.
            EXPECT_EQ(d.tuningBar->value, 0) << "the bar keeps its place";
            EXPECT_EQ(cp866::toUtf8(d.freqLine->data), "87.00 ") << "and so does the display";
            if (i + 1 < std::size(steps))
                key(steps[i + 1].key);
            else
                EXPECT_EQ(texts(presetFreqs), (Texts{"87.50 ", "", "101.70", "", "", ""}));
        });
    run(stages);
}

// The bar at 260 stands for 87000 + 260 * 50 = 100000 kHz. A focused preset comes before it: with
// 91.20 in the list the card must end at 91200.
TEST_F(TunerTest, TheStartTunesTheBarsFrequencyOnlyForACardThatDeclaresIt)
{
    // A receiver that would play whatever its driver last held declares it; the bar then
    // stands for its frequency when no preset tunes the card.
    struct Case {
        const char *name;
        bool declared;
        Presets presets;
        std::uint32_t tunedKHz; ///< after the start; 0: not tuned
    };
    const Case cases[] = {
        {"declared, no preset", true, {}, 100000},
        {"not declared, no preset", false, {}, 0},
        {"declared, a preset tunes it", true, {{"91.20", "Маяк"}}, 91200},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        // A new card for each case, so a frequency left by the one before cannot pass for a
        // tuning; 0 means that it was never tuned.
        TFakeCard card;
        TCardSwap swap(card);
        card.tunesAtStart = c.declared;
        settings = {optSilentSeek, 260, 0};
        setPresets(c.presets);
        run({[&](TTunerDialog &) { EXPECT_EQ(card.freq, c.tunedKHz); }});
    }
}

// Tells two refusals apart: a text outside the band is cleared, while a frequency in the band that
// this card will not take stays in the list.
TEST_F(TunerTest, APresetTheCardCannotTuneKeepsItsFrequency)
{
    // A receiver whose tuner ends at 90 MHz, and then one pulled out: a preset in the band
    // that the card does not take stays as it is (and the card is not asked again and again);
    // only a text that names no frequency in the band is cleared.
    TFakeCard card;
    TCardSwap swap(card);
    // 101.70 and 95.00 are now beyond the card but still within the tuner's band.
    card.maxFreq = 90000;
    setPresets(
        {{"87.50", "a"}, {"101.70", "b"}, {"200", "outside"}, {"88.0", "c"}, {"95.00", "d"}});
    // Outside the stages, as one stage stores the count and the next compares with it.
    int asked = 0;
    // From the first row, which tuned the card to 87500, to 101.70, which the card refuses.
    run({[&](TTunerDialog &) { key(kbDown); },
         [&](TTunerDialog &) {
             EXPECT_EQ(card.freq, 87500u) << "the card stays";
             asked = card.tuningsAsked;
             // Two more events give the dialog two chances to ask again for the row that is still
             // focused.
             key(kbF8); // events that do nothing
             key(kbF8);
         },
         [&](TTunerDialog &) {
             EXPECT_EQ(card.tuningsAsked, asked) << "a refused preset is not asked again";
             // The first press passes "200", which is cleared, and the second reaches 88.0, which
             // the card takes.
             key(kbDown);
             key(kbDown);
         },
         [&](TTunerDialog &) {
             EXPECT_EQ(card.freq, 88000u);
             // From here on the card refuses for another reason than its limit. The move back to
             // the top matters, as 87.50 is a frequency it took before.
             card.gone = true;
             key(kbDown);
         },
         [&](TTunerDialog &) {
             EXPECT_EQ(card.freq, 88000u);
             key(kbCtrlPgUp);
         },
         [&](TTunerDialog &) {
             // "95.00" stays without the padding blank that "88.00 " got: a text is rewritten only
             // when the card took its frequency.
             EXPECT_EQ(texts(presetFreqs), (Texts{"87.50 ", "101.70", "", "88.00 ", "95.00", ""}));
         }});
}

// Choosing, unlike focusing, moves the bar and the display to the preset and gives the bar the
// focus: (101700 - 87000) / 50 = 294. The arrow key then goes on from there to 101750.
TEST_F(TunerTest, ChoosingAPresetBringsTheBarAndTheDisplayToTheCard)
{
    setPresets({{"87.50", "a"}, {"101.70", "b"}});
    for (bool doubleClick : {false, true}) {
        SCOPED_TRACE(doubleClick ? "double click" : "space bar");
        restart();
        run({[&](TTunerDialog &d) {
                 // Row 1 of the list is the second preset; the other case moves the focus there
                 // first and chooses it with the space bar.
                 if (doubleClick)
                     screen.doubleClick(at(d.nameList, 3, 1));
                 else {
                     key(kbDown);
                     type(" ");
                 }
             },
             [&](TTunerDialog &d) {
                 EXPECT_EQ(cardKHz(), 101700u);
                 EXPECT_EQ(d.tuningBar->value, 294);
                 EXPECT_EQ(cp866::toUtf8(d.freqLine->data), "101.70");
                 EXPECT_EQ(d.current, d.tuningBar);
                 key(kbRight); // the bar now tunes
             },
             [&](TTunerDialog &d) {
                 EXPECT_EQ(cardKHz(), 101750u);
                 EXPECT_EQ(cp866::toUtf8(d.freqLine->data), "101.75");
             }});
    }
}

// The card follows the preset at 101.70 while the bar stands at 20. Once the bar gets the focus,
// the card must go to the bar's own 87000 + 20 * 50 = 88000 kHz.
TEST_F(TunerTest, FocusingTheBarRetunesToItsOldPosition)
{
    setPresets({{"101.70", "b"}});
    struct Case {
        const char *name;
        std::function<void(TunerTest &, TTunerDialog &)> focus;
    };
    // The clicks are on places that would move a focused bar, so an unchanged value shows that the
    // first click gave the focus and no more.
    const Case cases[] = {
        {"Tab", [](TunerTest &t, TTunerDialog &) { t.key(kbTab); }},
        // Only the preset lists act on the click that focuses them.
        {"a first click on the bar's page area",
         [](TunerTest &t, TTunerDialog &d) { t.screen.click(at(d.tuningBar, 40, 0)); }},
        {"a first click on the bar's arrow",
         [](TunerTest &t, TTunerDialog &d) { t.screen.click(at(d.tuningBar, 77, 0)); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        settings = {optSilentSeek, 20, 0}; // 88.00 MHz
        run({[&](TTunerDialog &d) {
                 EXPECT_EQ(cardKHz(), 101700u);
                 c.focus(*this, d);
             },
             [&](TTunerDialog &d) {
                 EXPECT_EQ(d.current, d.tuningBar);
                 EXPECT_EQ(d.tuningBar->value, 20) << "the bar did not move";
                 EXPECT_EQ(cardKHz(), 88000u);
                 EXPECT_EQ(cp866::toUtf8(d.freqLine->data), "88.00 ");
                 // The same arrow again, now with the bar focused: one step, from 20 to 21, which
                 // is 88050 kHz.
                 screen.click(at(d.tuningBar, 77, 0)); // focused, the bar acts on a click
             },
             [&](TTunerDialog &d) {
                 EXPECT_EQ(d.tuningBar->value, 21);
                 EXPECT_EQ(cardKHz(), 88050u);
             }});
    }
}

// The bar at 290 shows 87000 + 290 * 50 = 101500 kHz. On the trailing row this makes a new preset
// with an empty name and a new trailing row after it; on a preset the frequency is replaced and
// the name kept.
TEST_F(TunerTest, RememberStoresTheDisplayedFrequency)
{
    struct Case {
        const char *name;
        short focused;
        Texts freqs, names;
        short focusedAfter;
    };
    const Case cases[] = {
        {"on the trailing row both columns grow", 1, {"95.00", "101.50", ""}, {"a", "", ""}, 1},
        {"on a preset its frequency is replaced", 0, {"101.50", ""}, {"a", ""}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        setPresets({{"95.00", "a"}});
        settings = {optSilentSeek, 290, c.focused}; // the display shows 101.50
        run({[&](TTunerDialog &d) {
                 // Puts the focus in the frequency column, so the check that the name list has it
                 // afterwards is a real change.
                 d.freqList->select(); // Запомнить is pressed while a list has the focus
                 screen.click(at(button(d, "Запомнить"), 3, 0));
             },
             [&](TTunerDialog &d) {
                 // In the first case "95.00" has no padding blank, since that row was never the
                 // focused one.
                 EXPECT_EQ(texts(presetFreqs), c.freqs);
                 EXPECT_EQ(texts(presetNames), c.names);
                 EXPECT_EQ(d.current, d.nameList) << "ready for the name";
                 // The row that was stored to stays focused, so a name typed next belongs to it.
                 EXPECT_EQ(d.nameList->focused, c.focusedAfter);
                 EXPECT_EQ(cardKHz(), 101500u) << "the card follows the stored frequency";
             }});
    }
}

// The focused index stays the same in all cases: after an insert it is on the new empty row, after
// a delete on the row that moved up. Deleting the trailing row must change nothing, as the lists
// need it.
TEST_F(TunerTest, InsertAndDeleteActOnBothColumns)
{
    struct Case {
        const char *name;
        short focused;
        ushort key;
        Texts freqs, names;
    };
    const Case cases[] = {
        {"insert at the first row", 0, kbIns, {"", "87.50 ", "101.70", ""}, {"", "a", "b", ""}},
        {"insert at the trailing row", 2, kbIns, {"87.50 ", "101.70", "", ""}, {"a", "b", "", ""}},
        {"delete the first row", 0, kbDel, {"101.70", ""}, {"b", ""}},
        {"delete the last preset", 1, kbDel, {"87.50 ", ""}, {"a", ""}},
        {"delete on the trailing row does nothing",
         2,
         kbDel,
         {"87.50 ", "101.70", ""},
         {"a", "b", ""}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        // The texts are in their tuned form already, so the expected ones do not depend on which
        // row was focused.
        setPresets({{"87.50 ", "a"}, {"101.70", "b"}});
        settings = {optSilentSeek, 0, c.focused};
        run({[&](TTunerDialog &) { key(c.key); },
             [&](TTunerDialog &d) {
                 EXPECT_EQ(texts(presetFreqs), c.freqs);
                 EXPECT_EQ(texts(presetNames), c.names);
                 // The range must follow the collection, or the list would offer rows that are
                 // gone or hide new ones.
                 EXPECT_EQ(d.freqList->range, presetFreqs->getCount());
                 EXPECT_EQ(d.nameList->range, presetNames->getCount());
                 EXPECT_EQ(d.nameList->focused, c.focused);
                 key(kbTab); // not in a list: the keys do nothing to the presets
                 key(c.key);
             },
             [&](TTunerDialog &) { EXPECT_EQ(texts(presetFreqs), c.freqs); }});
    }
}

// Edits one cell and checks both columns, so a row added or changed in one column but not in the
// other would fail. A frequency takes effect on the card after it is stored, since its row is
// still the focused one.
TEST_F(TunerTest, EditingARowInPlace)
{
    struct Case {
        const char *name;
        bool freqColumn;
        short row;
        const char *typed; // after the whole old text was taken (typing replaces it)
        Texts freqs, names;
        // 0 where the trailing row is focused and stays without a frequency: nothing has tuned the
        // card then.
        std::uint32_t kHz; // the card at the end
    };
    // Enter on the trailing row adds a preset even with no text. For "abc" the card keeps the
    // 95000 it got from the old text, and the new one is cleared when the tuner tries to follow
    // it.
    const Case cases[] = {
        {"a name on the trailing row adds a preset",
         false,
         1,
         "Маяк",
         {"95.00", "", ""},
         {"Ретро", "Маяк", ""},
         0},
        {"nothing on the trailing row adds an empty preset",
         false,
         1,
         "",
         {"95.00", "", ""},
         {"Ретро", "", ""},
         0},
        {"a frequency on the trailing row tunes to it",
         true,
         1,
         "101.7",
         {"95.00", "101.70", ""},
         {"Ретро", "", ""},
         101700},
        {"a frequency with a decimal comma",
         true,
         1,
         " 101,7",
         {"95.00", "101.70", ""},
         {"Ретро", "", ""},
         101700},
        {"a frequency typed over a preset's",
         true,
         0,
         "104.3",
         {"104.30", ""},
         {"Ретро", ""},
         104300},
        {"letters for a frequency are stored, then cleared",
         true,
         0,
         "abc",
         {"", ""},
         {"Ретро", ""},
         95000},
        {"a name replaced", false, 0, "Радио России", {"95.00 ", ""}, {"Радио России", ""}, 95000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        setPresets({{"95.00", "Ретро"}});
        settings = {optSilentSeek, 0, c.row};
        run({[&](TTunerDialog &d) {
                 // The name list has the focus at the start, and Shift-Tab goes from it to the
                 // frequency column.
                 if (c.freqColumn)
                     key(kbShiftTab);
                 key(kbEnter);
                 (void)d;
             },
             [&](TTunerDialog &d) {
                 TPresetList *list = c.freqColumn ? d.freqList : d.nameList;
                 EXPECT_EQ(d.current, d.editLine);
                 // Both columns share one edit line, so the dialog has to know which list the text
                 // goes back to.
                 EXPECT_EQ(d.editList, list);
                 EXPECT_EQ(d.editLine->origin.x, list->origin.x);
                 // The first list row is row 3 of the dialog, so row 1 is edited at 4.
                 EXPECT_EQ(d.editLine->origin.y, 3 + c.row) << "over the focused row";
                 EXPECT_EQ(d.editLine->size.x, list->size.x) << "as wide as its column";
                 EXPECT_EQ(d.editLine->maxLen, c.freqColumn ? 13 : 255);
                 // Typing nothing would leave the old text in the line, so an empty result needs a
                 // key that clears it.
                 if (c.typed[0])
                     type(c.typed);
                 else
                     key(kbCtrlY); // empties the line
                 key(kbEnter);
             },
             [&](TTunerDialog &d) {
                 EXPECT_FALSE(d.editLine->getState(sfVisible));
                 // The focus goes to the name list after an edit of either column.
                 EXPECT_EQ(d.current, d.nameList);
                 EXPECT_EQ(texts(presetFreqs), c.freqs);
                 EXPECT_EQ(texts(presetNames), c.names);
                 EXPECT_EQ(cardKHz(), c.kHz);
             }});
    }
}

// Sends the edit command with three senders that are not preset lists, null among them, and then
// presses Enter in the list to show that the command still works from there.
TEST_F(TunerTest, OnlyThePresetListsStartAnEdit)
{
    setPresets({{"95.00", "Ретро"}});
    run({[&](TTunerDialog &d) {
             // The broadcast from anything else is not a list's row to edit: no edit starts,
             // and the focus stays where it was.
             for (void *sender : {static_cast<void *>(d.tuningBar), static_cast<void *>(&d),
                                  static_cast<void *>(nullptr)}) {
                 // message() hands the event to the dialog at once, so the checks can follow in
                 // the same stage.
                 message(&d, evBroadcast, cmEditPreset, sender);
                 EXPECT_FALSE(d.editLine->getState(sfVisible));
                 EXPECT_EQ(d.current, d.nameList);
             }
             key(kbEnter);
         },
         [&](TTunerDialog &d) {
             EXPECT_EQ(d.current, d.editLine) << "Enter in the list still edits";
             EXPECT_EQ(d.editList, d.nameList);
         }});
}

// One Esc must end the edit only. The next stage finding the dialog still there is part of the
// test.
TEST_F(TunerTest, EscCancelsAnEditAndKeepsTheDialog)
{
    setPresets({{"95.00", "Ретро"}});
    run({[&](TTunerDialog &) {
             key(kbEnter);
             type("Х");
             key(kbEsc);
         },
         [&](TTunerDialog &d) {
             EXPECT_FALSE(d.editLine->getState(sfVisible));
             EXPECT_EQ(d.current, d.nameList);
             EXPECT_EQ(texts(presetNames), (Texts{"Ретро", ""}));
         }});
}

// Moves the focus out of an open edit in five ways. The typed letter must be dropped and the line
// hidden, and the next edit must begin from the stored name.
TEST_F(TunerTest, LeavingAnEditAbandonsIt)
{
    struct Case {
        const char *name;
        std::function<void(TunerTest &, TTunerDialog &)> leave;
        std::function<TView *(TTunerDialog &)> focusAfter;
    };
    // Tab and Shift-Tab count from the edited column, as if the list itself had the focus: from
    // the names, Tab leads to the bar and Shift-Tab to the frequencies.
    const Case cases[] = {
        {"Tab goes on from the edited column", [](TunerTest &t, TTunerDialog &) { t.key(kbTab); },
         [](TTunerDialog &d) -> TView * { return d.tuningBar; }},
        {"Shift-Tab goes back from the edited column",
         [](TunerTest &t, TTunerDialog &) { t.key(kbShiftTab); },
         [](TTunerDialog &d) -> TView * { return d.freqList; }},
        {"a click on the other column",
         [](TunerTest &t, TTunerDialog &d) { t.screen.click(at(d.freqList, 3, 0)); },
         [](TTunerDialog &d) -> TView * { return d.freqList; }},
        {"a click on the tuning bar's arrow",
         [](TunerTest &t, TTunerDialog &d) { t.screen.click(at(d.tuningBar, 0, 0)); },
         [](TTunerDialog &d) -> TView * { return d.tuningBar; }},
        {"the wheel over the tuning bar",
         [](TunerTest &t, TTunerDialog &d) { t.screen.pushMouse(at(d.tuningBar, 9, 0), 0, mwUp); },
         [](TTunerDialog &d) -> TView * { return d.tuningBar; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        setPresets({{"95.00", "Ретро"}});
        run({[&](TTunerDialog &) {
                 key(kbEnter);
                 type("Х");
             },
             [&](TTunerDialog &d) {
                 // Makes sure that the edit is open before it is left; otherwise the checks after
                 // it would pass for nothing.
                 EXPECT_EQ(d.current, d.editLine);
                 c.leave(*this, d);
             },
             [&](TTunerDialog &d) {
                 EXPECT_FALSE(d.editLine->getState(sfVisible)) << "not left behind";
                 EXPECT_EQ(d.current, c.focusAfter(d));
                 EXPECT_EQ(texts(presetNames), (Texts{"Ретро", ""})) << "nothing stored";
                 // Enter in the name column starts a fresh edit that takes the typing.
                 d.nameList->select();
                 key(kbEnter);
             },
             [&](TTunerDialog &d) {
                 EXPECT_EQ(d.current, d.editLine);
                 // The line holds the stored name again, not the "Х" typed into the abandoned
                 // edit.
                 EXPECT_EQ(cp866::toUtf8(d.editLine->data), "Ретро");
                 type("Маяк");
                 key(kbEnter);
             },
             [&](TTunerDialog &) {
                 EXPECT_EQ(texts(presetNames), (Texts{"Маяк", ""}));
             }});
    }
}

// The command comes while the name is being edited. The frequency of the bar, 87000 + 290 * 50 =
// 101500 kHz, is stored in the focused row, and the "Х" must not reach the name.
TEST_F(TunerTest, RememberDuringAnEditStoresTheFrequencyAndDropsTheEdit)
{
    setPresets({{"95.00", "Ретро"}});
    settings = {optSilentSeek, 290, 0};
    run({[&](TTunerDialog &) {
             key(kbEnter);
             type("Х");
         },
         [&](TTunerDialog &d) {
             // Zeroed first, so the fields that are not set below hold no leftovers.
             TEvent e{};
             e.what = evCommand;
             e.message.command = cmRemember;
             d.putEvent(e); // as no key or click can send it while the edit line has the focus
             key(kbF8);     // something for the script, handled after it
         },
         [&](TTunerDialog &d) {
             EXPECT_FALSE(d.editLine->getState(sfVisible));
             EXPECT_EQ(d.current, d.nameList);
             EXPECT_EQ(texts(presetFreqs), (Texts{"101.50", ""}));
             // The old name shows that the edit was dropped and not stored along with the
             // frequency.
             EXPECT_EQ(texts(presetNames), (Texts{"Ретро", ""}));
         }});
}

// Ends the dialog from outside and checks the settings that it leaves behind.
TEST_F(TunerTest, TerminateEndsTheDialogAsCloseDoes)
{
    setPresets({{"95.00", "Ретро"}, {"101.70", "b"}});
    settings = {optSilentSeek | optAutoSave, 0, 0};
    run({[&](TTunerDialog &) { key(kbDown); }, [&](TTunerDialog &) { screen.pushTerminate(); }});
    // The options given at the start are kept, and optAutoSaveWasOn is added because automatic
    // saving was on.
    EXPECT_EQ(settings.options, optSilentSeek | optAutoSave | optAutoSaveWasOn);
    EXPECT_EQ(settings.presetIndex, 1);
    // The card had followed the second preset to 101.70, but the bar did not move, so its place is
    // still 0.
    EXPECT_EQ(settings.tuningPos, 0);
}

} // namespace

namespace
{

using Texts = std::vector<std::string>;

// Repeats the unit until there are at least count characters and cuts off the rest, so count need
// not be a multiple of the unit. The unit must not be empty: the loop would never end for a count
// above 0.
std::string repeated(const std::string &unit, std::size_t count)
{
    std::string out;
    while (out.size() < count)
        out += unit;
    out.resize(count);
    return out;
}

// The edit line takes 255 characters, or as many as the name already has when that is more.
// Opening and storing a long name must not shorten it.
TEST_F(TunerTest, AnEditKeepsANameOfAnyLength)
{
    const std::string name70 = repeated("abcdefghij", 70), name300 = repeated("abcdefghij", 300),
                      digits = repeated("0123456789", 300);
    struct Case {
        const char *name;
        std::string before;
        std::vector<ushort> keys;
        std::string typed;
        int maxLen;
        std::string after;
    };
    // End in the second case drops the selection, so Backspace removes one character and not the
    // whole name: 299 are left, and "x" makes 300 again. In the last case 300 digits are typed and
    // 255 stay.
    const Case cases[] = {
        {"70 characters, Enter without a change", name70, {}, "", 255, name70},
        {"300 characters, the last one retyped",
         name300,
         {kbEnd, kbBack},
         "x",
         300,
         name300.substr(0, 299) + "x"},
        {"typing stops at 255 characters", "", {}, digits, 255, digits.substr(0, 255)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        setPresets({{"95.00", c.before}});
        run({[&](TTunerDialog &) { key(kbEnter); },
             [&](TTunerDialog &d) {
                 EXPECT_EQ(d.current, d.editLine);
                 EXPECT_EQ(d.editLine->maxLen, c.maxLen);
                 // Checked before the keys are pushed: the name must have reached the line uncut.
                 EXPECT_EQ(std::string(d.editLine->data), c.before);
                 for (ushort k : c.keys)
                     key(k);
                 type(c.typed.c_str());
                 key(kbEnter);
             },
             [&](TTunerDialog &) {
                 EXPECT_EQ(texts(presetNames), (Texts{c.after, ""}));
             }});
    }
}

// The name of 70 characters is wider than its column, so the line shows a part of it, with an
// arrow at the side where more is hidden.
TEST_F(TunerTest, ALongNameScrollsInTheEditLine)
{
    const std::string name = repeated("abcdefghij", 70);
    setPresets({{"95.00", name}});
    run({[&](TTunerDialog &) { key(kbEnter); },
         [&](TTunerDialog &d) {
             // The cursor at the end of the name and the text scrolled to show its tail, over
             // the whole name column and not beyond it.
             const int x0 = d.nameList->origin.x, x1 = x0 + d.nameList->size.x;
             // The left arrow says that the beginning is scrolled out of view. The list's origin
             // serves as a screen column here, which needs the dialog to start at the screen's
             // left edge.
             EXPECT_EQ(cells(3, x0, x0 + 1), "◄");
             // The last seven letters and one blank cell, which leaves room for the cursor after
             // the text.
             EXPECT_EQ(cells(3, x1 - 8, x1), "defghij ");
             EXPECT_EQ(cells(3, x1, x1 + 1), " ") << "the frame's inside";
             key(kbHome);
         },
         [&](TTunerDialog &d) {
             const int x0 = d.nameList->origin.x, x1 = x0 + d.nameList->size.x;
             // At the beginning the left cell is blank, as nothing is hidden there, and the text
             // starts one cell further in.
             EXPECT_EQ(cells(3, x0, x0 + 11), " abcdefghij");
             EXPECT_EQ(cells(3, x1 - 1, x1), "►");
         }});
}

// The edit line must cover its row both when the edit starts and after the screen changes its size
// with the edit still open.
TEST_F(TunerTest, TheEditLineTakesTheWidthOfTheColumnItEdits)
{
    for (bool freqColumn : {true, false}) {
        SCOPED_TRACE(freqColumn ? "frequency column" : "name column");
        restart();
        setPresets({{"95.00", "Ретро"}});
        // Used in two stages. It reads the list's place anew, so after the resize it compares with
        // the new layout and not with remembered numbers.
        auto expectOverRow = [&](TTunerDialog &d) {
            TPresetList *list = freqColumn ? d.freqList : d.nameList;
            EXPECT_EQ(d.current, d.editLine);
            // The right and bottom edges of a TRect lie outside it, so 3 to 4 is a single row.
            const TRect row(list->origin.x, 3, list->origin.x + list->size.x, 4);
            EXPECT_TRUE(d.editLine->getBounds() == row);
        };
        run({[&](TTunerDialog &) {
                 if (freqColumn)
                     key(kbShiftTab);
                 key(kbEnter);
             },
             [&](TTunerDialog &d) {
                 expectOverRow(d);
                 // Pushed with the edit open; the last stage then demands that the line has kept
                 // its focus and moved with the column.
                 screen.pushResize({100, 30});
             },
             expectOverRow});
    }
}

} // namespace
