// The indicator right of the frequency display: the sound, a seek and its direction, a station
// at the tuned frequency with its signal, stereo and RDS name, what does not fit at the hint
// row's right end, and the idle station test at most once a second.

#include "fakecard.h"
#include "tunerfixture.h"

#include <cstring>

namespace
{

/// Row y of the cells of a screen as sent, columns x0 to x1, in UTF-8.
std::string cellsOf(const ushort *c, TPoint size, int y, int x0, int x1)
{
    std::string line;
    for (int x = x0; x < x1; ++x)
        line += char(c[y * size.x + x] & 0xFF);
    return cp866::glyphsToUtf8(line);
}

std::string trimmed(std::string s)
{
    const auto b = s.find_first_not_of(' ');
    if (b == std::string::npos)
        return "";
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

class IndicatorTest : public TunerTest
{
protected:
    /// The indicator's cells, and the hint row's right end after its hints, as the screen
    /// shows them now.
    std::string shown() { return trimmed(cells(22, 10, 20)); }
    std::string extra() { return trimmed(cells(18, hintsEnd(), 79)); }
    /// The screen column after the hints as the hint row draws them now.
    int hintsEnd() { return 1 + int(dialog().hintRow->hintText().size()); }
};

TEST_F(IndicatorTest, TellsWhenTheSoundIsOff)
{
    run({[&](TTunerDialog &d) {
             EXPECT_EQ(shown(), "");
             screen.click(at(button(d, "Звук"), 3, 0));
         },
         [&](TTunerDialog &d) {
             EXPECT_EQ(shown(), "тихо");
             EXPECT_FALSE(cardSound());
             screen.click(at(button(d, "Звук"), 3, 0));
         },
         [&](TTunerDialog &) { EXPECT_EQ(shown(), ""); }});
}

TEST_F(IndicatorTest, ShowsASeekItsDirectionAndTheStationItStopsAt)
{
    struct Case {
        const char *key;
        short silent;
        std::vector<std::string> seen; ///< indicator | hint row end, each change
    };
    const Case cases[] = {
        {">", optSilentSeek, {" | ", "поиск > | тихо", "станция | "}},
        {"<", optSilentSeek, {" | ", "< поиск | тихо", "станция | "}},
        {">", 0, {" | ", "поиск > | ", "станция | "}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.key) + (c.silent ? " silent" : ""));
        restart();
        settings = {c.silent, 262, 0}; // 100.10 MHz, between 95.00 and 101.70
        std::vector<std::string> seen;
        run({[&](TTunerDialog &) {
                 screen.onFlush = [&](const ushort *cells, TPoint size) {
                     const std::string s = trimmed(cellsOf(cells, size, 22, 10, 20)) + " | " +
                                           trimmed(cellsOf(cells, size, 18, hintsEnd(), 79));
                     if (seen.empty() || seen.back() != s)
                         seen.push_back(s);
                 };
                 key(kbTab); // the bar: the card follows it
             },
             [&](TTunerDialog &) { type(c.key); },
             [&](TTunerDialog &d) {
                 screen.onFlush = nullptr;
                 EXPECT_EQ(d.seekDirection, 0);
                 EXPECT_EQ(seen, c.seen);
             }});
    }
}

TEST_F(IndicatorTest, TestsForAStationAtMostOnceASecondWhileIdle)
{
    TFakeCard card;
    TCardSwap swap(card);
    card.stations = {{100100, 100100, 60, 1, "BBC R4"}};
    setPresets({{"100.10", ""}});
    settings = {optSilentSeek, 262, 0}; // the bar, and so the display, at 100.10 too
    run({[&](TTunerDialog &) {
             EXPECT_EQ(card.freq, 100100u) << "the focused preset";
             EXPECT_EQ(card.tests, 0);
             EXPECT_EQ(shown(), "");
             screen.advance(999);
         },
         [&](TTunerDialog &) {
             EXPECT_EQ(card.tests, 0) << "not yet a second";
             screen.advance(1);
         },
         [&](TTunerDialog &) {
             EXPECT_EQ(card.tests, 1);
             EXPECT_EQ(shown(), "станция █▌") << "a signal of 60";
             EXPECT_EQ(extra(), "BBC R4  стерео") << "no room left at the indicator";
             key(kbF8); // events, but no time passes
             key(kbF8);
         },
         [&](TTunerDialog &d) {
             EXPECT_EQ(card.tests, 1);
             screen.click(at(button(d, "Звук"), 3, 0));
             screen.advance(1000);
         },
         [&](TTunerDialog &) {
             EXPECT_EQ(card.tests, 2);
             EXPECT_EQ(shown(), "тихо █▌") << "each word where it first fits";
             EXPECT_EQ(extra(), "станция  BBC R4  стерео") << "the hints shorten for them";
             card.stations.clear(); // the station goes off the air
             screen.advance(1000);
         },
         [&](TTunerDialog &) {
             EXPECT_EQ(card.tests, 3);
             EXPECT_EQ(shown(), "тихо");
             EXPECT_EQ(extra(), "");
         }});
}

TEST_F(IndicatorTest, ASignalBarWhereTheCardGradesItsSignal)
{
    struct Case {
        int signal;
        const char *shown;
    };
    const Case cases[] = {{-1, ""},   {0, "░░"},  {1, "▌░"},  {25, "▌░"},
                          {26, "█░"}, {50, "█░"}, {75, "█▌"}, {100, "██"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.signal);
        restart();
        TFakeCard card;
        TCardSwap swap(card);
        card.quietSignal = c.signal; // no station: the bar alone
        setPresets({{"99.00", ""}});
        settings = {optSilentSeek, 240, 0}; // the display at 99.00 too
        run({[&](TTunerDialog &) { screen.advance(1000); },
             [&](TTunerDialog &) { EXPECT_EQ(shown(), c.shown); }});
    }
}

TEST_F(IndicatorTest, ATuningForgetsWhatTheTestBeforeFound)
{
    // The AIMSlab card tells no more than whether a station is there: no bar, no stereo.
    setPresets({{"95.00", ""}, {"96.00", ""}});
    settings = {optSilentSeek, 160, 0}; // the display at 95.00 too
    run({[&](TTunerDialog &) { screen.advance(1000); },
         [&](TTunerDialog &) {
             EXPECT_EQ(shown(), "станция");
             key(kbDown); // the next preset: the card follows, the display stays
         },
         [&](TTunerDialog &) {
             EXPECT_EQ(cardKHz(), 96000u);
             EXPECT_EQ(shown(), "► 96.00") << "not tested here yet";
             EXPECT_EQ(extra(), "");
         }});
}

TEST_F(IndicatorTest, AfterANewSizeTheHintRowEndShowsWhatFitsThere)
{
    TFakeCard card;
    TCardSwap swap(card);
    card.stations = {{100100, 100100, 60, 1, "BBC R4"}};
    setPresets({{"100.10", ""}});
    settings = {optSilentSeek, 262, 0};
    // What the hint row shows after its hints, up to the frame.
    auto hintEnd = [&] {
        const std::string r = cells(18, hintsEnd(), screen.size().x);
        return trimmed(r.substr(0, r.rfind("║")));
    };
    run({[&](TTunerDialog &) { screen.advance(1000); },
         [&](TTunerDialog &d) {
             EXPECT_EQ(hintEnd(), "BBC R4  стерео");
             EXPECT_EQ(cp866::toUtf8(d.hintRow->hintText()),
                       " Enter правка  Ins/Del строка  < > поиск  F9 скан  F1  Esc")
                 << "the last hints shortened to their keys";
             screen.pushResize({75, 25});
         },
         [&](TTunerDialog &d) {
             EXPECT_EQ(hintEnd(), "BBC R4  стерео");
             EXPECT_EQ(cp866::toUtf8(d.hintRow->hintText()),
                       " Enter правка  Ins/Del строка  < > поиск  F9  F1  Esc");
             screen.pushResize({120, 25});
         },
         [&](TTunerDialog &d) {
             EXPECT_EQ(hintEnd(), "BBC R4  стерео");
             EXPECT_EQ(cp866::toUtf8(d.hintRow->hintText()),
                       " Enter правка  Ins/Del строка  < > поиск  F9 скан  F1 справка  Esc выход")
                 << "room for all";
         }});
}

TEST_F(IndicatorTest, WhenTheCardPlaysAnotherFrequencyThanTheDisplayItNamesIt)
{
    TFakeCard card;
    TCardSwap swap(card);
    card.stations = {{87500, 87500, 80, 1, "ALPHA"}};
    setPresets({{"87.50", "a"}, {"95.00", "b"}});
    settings = {optSilentSeek, 160, 1}; // the bar and the display at 95.00, the focus on it
    run({[&](TTunerDialog &d) {
             EXPECT_EQ(card.freq, 95000u);
             EXPECT_EQ(cp866::toUtf8(d.freqLine->data), "95.00 ");
             EXPECT_EQ(shown(), "") << "the card plays what the display shows";
             key(kbUp); // the card follows the focus to 87.50, the display stays
             screen.advance(1000);
         },
         [&](TTunerDialog &d) {
             EXPECT_EQ(card.freq, 87500u);
             EXPECT_EQ(cp866::toUtf8(d.freqLine->data), "95.00 ");
             // First the frequency the card plays, then what the test found there.
             EXPECT_EQ(shown(), "► 87.50 ██");
             EXPECT_EQ(extra(), "станция  ALPHA  стерео");
             type(" "); // chosen: the bar and the display come to the card
         },
         [&](TTunerDialog &d) {
             EXPECT_EQ(cp866::toUtf8(d.freqLine->data), "87.50 ");
             EXPECT_EQ(shown(), "станция ██");
             EXPECT_EQ(extra(), "ALPHA  стерео");
         }});
}

TEST_F(IndicatorTest, StationSignalAnEightCharacterNameAndStereoAllShowAt80x25)
{
    TFakeCard card;
    TCardSwap swap(card);
    card.stations = {{101700, 101700, 100, 1, "MAYAK FM"}};
    setPresets({{"101.70", "Маяк"}});
    settings = {optSilentSeek, 294, 0};
    run({[&](TTunerDialog &) { screen.advance(1000); },
         [&](TTunerDialog &) {
             EXPECT_EQ(shown(), "станция ██");
             EXPECT_EQ(extra(), "MAYAK FM  стерео");
             // The hints still fit beside them, the last ones by their keys alone.
             EXPECT_NE(row(18).find("Enter правка"), std::string::npos);
             EXPECT_NE(row(18).find("F1"), std::string::npos);
             EXPECT_NE(row(18).find("Esc"), std::string::npos);
         }});
}

TEST_F(IndicatorTest, WordsCrowdedOutByANoticeComeBackWhenItEnds)
{
    TFakeCard card;
    TCardSwap swap(card);
    card.stations = {{100100, 100100, 60, 1, "MAYAK FM"}};
    setPresets({{"100.10", ""}});
    settings = {optSilentSeek, 262, 0};
    run({[&](TTunerDialog &d) {
             screen.click(at(button(d, "Звук"), 3, 0));
             screen.advance(1000);
         },
         [&](TTunerDialog &) {
             EXPECT_EQ(shown(), "тихо █▌");
             EXPECT_EQ(extra(), "станция  MAYAK FM  стерео");
             key(kbF9);
         },
         [&](TTunerDialog &d) {
             EXPECT_FALSE(d.hintRow->noticeText().empty()) << "what the scan added";
             EXPECT_EQ(extra(), "станция  MAYAK FM") << "no room for the last word beside it";
             screen.advance(5000);
         },
         [&](TTunerDialog &d) {
             EXPECT_TRUE(d.hintRow->noticeText().empty());
             EXPECT_EQ(extra(), "станция  MAYAK FM  стерео") << "the hints' room again";
         }});
}

TEST_F(IndicatorTest, ASoundOutputThatFailedIsShownAtOnce)
{
    TFakeCard card;
    TCardSwap swap(card);
    setPresets({{"99.00", ""}});
    settings = {optSilentSeek, 240, 0};
    run({[&](TTunerDialog &) {
             EXPECT_EQ(shown(), "");
             card.soundGone = true;
             key(kbF8); // any event, no station test
         },
         [&](TTunerDialog &) {
             EXPECT_EQ(shown(), "нет звука");
             EXPECT_EQ(card.tests, 0);
         }});
}

TEST_F(IndicatorTest, AStationTestThatWaitsLeavesTheLoopToTheKeysMeanwhile)
{
    TFakeCard card;
    TCardSwap swap(card);
    card.testWaitMs = 150;
    card.stations = {{100100, 100100, 60, 0, ""}};
    setPresets({{"100.10", ""}, {"101.00", ""}});
    settings = {optSilentSeek, 262, 0};
    run({[&](TTunerDialog &) {
             card.calls.clear();
             screen.advance(1000);
         },
         [&](TTunerDialog &) {
             EXPECT_EQ(card.calls, (std::vector<std::string>{"startStationTest"}));
             EXPECT_EQ(shown(), "") << "no answer yet";
             key(kbTab); // handled at once: the card is not waited for
         },
         [&](TTunerDialog &d) {
             EXPECT_EQ(d.current, d.tuningBar);
             EXPECT_EQ(screen.now(), 1000u) << "no time passed";
             screen.advance(150);
         },
         [&](TTunerDialog &) {
             EXPECT_EQ(card.calls,
                       (std::vector<std::string>{"startStationTest", "finishStationTest"}));
             EXPECT_EQ(shown(), "станция █▌");
             card.calls.clear();
             screen.advance(849);
         },
         [&](TTunerDialog &) {
             // Two wake-ups for each such test: the next one comes two seconds after the last
             // one began, so that the loop wakes at most once a second.
             EXPECT_TRUE(card.calls.empty());
             screen.advance(1001); // two seconds after the test at 1000 ms began
         },
         [&](TTunerDialog &) {
             // A tuning while the answer is awaited: the test is ended first, without its
             // answer, and the card tested again at the next idle moment.
             EXPECT_EQ(card.calls, (std::vector<std::string>{"startStationTest"}));
             key(kbRight);
         },
         [&](TTunerDialog &) {
             ASSERT_GE(card.calls.size(), 3u);
             EXPECT_EQ(card.calls[1], "cancelStationTest");
             EXPECT_EQ(card.calls[2], "setFrequency 100150");
             EXPECT_EQ(shown(), "");
         }});
}

} // namespace

