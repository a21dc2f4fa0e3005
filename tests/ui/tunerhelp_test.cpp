// The help window on F1 over the tuner dialog, and the hint row: hints that follow what the
// dialog does, each of them a key that a click presses.

#include "fakecard.h"
#include "tunerfixture.h"

#include <map>

namespace
{

using Texts = std::vector<std::string>;

/// Where a text starts in the hint row, in screen coordinates.
TPoint hintAt(TTunerDialog &d, const char *utf8)
{
    // The row is read back as UTF-8 so that the Cyrillic hints can be searched for with plain
    // literals.
    const std::string text = cp866::toUtf8(d.hintRow->hintText());
    // The first match wins, so a short text such as "<" must not occur earlier in the row than the
    // hint that is meant.
    const std::size_t at = text.find(utf8);
    // EXPECT does not stop the helper. For an absent hint the prefix below becomes the whole text,
    // so the click lands just past its end and the test goes on with the failure noted.
    EXPECT_NE(at, std::string::npos) << utf8 << " in [" << text << "]";
    // Columns count characters: the UTF-8 bytes before the hint, as CP866 bytes.
    const int column = int(cp866::fromUtf8(text.substr(0, at)).size());
    // For "Ins" after " Enter правка  " the byte offset is 21 but the column is 15, because the
    // six Cyrillic letters take two bytes each in UTF-8 and one in CP866.
    return TunerTest::at(d.hintRow, column, 0);
}

// The help window if it is the desktop's current view. The cast gives null for another kind of
// view and for no view at all, so the tests use null to mean that the help is closed.
THelpWindow *helpWindow()
{
    return dynamic_cast<THelpWindow *>(TProgram::deskTop->current);
}

// Clicks a hint in one stage and checks the effect in the next, since the click is only queued
// until the dialog handles it. One named preset makes two rows with the trailing one: Ins brings
// the range to 3, Del to 1.
TEST_F(TunerTest, EachHintIsAKeyThatAClickPresses)
{
    struct Case {
        const char *name;
        const char *hint;
        std::function<void(TunerTest &, TTunerDialog &)> check;
    };
    // The two seeks start from the bar's 97.00 MHz, as the preset has no frequency: up ends at
    // 100.10 and down at 95.00. Both results differ from the start, so a click that did nothing
    // would fail.
    const Case cases[] = {
        {"Enter edits the row", "Enter",
         [](TunerTest &, TTunerDialog &d) { EXPECT_EQ(d.current, d.editLine); }},
        {"Ins inserts a row", "Ins",
         [](TunerTest &, TTunerDialog &d) { EXPECT_EQ(d.freqList->range, 3); }},
        {"Del deletes the row", "Del",
         [](TunerTest &, TTunerDialog &d) {
             // One row is left, the empty trailing one, which stays when the last preset is
             // deleted.
             EXPECT_EQ(d.freqList->range, 1);
             EXPECT_EQ(texts(presetNames), (Texts{""}));
         }},
        {"> seeks up", ">", [](TunerTest &t, TTunerDialog &) { EXPECT_EQ(t.cardKHz(), 100100u); }},
        {"< seeks down", "<", [](TunerTest &t, TTunerDialog &) { EXPECT_EQ(t.cardKHz(), 95000u); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share the fixture, so its state is set up anew before the presets and settings
        // of the next case are given.
        restart();
        setPresets({{"", "a"}});
        settings = {0, 200, 0}; // 97.00 MHz, between 95.00 and 100.10
        run({[&](TTunerDialog &d) {
                 // The name list must have the focus before the click, because the hints change
                 // with what the dialog is doing.
                 EXPECT_EQ(d.current, d.nameList);
                 screen.click(hintAt(d, c.hint));
             },
             [&](TTunerDialog &d) { c.check(*this, d); }});
    }
}

// Goes through two edits by way of the hints: the first is dropped by a click on Esc, the second
// stored by a click on Enter. The last click uses the same word Esc when no edit is open, where it
// ends the dialog instead.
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
             // The text held by the hint row is not enough: this looks at the drawn screen too, so
             // a row that changed its text without being redrawn would fail.
             EXPECT_NE(row(18).find("Enter сохранить  Esc отмена"), std::string::npos);
             type("Маяк");
             screen.click(hintAt(d, "Esc"));
         },
         [&](TTunerDialog &d) {
             EXPECT_FALSE(d.editLine->getState(sfVisible)) << "the edit is cancelled";
             // "Маяк" was typed before the click, so the old name here shows that the typed text
             // was thrown away.
             EXPECT_EQ(texts(presetNames), (Texts{"Ретро", ""}));
             // Position 0 means that the row begins with the normal hints again, not with those of
             // the edit.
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

// Runs the same visit to the help twice, by keys and by mouse. The dialog beneath must come back
// with its focus and the card's frequency as they were.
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
                 // Looked up again in this stage, as the window does not exist until the queued
                 // key or click has been handled.
                 THelpWindow *help = helpWindow();
                 // The pointer is used below, hence ASSERT. It leaves only this lambda, not the
                 // whole test.
                 ASSERT_NE(help, nullptr);
                 std::string all;
                 for (const std::string &l : help->textLines())
                     all += cp866::toUtf8(l) + "\n";
                 // Samples from several parts of the help. The setting file was given as a bare
                 // name, so the slash in "/tuner.set" demands that a directory is shown before it.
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
                 // Checked before the dialog is looked at: the help is gone, and this stage
                 // running with the dialog shows that Esc or the close box did not end it too.
                 EXPECT_EQ(helpWindow(), nullptr);
                 EXPECT_EQ(d.current, d.nameList) << "the dialog goes on where it was";
                 EXPECT_EQ(cardKHz(), 95000u);
             }});
    }
}

