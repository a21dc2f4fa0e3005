// The band scan in the tuner: F9 or a click on its hint, the scan window, the stations it adds,
// the card's sound and frequency afterwards, and a scan stopped with Esc or "Отмена".

#include "fakecard.h"
#include "tunerfixture.h"

#include <ui/bandscan.h>
#include <ui/scanwindow.h>

namespace
{

using Texts = std::vector<std::string>;

/// Row y of the cells of a screen as sent, in UTF-8.
std::string rowOf(const ushort *c, TPoint size, int y)
{
    // The low byte of a cell is its character, so colours play no part. While the text is gathered
    // it has one CP866 byte for each column; after the conversion a byte offset is no longer a
    // column, so callers search the result for words instead of indexing it.
    std::string line;
    for (int x = 0; x < size.x; ++x)
        line += char(c[y * size.x + x] & 0xFF);
    return cp866::glyphsToUtf8(line);
}

TScanWindow *scanWindow()
{
    // The cast gives null when the desktop has no current view or another kind of view is current,
    // so flush handlers can call this at any moment of a run to ask whether the scan window is up.
    return TProgram::deskTop ? dynamic_cast<TScanWindow *>(TProgram::deskTop->current) : nullptr;
}

/// The button of a group with this title (UTF-8).
TButton *buttonIn(TGroup &g, const char *title)
{
    // The views of a group form a ring in which last->next is the first view. Starting at last and
    // stepping before looking visits each view once and last at the end. The group must have at
    // least one view.
    TView *v = g.last;
    do {
        v = v->next;
        if (auto *b = dynamic_cast<TButton *>(v); b && cp866::toUtf8(b->title) == title)
            return b;
    } while (v != g.last);
    // This records a failure without leaving the function, as gtest's fatal checks work only in
    // functions that return void. The caller then gets null.
    ADD_FAILURE() << "no button " << title;
    return nullptr;
}

// Gives a rectangle as text, left, top, right, bottom, so that lists of places compare as strings
// and a failed check prints readable numbers.
std::string place(const TRect &r)
{
    return "(" + std::to_string(r.a.x) + ", " + std::to_string(r.a.y) + ", " +
           std::to_string(r.b.x) + ", " + std::to_string(r.b.y) + ")";
}

/// The card states of a scan from bottom to top of the band, all muted.
std::vector<CardState> wholeBandMuted()
{
    // Both ends of the band count: 21000 kHz in steps of 50 give 420 steps and so 421 states.
    std::vector<CardState> out;
    for (std::uint32_t kHz = 87000; kHz <= 108000; kHz += 50)
        out.push_back({kHz, false});
    return out;
}

// Compares everything the card went through during the scan, not just its end state, so an extra
// tuning or a moment of sound on the way fails the test too.
TEST_F(TunerTest, F9ScansTheBandAndAddsTheNewStationsAfterThePresets)
{
    // 100.125 MHz is received at 100.10 and 100.15: one station, at the lower of the two.
    bus->setStations({87500, 95000, 100125, 104300});
    // 95.00 is both a preset and on the air, so it counts as already there. 88.00 has no station,
    // which shows that a scan leaves presets it did not hear alone.
    setPresets({{"95.00", "Радио"}, {"88.00", "Тест"}});
    settings = {optSilentSeek, 100, 0};
    // Declared outside the stages because the first one sets it and the second reads it. It marks
    // where the card's history stood just before F9.
    std::size_t before = 0;
    run({[&](TTunerDialog &) {
             EXPECT_EQ(cardKHz(), 95000u) << "the focused preset";
             before = cardStates().size();
             key(kbF9);
         },
         [&](TTunerDialog &d) {
             EXPECT_EQ(scanWindow(), nullptr) << "the window closed at the band's top";
             // New stations come in order of frequency before the trailing empty row. The texts
             // are compared with their padding: an added 87.50 has a blank to fill six characters,
             // while 88.00 stays as it was set.
             EXPECT_EQ(texts(presetFreqs),
                       (Texts{"95.00 ", "88.00", "87.50 ", "100.10", "104.30", ""}));
             EXPECT_EQ(texts(presetNames), (Texts{"Радио", "Тест", "", "", "", ""}));
             EXPECT_EQ(d.freqList->range, 6);
             EXPECT_EQ(d.nameList->range, 6);
             EXPECT_EQ(d.freqList->focused, 0) << "the focus stays on its preset";
             // The expected history has 424 states: the mute at 95.00, the 421 positions of the
             // band, the silent return to 95.00 and last the sound.
             std::vector<CardState> expected{{95000, false}};
             for (const CardState &s : wholeBandMuted())
                 expected.push_back(s);
             expected.push_back({95000, false});
             expected.push_back({95000, true});
             EXPECT_EQ(cardStatesFrom(before), expected)
                 << "muted, each position, back to where it was, then the sound";
             // Bar value 100 stands for 87000 + 100 * 50 = 92000 kHz, hence the 92.00 on the
             // display, though the card itself is back at 95.00.
             EXPECT_EQ(d.tuningBar->value, 100) << "the bar stays";
             EXPECT_EQ(cp866::toUtf8(d.freqLine->data), "92.00 ");
             EXPECT_EQ(d.soundEnabled, 1);
             EXPECT_EQ(d.current, d.nameList);
             // The hint row says what the scan added, and that 95.00 was there already.
             EXPECT_EQ(cp866::toUtf8(d.hintRow->hintText()),
                       " Скан: добавлено в предустановки: 3, уже были там: 1.");
             EXPECT_NE(row(18).find("Скан: добавлено в предустановки: 3"), std::string::npos);
         }});
    EXPECT_EQ(bus->card("aimslab")->errors().size(), 0u);
}

TEST_F(TunerTest, AScanSaysWhatItAddedForAMomentOrUntilAKey)
{
    bus->setStations({95000});
    setPresets({{"95.00", "Радио"}});
    // The same scan is run twice, as the notice has two ways to end: a key, or the clock reaching
    // 5000 ms.
    for (bool byKey : {true, false}) {
        SCOPED_TRACE(byKey ? "a key" : "five seconds");
        restart();
        bus->setStations({95000});
        run({[&](TTunerDialog &) { key(kbF9); },
             [&](TTunerDialog &d) {
                 EXPECT_EQ(cp866::toUtf8(d.hintRow->noticeText()),
                           "Скан: добавлено в предустановки: 0, уже были там: 1.");
                 // The notice takes the place of the hints, so their first word must be gone while
                 // it stands.
                 EXPECT_EQ(row(18).find("Enter"), std::string::npos);
                 if (byKey)
                     key(kbF8);
                 else
                     screen.advance(4999);
             },
             [&](TTunerDialog &d) {
                 if (byKey) {
                     key(kbF8);
                 } else {
                     // At 4999 ms the notice still stands; the one millisecond added next makes it
                     // 5000, where it must be gone.
                     EXPECT_FALSE(d.hintRow->noticeText().empty()) << "not yet";
                     screen.advance(1);
                 }
             },
             [&](TTunerDialog &d) {
                 EXPECT_TRUE(d.hintRow->noticeText().empty());
                 EXPECT_NE(row(18).find("Enter правка"), std::string::npos) << "the hints again";
             }});
    }
}

TEST_F(TunerTest, AScanStoppedKeepsWhatItFoundAndPutsTheCardBack)
{
    struct Case {
        const char *name;
        bool byClick;     ///< started by a click on "F9 скан", else by F9
        bool cancelByEsc; ///< else by a click on "Отмена"
        bool soundBefore;
    };
    const Case cases[] = {
        {"F9, then Esc", false, true, true},
        {"a click on its hint, then Отмена, with the sound off", true, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        // Only the trailing row: the card has no frequency yet, so it goes to the bar's.
        setPresets({});
        // Bar value 260 is 87000 + 260 * 50 = 100000 kHz, the frequency the card must have after
        // the scan.
        settings = {0, 260, 0};
        std::string window[3];
        // Lets the flush handler act once. Without it, each later flush with the window still open
        // would send another Esc or click.
        bool stopped = false;
        run({[&](TTunerDialog &d) {
                 if (!c.soundBefore)
                     screen.click(at(button(d, "Звук"), 3, 0));
                 else
                     key(kbF8); // nothing: the next stage runs
                 screen.onFlush = [&](const ushort *cells, TPoint size) {
                     TScanWindow *w = scanWindow();
                     // 96.00 lies above the station at 95.00 and below the next one at 100.10, so
                     // exactly three stations have been found when the scan is stopped.
                     if (stopped || !w || cardKHz() < 96000)
                         return;
                     stopped = true;
                     const TPoint o = w->makeGlobal({0, 0});
                     window[0] = rowOf(cells, size, o.y);
                     window[1] = rowOf(cells, size, o.y + 2);
                     window[2] = rowOf(cells, size, o.y + 3);
                     if (c.cancelByEsc)
                         key(kbEsc);
                     else
                         screen.click(at(buttonIn(*w, "Отмена"), 3, 0));
                 };
             },
             [&](TTunerDialog &d) {
                 EXPECT_EQ(d.soundEnabled, c.soundBefore ? 1 : 0);
                 // Column 44 of the hint row falls inside "F9 скан", which takes columns 42 to 48
                 // after the three hints before it. A change to those hints' wording moves it.
                 if (c.byClick)
                     screen.click(at(d.hintRow, 44, 0));
                 else
                     key(kbF9);
             },
             [&](TTunerDialog &d) {
                 screen.onFlush = nullptr;
                 EXPECT_TRUE(stopped);
                 EXPECT_EQ(scanWindow(), nullptr);
                 EXPECT_NE(window[0].find(" Скан диапазона "), std::string::npos) << window[0];
                 EXPECT_NE(window[1].find("Частота 96.00"), std::string::npos) << window[1];
                 EXPECT_NE(window[1].find("Найдено 3"), std::string::npos) << window[1];
                 EXPECT_NE(window[2].find("█░"), std::string::npos) << window[2];
                 EXPECT_EQ(texts(presetFreqs), (Texts{"87.50 ", "91.20 ", "95.00 ", ""}))
                     << "nothing from above where it stopped";
                 // The trailing row was row 0 before the scan. Three stations went in ahead of it,
                 // so staying on it means the focus is now 3.
                 EXPECT_EQ(d.freqList->focused, 3) << "still on the trailing row";
                 EXPECT_EQ(cardKHz(), 100000u) << "the bar's frequency";
                 EXPECT_EQ(cardSound(), c.soundBefore);
                 EXPECT_EQ(d.soundEnabled, c.soundBefore ? 1 : 0);
             }});
    }
}

TEST_F(TunerTest, AScanNamesTheStationsWithTheirRdsNames)
{
    TFakeCard card;
    // The swap must be declared after the card: it is then destroyed first, and radio forwards to
    // the earlier card again before this one is gone.
    TCardSwap swap(card);
    // The first station is heard at 91.15, 91.20 and 91.25 and must be stored once, at the middle.
    // The second has no RDS name, so its preset name must stay empty.
    card.stations = {{91150, 91250, 70, 1, "Маяк"_cp866}, {101700, 101700, 40, 0, ""}};
    setPresets({{"104.30", "Бизнес"}});
    run({[&](TTunerDialog &) { key(kbF9); },
         [&](TTunerDialog &) {
             EXPECT_EQ(texts(presetFreqs), (Texts{"104.30", "91.20 ", "101.70", ""}));
             EXPECT_EQ(texts(presetNames), (Texts{"Бизнес", "Маяк", "", ""}));
             EXPECT_EQ(card.freq, 104300u);
         }});
}

TEST_F(TunerTest, AScanAddsNoStationThatIsAPresetAtAStepBeside)
{
    // A station is heard over a run of positions and found at its middle, while the seek that
    // stored its preset stopped at the run's edge, or the user typed the step beside it.
    struct Case {
        const char *name;
        TFakeCard::Station station;
        const char *preset;
        Texts freqs; ///< after the scan
    };
    // Distance from the middle alone does not decide. The run from 101.60 to 101.80 has its middle
    // at 101.70, two steps from each edge, yet a preset at an edge is that station. Beside a
    // one-step run, two steps away is already another station.
    const Case cases[] = {
        {"preset at the run's lower edge", {101600, 101800}, "101.60", {"101.60", ""}},
        {"preset at the run's upper edge", {101600, 101800}, "101.80", {"101.80", ""}},
        {"preset a step below a one-step run", {101700, 101700}, "101.65", {"101.65", ""}},
        {"preset a step above a one-step run", {101700, 101700}, "101.75", {"101.75", ""}},
        {"preset two steps beside is another station",
         {101700, 101700},
         "101.60",
         {"101.60", "101.70", ""}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        TFakeCard card;
        TCardSwap swap(card);
        card.stations = {c.station};
        setPresets({{c.preset, "Своя"}});
        run({[&](TTunerDialog &) { key(kbF9); },
             [&](TTunerDialog &d) {
                 EXPECT_EQ(texts(presetFreqs), c.freqs);
                 EXPECT_EQ(texts(presetNames).size(), c.freqs.size());
                 // The two lists show the same rows side by side, so they must keep the same
                 // length whether or not a row was added.
                 EXPECT_EQ(d.freqList->range, d.nameList->range);
             }});
    }
}

TEST_F(TunerTest, ACardsOwnFastScanShowsHowItGoesAndEscStopsItWithWhatItFound)
{
    TFakeCard card;
    TCardSwap swap(card);
    card.hasFastScan = true;
    const std::vector<TFoundStation> sweep = {{91200, ""}, {101700, ""}, {104300, ""}};
    // The first two steps are the sweep, the other three the reading of names. The last two carry
    // the same stations, so stopScan hands over the same result even if one more step is asked for
    // before Esc is handled.
    card.fastSteps = {{95000, false, {}},
                      {108000, false, {}},
                      {91200, true, sweep},
                      {101700, true, {{91200, "Маяк"_cp866}, {101700, ""}, {104300, ""}}},
                      {104300, true, {{91200, "Маяк"_cp866}, {101700, ""}, {104300, ""}}}};
    setPresets({{"104.30", "Бизнес"}});
    std::vector<std::string> shown;
    bool stopped = false;
    run({[&](TTunerDialog &) {
             screen.onFlush = [&](const ushort *cells, TPoint size) {
                 TScanWindow *w = scanWindow();
                 if (!w)
                     return;
                 const int y = w->makeGlobal({0, 0}).y;
                 const std::string line =
                     rowOf(cells, size, y + 2) + "|" + rowOf(cells, size, y + 3);
                 if (shown.empty() || shown.back() != line)
                     shown.push_back(line);
                 if (!stopped && line.find("Названия... 101.70") != std::string::npos) {
                     stopped = true;
                     key(kbEsc);
                 }
             };
             key(kbF9);
         },
         [&](TTunerDialog &) {
             screen.onFlush = nullptr;
             EXPECT_TRUE(stopped);
             // The first unmute comes from the dialog's start, before F9. Tunings are missing here
             // because the fake card lists them only when testWaitMs is 0 or more.
             EXPECT_EQ(card.calls, (std::vector<std::string>{"unmute", "mute", "startScan",
                                                             "stopScan", "unmute"}));
             // A scan that ran to its end would need a sixth call, the one that returns 0 after
             // the five steps.
             EXPECT_LE(card.progressCalls, int(card.fastSteps.size())) << "stopped before its end";
             EXPECT_EQ(texts(presetFreqs), (Texts{"104.30", "91.20 ", "101.70", ""}));
             EXPECT_EQ(texts(presetNames), (Texts{"Бизнес", "Маяк", "", ""}));
             EXPECT_EQ(card.freq, 104300u);
         }});
    // The frequency and the bar follow the sweep, then the names, each with the count found.
    const auto showed = [&](const char *what, const char *count, const char *bar) {
        // All three parts must stand in the same recorded line, so the bar is checked at the very
        // moment its text was on the screen.
        for (const std::string &l : shown)
            if (l.find(what) != std::string::npos && l.find(count) != std::string::npos &&
                l.find(bar) != std::string::npos)
                return true;
        return false;
    };
    std::string all;
    for (const std::string &l : shown)
        all += l + "\n";
    // The sweep's bar follows the frequency: 95.00 is 8000 of 21000 kHz, which fills 14 of its 38
    // cells.
    EXPECT_TRUE(showed("Частота 95.00", "Найдено 0", "██████████████░")) << all;
    EXPECT_TRUE(showed("Частота 108.00", "Найдено 0", "██████████████████████████████████████"))
        << all;
    EXPECT_TRUE(showed("Названия... 91.20", "Найдено 3", "░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░"))
        << all;
    // During the names the bar counts stations instead: with one of three done, 38 / 3 fills 12
    // whole cells.
    EXPECT_TRUE(showed("Названия... 101.70", "Найдено 3", "████████████░")) << all;
}

TEST_F(TunerTest, ATerminateRequestDuringAScanEndsItAndThenTheRun)
{
    setPresets({});
    settings = {0, 260, 0};
    bool asked = false;
    // The run has a single stage, because the terminate request ends the dialog as well as the
    // scan.
    run({[&](TTunerDialog &) {
        screen.onFlush = [&](const ushort *, TPoint) {
            if (!asked && scanWindow() && cardKHz() >= 96000) {
                asked = true;
                screen.pushTerminate();
            }
        };
        key(kbF9);
    }});
    // The handler refers to a local of this test, so it is taken off before the test returns; no
    // later stage is there to do it.
    screen.onFlush = nullptr;
    EXPECT_TRUE(asked);
    EXPECT_EQ(texts(presetFreqs), (Texts{"87.50 ", "91.20 ", "95.00 ", ""}));
    EXPECT_EQ(cardKHz(), 100000u);
    EXPECT_TRUE(cardSound());
}

TEST_F(TunerTest, TheScanWindowStaysCentredOnEachNewScreenSize)
{
    // Opened on 80 by 25, then the smallest screen and a large one while the scan runs.
    struct Size {
        std::uint32_t fromKHz; ///< the size comes once the scan has passed this frequency
        TPoint screen;
        TRect window; ///< where the window is afterwards
    };
    // The window is 44 by 8. On 75 by 11 the halves are rounded down, (75 - 44) / 2 = 15 and (11 -
    // 8) / 2 = 1; on 132 by 50 they come out even, at 44 and 21.
    const Size sizes[] = {{90000, {75, 11}, TRect(15, 1, 59, 9)},
                          {95000, {132, 50}, TRect(44, 21, 88, 29)}};
    std::size_t next = 0;
    std::vector<std::string> seen;
    run({[&](TTunerDialog &) {
             screen.onFlush = [&](const ushort *, TPoint size) {
                 TScanWindow *w = scanWindow();
                 if (!w)
                     return;
                 screen.advance(10); // each step of the scan takes its time
                 // next is already one past the size last asked for. A flush still at the old size
                 // is passed over, and the count of seen places lets each size be noted once.
                 if (next > 0 && size == sizes[next - 1].screen &&
                     seen.size() < next) // the first screen at the new size
                     seen.push_back(place(w->getBounds()));
                 if (next < std::size(sizes) && cardKHz() >= sizes[next].fromKHz)
                     screen.pushResize(sizes[next++].screen);
             };
             key(kbF9);
         },
         [&](TTunerDialog &) {
             screen.onFlush = nullptr;
             EXPECT_EQ(scanWindow(), nullptr);
         }});
    std::vector<std::string> expected;
    for (const Size &s : sizes)
        expected.push_back(place(s.window));
    EXPECT_EQ(seen, expected);
}

TEST_F(TunerTest, F9DuringASilentSeekEndsItAndScansWithoutTheSoundComingOnBetween)
{
    setPresets({});
    settings = {optSilentSeek, 262, 0}; // 100.10 MHz; the seek up goes on to 101.70
    std::size_t atF9 = 0;
    run({[&](TTunerDialog &) { key(kbTab); }, // the bar: the card follows it
         [&](TTunerDialog &) {
             screen.onFlush = [&](const ushort *, TPoint) {
                 // The history is never empty at this point, so 0 can mean that F9 has not been
                 // sent yet.
                 if (atF9 == 0 && cardKHz() == 100500) {
                     atF9 = cardStates().size();
                     key(kbF9);
                 }
             };
             type(">");
         },
         [&](TTunerDialog &d) {
             screen.onFlush = nullptr;
             ASSERT_NE(atF9, 0u);
             EXPECT_EQ(d.seekDirection, 0);
             EXPECT_EQ(d.soundEnabled, 1) << "a seek ends with the sound on";
             std::vector<CardState> states = cardStatesFrom(atF9);
             // The seek stays between 100.10 and 101.70, so the first silent 87.00 after F9 is
             // where the scan begins.
             const auto bottom = std::find(states.begin(), states.end(), CardState{87000, false});
             ASSERT_NE(bottom, states.end()) << "no scan";
             ASSERT_NE(bottom, states.begin());
             // The state just before the scan's first is where the seek ended. It may be some
             // steps past 100.50, as the seek can go on until F9 is handled, so only a range is
             // checked.
             const std::uint32_t seekKHz = (bottom - 1)->kHz;
             EXPECT_GE(seekKHz, 100500u);
             EXPECT_LT(seekKHz, 101700u);
             EXPECT_EQ(states.back(), (CardState{seekKHz, true}))
                 << "back where the seek was, with the sound on as at a seek's end";
             // The last state is the one that may have sound; with it removed, all the others must
             // be silent.
             states.pop_back();
             for (const CardState &s : states)
                 EXPECT_FALSE(s.sound) << "the sound came on before the scan ended: " << s;
             EXPECT_EQ(texts(presetFreqs), (Texts{"87.50 ", "91.20 ", "95.00 ", "100.10", "101.70",
                                                  "104.30", "107.40", ""}));
         }});
}

} // namespace