TEST_F(IndicatorTest, LeftAloneTheDialogWakesOnlyForItsStationTestOnceASecond)
{
    TFakeCard card;
    TCardSwap swap(card);
    card.stations = {{100100, 100100, 60, 1, "BBC R4"}};
    setPresets({{"100.10", ""}});
    // Ten seconds pass, each wait lasting exactly as long as the loop asked.
    std::vector<int> limits;
    screen.onEmpty = [&](THeadlessPlatform &s) {
        limits.push_back(s.lastWaitMs);
        if (s.now() < 10000 && s.lastWaitMs > 0)
            s.advance(std::uint64_t(s.lastWaitMs));
    };
    app->runTunerDialog();
    screen.onEmpty = nullptr;
    EXPECT_EQ(card.tests, 10);
    EXPECT_EQ(limits, std::vector<int>(11, 1000)) << "one wake-up a second, for the test";
}

TEST_F(IndicatorTest, ANameDecodedBetweenStationTestsIsShownAtOnceAndTheLoopWaitsOnTheCard)
{
    TFakeCard card;
    TCardSwap swap(card);
    card.stations = {{100100, 100100, 60, 1, ""}};
    card.newsFd = 42;
    setPresets({{"100.10", ""}});
    run({[&](TTunerDialog &) {
             EXPECT_EQ(screen.lastWatchedFd, 42) << "the loop waits on the card's descriptor";
             screen.advance(1000);
         },
         [&](TTunerDialog &) {
             EXPECT_EQ(card.tests, 1);
             EXPECT_EQ(extra(), "станция  █▌  стерео");
             // The card decodes the name 300 ms after the test; its descriptor ends the wait.
             card.stations[0].rdsName = "BBC R4";
             screen.advance(300);
         },
         [&](TTunerDialog &) {
             EXPECT_EQ(card.tests, 1) << "no station test made for it";
             EXPECT_EQ(extra(), "станция  █▌  BBC R4  стерео");
         }});
}

TEST_F(IndicatorTest, WithNoStationTestToComeTheDialogWaitsForInputAlone)
{
    // Nothing tuned (only the trailing row): the indicator has nothing to test.
    std::vector<int> limits;
    screen.onEmpty = [&](THeadlessPlatform &s) {
        limits.push_back(s.lastWaitMs);
        if (limits.size() == 1)
            s.advance(5000);
    };
    app->runTunerDialog();
    screen.onEmpty = nullptr;
    EXPECT_EQ(limits, (std::vector<int>{-1, -1}));
}