// The name is typed in two halves with the help opened between them. "Ма" replaces the old name;
// "як" must then be appended. If coming back selected the whole text again, "як" would replace
// "Ма" and the stored name would be "як".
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
    // The first two facts are the card's name and the settings path; the empty third stands for a
    // station with nothing known.
    const std::vector<THelpSection> parts =
        helpSections({"rtl_tcp 127.0.0.1:1234", "/home/u/tuner.set", {}});
    // An ASSERT, because the fixed indexes 3 and 4 below would run past the end of a shorter
    // vector.
    ASSERT_EQ(parts.size(), 5u);
    for (const THelpSection &p : parts) {
        EXPECT_FALSE(p.title.empty());
        EXPECT_FALSE(p.lines.empty()) << cp866::toUtf8(p.title);
    }
    EXPECT_EQ(parts[3].lines[0], "rtl_tcp 127.0.0.1:1234");
    EXPECT_EQ(parts[4].lines[0], "/home/u/tuner.set");
}

/// The station part's lines (UTF-8), each without the label before its value.
std::map<std::string, std::string> stationLines(const TStationFacts &station)
{
    // The station part is taken by its index, 2; the title check on the next line catches a change
    // in the order of the parts.
    const THelpSection part = helpSections({"", "", station})[2];
    EXPECT_EQ(cp866::toUtf8(part.title).find("Станция"), 0u);
    std::map<std::string, std::string> out;
    for (const std::string &l : part.lines) {
        const std::string u = cp866::toUtf8(l);
        // Labels such as "PS (имя)" hold single blanks, so a run of three is what ends a label. A
        // line without such a run would make the substr below throw.
        const std::size_t gap = u.find("   ");
        // The padding varies with the label's length, so the value starts at the first non-blank
        // after it.
        const std::size_t value = u.find_first_not_of(' ', gap);
        // A label that came twice would keep its last value only.
        out[u.substr(0, gap)] = u.substr(value);
    }
    return out;
}

// Builds a valid clock from a date and time in UTC; the offset counts half hours, so 6 is UTC+3
// and -7 is UTC-3:30.
TRdsDecoder::TClock clockAt(int y, int mo, int d, int h, int mi, int offset)
{
    TRdsDecoder::TClock c;
    c.valid = true;
    c.year = y, c.month = mo, c.day = d, c.hour = h, c.minute = mi, c.offsetHalfHours = offset;
    return c;
}

