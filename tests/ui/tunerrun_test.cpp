// The tuner run: the terminal it needs, and the settings file however the dialog ends.

#include "tunerfixture.h"

#include <app/tunerrun.h>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

namespace
{

namespace fs = std::filesystem;

// Points SOUND at a fresh temporary directory, so `runTuner` reads and writes `tuner.set` there.
// Tests spell the file in UTF-8; `writeFile` and `file` convert to and from the CP866 bytes on
// disk.
class TunerRunTest : public TunerTest
{
public:
    explicit TunerRunTest(TPoint size = {80, 25}) : TunerTest(size) {}

    void SetUp() override
    {
        TunerTest::SetUp();
        app.reset(); // the run builds its own
        freeSettings();
        // `mkdtemp` overwrites the X's in place, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/fmtuner-run-XXXXXX";
        dir = mkdtemp(pattern);
        setenv("SOUND", dir.c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv("SOUND");
        fs::remove_all(dir);
        TunerTest::TearDown();
    }

    void writeFile(const std::string &utf8)
    {
        // The temporary stream closes at the end of this statement, so the whole text is on disk
        // before a run opens it. An earlier file is truncated.
        std::ofstream(dir / "tuner.set") << cp866::fromUtf8(utf8);
    }
    std::string file() const
    {
        // A file that can't be opened gives empty text, not an error, so a comparison with real
        // content fails plainly.
        std::ifstream in(dir / "tuner.set");
        std::stringstream text;
        text << in.rdbuf();
        return cp866::toUtf8(text.str());
    }

    /// runTuner over scripted stages, as run() does for the dialog alone.
    int runWith(std::vector<std::function<void()>> stages)
    {
        std::size_t next = 0;
        // Each call runs one stage, when the screen has no input left, so the keys one stage
        // queues are handled before the next stage starts. Once the stages are used up the
        // callback does nothing.
        screen.onEmpty = [&](THeadlessPlatform &) {
            if (next < stages.size())
                stages[next++]();
        };
        const int status = runTuner();
        // The callback refers to `next` and `stages`, which end with this function, while `screen`
        // lives on.
        screen.onEmpty = nullptr;
        // Catches a run that ended early: the expectations inside stages that never ran would
        // otherwise be skipped unnoticed.
        EXPECT_EQ(next, stages.size());
        return status;
    }

    fs::path dir;
};

TEST_F(TunerRunTest, TooSmallATerminalIsRefusedBeforeTheSettingsAreRead)
{
    struct Case {
        TPoint size;
        const char *message;
    };
    // Each size misses just one limit by one: 74 columns against 75, then 10 rows against 11, with
    // the other dimension large enough.
    const Case cases[] = {
        {{74, 25}, "fmtuner: Окно терминала слишком мало (74 на 25), нужно хотя бы 75 на 11.\n"},
        {{80, 10}, "fmtuner: Окно терминала слишком мало (80 на 10), нужно хотя бы 75 на 11.\n"},
    };
    writeFile("3 0 0\n95.00 Ретро\n");
    // Copied into a string because the next `setlocale` call may overwrite the buffer the returned
    // pointer names.
    const std::string locale = std::setlocale(LC_CTYPE, nullptr);
    std::setlocale(LC_CTYPE, "C.UTF-8"); // the message is in the terminal's encoding
    for (const Case &c : cases) {
        THeadlessPlatform small(c.size);
        TScreen::setPlatform(&small);
        ::testing::internal::CaptureStderr();
        const int status = runTuner();
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.message);
        EXPECT_EQ(status, 2);
        EXPECT_FALSE(small.started()) << "the terminal was given back";
        EXPECT_EQ(settingsPath, nullptr) << "the settings were not read";
        EXPECT_EQ(presetFreqs, nullptr);
    }
    std::setlocale(LC_CTYPE, locale.c_str());
    // `small` is gone after each pass of the loop, so the platform pointer must return to the
    // fixture's screen before teardown.
    TScreen::setPlatform(&screen);
    EXPECT_EQ(file(), "3 0 0\n95.00 Ретро\n");
}

TEST_F(TunerRunTest, TheSmallestTerminalRunsTheTuner)
{
    // Exactly the minimum in both directions, the accepted side of the limit the refusal test
    // checks from below.
    THeadlessPlatform smallest({minTunerWidth, minTunerHeight});
    TScreen::setPlatform(&smallest);
    bool ran = false;
    smallest.onEmpty = [&](THeadlessPlatform &) {
        // The callback may be called more than once; only the first call looks at the title line.
        if (!ran) {
            EXPECT_NE(smallest.utf8Line(0).find("FM Радио Тюнер"), std::string::npos);
        }
        ran = true;
    };
    EXPECT_EQ(runTuner(), 0);
    EXPECT_TRUE(ran);
    TScreen::setPlatform(&screen);
}

TEST_F(TunerRunTest, TerminateEndsTheRunWithTheSavePolicyAndGivesTheTerminalBack)
{
    struct Case {
        const char *name;
        const char *before;
        const char *after;
    };
    // The third number is the focused row: Down moves it from 0 to 1, and only the case with 3 in
    // front, auto-save on, writes that back. Both cases leave the card on the second preset,
    // 101.70.
    const Case cases[] = {
        {"auto-save on: the state at the end", "3 0 0\n95.00 Ретро\n101.70 Маяк\n",
         "3 0 1\n95.00 Ретро\n101.70 Маяк\n"},
        {"auto-save off: the file stays", "1 0 0\n95.00 Ретро\n101.70 Маяк\n",
         "1 0 0\n95.00 Ретро\n101.70 Маяк\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(c.before);
        // The request to end has a stage of its own, so Down has already been handled when it
        // arrives.
        const int status = runWith({[&] { key(kbDown); }, [&] { screen.pushTerminate(); }});
        EXPECT_EQ(status, 0);
        EXPECT_EQ(file(), c.after);
        EXPECT_FALSE(screen.started());
        EXPECT_EQ(presetFreqs, nullptr) << "the collections were freed";
        EXPECT_EQ(cardKHz(), 101700u) << "the card goes on playing what it was tuned to";
        EXPECT_TRUE(cardSound());
    }
}

TEST_F(TunerRunTest, EscWithAutoSaveSwitchedOffKeepsTheFileButTheBit)
{
    writeFile("3 10 0\n95.00 Ретро\n");
    const int status =
        runWith({[&] {
                     key(kbDown); // a change of this run
                     key(kbDel);  // (on the trailing row: nothing)
                     key(kbShiftTab);
                     key(kbShiftTab); // from the name column back past the first control
                 },
                 [&] {
                     // Makes sure the focus reached the check boxes, since the space below would
                     // otherwise go to another control.
                     EXPECT_EQ(dialog().current, dialog().optionBoxes);
                     key(kbDown); // to "Автосохранение"
                     type(" ");
                     key(kbEsc);
                 }});
    EXPECT_EQ(status, 0);
    // Switching auto-save off takes 2 from the first number, 3 to 1. The focus had moved to the
    // trailing row, yet the third number stays 0: only the option is written.
    EXPECT_EQ(file(), "1 10 0\n95.00 Ретро\n");
}

TEST_F(TunerRunTest, AFocusPastTheLastRowPresetIndexCanNameIsSavedAsThatRow)
{
    // 32767 is the largest signed 16-bit value. With 40000 presets the trailing row has index
    // 40000, which cut to 16 bits would be stored as -25536; the save has to stop at 32767.
    std::string text = "3 0 32767\n";
    for (int i = 0; i < 40000; ++i)
        text += "90.00 N\n";
    writeFile(text);
    runWith({[&] { key(kbCtrlPgDn); }, [&] { screen.pushTerminate(); }});
    EXPECT_EQ(file().substr(0, file().find('\n')), "3 0 32767");
}

TEST_F(TunerRunTest, ALinkOfAnotherUserIsLeftAloneAndTheRunSaysWhyAtItsEnd)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to make a link that belongs to another user";
    const uid_t otherUser = 47101;
    const std::string stored = cp866::fromUtf8("3 0 0\n95.00 Ретро\n101.70 Маяк\n");
    std::ofstream(dir / "presets.txt") << stored;
    fs::create_symlink(dir / "presets.txt", dir / "tuner.set");
    // `lchown` changes the owner of the link itself; `chown` would follow it and change
    // `presets.txt`. Without a foreign owner the rest proves nothing, hence the ASSERT.
    ASSERT_EQ(lchown((dir / "tuner.set").c_str(), otherUser, otherUser), 0);

    const std::string locale = std::setlocale(LC_CTYPE, nullptr);
    std::setlocale(LC_CTYPE, "C.UTF-8");
    ::testing::internal::CaptureStderr();
    const int status = runWith({[&] { key(kbDown); }, [&] { screen.pushTerminate(); }});
    const std::string said = ::testing::internal::GetCapturedStderr();
    std::setlocale(LC_CTYPE, locale.c_str());

    EXPECT_EQ(status, 0);
    EXPECT_EQ(said, "fmtuner: " + (dir / "tuner.set").string() +
                        " - символическая ссылка другого пользователя: по ней настройки не "
                        "читаются и не пишутся.\n")
        << "said once, for the load and the save";
    // A save that renamed a new file over this name would leave a regular file here and the target
    // untouched, so both are checked.
    EXPECT_TRUE(fs::is_symlink(dir / "tuner.set"));
    std::ifstream in(dir / "presets.txt");
    std::stringstream now;
    now << in.rdbuf();
    EXPECT_EQ(now.str(), stored) << "the file the link names is as it was";
}

TEST_F(TunerRunTest, AFailedSaveIsSaidOnceTheTerminalIsGivenBack)
{
    // Replaces the directory set in `SetUp` with one that doesn't exist, so the save has nowhere
    // to go.
    setenv("SOUND", (dir / "missing").c_str(), 1);
    const std::string locale = std::setlocale(LC_CTYPE, nullptr);
    std::setlocale(LC_CTYPE, "C.UTF-8");
    ::testing::internal::CaptureStderr();
    const int status = runWith({[&] {
                                    key(kbShiftTab);
                                    key(kbShiftTab);
                                },
                                [&] {
                                    EXPECT_EQ(dialog().current, dialog().optionBoxes);
                                    key(kbDown); // to "Автосохранение"
                                    // Toggling the option gives the run something to save, and
                                    // with it the failure to report.
                                    type(" ");
                                    key(kbEsc);
                                }});
    const std::string said = ::testing::internal::GetCapturedStderr();
    std::setlocale(LC_CTYPE, locale.c_str());
    // A failed save doesn't alter the status; 2 is what a refused terminal returns.
    EXPECT_EQ(status, 0) << "the tuner ran";
    EXPECT_EQ(said, "fmtuner: Настройки не сохранены в " +
                        (dir / "missing" / "tuner.set").string() + ": нет такого каталога.\n");
    EXPECT_FALSE(fs::exists(dir / "missing"));
}

TEST_F(TunerRunTest, ChangesLeftUnsavedByAutoSaveOffAreSaid)
{
    struct Case {
        const char *name;
        const char *before; // null: no file
        std::vector<std::function<void()>> stages;
        const char *said;
    };
    const char *const unsaved = "fmtuner: Изменения не сохранены: автосохранение выключено.\n";
    // Moving the focus counts as a change just as deleting does. In the last case the option
    // itself is saved, but the focus move made before it isn't, so the message still appears.
    const Case cases[] = {
        {"nothing changed",
         "1 0 0\n95.00 Ретро\n101.70 Маяк\n",
         {[&] { screen.pushTerminate(); }},
         ""},
        {"nothing changed, no file", nullptr, {[&] { screen.pushTerminate(); }}, ""},
        {"the focused preset moved",
         "1 0 0\n95.00 Ретро\n101.70 Маяк\n",
         {[&] { key(kbDown); }, [&] { screen.pushTerminate(); }},
         unsaved},
        {"a preset deleted",
         "1 0 0\n95.00 Ретро\n101.70 Маяк\n",
         {[&] { key(kbDel); }, [&] { key(kbEsc); }},
         unsaved},
        {"auto-save switched off, focus moved",
         "3 0 0\n95.00 Ретро\n101.70 Маяк\n",
         {[&] {
              key(kbDown);
              key(kbShiftTab);
              key(kbShiftTab);
          },
          [&] {
              key(kbDown);
              type(" ");
              key(kbEsc);
          }},
         unsaved},
    };
    const std::string locale = std::setlocale(LC_CTYPE, nullptr);
    std::setlocale(LC_CTYPE, "C.UTF-8");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the previous case's file, so that a case with a null `before` really starts
        // without one.
        fs::remove(dir / "tuner.set");
        if (c.before != nullptr)
            writeFile(c.before);
        ::testing::internal::CaptureStderr();
        const int status = runWith(c.stages);
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, 0);
        EXPECT_EQ(said, c.said);
        // A run with nothing to save must not create the file either.
        EXPECT_EQ(fs::exists(dir / "tuner.set"), c.before != nullptr);
    }
    std::setlocale(LC_CTYPE, locale.c_str());
}

TEST_F(TunerRunTest, ARequestToEndBeforeTheDialogShowsEndsTheRunAtOnce)
{
    // A file a save would write in another form (DOS line ends): it stays byte for byte.
    const std::string stored = "3 0 0\r\n95.00 Ретро\r\n";
    writeFile(stored);
    // Queued before the run and not through `runWith`, whose stages start only once the dialog is
    // waiting for input.
    screen.pushTerminate();
    bool shown = false;
    screen.onEmpty = [&](THeadlessPlatform &) { shown = true; };
    const int status = runTuner();
    screen.onEmpty = nullptr;
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(shown) << "the dialog never waited for input";
    EXPECT_FALSE(screen.started()) << "the terminal was given back";
    EXPECT_EQ(presetFreqs, nullptr);
    EXPECT_EQ(settingsPath, nullptr);
    EXPECT_EQ(file(), stored);
    TRawInput left{};
    // The run may end with input still queued; this takes it out until `poll` reports none.
    while (screen.poll(left)) {
    }
}

} // namespace
