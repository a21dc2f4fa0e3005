/*
 * Puts settings files of many shapes on the disk, runs them through the loader and the saver, and
 * compares the numbers, the presets and the bytes that come out. Data passes through globals: a
 * load fills settings, presetFreqs, presetNames and settingsPath, the test edits them, and a save
 * writes them and leaves the pointers null. A save therefore needs a load before it, or a path set
 * by hand, and SOUND must be set before the load that builds the path from it. The tables cover
 * reading and path building; the single tests cover writing, links, permissions and writes that
 * fail.
 */
#include "settingsfixture.h"

#include <base/codepage.h>

#include <csignal>
#include <cstring>
#include <optional>

#include <sys/resource.h>
#include <sys/stat.h>

namespace
{

const TunerSettings defaults = {optSilentSeek, 0, 0};

// The example of three presets: the second without frequency text, the third without name.
const std::string example = std::string("3 294 1\n101.70 ") + "Радио России"_cp866 + "\nxxxxxx " +
                            "Без частоты"_cp866 + "\n87.50 \n";
// An empty frequency here is xxxxxx in the file, and an empty name is a line that ends after its
// separator.
const Presets examplePresets = {
    {"101.70", "Радио России"_cp866}, {"", "Без частоты"_cp866}, {"87.50", ""}};

// One file text and what a load must make of it. A row without a file differs from a row with an
// empty one: the first creates nothing on the disk.
struct LoadCase {
    const char *what;
    std::optional<std::string> file; // none: there is no file
    // In the order options, tuningPos, presetIndex, with presetIndex as it is after it has been
    // brought into range.
    TunerSettings expected;
    Presets presets;
};

// The numbers may run across line ends, so in "3 294\n101.70 X" the third number is 101, brought
// down to 1 as there is one preset, and .70 is left as the frequency. Numbers keep their low 16
// bits: 65539 is 65536 + 3 and gives 3, -32769 gives 32767. A presetIndex below 0 becomes 0, and
// one past the end becomes the number of presets, so 40 with three presets gives 3.
const LoadCase loadCases[] = {
    {"the three-preset example", example, {3, 294, 1}, examplePresets},
    {"no file", std::nullopt, defaults, {}},
    {"an empty file", "", defaults, {}},
    {"first line alone, no line end", "2 7 0", {2, 7, 0}, {}},
    {"cut in the first number", "2", {2, 0, 0}, {}},
    {"cut after two numbers", "3 29", {3, 29, 0}, {}},
    {"cut in the frequency field", "3 294 1\n101.7", {3, 294, 1}, {{"101.7", ""}}},
    {"cut after the separator", "3 294 1\n101.70 ", {3, 294, 1}, {{"101.70", ""}}},
    {"cut inside the name", "3 294 0\n101.70 Рад"_cp866, {3, 294, 0}, {{"101.70", "Рад"_cp866}}},
    {"last line without line end",
     "0 5 1\n90.00 A\n91.00 B",
     {0, 5, 1},
     {{"90.00", "A"}, {"91.00", "B"}}},
    {"numbers across lines and tabs", "3\n\t294\n 1\n101.70 A\n", {3, 294, 1}, {{"101.70", "A"}}},
    {"blank lines between presets",
     "0 0 0\n\n90.00 A\n\n\n91.00 B\n",
     {0, 0, 0},
     {{"90.00", "A"}, {"91.00", "B"}}},
    // The presets are read from the first character the numbers did not take.
    {"first line without numbers",
     "Радио\n101.70 X\n"_cp866,
     defaults,
     {{"Радио"_cp866, ""}, {"101.70", "X"}}},
    {"first line with one number", "7 abc\n101.70 X\n", {7, 0, 0}, {{"abc", ""}, {"101.70", "X"}}},
    {"two numbers, then the presets", "3 294\n101.70 X\n", {3, 294, 1}, {{".70", "X"}}},
    {"a sign without digits", "3 - 5\n", {3, 0, 0}, {{"5", ""}}},
    // Out of the 16-bit range: the low 16 bits.
    {"out-of-range numbers", "65539 -32769 70000\n", {3, 32767, 0}, {}},
    {"numbers longer than any integer",
     "123456789012345678901234567890 -99999999999999999999 +2\n",
     {2770, 1, 0},
     {}},
    {"presetIndex below 0", "0 0 -5\n90.00 A\n", {0, 0, 0}, {{"90.00", "A"}}},
    {"presetIndex past the presets",
     "0 0 40\n1 A\n2 B\n3 C\n",
     {0, 0, 3},
     {{"1", "A"}, {"2", "B"}, {"3", "C"}}},
    {"frequencies beginning with x",
     "0 0 0\nxyz Foo\nx Bar\nX1 Baz\n",
     {0, 0, 0},
     {{"", "Foo"}, {"", "Bar"}, {"X1", "Baz"}}},
    {"separator is any blank", "0 0 0\n90.00\tA B \n", {0, 0, 0}, {{"90.00", "A B "}}},
    {"name keeps its leading blanks", "0 0 0\n90.00   A\n", {0, 0, 0}, {{"90.00", "  A"}}},
};

class LoadTable : public SettingsTest, public testing::WithParamInterface<LoadCase>
{
};

TEST_P(LoadTable, GivesTheFieldsAndCollections)
{
    const LoadCase &c = GetParam();
    // Without a file the load runs in a directory that holds no tuner.set.
    if (c.file)
        writeFile(file(), *c.file);
    loadSettings();
    EXPECT_EQ(settings, c.expected);
    EXPECT_EQ(loadedPresets(), c.presets);
}

INSTANTIATE_TEST_SUITE_P(Files, LoadTable, testing::ValuesIn(loadCases),
                         [](const testing::TestParamInfo<LoadCase> &param) {
                             // gtest wants names that are unique within the suite and made of
                             // letters, digits and underscores, so two rows must not share a
                             // description.
                             return testName(param.param.what);
                         });

// The load does not reset settings when there is no file. The defaults expected in the table's row
// without a file are thus the values settings held before the load.
TEST_F(SettingsTest, MissingFileKeepsTheValuesSettingsHold)
{
    settings = {2, 100, 0};
    loadSettings();
    EXPECT_EQ(settings, (TunerSettings{2, 100, 0}));
    EXPECT_EQ(loadedPresets(), Presets{});
}

// ---- Writing

TEST_F(SettingsTest, WritesTheExampleByteForByte)
{
    // There is no file to read yet; the load is here to set settingsPath, which the save needs.
    loadSettings();
    settings = {3, 294, 1};
    setPresets(examplePresets);
    saveSettings();
    EXPECT_EQ(readFile(file()), example);
    // The save gives up the collections and the path, so nothing may use them afterwards without
    // another load.
    EXPECT_EQ(presetFreqs, nullptr);
    EXPECT_EQ(presetNames, nullptr);
    EXPECT_EQ(settingsPath, nullptr);
}

// The field is the first word of the text, cut to eight characters: "101.70 MHz" gives 101.70 and
// 123456789 gives 12345678. Text without a word gives xxxxxx. A frequency such as x1 is written as
// it stands, although a load takes a word beginning with a small x for no frequency.
TEST_F(SettingsTest, WritesTheFrequencyFieldFromTheFirstWord)
{
    loadSettings();
    settings = {-1, -32768, 0};
    setPresets({{"", "a"},
                {"   ", "b"},
                {"101.70 MHz", "c"},
                {"  99.5", "d"},
                {"123456789", "e"},
                {"x1", "f"}});
    saveSettings();
    EXPECT_EQ(readFile(file()), "-1 -32768 0\n"
                                "xxxxxx a\nxxxxxx b\n101.70 c\n99.5 d\n12345678 e\nx1 f\n");
}

// With no presets the collections still hold one empty entry, which gets no line of its own in the
// file.
TEST_F(SettingsTest, OnlyTheEmptyEntryWritesLineOneAlone)
{
    loadSettings();
    saveSettings();
    EXPECT_EQ(readFile(file()), "1 0 0\n");
}

TEST_F(SettingsTest, NamesSurviveASaveAndALoad)
{
    std::string upper;
    // The counter is an int because an unsigned char could never pass 0xFF and the loop would not
    // end.
    for (int c = 0x80; c <= 0xFF; ++c)
        upper += char(c);
    const Presets presets = {{"101.70", "Радио России"_cp866},
                             {"87.50", upper},
                             {"90.00", ""},
                             {"", "  blanks around  "},
                             {"1", std::string(3000, 'N')},
                             {"2", "tab\tinside"}};
    loadSettings();
    settings = {3, 420, 5};
    setPresets(presets);
    saveSettings();

    // Puts other values in place, so that the check below can pass only if the load read the
    // numbers back.
    settings = defaults;
    loadSettings();
    EXPECT_EQ(settings, (TunerSettings{3, 420, 5}));
    EXPECT_EQ(loadedPresets(), presets);
}

// ---- What the reader mends

TEST_F(SettingsTest, LongNameIsReadWhole)
{
    // Past 72 characters the rest of the line once became phantom presets.
    std::string name = "Европа Плюс"_cp866 + std::string(200, '.') + " 101.70 tail";
    // The name is 223 characters long and ends in text that looks like a preset of its own.
    writeFile(file(), "0 0 0\n88.00 " + name + "\n89.00 B\n");
    loadSettings();
    EXPECT_EQ(loadedPresets(), (Presets{{"88.00", name}, {"89.00", "B"}}));
}

TEST_F(SettingsTest, FrequencyAtTheLineEndGivesAnEmptyName)
{
    // A line end straight after the frequency must not pull the next line in as the name: Radio
    // becomes a preset with an empty name, not the name of 101.70.
    writeFile(file(), "0 0 0\n101.70\nRadio\n87.50\r\n92.00");
    loadSettings();
    EXPECT_EQ(loadedPresets(),
              (Presets{{"101.70", ""}, {"Radio", ""}, {"87.50", ""}, {"92.00", ""}}));
}

TEST_F(SettingsTest, LongFrequencyWordKeepsEightAndSkipsTheRest)
{
    // 101.700000000 keeps 101.7000; the other five digits are dropped and do not run into the
    // name.
    writeFile(file(), "0 0 0\n101.700000000 Name\n1234567890123\n");
    loadSettings();
    EXPECT_EQ(loadedPresets(), (Presets{{"101.7000", "Name"}, {"12345678", ""}}));
}

TEST_F(SettingsTest, ReadsDosLineEndsAndWritesPlainOnes)
{
    // The last line has two carriage returns before its line end, and both must go, or the name
    // would be read as A with a stray character.
    writeFile(file(), std::string("3 294 1\r\n101.70 ") + "Радио России"_cp866 +
                          "\r\nxxxxxx Без частоты\r\n87.50 \r\n90.00 A\r\r\n"_cp866);
    loadSettings();
    EXPECT_EQ(settings, (TunerSettings{3, 294, 1}));
    Presets expected = examplePresets;
    expected.emplace_back("90.00", "A");
    EXPECT_EQ(loadedPresets(), expected);
    saveSettings();
    std::string written = readFile(file());
    EXPECT_EQ(written.find('\r'), std::string::npos);
    EXPECT_EQ(written, example + "90.00 A\n");
}

TEST_F(SettingsTest, LoneCarriageReturnIsTheSeparator)
{
    // A carriage return counts as part of the line end only before a newline; in the middle of a
    // line it separates like a blank.
    writeFile(file(), "0 0 0\n90.00\rA\n");
    loadSettings();
    EXPECT_EQ(loadedPresets(), (Presets{{"90.00", "A"}}));
}

TEST_F(SettingsTest, NulBytesKeepTheCollectionsInStep)
{
    using namespace std::string_literals;
    // The s suffix keeps the bytes after the first NUL; as a plain C string the text would end
    // there.
    writeFile(file(), "0 0 9\n9\0.0 A\0B\n\0x C\n90.00 \0\n91.00 D\n"s);
    loadSettings();
    // A C string ends at the NUL; the line structure is what the bytes say.
    EXPECT_EQ(loadedPresets(), (Presets{{"9", "A"}, {"", "C"}, {"90.00", ""}, {"91.00", "D"}}));
    // The stored 9 is brought down to the number of presets, four.
    EXPECT_EQ(settings.presetIndex, 4);
}

// There are 400000 short presets, one with a name of 4000000 characters and the empty entry at the
// end, hence presets + 2. The empty entry being last, at(presets - 1) is the last short preset,
// number 399999, named N9, and at(presets) is the long one.
TEST_F(SettingsTest, HugeFileLoadsWhole)
{
    const int presets = 400000;
    std::string text = "0 0 32767\n";
    text.reserve(std::size_t(presets) * 12 + 4000000);
    for (int i = 0; i < presets; ++i)
        text += "90.00 N" + std::to_string(i % 10) + "\n";
    text += "91.00 " + std::string(4000000, 'L') + "\n";
    writeFile(file(), text);
    loadSettings();
    // An assertion that ends the test, since the positions read below exist only if the count is
    // right.
    ASSERT_EQ(presetFreqs->getCount(), presets + 2);
    ASSERT_EQ(presetNames->getCount(), presets + 2);
    EXPECT_STREQ(static_cast<char *>(presetNames->at(presets - 1)), "N9");
    EXPECT_EQ(std::strlen(static_cast<char *>(presetNames->at(presets))), 4000000u);
    EXPECT_EQ(settings.presetIndex, 32767);
}

// ---- The path from SOUND

struct PathCase {
    const char *what;
    const char *sound; // null: not set
    const char *path;
};

class PathTable : public SettingsTest, public testing::WithParamInterface<PathCase>
{
};

TEST_P(PathTable, BuildsTheFileName)
{
    // SOUND has to be set or cleared before the load, which reads it to build settingsPath.
    if (GetParam().sound != nullptr)
        setenv("SOUND", GetParam().sound, 1);
    else
        unsetenv("SOUND");
    loadSettings();
    EXPECT_STREQ(settingsPath, GetParam().path);
}

// A path that begins with a drive gets a backslash, other paths a slash, and nothing is added
// after a separator that is already there. The path is built even where no such directory exists.
const PathCase pathCases[] = {
    {"not set", nullptr, "tuner.set"},
    {"empty", "", "tuner.set"},
    {"DOS path ending in a backslash", "C:\\RADIO\\", "C:\\RADIO\\tuner.set"},
    {"DOS path ending in a slash", "C:/RADIO/", "C:/RADIO/tuner.set"},
    {"DOS path without a separator at the end", "C:\\RADIO", "C:\\RADIO\\tuner.set"},
    {"drive alone", "C:", "C:\\tuner.set"},
    {"absolute path without a slash at the end", "/home/u/radio", "/home/u/radio/tuner.set"},
    {"absolute path ending in a slash", "/home/u/radio/", "/home/u/radio/tuner.set"},
    {"relative path", "radio", "radio/tuner.set"},
    {"root", "/", "/tuner.set"},
};

INSTANTIATE_TEST_SUITE_P(Sound, PathTable, testing::ValuesIn(pathCases),
                         [](const testing::TestParamInfo<PathCase> &param) {
                             return testName(param.param.what);
                         });

TEST_F(SettingsTest, SoundDirectoryWithoutSlashHoldsTheFile)
{
    std::filesystem::create_directory(dir / "radio");
    setenv("SOUND", (dir / "radio").c_str(), 1);
    loadSettings();
    saveSettings();
    EXPECT_EQ(listing(), (std::set<std::string>{"radio", "radio/tuner.set"}));
}

// ---- Replacing the file

TEST_F(SettingsTest, SaveKeepsThePermissionsOfTheOldFile)
{
    writeFile(file(), "1 0 0\n");
    // The save makes a new file, so the mode has to be carried over from the old one.
    ASSERT_EQ(chmod(file().c_str(), 0640), 0);
    loadSettings();
    settings.tuningPos = 5;
    saveSettings();
    EXPECT_EQ(readFile(file()), "1 5 0\n");
    struct stat st;
    ASSERT_EQ(stat(file().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(SettingsTest, NewFileGetsTheModeOfTheUmask)
{
    // 0666 without the bits of 027 is 0640.
    mode_t old = umask(027);
    loadSettings();
    saveSettings();
    // The umask belongs to the whole process and would otherwise reach the tests that follow.
    umask(old);
    struct stat st;
    ASSERT_EQ(stat(file().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(SettingsTest, SymlinkKeepsPointingAtItsTarget)
{
    std::filesystem::create_directory(dir / "real");
    writeFile(dir / "real" / "presets.txt", "1 0 0\n");
    std::filesystem::create_symlink("real/presets.txt", dir / "link");
    std::filesystem::create_symlink("link", file()); // a chain, relative at each step
    loadSettings();
    settings.tuningPos = 77;
    saveSettings();
    EXPECT_EQ(std::filesystem::read_symlink(file()), "link");
    EXPECT_EQ(std::filesystem::read_symlink(dir / "link"), "real/presets.txt");
    EXPECT_EQ(readFile(dir / "real" / "presets.txt"), "1 77 0\n");
    EXPECT_EQ(listing(), (std::set<std::string>{"link", "real", "real/presets.txt", "tuner.set"}));
}

TEST_F(SettingsTest, DanglingSymlinkCreatesItsTarget)
{
    std::filesystem::create_directory(dir / "real");
    // The target does not exist yet; the save must create it there and not put a plain file in
    // place of the link.
    std::filesystem::create_symlink(dir / "real" / "presets.txt", file());
    loadSettings();
    saveSettings();
    EXPECT_TRUE(std::filesystem::is_symlink(file()));
    EXPECT_EQ(readFile(dir / "real" / "presets.txt"), "1 0 0\n");
}

TEST_F(SettingsTest, SymlinkLoopIsLeftAlone)
{
    // The link names itself, so resolving it never reaches a file.
    std::filesystem::create_symlink("tuner.set", file());
    loadSettings();
    EXPECT_EQ(settings, defaults);
    settings.tuningPos = 3;
    saveSettings();
    EXPECT_EQ(std::filesystem::read_symlink(file()), "tuner.set");
    EXPECT_EQ(listing(), std::set<std::string>{"tuner.set"}) << "no temporary file is left";
}

TEST_F(SettingsTest, SomethingOtherThanAFileIsLeftAlone)
{
    // A FIFO stands for any special file: it is never replaced, and never opened for writing.
    std::filesystem::create_directory(dir / "dev");
    ASSERT_EQ(mkfifo((dir / "dev" / "fifo").c_str(), 0600), 0);
    std::filesystem::create_symlink("dev/fifo", file());
    // Set by hand so that the save meets the FIFO without a load before it.
    settingsPath = newStr(file().c_str());
    setPresets(examplePresets);
    saveSettings();
    EXPECT_TRUE(std::filesystem::is_fifo(dir / "dev" / "fifo"));
    EXPECT_EQ(listing(), (std::set<std::string>{"dev", "dev/fifo", "tuner.set"}));
}

TEST_F(SettingsTest, FailedWriteLeavesTheOldFileIntact)
{
    const std::string old = example;
    writeFile(file(), old);
    loadSettings();
    // Both collections grow together, since a frequency and its name are matched by position. The
    // 200 lines of 11 bytes come to 2200, well over the limit of 256 set below.
    for (int i = 0; i < 200; ++i) {
        presetFreqs->atInsert(0, newStr("99.00"));
        presetNames->atInsert(0, newStr("more"));
    }

    // A file size limit below the new file makes the write fail part-way, as a full disk does.
    rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    // Only the soft limit is lowered; the hard one stays, so that the old limit can be put back
    // after the save.
    small.rlim_cur = 256;
    // Ignored, the signal does not end the process, and the write fails with an error that the
    // save can handle.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    saveSettings();
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(readFile(file()), old);
    EXPECT_EQ(listing(), std::set<std::string>{"tuner.set"});
    EXPECT_EQ(presetFreqs, nullptr);
    EXPECT_EQ(settingsPath, nullptr);
}

// SOUND names a directory that cannot hold the file: a missing one, or a path through a file.
class UnusableDirectory : public SettingsTest, public testing::WithParamInterface<const char *>
{
};

TEST_P(UnusableDirectory, GivesDefaultsAndLeavesNothingBehind)
{
    // Its text would give 3 294 1 if it were read by mistake, which the comparison with the
    // defaults would show.
    writeFile(dir / "afile", "3 294 1\n");
    setenv("SOUND", (dir / GetParam()).c_str(), 1);
    settings = defaults;
    loadSettings();
    EXPECT_EQ(settings, defaults);
    EXPECT_EQ(loadedPresets(), Presets{});
    settings.options = optSilentSeek | optAutoSave;
    saveSettings();
    // A failed save gives up the path just as a successful one does.
    EXPECT_EQ(settingsPath, nullptr);
    EXPECT_EQ(listing(), std::set<std::string>{"afile"});
}

INSTANTIATE_TEST_SUITE_P(Sound, UnusableDirectory,
                         testing::Values("missing", "missing/deeper", "afile"),
                         [](const testing::TestParamInfo<const char *> &param) {
                             return testName(param.param);
                         });

} // namespace