// Compares the whole station part for four kinds of facts, and the frequency line for a card not
// yet tuned. What a card cannot do has wording of its own, apart from what it can do but has not
// received.
TEST(HelpSections, TheStationPartTellsWhatTheCardKnowsOfTheStation)
{
    const std::string text64 = "Сейчас в эфире: Би-2 - Полковнику никто не пишет, затем новости.";
    TStationFacts sdr;
    sdr.kHz = 101700;
    sdr.abilities = {true, true, true, true, true};
    sdr.ps = "MAYAK"_cp866;
    sdr.text = cp866::fromUtf8(text64);
    sdr.stereo = 1;
    sdr.signal = 80;
    sdr.details.pi = 0x7A21;
    sdr.details.pty = 1;
    sdr.details.tp = true;
    // 23:10 UTC plus three hours is 02:10 on 1 January 2027, so day, month and year must all carry
    // over.
    sdr.details.clock = clockAt(2026, 12, 31, 23, 10, 6); // Moscow: already the new year
    sdr.details.hasSignalDb = true;
    sdr.details.signalDb = 32.4;

    // A copy, so the fields not set below stay as they are in sdr. Its signalDb is still 32.4: the
    // flag, not the value, decides that the driver's level is shown.
    TStationFacts v4l2 = sdr;
    v4l2.details.hasSignalDb = false;
    v4l2.details.driverSignal = 41000;
    v4l2.details.ta = true;
    v4l2.details.pty = 31;
    // 01:05 less 3:30 is 21:35 on the day before, and 2027 is no leap year, so the date goes back
    // to 28 February.
    v4l2.details.clock = clockAt(2027, 3, 1, 1, 5, -7); // three and a half hours behind UTC
    v4l2.stereo = 0;

    // Abilities, frequency and stereo stay from sdr, so the RDS lines say "нет" and not that the
    // card lacks RDS. The level of 0 is still a measured one and is shown as "0 дБ".
    TStationFacts silent = sdr; // an RDS card on a station that sends none yet
    silent.ps.clear();
    silent.text.clear();
    silent.details = {};
    silent.details.hasSignalDb = true;

    // With the abilities cleared, the RDS, stereo and signal lines must name the missing ability.
    TStationFacts port; // a card that tells no more than isTuned
    port.kHz = 95000;
    port.abilities = {};

    // No frequency is set here, which is what the text "не настроена" stands for.
    TStationFacts untuned;
    untuned.abilities = sdr.abilities;

    using Lines = std::map<std::string, std::string>;
    const struct {
        const char *name;
        // A reference to the locals above, which outlive the table.
        const TStationFacts &facts;
        Lines expected;
    } cases[] = {
        {"the SDR on a station with all of RDS",
         sdr,
         {{"Частота", "101.70 МГц"},
          {"PI (код)", "7A21"},
          {"PS (имя)", "MAYAK"},
          {"PTY (тип)", "1 Новости"},
          {"Радиотекст", text64},
          {"CT (время)", "01.01.2027 02:10 (UTC+3)"},
          {"TP, TA", "TP есть, TA нет"},
          {"Стерео", "да"},
          {"Сигнал", "32 дБ над шумом"}}},
        {"a V4L2 receiver: the driver's level, a half-hour offset behind UTC",
         v4l2,
         {{"Частота", "101.70 МГц"},
          {"PI (код)", "7A21"},
          {"PS (имя)", "MAYAK"},
          {"PTY (тип)", "31 Тревога"},
          {"Радиотекст", text64},
          {"CT (время)", "28.02.2027 21:35 (UTC-3:30)"},
          {"TP, TA", "TP есть, идёт сообщение TA"},
          {"Стерео", "нет"},
          {"Сигнал", "41000 из 65535 (уровень драйвера)"}}},
        {"nothing received yet",
         silent,
         {{"Частота", "101.70 МГц"},
          {"PI (код)", "нет"},
          {"PS (имя)", "нет"},
          {"PTY (тип)", "нет"},
          {"Радиотекст", "нет"},
          {"CT (время)", "нет"},
          {"TP, TA", "нет"},
          {"Стерео", "да"},
          {"Сигнал", "0 дБ над шумом"}}},
        {"a port card",
         port,
         {{"Частота", "95.00 МГц"},
          {"PI (код)", "плата не принимает RDS"},
          {"PS (имя)", "плата не принимает RDS"},
          {"PTY (тип)", "плата не принимает RDS"},
          {"Радиотекст", "плата не принимает RDS"},
          {"CT (время)", "плата не принимает RDS"},
          {"TP, TA", "плата не принимает RDS"},
          {"Стерео", "плата не различает"},
          {"Сигнал", "плата не измеряет"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Comparing whole maps also catches a missing or an extra label; the order of the lines is
        // not checked.
        EXPECT_EQ(stationLines(c.facts), c.expected);
    }
    // operator[] gives an empty string for a missing label, so that would fail the comparison
    // rather than throw.
    EXPECT_EQ(stationLines(untuned)["Частота"], "не настроена");
}

// Gain is kept in tenths of a decibel: 297 is shown as 29.7 and -10 as -1.0, with its sign and its
// zero. Automatic gain shows no number, a card that is no stick adds no lines, and a refused
// setting adds a sentence after both.
TEST(HelpSections, TheCardPartTellsTheSticksGainAndCorrection)
{
    const struct {
        bool stick, autoGain;
        int tenths, ppm;
        bool refused;
        std::vector<std::string> told; ///< the lines after the card's name and RADIO's hint
    } cases[] = {
        {false, true, 0, 0, false, {}},
        {true,
         true,
         0,
         0,
         false,
         {"Усиление     автоматическое (FMTUNER_SDR_GAIN)",
          "Поправка     0 ppm (FMTUNER_SDR_PPM)"}},
        {true,
         false,
         297,
         -42,
         false,
         {"Усиление     29.7 дБ (FMTUNER_SDR_GAIN)", "Поправка     -42 ppm (FMTUNER_SDR_PPM)"}},
        {true,
         false,
         -10,
         200,
         true,
         {"Усиление     -1.0 дБ (FMTUNER_SDR_GAIN)", "Поправка     200 ppm (FMTUNER_SDR_PPM)",
          "Приёмник не принял усиление или поправку и работает с прежними."}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tenths);
        THelpFacts facts{"RTL-SDR 0", "/s", {}};
        facts.station.details.stick = c.stick;
        facts.station.details.autoGain = c.autoGain;
        facts.station.details.gainTenthsDb = c.tenths;
        facts.station.details.ppm = c.ppm;
        facts.station.details.tuningRefused = c.refused;
        const THelpSection part = helpSections(facts)[3];
        std::vector<std::string> told;
        // Skips the two lines that are the same kind for all cards. A part no longer than that
        // leaves told empty, as the first case expects.
        for (std::size_t i = 2; i < part.lines.size(); ++i)
            told.push_back(cp866::toUtf8(part.lines[i]));
        EXPECT_EQ(told, c.told);
    }
}

// Takes the facts from a card through the dialog into the window, where the tests above call
// helpSections directly.
TEST_F(TunerTest, F1TellsTheStationTheCardPlaysWithItsRdsInFull)
{
    TFakeCard card;
    // Declared after the card, so it is destroyed before the card it refers to.
    TCardSwap swap(card);
    const std::string text64 = "Now playing: a song whose title is long enough to fill sixty-four";
    // The literal has 65 characters; the cut to 64, the length of a full RDS radiotext, drops its
    // last "r".
    card.stations = {{101700, 101700, 70, 1, "MAYAK", text64.substr(0, 64)}};
    card.rds = true;
    card.details.pi = 0x7A21;
    card.details.pty = 10;
    card.details.driverSignal = 50000;
    setPresets({{"101.70", "Маяк"}});
    run({[&](TTunerDialog &) {
             // The focused preset has tuned the card by now, so the help opened next describes
             // this station.
             EXPECT_EQ(card.freq, 101700u);
             key(kbF1);
         },
         [&](TTunerDialog &) {
             THelpWindow *help = helpWindow();
             ASSERT_NE(help, nullptr);
             std::string all;
             for (const std::string &l : help->textLines())
                 all += cp866::toUtf8(l) + "\n";
             for (const char *told :
                  {"101.70 МГц", "7A21", "MAYAK", "10 Поп-музыка", "50000 из 65535", "Fake FM 1"})
                 EXPECT_NE(all.find(told), std::string::npos) << told << " in\n" << all;
             // The text in full, wrapped at a blank where the line ends.
             std::string joined;
             for (const std::string &l : help->textLines())
                 joined += cp866::toUtf8(l) + " ";
             std::string squeezed;
             // The window may break the text at a blank and pad the lines. With the blanks removed
             // from both sides the place of the break no longer matters, while a lost or changed
             // letter still does.
             for (char ch : joined)
                 if (ch != ' ')
                     squeezed += ch;
             std::string wanted;
             for (char ch : text64.substr(0, 64))
                 if (ch != ' ')
                     wanted += ch;
             EXPECT_NE(squeezed.find(wanted), std::string::npos) << all;
             key(kbEsc);
         },
         [&](TTunerDialog &) { EXPECT_EQ(helpWindow(), nullptr); }});
}

} // namespace
