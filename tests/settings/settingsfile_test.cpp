// The settings file on the disk: what is opened, what is replaced and how, whose links are
// followed, and the temporary files of saves that did not finish.

#include "asuser.h"
#include "settingsfixture.h"

#include "settings/settingsfile.h"

#include <base/codepage.h>

#include <csignal>
#include <cstring>
#include <functional>
#include <random>
#include <regex>

#include <acl/libacl.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/acl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>

namespace
{

namespace fs = std::filesystem;

const TunerSettings defaults = {optSilentSeek, 0, 0};
// Its tuningPos is 294, which many tests below change to 7, so a first line of 3 7 1 shows that
// the save went through.
const std::string stored = "3 294 1\n101.70 A\n87.50 B\n";

// Looks at the entry itself and does not follow a link. It uses EXPECT because ASSERT needs a
// function that returns nothing; after a failure the caller gets a zeroed structure.
struct stat statOf(const fs::path &p)
{
    struct stat st {
    };
    EXPECT_EQ(lstat(p.c_str(), &st), 0) << p;
    return st;
}

// ---- What the loader opens

struct SpecialCase {
    const char *what;
    std::function<void(const fs::path &dir)> make; // puts something other than a file there
    // True for the regular files that are too large. The other kinds pass silently at the load and
    // are reported by the save.
    bool toldAtLoad; // whether the end of the run says why the file was not read
};

const SpecialCase specialCases[] = {
    {"a FIFO", [](const fs::path &dir) { ASSERT_EQ(mkfifo((dir / "tuner.set").c_str(), 0600), 0); },
     false},
    {"a link to a FIFO",
     [](const fs::path &dir) {
         // Opening a FIFO for reading normally waits for a writer, and there is none here.
         ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
         fs::create_symlink("fifo", dir / "tuner.set");
     },
     false},
    {"a link to a device that never ends",
     [](const fs::path &dir) { fs::create_symlink("/dev/zero", dir / "tuner.set"); }, false},
    {"a directory",
     [](const fs::path &dir) {
         fs::create_directory(dir / "tuner.set");
         std::ofstream(dir / "tuner.set" / "inside") << stored;
     },
     false},
    {"a link to a directory",
     [](const fs::path &dir) {
         fs::create_directory(dir / "sub");
         fs::create_symlink("sub", dir / "tuner.set");
     },
     false},
    // Reading 100 GB of zeros took minutes; nothing that large is a settings file.
    {"a sparse file of 100 GB",
     [](const fs::path &dir) {
         // The file starts with valid settings, so a loader that read only its beginning would
         // return presets and fail the test. Growing it afterwards leaves a hole that takes up no
         // disk space.
         std::ofstream(dir / "tuner.set") << stored;
         fs::resize_file(dir / "tuner.set", std::uintmax_t(100) << 30);
     },
     true},
    {"a file just over 64 MiB",
     [](const fs::path &dir) {
         std::ofstream(dir / "tuner.set") << stored;
         // 67108864 + 1 bytes, one more than 64 MiB.
         fs::resize_file(dir / "tuner.set", (std::uintmax_t(64) << 20) + 1);
     },
     true},
};

class NotAFile : public SettingsTest, public testing::WithParamInterface<SpecialCase>
{
};

TEST_P(NotAFile, LoadsAsNoFileWithoutWaitingAndIsNeverReplaced)
{
    // Must come before the listing and the type are taken, as they record what it made.
    GetParam().make(dir);
    const auto before = listing();
    // The type of the entry itself, so a link counts as a link and not as what it points at.
    const auto type = fs::symlink_status(file()).type();
    // The size is asked for only when there is a regular file, since file_size reports an error
    // for other kinds.
    const auto size = type == fs::file_type::regular ? fs::file_size(file()) : 0;
    // In a child with a watchdog: a loader that blocks or spins fails the test instead of
    // hanging it.
    EXPECT_TRUE(runInChild(
        [&] {
            // Everything the child loads is lost with it, so the globals are checked here and the
            // files on the disk after it has ended.
            loadSettings();
            EXPECT_EQ(settings, defaults);
            EXPECT_EQ(loadedPresets(), Presets{});
            EXPECT_EQ(unreadReason() != nullptr, GetParam().toldAtLoad);
            settings.options = optSilentSeek | optAutoSave;
            saveSettings();
            EXPECT_NE(unsavedReason(), nullptr) << "the save that did not happen is said";
            if (GetParam().toldAtLoad) {
                // The save gives the load's reason again, so that the user is not told two
                // different things about one file.
                EXPECT_STREQ(unsavedReason(), unreadReason()) << "in the same words, once";
            }
        },
        nullptr, 20));
    EXPECT_EQ(listing(), before);
    EXPECT_EQ(fs::symlink_status(file()).type(), type);
    if (type == fs::file_type::regular) {
        EXPECT_EQ(fs::file_size(file()), size);
    }
}

TEST_F(SettingsTest, TooLargeAFileIsSaidWithItsPath)
{
    writeFile(file(), stored);
    // Grown without writing data, so 1 GiB costs neither time nor space.
    fs::resize_file(file(), std::uintmax_t(1) << 30);
    loadSettings();
    ASSERT_NE(unreadReason(), nullptr);
    EXPECT_EQ(cp866::toUtf8(unreadReason()),
              (dir / "tuner.set").string() +
                  " больше 64 МБ - это не файл настроек: он не читается и не заменяется.");
}

TEST_F(SettingsTest, ALoadAskedToStopEndsAtTheNextBlock)
{
    std::string text = "3 0 0\n";
    while (text.size() < (std::size_t(8) << 20))
        text += "90.00 A station of the long list\n";
    // The text is over 8 MiB, more than a hundred blocks of 64 KiB, so a load that is stopped
    // early clearly differs from a whole one.
    writeFile(file(), text);
    int asked = 0;
    // Static, so that the hook can reach the count without capturing anything.
    static int *counter = nullptr;
    counter = &asked;
    // The first question is answered with no and the second with yes, so exactly one block is read
    // between them.
    settingsLoadInterrupted = [] { return ++*counter > 1; };
    loadSettings();
    // The hook is a global and would cut short the loads of later tests.
    settingsLoadInterrupted = nullptr;
    EXPECT_EQ(asked, 2) << "asked before each block, and not again once told to stop";
    // A line has 33 bytes, so one block holds about 1985 presets, below the bound of 2184; two
    // blocks would give nearly 4000.
    EXPECT_LT(presetFreqs->getCount(), 65536 / 30) << "one block of 64 KiB was read";
    // More than the empty entry, so the presets read before the stop are kept.
    EXPECT_GT(presetFreqs->getCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(Settings, NotAFile, testing::ValuesIn(specialCases),
                         [](const testing::TestParamInfo<SpecialCase> &param) {
                             return testName(param.param.what);
                         });

// ---- Rewriting in place where no file can be made

struct PlaceCase {
    const char *what;
    mode_t dirMode, fileMode;
    bool written;
};

// A read-only file is left alone even where the directory would allow it to be replaced: the save
// respects the mode of the file and not just what a rename could do.
const PlaceCase placeCases[] = {
    {"a writable file in a read-only directory", 0555, 0640, true},
    {"a read-only file in a read-only directory", 0555, 0444, false},
    {"a read-only file in a writable directory", 0755, 0444, false},
};

class Permissions : public SettingsTest, public testing::WithParamInterface<PlaceCase>
{
};

TEST_P(Permissions, WriteWhatTheUserMayWrite)
{
    // Root may write in spite of these modes, so the rows need an ordinary user.
    REQUIRE_ORDINARY_USER();
    const PlaceCase &c = GetParam();
    const fs::path sound = dir / "sound";
    fs::create_directory(sound);
    writeFile(sound / "tuner.set", stored);
    ASSERT_EQ(chmod((sound / "tuner.set").c_str(), c.fileMode), 0);
    // Closed last, because with 0555 an ordinary user can no longer create the file in it.
    ASSERT_EQ(chmod(sound.c_str(), c.dirMode), 0);
    setenv("SOUND", sound.c_str(), 1);
    // A replaced file has another inode and a rewritten one keeps it, which is how the two are
    // told apart below.
    const ino_t inode = statOf(sound / "tuner.set").st_ino;

    EXPECT_TRUE(asOrdinaryUser(dir, [&] {
        loadSettings();
        settings.tuningPos = 7;
        // The new preset goes to position 0 of both collections. presetIndex is a plain position
        // and stays 1, which now means 101.70.
        presetFreqs->atInsert(0, newStr("99.00"));
        presetNames->atInsert(0, newStr("New"));
        saveSettings();
    }));
    EXPECT_EQ(readFile(sound / "tuner.set"),
              c.written ? "3 7 1\n99.00 New\n101.70 A\n87.50 B\n" : stored);
    EXPECT_EQ(listing(), (std::set<std::string>{"sound", "sound/tuner.set"}));
    const struct stat st = statOf(sound / "tuner.set");
    EXPECT_EQ(st.st_mode & 07777, c.fileMode);
    // In a writable directory the file might have been replaced, so the inode says something only
    // for the closed one.
    if (c.dirMode == 0555) {
        EXPECT_EQ(st.st_ino, inode) << "the file itself was written";
    }
}

INSTANTIATE_TEST_SUITE_P(Settings, Permissions, testing::ValuesIn(placeCases),
                         [](const testing::TestParamInfo<PlaceCase> &param) {
                             return testName(param.param.what);
                         });

// ---- A file size limit

struct LimitCase {
    const char *what;
    mode_t dirMode; // 0755: the file is replaced; 0555: it can only be rewritten in place
};

const LimitCase limitCases[] = {
    {"replacing the file", 0755},
    {"rewriting it in place", 0555},
};

class SizeLimit : public SettingsTest, public testing::WithParamInterface<LimitCase>
{
};

TEST_P(SizeLimit, FailsTheSaveWithItsReasonInsteadOfEndingTheProgram)
{
    // As root the directory mode would not force the rewrite in place.
    REQUIRE_ORDINARY_USER();
    const fs::path sound = dir / "sound";
    fs::create_directory(sound);
    writeFile(sound / "tuner.set", stored);
    ASSERT_EQ(chmod(sound.c_str(), GetParam().dirMode), 0);
    setenv("SOUND", sound.c_str(), 1);

    EXPECT_TRUE(asOrdinaryUser(dir, [&] {
        loadSettings();
        // The new text has over 2200 bytes against the limit of 256, so the write cannot finish.
        for (int i = 0; i < 200; ++i) {
            presetFreqs->atInsert(0, newStr("99.00"));
            presetNames->atInsert(0, newStr("more"));
        }
        // SIGXFSZ keeps its default action, which ends the program: as ulimit -f leaves it.
        ASSERT_EQ(std::signal(SIGXFSZ, SIG_DFL), SIG_DFL);
        // The hard limit goes down as well, so the save cannot get out of it by raising the soft
        // one.
        rlimit small = {256, 256};
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        saveSettings();
        // Getting here at all shows that the signal did not end the process during the save.
        ASSERT_NE(unsavedReason(), nullptr);
        EXPECT_NE(cp866::toUtf8(unsavedReason()).find("ulimit -f"), std::string::npos)
            << cp866::toUtf8(unsavedReason());
        // signal returns the action it replaces, so this call reads what the save left behind.
        EXPECT_EQ(std::signal(SIGXFSZ, SIG_DFL), SIG_DFL) << "the action is as it was";
    }));
    EXPECT_EQ(readFile(sound / "tuner.set"), stored);
    EXPECT_EQ(listing(), (std::set<std::string>{"sound", "sound/tuner.set"}));
    // The rewrite in place starts with a journal, which must not outlive a save that failed.
    EXPECT_EQ(journals(), std::set<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Settings, SizeLimit, testing::ValuesIn(limitCases),
                         [](const testing::TestParamInfo<LimitCase> &param) {
                             return testName(param.param.what);
                         });

// ---- A save killed at any moment

// The text of a file of n presets, the first line given.
std::string manyPresets(const std::string &firstLine, int n, const char *name)
{
    std::string text = firstLine;
    // The frequencies go round from 88 to 107, and the running number makes each line different,
    // so a lost or doubled line shows up in a comparison.
    for (int i = 0; i < n; ++i)
        text += std::to_string(88 + i % 20) + ".00 " + name + " " + std::to_string(i) + "\n";
    return text;
}

// Each step of the save in turn kills it there (the point where a power cut or SIGKILL
// could land), then a new start runs: old or new presets, whole, every time.
int stepsLeft = 0;

struct KillCase {
    const char *what;
    mode_t dirMode;
    int moments; // at least, for a file of 1 MB written in blocks of 64 KiB
};

// A rewrite in place puts the text on the disk twice, first in the journal and then in the file,
// hence about double the moments.
const KillCase killCases[] = {
    {"in place", 0555, 30},           // the journal, then the file
    {"replacing the file", 0755, 15}, // the temporary file
};

class KilledSave : public SettingsTest, public testing::WithParamInterface<KillCase>
{
};

TEST_P(KilledSave, LeavesTheOldOrTheNewPresetsWholeForTheNextStart)
{
    REQUIRE_ORDINARY_USER();
    const fs::path sound = dir / "sound";
    fs::create_directory(sound);
    setenv("SOUND", sound.c_str(), 1);
    // The old file has 50000 presets and the new one 50001, so the count alone tells which of them
    // a load has found.
    const std::string oldText = manyPresets("3 294 1\n", 50000, "Old");
    const std::string newText = manyPresets("3 7 1\n", 50001, "New");
    const TestUser *user = runningAsRoot() ? &alice : nullptr;
    if (user != nullptr)
        giveTree(dir, alice);
    // Does its own fork because the test needs the raw status, to tell a child killed by the hook
    // from one that came to its end; runInChild would report both kinds of death as failures.
    auto asUser = [&](const std::function<void()> &body) -> int {
        // Text still in the buffers would otherwise be copied into the child and printed twice.
        std::fflush(nullptr);
        const pid_t pid = fork();
        if (pid == 0) {
            if (user != nullptr && !becomeUser(*user))
                _exit(cannotSwitch);
            // A load or save that hangs ends the child after 60 seconds, with SIGALRM and not the
            // SIGKILL expected below.
            alarm(60);
            body();
            _exit(testing::Test::HasFailure() ? 1 : 0);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return status;
    };

    int killedAt = 0;
    // Each round kills the save one step later, until a save has fewer steps than the round asks
    // for. The bound of 1000 ends the loop should that never happen.
    for (int step = 1; step < 1000; ++step) {
        SCOPED_TRACE("killed at step " + std::to_string(step));
        // The round before may have left the directory closed, and then an ordinary user could not
        // put the old file back after a replace.
        ASSERT_EQ(chmod(sound.c_str(), 0755), 0);
        writeFile(sound / "tuner.set", oldText);
        if (user != nullptr)
            giveTree(dir, *user);
        // Closed only after the old file is in place and belongs to the user.
        ASSERT_EQ(chmod(sound.c_str(), GetParam().dirMode), 0);
        const int status = asUser([&] {
            loadSettings();
            Presets presets;
            for (int i = 0; i < 50001; ++i)
                presets.emplace_back(std::to_string(88 + i % 20) + ".00",
                                     "New " + std::to_string(i));
            setPresets(presets);
            settings.tuningPos = 7;
            // Set in the child, so each round counts from its own number.
            stepsLeft = step;
            // With step 3 the hook returns twice and kills the process at its third call, before
            // the save can do anything more.
            settingsSaveStep = [] {
                if (--stepsLeft == 0)
                    raise(SIGKILL);
            };
            saveSettings();
        });
        // An ordinary exit means that the save ended before the hook reached zero: all its moments
        // have been tried, and the new file must be there whole.
        if (WIFEXITED(status)) {
            ASSERT_EQ(WEXITSTATUS(status), 0);
            EXPECT_EQ(readFile(sound / "tuner.set"), newText) << "the save that ran to its end";
            break;
        }
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        killedAt = step;
        // The next start finds the one or the other, whole, and leaves the file so.
        const int next = asUser([&] {
            // This load is the repair: it completes the file from a whole journal, or clears away
            // what the killed save left.
            loadSettings();
            const std::string loaded = cp866::toUtf8(readFile(sound / "tuner.set"));
            EXPECT_TRUE(loaded == oldText || loaded == newText) << loaded.size() << " bytes";
            // Less the empty entry at the end of the collection.
            const std::size_t count = presetFreqs->getCount() - 1;
            EXPECT_TRUE(count == 50000 || count == 50001) << count;
            // The number must come from the same save as the presets: 294 with the old ones and 7
            // with the new.
            EXPECT_EQ(settings.tuningPos, count == 50000 ? 294 : 7);
            // Releases what was loaded without saving, so the file seen afterwards is the work of
            // the load alone.
            freeSettings();
        });
        EXPECT_TRUE(WIFEXITED(next) && WEXITSTATUS(next) == 0);
        // Read again from outside, because the load itself may have written the file.
        const std::string now = readFile(sound / "tuner.set");
        EXPECT_TRUE(now == oldText || now == newText) << now.size() << " bytes";
        EXPECT_EQ(listing(), (std::set<std::string>{"sound", "sound/tuner.set"}));
        EXPECT_EQ(journals(), std::set<std::string>{});
        // One broken step is enough; going on could repeat the failure for each step that is left.
        if (HasFailure())
            break;
    }
    // Guards against a hook that is hardly ever called, with which the loop would end early and
    // prove nothing.
    EXPECT_GT(killedAt, GetParam().moments) << "the save of a file of 1 MB has that many moments";
}

INSTANTIATE_TEST_SUITE_P(Settings, KilledSave, testing::ValuesIn(killCases),
                         [](const testing::TestParamInfo<KillCase> &param) {
                             return testName(param.param.what);
                         });

// A whole journal for the file st with text, as a save writes it.
std::string journalFor(const struct stat &st, const std::string &text)
{
    // Each byte is mixed in by an exclusive or and a multiplication that wraps at 64 bits. The
    // bytes are taken as unsigned, so those above 0x7F do not bring sign bits into the sum.
    std::uint64_t hash = 1469598103934665603ull;
    for (unsigned char c : text)
        hash = (hash ^ c) * 1099511628211ull;
    char check[32];
    std::snprintf(check, sizeof check, "%016llx", static_cast<unsigned long long>(hash));
    // The head line is followed by the device, the inode and the length of the text, then the text
    // itself and an end line with its check as 16 hex digits. A journal cut off anywhere before
    // that end line can be recognised as incomplete.
    return "fmtuner journal 1\n" + std::to_string(st.st_dev) + " " + std::to_string(st.st_ino) +
           " " + std::to_string(text.size()) + "\n" + text + "\nend " + check + "\n";
}

TEST_F(SettingsTest, AWholeJournalOfTheUsersIsReplayedAndNoOtherOne)
{
    writeFile(file(), "3 294 1\n101.70 A\n87.5"); // torn by a rewrite that was cut short
    // Taken before the journal is made, which has to name this very device and inode to be used.
    const struct stat st = statOf(file());
    writeFile(dir / "tuner.set.fmtuner-journal", journalFor(st, stored));
    loadSettings();
    EXPECT_EQ(loadedPresets(), (Presets{{"101.70", "A"}, {"87.50", "B"}}));
    // The replay mends the file on the disk as well as what was loaded, and the listing below
    // shows the journal gone.
    EXPECT_EQ(readFile(file()), stored);
    EXPECT_EQ(listing(), std::set<std::string>{"tuner.set"});
    // Gives up the first load's collections and path before the next load fills them.
    freeSettings();

    // A journal cut short was written before the file was touched: it goes, the file stays.
    writeFile(dir / "tuner.set.fmtuner-journal", journalFor(st, "1 0 0\n").substr(0, 30));
    loadSettings();
    EXPECT_EQ(readFile(file()), stored);
    EXPECT_EQ(listing(), std::set<std::string>{"tuner.set"});
    freeSettings();

    // One of another file (the journal names its device and inode) stays unused.
    struct stat other = st;
    // The same device with another inode, as if the journal belonged to a different file.
    other.st_ino += 1;
    writeFile(dir / "tuner.set.fmtuner-journal", journalFor(other, "1 0 0\n"));
    loadSettings();
    EXPECT_EQ(readFile(file()), stored);
}

TEST_F(SettingsTest, AJournalOfAnotherUserIsNotReplayed)
{
    REQUIRE_OTHER_USERS();
    writeFile(file(), stored);
    // The changes of owner and mode below leave the inode as it is, so the journal still names the
    // right file.
    struct stat st = statOf(file());
    const std::string planted = journalFor(st, "1 0 0\n");
    // A journal with the right name and file, but not of the user who starts the tuner.
    writeFile(dir / "tuner.set.fmtuner-journal", planted);
    // The owner is the one thing wrong with this journal, so only a check of the owner can keep it
    // from being replayed.
    ASSERT_EQ(chown((dir / "tuner.set.fmtuner-journal").c_str(), bob.uid, bob.gid), 0);
    // Anyone may create files here, as in a shared temporary directory, which is how a journal of
    // bob's could come to lie beside alice's file.
    ASSERT_EQ(chmod(dir.c_str(), 01777), 0);
    ASSERT_EQ(chown(file().c_str(), alice.uid, alice.gid), 0);
    EXPECT_TRUE(runAs(alice, [&] {
        loadSettings();
        EXPECT_EQ(loadedPresets(), (Presets{{"101.70", "A"}, {"87.50", "B"}}));
        freeSettings();
    }));
    EXPECT_EQ(readFile(file()), stored);
}

// ---- Where the replace is refused but the file may be written

TEST_F(SettingsTest, ASharedFileInAStickyGroupDirectoryIsRewrittenInPlace)
{
    REQUIRE_OTHER_USERS();
    const fs::path sound = dir / "sound";
    fs::create_directory(sound);
    // Lets alice pass through the test directory, which belongs to root.
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
    ASSERT_EQ(chown(sound.c_str(), 0, sharedGroup), 0);
    // Members of the group may create files here, but the sticky bit lets alice neither remove nor
    // replace a file of bob's. Her temporary file can be made and the rename onto tuner.set is
    // refused.
    ASSERT_EQ(chmod(sound.c_str(), 03775), 0);
    writeFile(sound / "tuner.set", stored);
    ASSERT_EQ(chown((sound / "tuner.set").c_str(), bob.uid, sharedGroup), 0);
    // The group may write the file, which leaves alice the way of rewriting it in place.
    ASSERT_EQ(chmod((sound / "tuner.set").c_str(), 0664), 0);
    setenv("SOUND", sound.c_str(), 1);
    const ino_t inode = statOf(sound / "tuner.set").st_ino;

    EXPECT_TRUE(runAs(alice, [&] {
        loadSettings();
        settings.tuningPos = 7;
        saveSettings();
        EXPECT_EQ(unsavedReason(), nullptr);
    }));
    EXPECT_EQ(readFile(sound / "tuner.set"), "3 7 1\n101.70 A\n87.50 B\n");
    const struct stat st = statOf(sound / "tuner.set");
    // The same inode, and with it the owner, group and mode that a new file made by alice would
    // not all have had.
    EXPECT_EQ(st.st_ino, inode);
    EXPECT_EQ(st.st_uid, bob.uid);
    EXPECT_EQ(st.st_gid, sharedGroup);
    EXPECT_EQ(st.st_mode & 07777, 0664u);
    EXPECT_EQ(listing(), (std::set<std::string>{"sound", "sound/tuner.set"}));
}

// ---- ACLs and extended attributes

std::string aclText(const fs::path &p, acl_type_t type)
{
    // Gives null where the file system has no ACLs, and the caller then gets a marker text instead
    // of entries.
    acl_t acl = acl_get_file(p.c_str(), type);
    if (acl == nullptr)
        return "<none>";
    // The entries are joined by commas and ids stay numbers, so the text does not depend on which
    // accounts the machine has.
    char *text = acl_to_any_text(acl, nullptr, ',', TEXT_NUMERIC_IDS);
    std::string out = text != nullptr ? text : "<?>";
    // The text comes from the ACL library and has to be released by it too.
    acl_free(text);
    acl_free(acl);
    return out;
}

bool setAcl(const fs::path &p, acl_type_t type, const char *text)
{
    acl_t acl = acl_from_text(text);
    // A text that cannot be parsed gives null and is not set on the file.
    const bool ok = acl != nullptr && acl_set_file(p.c_str(), type, acl) == 0;
    acl_free(acl);
    return ok;
}

TEST_F(SettingsTest, TheFilesAccessAclModeAndAttributesAreKept)
{
    REQUIRE_ORDINARY_USER();
    writeFile(file(), stored);
    ASSERT_EQ(chmod(file().c_str(), 0640), 0);
    // The owning group may read, while bob and the mask have read and write, so the group's own
    // rights and the mask differ.
    const std::string acl = "u::rw-,u:" + std::to_string(bob.uid) + ":rw-,g::r--,m::rw-,o::---";
    if (!setAcl(file(), ACL_TYPE_ACCESS, acl.c_str()))
        GTEST_SKIP() << "this file system takes no ACLs: " << std::strerror(errno);
    // Not every file system takes user attributes; where this fails, the check at the end is left
    // out and the rest of the test still counts.
    const bool xattrs = setxattr(file().c_str(), "user.fmtuner-test", "kept", 4, 0) == 0;
    const std::string before = aclText(file(), ACL_TYPE_ACCESS);
    // With an ACL the group bits of the mode hold the mask: rw for the owner, rw for the mask and
    // nothing for others give 0660, although the group itself has only r.
    const mode_t mode = statOf(file()).st_mode & 07777;
    EXPECT_EQ(mode, 0660u) << "the group bits show the mask";
    const ino_t inode = statOf(file()).st_ino;

    EXPECT_TRUE(asOrdinaryUser(dir, [&] {
        loadSettings();
        settings.tuningPos = 7;
        saveSettings();
        EXPECT_EQ(unsavedReason(), nullptr);
    }));
    EXPECT_EQ(readFile(file()), "3 7 1\n101.70 A\n87.50 B\n");
    // The inode must change, or the test would show nothing about copying the ACL to a new file.
    EXPECT_NE(statOf(file()).st_ino, inode) << "replaced, not rewritten";
    EXPECT_EQ(aclText(file(), ACL_TYPE_ACCESS), before);
    EXPECT_EQ(statOf(file()).st_mode & 07777, mode);
    if (xattrs) {
        // Zeroed and longer than the value, because getxattr adds no NUL to the four bytes it
        // copies.
        char value[16] = {};
        EXPECT_EQ(getxattr(file().c_str(), "user.fmtuner-test", value, sizeof value), 4);
        EXPECT_STREQ(value, "kept");
    }
}

TEST_F(SettingsTest, TheDirectorysDefaultAclIsNotGivenToTheFile)
{
    REQUIRE_ORDINARY_USER();
    writeFile(file(), stored);
    ASSERT_EQ(chmod(file().c_str(), 0600), 0);
    // A file created in this directory inherits these entries, so a temporary file would let bob
    // in unless the save removed them.
    const std::string defaultAcl =
        "u::rwx,u:" + std::to_string(bob.uid) + ":rwx,g::rwx,m::rwx,o::rwx";
    if (!setAcl(dir, ACL_TYPE_DEFAULT, defaultAcl.c_str()))
        GTEST_SKIP() << "this file system takes no ACLs: " << std::strerror(errno);
    const std::string dirAcl = aclText(dir, ACL_TYPE_DEFAULT);

    EXPECT_TRUE(asOrdinaryUser(dir, [&] {
        loadSettings();
        settings.tuningPos = 7;
        saveSettings();
    }));
    EXPECT_EQ(readFile(file()), "3 7 1\n101.70 A\n87.50 B\n");
    EXPECT_EQ(statOf(file()).st_mode & 07777, 0600u);
    // Just the three basic entries, which is what 0600 means without an entry for bob.
    EXPECT_EQ(aclText(file(), ACL_TYPE_ACCESS), "user::rw-,group::---,other::---");
    EXPECT_EQ(aclText(dir, ACL_TYPE_DEFAULT), dirAcl);
}

// ---- A full disk and a read-only mount

// Runs body in a child with a mount namespace of its own, where a tmpfs of the given options
// is mounted on at. Returns the skip reason when that cannot be done here, else empty.
std::string inMountNamespace(const fs::path &at, const char *options,
                             const std::function<void()> &body, testing::AssertionResult &result)
{
    // A caller gets this reason back and skips; result is then left as it was.
    if (!runningAsRoot())
        return "needs root to mount a tmpfs in a namespace of its own; runs in make test as root";
    std::fflush(nullptr);
    // The steps are tried first in a child of their own, since a refusal there becomes a skip,
    // while in the real run it would be a failure. Its namespace and mount vanish when it exits.
    const pid_t probe = fork();
    if (probe == 0)
        _exit(unshare(CLONE_NEWNS) == 0 &&
                      mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                      mount("tmpfs", at.c_str(), "tmpfs", 0, options) == 0
                  ? 0
                  : 1);
    int status = 0;
    waitpid(probe, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "cannot mount a tmpfs in a mount namespace here";
    result = runInChild([&] {
        // A private namespace keeps the mount away from the rest of the machine, and it disappears
        // with the child, so there is nothing to unmount.
        ASSERT_EQ(unshare(CLONE_NEWNS), 0);
        // Must come before the tmpfs is mounted: where mounts are shared, the new one would
        // otherwise spread to the namespace the child came from.
        ASSERT_EQ(mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0);
        ASSERT_EQ(mount("tmpfs", at.c_str(), "tmpfs", 0, options), 0);
        body();
    });
    // An empty reason means that the body ran; whether it passed is in result.
    return {};
}

// Fills the file system of dir until no block is left.
void fill(const fs::path &dir)
{
    // The file stays there with all the space it took, since removing it would free the disk
    // again.
    const int fd = open((dir / "filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    // Whole blocks go fast, and single bytes then use up what a block of 4096 no longer fits into.
    const std::string block(4096, 'f');
    while (write(fd, block.data(), block.size()) > 0) {
    }
    while (write(fd, block.data(), 1) > 0) {
    }
    close(fd);
}

// The old file has 2000 presets in both rows, and the size of the new one decides whether the
// space already held by the file is enough.
struct FullCase {
    const char *what;
    int newPresets; // the old file has 2000
    bool written;   // in place, where there is room for it
};

// With 2000 presets the new text has the length of the old one, because Old and New as well as 294
// and 295 are equally long, so the rewrite needs no new block. With 20000 it is about ten times as
// long.
const FullCase fullCases[] = {
    {"with room for the rewrite", 2000, true},
    {"without room for the rewrite", 20000, false},
};

class FullDisk : public SettingsTest, public testing::WithParamInterface<FullCase>
{
};

TEST_P(FullDisk, RewritesInPlaceWhereThereIsRoomAndSaysWhyWhereThereIsNone)
{
    const FullCase &c = GetParam();
    const fs::path disk = dir / "disk";
    fs::create_directory(disk);
    const std::string oldText = manyPresets("3 294 1\n", 2000, "Old");
    const std::string newText = manyPresets("3 295 1\n", c.newPresets, "New");
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
    // Needs a starting value, as the type cannot be made empty, and inMountNamespace sets it only
    // when the body has run.
    testing::AssertionResult result = testing::AssertionSuccess();
    const std::string skip = inMountNamespace(
        disk, "size=1m,mode=0777",
        [&] {
            // Written after the mount, which hides whatever the directory held before.
            writeFile(disk / "tuner.set", oldText);
            ASSERT_EQ(chown((disk / "tuner.set").c_str(), alice.uid, alice.gid), 0);
            // Comes after the old file, which needs its space first, and before the save, which
            // must find none free.
            fill(disk);
            const ino_t inode = statOf(disk / "tuner.set").st_ino;
            setenv("SOUND", disk.c_str(), 1);
            // A second child inside the namespace: root had to mount and fill the disk, while the
            // save has to run as an ordinary user.
            EXPECT_TRUE(runAs(alice, [&] {
                loadSettings();
                Presets presets;
                for (int i = 0; i < c.newPresets; ++i)
                    presets.emplace_back(std::to_string(88 + i % 20) + ".00",
                                         "New " + std::to_string(i));
                setPresets(presets);
                settings.tuningPos = 295;
                saveSettings();
                if (c.written) {
                    EXPECT_EQ(unsavedReason(), nullptr);
                } else {
                    ASSERT_NE(unsavedReason(), nullptr);
                    EXPECT_EQ(cp866::toUtf8(unsavedReason()), "Настройки не сохранены в " +
                                                                  (disk / "tuner.set").string() +
                                                                  ": нет места на диске.");
                }
            }));
            EXPECT_EQ(readFile(disk / "tuner.set"), c.written ? newText : oldText);
            // In both rows the file is still the same one: either rewritten in place or not
            // touched.
            EXPECT_EQ(statOf(disk / "tuner.set").st_ino, inode);
            // Looks at the disk from inside the namespace, as the mount cannot be seen from
            // outside. Only the old file and the filler may be left.
            std::set<std::string> left;
            for (auto &e : fs::directory_iterator(disk))
                left.insert(e.path().filename().string());
            EXPECT_EQ(left, (std::set<std::string>{"filler", "tuner.set"}));
            EXPECT_EQ(journals(), std::set<std::string>{});
        },
        result);
    // Stands in the test itself because GTEST_SKIP returns only from the function it is in.
    if (!skip.empty())
        GTEST_SKIP() << skip;
    EXPECT_TRUE(result);
}

INSTANTIATE_TEST_SUITE_P(Settings, FullDisk, testing::ValuesIn(fullCases),
                         [](const testing::TestParamInfo<FullCase> &param) {
                             return testName(param.param.what);
                         });

TEST_F(SettingsTest, AReadOnlyMountIsSaid)
{
    const fs::path disk = dir / "disk";
    fs::create_directory(disk);
    testing::AssertionResult result = testing::AssertionSuccess();
    const std::string skip = inMountNamespace(
        disk, "size=1m",
        [&] {
            writeFile(disk / "tuner.set", stored);
            // The file has to be written before this. Afterwards even root is refused, so the test
            // needs no other user.
            ASSERT_EQ(mount(nullptr, disk.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
            setenv("SOUND", disk.c_str(), 1);
            loadSettings();
            settings.tuningPos = 7;
            saveSettings();
            ASSERT_NE(unsavedReason(), nullptr);
            EXPECT_EQ(cp866::toUtf8(unsavedReason()), "Настройки не сохранены в " +
                                                          (disk / "tuner.set").string() +
                                                          ": файловая система только для чтения.");
            EXPECT_EQ(readFile(disk / "tuner.set"), stored);
        },
        result);
    if (!skip.empty())
        GTEST_SKIP() << skip;
    EXPECT_TRUE(result);
}

// ---- Every other failed save is said

TEST_F(SettingsTest, AFailedSaveSaysThePathAndWhy)
{
    REQUIRE_ORDINARY_USER();
    struct Case {
        const char *what;
        // Runs before the tree is given to the user, so the modes it sets are in force when the
        // save runs.
        std::function<fs::path()> make; // returns SOUND
        const char *reason;
    };
    // Longer than the 255 bytes that Linux file systems commonly allow for one name.
    const std::string longName(300, 'n');
    const Case cases[] = {
        {"a file the user may not write",
         [&] {
             fs::create_directory(dir / "ro");
             writeFile(dir / "ro" / "tuner.set", stored);
             chmod((dir / "ro" / "tuner.set").c_str(), 0444);
             return dir / "ro";
         },
         "нет прав на запись"},
        {"a directory the user may not write, without a file",
         [&] {
             fs::create_directory(dir / "closed");
             chmod((dir / "closed").c_str(), 0555);
             return dir / "closed";
         },
         "нет прав на запись"},
        {"a directory that is not there", [&] { return dir / "missing"; }, "нет такого каталога"},
        {"a name too long", [&] { return dir / longName; }, "слишком длинный путь"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path sound = c.make();
        setenv("SOUND", sound.c_str(), 1);
        // Taken after the case has made its files, so any difference later comes from the save.
        const auto before = listing();
        EXPECT_TRUE(asOrdinaryUser(dir, [&] {
            loadSettings();
            settings.options = optSilentSeek | optAutoSave;
            settings.tuningPos = 7;
            saveSettings();
            ASSERT_NE(unsavedReason(), nullptr);
            const std::string said = cp866::toUtf8(unsavedReason());
            // A search that may only match at position 0, which asks whether the message begins
            // with this text.
            EXPECT_EQ(said.rfind("Настройки не сохранены в ", 0), 0u) << said;
            // The reason must stand between the colon and the full stop, so a longer reason that
            // merely contains these words does not pass.
            EXPECT_NE(said.find(": " + std::string(c.reason) + "."), std::string::npos) << said;
            EXPECT_NE(said.find(dir.string()), std::string::npos) << "names the file: " << said;
        }));
        EXPECT_EQ(listing(), before);
    }
}

TEST_F(SettingsTest, ARewriteInPlaceWithoutAPlaceForItsJournalLeavesTheFileAndSaysWhy)
{
    REQUIRE_ORDINARY_USER();
    const fs::path sound = dir / "sound";
    fs::create_directory(sound);
    writeFile(sound / "tuner.set", stored);
    // No temporary file can be made here, which leaves the rewrite in place, and that needs a
    // journal somewhere.
    ASSERT_EQ(chmod(sound.c_str(), 0555), 0);
    setenv("SOUND", sound.c_str(), 1);
    const char *home = std::getenv("HOME");
    // Copied, because the pointer from getenv need not stay valid once the variable is removed.
    const std::string savedHome = home != nullptr ? home : "";
    EXPECT_TRUE(asOrdinaryUser(dir, [&] {
        // Nowhere but beside the file, where the user may not make one.
        unsetenv("XDG_STATE_HOME");
        unsetenv("HOME");
        loadSettings();
        settings.tuningPos = 7;
        saveSettings();
        ASSERT_NE(unsavedReason(), nullptr);
        EXPECT_EQ(cp866::toUtf8(unsavedReason()),
                  "Настройки не сохранены в " + (sound / "tuner.set").string() +
                      ": файл можно только переписать на месте, а его журналу негде лечь ни "
                      "рядом с ним, ни в ~/.local/state/fmtuner (нет прав на запись).");
    }));
    // An ordinary user runs the body in this very process, so HOME would be missing for the tests
    // that follow.
    if (home != nullptr)
        setenv("HOME", savedHome.c_str(), 1);
    EXPECT_EQ(readFile(sound / "tuner.set"), stored);
}

TEST_F(SettingsTest, ARewriteInPlaceWaitsForNoOtherAndTheOtherIsCompletedAtTheNextStart)
{
    REQUIRE_ORDINARY_USER();
    const fs::path sound = dir / "sound";
    fs::create_directory(sound);
    writeFile(sound / "tuner.set", stored);
    ASSERT_EQ(chmod(sound.c_str(), 0555), 0);
    setenv("SOUND", sound.c_str(), 1);
    EXPECT_TRUE(asOrdinaryUser(dir, [&] {
        // One tuner stopped in the middle of its rewrite, after its journal is on the disk.
        const pid_t first = fork();
        if (first == 0) {
            loadSettings();
            settings.tuningPos = 11;
            // At the third step the journal is whole and on the disk while tuner.set still has its
            // old text. Stopping earlier would leave nothing to complete the rewrite from.
            stepsLeft = 3; // the journal's block, its flush, its directory's flush
            settingsSaveStep = [] {
                if (--stepsLeft == 0)
                    raise(SIGSTOP);
            };
            saveSettings();
            _exit(0);
        }
        int status = 0;
        // WUNTRACED makes waitpid return for a child that has stopped, not just for one that has
        // ended.
        ASSERT_EQ(waitpid(first, &status, WUNTRACED), first);
        ASSERT_TRUE(WIFSTOPPED(status));
        // The stopped tuner is still alive, so this load must not take its journal for one left
        // behind, and the save after it is refused instead of waiting.
        loadSettings();
        settings.tuningPos = 22;
        saveSettings();
        ASSERT_NE(unsavedReason(), nullptr);
        EXPECT_NE(cp866::toUtf8(unsavedReason()).find("файл в это время пишет другой тюнер"),
                  std::string::npos)
            << cp866::toUtf8(unsavedReason());
        EXPECT_EQ(readFile(sound / "tuner.set"), stored);
        // SIGKILL ends a stopped process too, and what it held is let go with it.
        kill(first, SIGKILL);
        // The next load must find the other tuner gone, or it would still count its rewrite as in
        // progress.
        ASSERT_EQ(waitpid(first, &status, 0), first);
        loadSettings();
        // 11 is from the killed rewrite. The refused 22 was never written and must not turn up.
        EXPECT_EQ(settings.tuningPos, 11) << "the first rewrite, completed from its journal";
        freeSettings();
    }));
    EXPECT_EQ(readFile(sound / "tuner.set"), "3 11 1\n101.70 A\n87.50 B\n");
    EXPECT_EQ(journals(), std::set<std::string>{});
}

// ---- Owner and group

struct OwnerCase {
    const char *what;
    const TestUser *saver; // null: root
    const TestUser *owner; // of the file before the save
    mode_t mode;
    // A replaced file belongs to the user who saved it, so bob's file becomes alice's when she
    // saves it. Root can hand the new file back to bob.
    uid_t uidAfter;
};

const OwnerCase ownerCases[] = {
    {"another member of the group keeps the group", &alice, &bob, 0664, alice.uid},
    {"root keeps owner and group", nullptr, &bob, 0664, bob.uid},
    {"the owner keeps the group", &alice, &alice, 0660, alice.uid},
};

class Ownership : public SettingsTest, public testing::WithParamInterface<OwnerCase>
{
};

TEST_P(Ownership, OfASharedFile)
{
    REQUIRE_OTHER_USERS();
    const OwnerCase &c = GetParam();
    writeFile(file(), stored);
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
    if (c.saver != nullptr) {
        // The saver needs to be able to create a temporary file in the directory and to rename it
        // there.
        ASSERT_EQ(chown(dir.c_str(), c.saver->uid, c.saver->gid), 0);
    }
    ASSERT_EQ(chown(file().c_str(), c.owner->uid, sharedGroup), 0);
    ASSERT_EQ(chmod(file().c_str(), c.mode), 0);

    auto save = [&] {
        loadSettings();
        settings.tuningPos = 7;
        saveSettings();
    };
    // The rows for root run in the test's own process, which is already root.
    if (c.saver != nullptr) {
        EXPECT_TRUE(runAs(*c.saver, save));
    } else {
        save();
    }
    EXPECT_EQ(readFile(file()), "3 7 1\n101.70 A\n87.50 B\n");
    const struct stat st = statOf(file());
    EXPECT_EQ(st.st_uid, c.uidAfter);
    // The shared group has to survive even when the owner changes, or the other members would lose
    // their access.
    EXPECT_EQ(st.st_gid, sharedGroup);
    EXPECT_EQ(st.st_mode & 07777, c.mode);
}

INSTANTIATE_TEST_SUITE_P(Settings, Ownership, testing::ValuesIn(ownerCases),
                         [](const testing::TestParamInfo<OwnerCase> &param) {
                             return testName(param.param.what);
                         });

// ---- Symbolic links planted by others

const uid_t root = 0;

struct LinkCase {
    const char *what;
    const TestUser *saver; // null: root
    uid_t linkOwner, dirOwner;
    mode_t dirMode; // of the directory that holds the link
    bool followed;
};

// The saver's own link is followed even where anyone may write. A link of another user is followed
// by alice only where it lies in that user's own directory and nobody else may write there, so
// 0755 passes while 0775 and 01777 do not. Root does not follow alice's link even in her own
// directory with 0755.
const LinkCase linkCases[] = {
    {"root does not follow a link of alice in her directory", nullptr, alice.uid, alice.uid, 0755,
     false},
    {"root follows its own link in a directory anyone may write", nullptr, root, alice.uid, 01777,
     true},
    {"alice follows her own link in a directory anyone may write", &alice, alice.uid, bob.uid,
     01777, true},
    {"alice follows a link of bob in his own directory", &alice, bob.uid, bob.uid, 0755, true},
    {"alice does not follow a link of bob in a directory anyone may write", &alice, bob.uid,
     alice.uid, 01777, false},
    {"alice does not follow a link of bob in his directory his group may write", &alice, bob.uid,
     bob.uid, 0775, false},
};

class Links : public SettingsTest, public testing::WithParamInterface<LinkCase>
{
};

TEST_P(Links, AreReadAndFollowedOnlyWhereNoOtherUserCanHavePlantedThem)
{
    REQUIRE_OTHER_USERS();
    const LinkCase &c = GetParam();
    const uid_t saverUid = c.saver != nullptr ? c.saver->uid : root;
    const fs::path real = dir / "real", sound = dir / "sound", target = real / "presets.txt";
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
    fs::create_directory(real);
    writeFile(target, "1 0 0\n95.00 Secret\n");
    // The target and its directory belong to the saver, so nothing but the rule about links can
    // stop the save from going through.
    ASSERT_EQ(chown(real.c_str(), saverUid, saverUid), 0);
    ASSERT_EQ(chown(target.c_str(), saverUid, saverUid), 0);
    fs::create_directory(sound);
    fs::create_symlink(target, sound / "tuner.set");
    // Changes the owner of the link itself; chown would follow it to the target.
    ASSERT_EQ(lchown((sound / "tuner.set").c_str(), c.linkOwner, c.linkOwner), 0);
    ASSERT_EQ(chown(sound.c_str(), c.dirOwner, c.dirOwner), 0);
    ASSERT_EQ(chmod(sound.c_str(), c.dirMode), 0);
    setenv("SOUND", sound.c_str(), 1);

    auto save = [&] {
        loadSettings();
        // What a link planted by another user names is not shown, even to root.
        const Presets secret = {{"95.00", "Secret"}};
        // The refused link counts as no file, so its contents must not appear among the presets.
        EXPECT_EQ(loadedPresets(), c.followed ? secret : Presets());
        EXPECT_EQ(unreadReason() != nullptr, !c.followed);
        settings.tuningPos = 42;
        saveSettings();
        if (c.followed) {
            EXPECT_EQ(unsavedReason(), nullptr);
        } else {
            EXPECT_NE(unsavedReason(), nullptr) << "the user is told why";
        }
    };
    if (c.saver != nullptr) {
        EXPECT_TRUE(runAs(*c.saver, save));
    } else {
        save();
    }
    // A link that is not followed leaves the target byte for byte as it was.
    EXPECT_EQ(readFile(target), c.followed ? "1 42 0\n95.00 Secret\n" : "1 0 0\n95.00 Secret\n");
    // In every row the link remains a link: the save neither replaces it nor points it elsewhere.
    EXPECT_EQ(fs::read_symlink(sound / "tuner.set"), target);
    EXPECT_EQ(listing(),
              (std::set<std::string>{"real", "real/presets.txt", "sound", "sound/tuner.set"}));
}

INSTANTIATE_TEST_SUITE_P(Settings, Links, testing::ValuesIn(linkCases),
                         [](const testing::TestParamInfo<LinkCase> &param) {
                             return testName(param.param.what);
                         });

// The load has nothing to report either, so this is the plain case in which the user sees no
// message.
TEST_F(SettingsTest, AFollowedSaveHasNoReasonToTell)
{
    writeFile(file(), stored);
    loadSettings();
    saveSettings();
    EXPECT_EQ(unsavedReason(), nullptr);
}

// ---- Temporary files

const std::regex temporaryName(R"(tuner\.set\.fmtuner-[A-Za-z0-9]{6})");

// The whole name has to match, with exactly six letters or digits at the end, so names that are
// merely similar are not counted.
std::set<std::string> temporaries(const std::set<std::string> &names)
{
    std::set<std::string> out;
    for (const std::string &name : names)
        if (std::regex_match(name, temporaryName))
            out.insert(name);
    return out;
}

TEST_F(SettingsTest, ARunningSaveKeepsItsFileAndAKilledOneIsRemovedAtTheNextStart)
{
    writeFile(file(), stored);
    // Another tuner, stopped in the middle of writing its temporary file.
    const pid_t other = fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        loadSettings();
        // Makes the other tuner's presets differ from the ones saved below, so a mix-up of the two
        // saves would show in the file.
        for (int i = 0; i < 200; ++i) {
            presetFreqs->atInsert(0, newStr("99.00"));
            presetNames->atInsert(0, newStr("other"));
        }
        // Stops at the first step, when the temporary file is already there and the rename has not
        // happened.
        settingsSaveStep = [] { raise(SIGSTOP); };
        saveSettings();
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(other, &status, WUNTRACED), other);
    ASSERT_TRUE(WIFSTOPPED(status));
    // Kept to compare with later, as the random part of the name cannot be known in advance.
    const auto during = temporaries(listing());
    EXPECT_EQ(during.size(), 1u) << "the other save's file, named so it is known as ours";

    loadSettings();
    settings.tuningPos = 5;
    saveSettings();
    EXPECT_EQ(readFile(file()), "3 5 1\n101.70 A\n87.50 B\n");
    // The save in this process uses a temporary file of its own and leaves no second one behind.
    EXPECT_EQ(temporaries(listing()), during) << "a save in progress keeps its file";

    kill(other, SIGKILL);
    ASSERT_EQ(waitpid(other, &status, 0), other);
    // Nothing cleans up at the moment of the kill; the file stays until the next load looks for
    // such files.
    EXPECT_EQ(temporaries(listing()), during) << "the killed save left its file";
    loadSettings();
    EXPECT_EQ(listing(), std::set<std::string>{"tuner.set"}) << "the start removes it";
    saveSettings();
    EXPECT_EQ(listing(), std::set<std::string>{"tuner.set"});
    EXPECT_EQ(readFile(file()), "3 5 1\n101.70 A\n87.50 B\n");
}

TEST_F(SettingsTest, OnlyUnheldTemporaryFilesOfTheSaveAreRemoved)
{
    writeFile(file(), stored);
    writeFile(dir / "victim", "kept");
    // Each name differs from a leftover of the save in one respect, and the load and the save must
    // leave all of them where they are.
    const char *kept[] = {
        "tuner.set.fmtuner-abc",     // too short to be one
        "tuner.set.fmtuner-abc1234", // too long
        "tuner.set.fmtuner-ab_123",  // not mkstemp's letters
        "tuner.set.Ab3x9Q",          // no mark
        "other.set.fmtuner-a1B2c3",  // of another file
        "tuner.set.fmtuner-Held00",  // held by a save in progress
        "tuner.set.fmtuner-fifo00",  // not a plain file
        "tuner.set.fmtuner-link00",  // a link to a file of the user's
    };
    // All are first made as plain files; the two that must be something else are then removed and
    // made anew.
    for (const char *name : kept)
        writeFile(dir / name, "");
    fs::remove(dir / "tuner.set.fmtuner-fifo00");
    ASSERT_EQ(mkfifo((dir / "tuner.set.fmtuner-fifo00").c_str(), 0600), 0);
    fs::remove(dir / "tuner.set.fmtuner-link00");
    // Its name fits the pattern, but it is a link; neither the link nor the file it points at may
    // be touched.
    fs::create_symlink("victim", dir / "tuner.set.fmtuner-link00");
    const int held = open((dir / "tuner.set.fmtuner-Held00").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    // A flock belongs to the opened file, so the loader, opening the name for itself, meets this
    // lock although it runs in the same process.
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    // These two names fit the pattern and nobody holds the files, so they are what must disappear.
    writeFile(dir / "tuner.set.fmtuner-a1B2c3", "stale");
    writeFile(dir / "tuner.set.fmtuner-ZZZZZZ", "stale");

    loadSettings();
    saveSettings();
    // Closing releases the lock, so it has to wait until the load and the save are done.
    close(held);

    std::set<std::string> expected = {"tuner.set", "victim"};
    expected.insert(std::begin(kept), std::end(kept));
    EXPECT_EQ(listing(), expected);
    EXPECT_EQ(readFile(dir / "victim"), "kept");
}

} // namespace
