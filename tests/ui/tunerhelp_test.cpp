// The help window on F1 over the tuner dialog, and the hint row: hints that follow what the
// dialog does, each of them a key that a click presses.

#include "tunerfixture.h"

namespace
{

using Texts = std::vector<std::string>;

/// Where a text starts in the hint row, in screen coordinates.
TPoint hintAt(TTunerDialog &d, const char *utf8)
{
    const std::string text = cp866::toUtf8(d.hintRow->hintText());
    const std::size_t at = text.find(utf8);
    EXPECT_NE(at, std::string::npos) << utf8 << " in [" << text << "]";
    // Columns count characters: the UTF-8 bytes before the hint, as CP866 bytes.
    const int column = int(cp866::fromUtf8(text.substr(0, at)).size());
    return TunerTest::at(d.hintRow, column, 0);
}

THelpWindow *helpWindow()
{
    return dynamic_cast<THelpWindow *>(TProgram::deskTop->current);
}

TEST_F(TunerTest, EachHintIsAKeyThatAClickPresses)
{
    struct Case {
        const char *name;
        const char *hint;
        std::function<void(TunerTest &, TTunerDialog &)> check;
    };
    const Case cases[] = {
        {"Enter edits the row", "Enter",
         [](TunerTest &, TTunerDialog &d) { EXPECT_EQ(d.current, d.editLine); }},
        {"Ins inserts a row", "Ins",
         [](TunerTest &, TTunerDialog &d) { EXPECT_EQ(d.freqList->range, 3); }},
        {"Del deletes the row", "Del",
         [](TunerTest &, TTunerDialog &d) {
             EXPECT_EQ(d.freqList->range, 1);
             EXPECT_EQ(texts(presetNames), (Texts{""}));
         }},
        {"> seeks up", ">", [](TunerTest &t, TTunerDialog &) { EXPECT_EQ(t.cardKHz(), 100100u); }},
        {"< seeks down", "<", [](TunerTest &t, TTunerDialog &) { EXPECT_EQ(t.cardKHz(), 95000u); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        setPresets({{"", "a"}});
        settings = {0, 200, 0}; // 97.00 MHz, between 95.00 and 100.10
        run({[&](TTunerDialog &d) {
                 EXPECT_EQ(d.current, d.nameList);
                 screen.click(hintAt(d, c.hint));
             },
             [&](TTunerDialog &d) { c.check(*this, d); }});
    }
}

TEST_F(TunerTest, WhileEditingTheHintsSayWhatEnterAndEscDoAndAClickDoesIt)
{
    setPresets({{"95.00", "Ретро"}});
    run({[&](TTunerDialog &d) {
             EXPECT_EQ(cp866::toUtf8(d.hintRow->hintText()),
                       " Enter правка  Ins/Del строка  < > поиск  F9 скан  F1 справка  Esc выход");
             key(kbEnter);
         },
         [&](TTunerDialog &d) {
             EXPECT_EQ(d.current, d.editLine);
             EXPECT_EQ(cp866::toUtf8(d.hintRow->hintText()), " Enter сохранить  Esc отмена");
             EXPECT_NE(row(18).find("Enter сохранить  Esc отмена"), std::string::npos);
             type("Маяк");
             screen.click(hintAt(d, "Esc"));
         },
         [&](TTunerDialog &d) {
             EXPECT_FALSE(d.editLine->getState(sfVisible)) << "the edit is cancelled";
             EXPECT_EQ(texts(presetNames), (Texts{"Ретро", ""}));
             EXPECT_EQ(cp866::toUtf8(d.hintRow->hintText()).find(" Enter правка"), 0u);
             key(kbEnter);
             type("Маяк");
         },
         [&](TTunerDialog &d) { screen.click(hintAt(d, "Enter")); },
         [&](TTunerDialog &d) {
             EXPECT_EQ(texts(presetNames), (Texts{"Маяк", ""})) << "stored";
             EXPECT_EQ(d.current, d.nameList);
             screen.click(hintAt(d, "Esc")); // Esc выход: the tuner closes
         }});
    EXPECT_EQ(dryRuns, 0) << "the click on Esc closed the dialog";
}

TEST_F(TunerTest, F1OpensTheHelpOverTheDialogAndEscOrItsCloseBoxClosesOnlyIt)
{
    setPresets({{"95.00", "Ретро"}});
    settingsPath = newStr("tuner.set"); // as loadSettings names it without SOUND
    for (bool byKey : {true, false}) {
        SCOPED_TRACE(byKey ? "F1, Esc" : "a click on F1, a click on the close box");
        restart();
        run({[&](TTunerDialog &d) {
                 if (byKey)
                     key(kbF1);
                 else
                     screen.click(hintAt(d, "F1"));
             },
             [&](TTunerDialog &) {
                 THelpWindow *help = helpWindow();
                 ASSERT_NE(help, nullptr);
                 std::string all;
                 for (const std::string &l : help->textLines())
                     all += cp866::toUtf8(l) + "\n";
                 for (const char *told :
                      {"Клавиши и мышь", "Индикатор", "стерео", "нет звука",
                       "AIMSlab RadioTrack 0x30F", "/tuner.set", "F9", "Ctrl-F5", "Автосохранение"})
                     EXPECT_NE(all.find(told), std::string::npos) << told << " in\n" << all;
                 EXPECT_NE(row(help->origin.y).find("Справка"), std::string::npos);
                 if (byKey)
                     key(kbEsc);
                 else
                     screen.click(at(help, 3, 0)); // the close box [■]
             },
             [&](TTunerDialog &d) {
                 EXPECT_EQ(helpWindow(), nullptr);
                 EXPECT_EQ(d.current, d.nameList) << "the dialog goes on where it was";
                 EXPECT_EQ(cardKHz(), 95000u);
             }});
    }
}

TEST_F(TunerTest, TheHelpOverAnEditLeavesTheEditGoingOn)
{
    setPresets({{"95.00", "Ретро"}});
    run({[&](TTunerDialog &) {
             key(kbEnter);
             type("Ма");
             key(kbF1);
         },
         [&](TTunerDialog &) {
             ASSERT_NE(helpWindow(), nullptr);
             key(kbEsc);
         },
         [&](TTunerDialog &d) {
             EXPECT_EQ(d.current, d.editLine);
             type("як");
             key(kbEnter);
         },
         [&](TTunerDialog &) {
             EXPECT_EQ(texts(presetNames), (Texts{"Маяк", ""}));
         }});
}

TEST(HelpSections, EachPartHasItsTitleAndLinesAndTheFactsOfTheRun)
{
    const std::vector<THelpSection> parts =
        helpSections({"rtl_tcp 127.0.0.1:1234", "/home/u/tuner.set"});
    ASSERT_EQ(parts.size(), 4u);
    for (const THelpSection &p : parts) {
        EXPECT_FALSE(p.title.empty());
        EXPECT_FALSE(p.lines.empty()) << cp866::toUtf8(p.title);
    }
    EXPECT_EQ(parts[2].lines[0], "rtl_tcp 127.0.0.1:1234");
    EXPECT_EQ(parts[3].lines[0], "/home/u/tuner.set");
}

} // namespace
