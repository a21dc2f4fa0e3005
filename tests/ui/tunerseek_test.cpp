// The seek: one station test per idle call, one step of the bar per posted command, the sound
// during and after it, and Esc while it runs.

#include "tunerfixture.h"

namespace
{

using Talk = std::vector<std::string>;

TEST_F(TunerTest, SeekUpAsTraced)
{
    // Silent seek on, the bar at 100.00 MHz, the next station at 100.10 MHz.
    settings = {optSilentSeek, 260, 0};
    std::size_t before = 0;
    run({[&](TTunerDialog &d) {
             EXPECT_EQ(d.tuningBar->value, 260);
             before = traceLines().size();
             type(">");
         },
         [&](TTunerDialog &d) {
             EXPECT_EQ(cardTalk(before), (Talk{"0 off", "100050 off", "test", "100100 off", "test",
                                               "test", "test", "100100 on"}));
             EXPECT_EQ(d.tuningBar->value, 262);
             EXPECT_EQ(cp866::toUtf8(d.freqLine->data), "100.10");
             EXPECT_EQ(d.seekDirection, 0);
             EXPECT_EQ(d.soundEnabled, 1);
             EXPECT_EQ(seekPending, 0);
             EXPECT_EQ(texts(presetFreqs), (std::vector<std::string>{""})) << "nothing stored";
             EXPECT_EQ(cells(screen.size().y - 3, 2, 8), "100.10");
         }});
    EXPECT_EQ(bus->card("aimslab")->errors().size(), 0u);
}

TEST_F(TunerTest, EachFrequencyOfASeekReachesTheScreenBeforeItsStationTest)
{
    // A station test holds the loop for the card's waits: without the screen sent first, the
    // display would stand still through the seek and jump to the station at its end.
    settings = {optSilentSeek, 258, 0};
    std::vector<std::string> shown; // the frequency display of each screen sent
    run({[&](TTunerDialog &) {
             screen.onFlush = [&](const ushort *c, TPoint size) {
                 std::string display;
                 for (int x = 2; x < 8; ++x)
                     display += char(c[(size.y - 3) * size.x + x] & 0xFF);
                 if (shown.empty() || shown.back() != display)
                     shown.push_back(display);
             };
             type(">");
         },
         [&](TTunerDialog &) {
             screen.onFlush = nullptr;
             EXPECT_EQ(shown, (std::vector<std::string>{"99.95 ", "100.00", "100.05", "100.10"}));
         }});
}

TEST_F(TunerTest, SeekStopsAtTheBandEdgesWithoutTestingThere)
{
    struct Case {
        const char *name;
        short start;
        const char *key;
        Talk talk; // after the start
        int end;
    };
    const Case cases[] = {
        {"up to the top",
         418,
         ">",
         {"0 off", "107950 off", "test", "108000 off", "108000 on"},
         420},
        {"down to the bottom", 2, "<", {"0 off", "87050 off", "test", "87000 off", "87000 on"}, 0},
        {"up at the top does nothing", 420, ">", {}, 420},
        {"down at the bottom does nothing", 0, "<", {}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        bus->setStations({});
        settings = {optSilentSeek, c.start, 0};
        std::size_t before = 0;
        run({[&](TTunerDialog &) {
                 before = traceLines().size();
                 type(c.key);
             },
             [&](TTunerDialog &d) {
                 EXPECT_EQ(cardTalk(before), c.talk);
                 EXPECT_EQ(d.tuningBar->value, c.end);
                 EXPECT_EQ(d.seekDirection, 0);
             }});
    }
}

TEST_F(TunerTest, SeekWithoutSilentSeekKeepsTheSoundAndEndsWithItOn)
{
    settings = {0, 260, 0};
    std::size_t before = 0;
    run({[&](TTunerDialog &) {
             key(kbTab);   // the bar
             key(kbEnter); // the default button: sound off
         },
         [&](TTunerDialog &d) {
             EXPECT_EQ(d.soundEnabled, 0);
             before = traceLines().size();
             type(">");
         },
         [&](TTunerDialog &d) {
             EXPECT_EQ(cardTalk(before), (Talk{"100050 off", "test", "100100 off", "test", "test",
                                               "test", "100100 on"}));
             EXPECT_EQ(d.soundEnabled, 1);
         }});
}

TEST_F(TunerTest, SoundDuringASilentSeekTurnsItOnForTheRest)
{
    settings = {optSilentSeek, 259, 0};
    std::size_t before = 0;
    run({[&](TTunerDialog &) { key(kbTab); },
         [&](TTunerDialog &) {
             before = traceLines().size();
             type(">");
             key(kbEnter); // handled before the first station test
         },
         [&](TTunerDialog &d) {
             EXPECT_EQ(cardTalk(before),
                       (Talk{"99950 off", "100000 off", "100000 on", "test", "100050 on", "test",
                             "100100 on", "test", "test", "test"}));
             EXPECT_EQ(d.soundEnabled, 1);
         }});
}

TEST_F(TunerTest, EscDuringASeekStopsItWithTheSoundOnAndCloses)
{
    settings = {optSilentSeek | optAutoSave, 100, 0};
    std::size_t before = 0;
    run({[&](TTunerDialog &) {
        before = traceLines().size();
        type(">");
        key(kbEsc); // before the first station test
    }});
    EXPECT_EQ(dryRuns, 0) << "Esc closed the dialog";
    EXPECT_EQ(cardTalk(before), (Talk{"0 off", "92050 off", "92050 on"}));
    EXPECT_EQ(settings.tuningPos, 101) << "the dialog's state was taken on the cancel";
    EXPECT_EQ(seekPending, 1) << "the test that was due never ran";
}

TEST_F(TunerTest, EscThatCancelsAnEditStopsTheSeekAndTheDueTestMovesNothing)
{
    setPresets({{"96.00", "Ретро"}}); // no station there
    settings = {optSilentSeek, 260, 0};
    std::size_t before = 0;
    run({[&](TTunerDialog &) {
             before = traceLines().size();
             type(">");
             key(kbEnter); // an edit, then Esc, both before the station test that is due
             key(kbEsc);
         },
         [&](TTunerDialog &d) {
             // Esc turns the sound on and the list, current again, has the card follow its
             // preset; the test that was due still runs once, on that frequency.
             EXPECT_EQ(cardTalk(before),
                       (Talk{"96000 off", "100050 off", "100050 on", "96000 on", "test"}));
             EXPECT_EQ(d.tuningBar->value, 261) << "the step the test posted moved nothing";
             EXPECT_EQ(d.seekDirection, 0);
             EXPECT_EQ(seekPending, 0);
             EXPECT_EQ(d.current, d.nameList) << "the dialog stayed open";
             EXPECT_EQ(texts(presetNames), (std::vector<std::string>{"Ретро", ""}));
         }});
}

TEST_F(TunerTest, CloseDuringASilentSeekLeavesTheSoundOff)
{
    settings = {optSilentSeek, 100, 0};
    std::size_t before = 0;
    run({[&](TTunerDialog &) {
        before = traceLines().size();
        type(">");
        key(kbAltF3); // before the first station test
    }});
    EXPECT_EQ(dryRuns, 0) << "Alt-F3 closed the dialog";
    EXPECT_EQ(cardTalk(before), (Talk{"0 off", "92050 off"}));
    EXPECT_FALSE(cardSound()) << "only Esc turns the sound on as it ends a seek";
}

TEST_F(TunerTest, SeekFromAListStaysOnItsStationUntilTheFocusMovesToAnotherRow)
{
    setPresets({{"95.00", "Ретро"}, {"98.00", "Джаз"}});
    settings = {optSilentSeek, 260, 0};
    std::size_t before = 0;
    run({[&](TTunerDialog &) {
             EXPECT_EQ(cardKHz(), 95000u) << "the first event tuned the focused preset";
             before = traceLines().size();
             type(">");
         },
         [&](TTunerDialog &d) {
             EXPECT_EQ(cardTalk(before), (Talk{"95000 off", "100050 off", "test", "100100 off",
                                               "test", "test", "test", "100100 on"}));
             EXPECT_EQ(d.current, d.nameList) << "the list kept the focus";
             EXPECT_EQ(d.tuningBar->value, 262);
             EXPECT_EQ(cardKHz(), 100100u) << "the card stays on the station found";
             EXPECT_EQ(cp866::toUtf8(d.freqLine->data), "100.10");
             key(kbDown);
         },
         [&](TTunerDialog &) {
             EXPECT_EQ(cardKHz(), 98000u) << "another row: the list follows the focus again";
             key(kbUp);
         },
         [&](TTunerDialog &) { EXPECT_EQ(cardKHz(), 95000u) << "and back on the first row"; }});
}

TEST_F(TunerTest, ACommandAbandonsAnEditEvenTheSeeksOwnStep)
{
    setPresets({{"95.00", "Ретро"}});
    settings = {optSilentSeek, 260, 0};
    run({[&](TTunerDialog &) {
             type(">");
             key(kbEnter); // an edit starts before the station test posts cmSeekStep
             type("Х");
         },
         [&](TTunerDialog &d) {
             EXPECT_FALSE(d.editLine->getState(sfVisible));
             EXPECT_EQ(d.current, d.optionBoxes);
             EXPECT_EQ(texts(presetNames), (std::vector<std::string>{"Ретро", ""}));
             EXPECT_EQ(d.tuningBar->value, 262) << "the seek went on to the station";
         }});
}

TEST_F(TunerTest, IdleTestsOnlyWhenASeekStepIsDue)
{
    run({[&](TTunerDialog &) {
        const std::size_t before = traceLines().size();
        seekPending = 0;
        app->idle();
        EXPECT_EQ(cardTalk(before), Talk{}) << "no test, nothing posted";
        TEvent e;
        app->getEvent(e);
        EXPECT_EQ(e.what, evNothing);

        radio.setFrequency(100100);
        const std::size_t tuned = traceLines().size();
        seekPending = 1;
        app->idle();
        EXPECT_EQ(seekPending, 0);
        EXPECT_EQ(cardTalk(tuned), (Talk{"test", "test", "test"}));
        app->getEvent(e);
        EXPECT_EQ(e.what, evCommand);
        EXPECT_EQ(e.message.command, cmSeekStop);

        radio.setFrequency(100000);
        const std::size_t off = traceLines().size();
        seekPending = 1;
        app->idle();
        EXPECT_EQ(seekPending, 0);
        EXPECT_EQ(cardTalk(off), (Talk{"test"}));
        app->getEvent(e);
        EXPECT_EQ(e.what, evCommand);
        EXPECT_EQ(e.message.command, cmSeekStep);
    }});
}

TEST_F(TunerTest, ASeekWhoseFirstStepIsWhereTheCardAlreadyIsTestsThere)
{
    // The card is at the focused preset, 100.10 MHz, the bar one step below it: the seek's
    // first step brings the bar to where the card is, and the station there is found.
    setPresets({{"100.10", ""}});
    settings = {optSilentSeek, 261, 0};
    run({[&](TTunerDialog &) {
             EXPECT_EQ(cardKHz(), 100100u);
             type(">");
         },
         [&](TTunerDialog &d) {
             EXPECT_EQ(d.seekDirection, 0);
             EXPECT_EQ(d.tuningBar->value, 262);
             EXPECT_EQ(cp866::toUtf8(d.freqLine->data), "100.10");
             EXPECT_TRUE(cardSound());
         }});
}

} // namespace
