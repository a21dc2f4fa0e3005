// The settings file on the disk: what is opened, what is replaced and how, whose links are
// followed, and the temporary files of saves that did not finish.

#include "asuser.h"
#include "settingsfixture.h"

#include <csignal>
#include <functional>
#include <regex>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>

namespace
{

namespace fs = std::filesystem;

// What a load gives when nothing usable is at the path; the special files below must look the same
// as no file.
const TunerSettings defaults = {optSilentSeek, 0, 0};
const std::string stored = "3 294 1\n101.70 A\n87.50 B\n";

// lstat describes a link itself, not its target. The struct starts zeroed so that a failed call
// gives zeros, and the check is an EXPECT because ASSERT cannot be used in a function that returns
// a value.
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
};

// Each entry could trap a loader that simply opens and reads: a FIFO without a writer blocks the
// open, /dev/zero never reaches an end, and a directory opens but cannot be read.
const SpecialCase specialCases[] = {
    {"a FIFO",
     [](const fs::path &dir) { ASSERT_EQ(mkfifo((dir / "tuner.set").c_str(), 0600), 0); }},
    {"a link to a FIFO",
     [](const fs::path &dir) {
         ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
         fs::create_symlink("fifo", dir / "tuner.set");
     }},
    {"a link to a device that never ends",
     [](const fs::path &dir) { fs::create_symlink("/dev/zero", dir / "tuner.set"); }},
    {"a directory",
     [](const fs::path &dir) {
         fs::create_directory(dir / "tuner.set");
         // With a file inside, the listing also shows whether the directory was emptied or
         // replaced.
         std::ofstream(dir / "tuner.set" / "inside") << stored;
     }},
    {"a link to a directory",
     [](const fs::path &dir) {
         fs::create_directory(dir / "sub");
         fs::create_symlink("sub", dir / "tuner.set");
     }},
};

class NotAFile : public SettingsTest, public testing::WithParamInterface<SpecialCase>
{
};

TEST_P(NotAFile, LoadsAsNoFileWithoutWaitingAndIsNeverReplaced)
{
    GetParam().make(dir);
    const auto before = listing();
    // symlink_status does not follow links, so a link replaced by a plain file shows as a change
    // of type.
    const auto type = fs::symlink_status(file()).type();
    // In a child with a watchdog: a loader that blocks or spins fails the test instead of
    // hanging it.
    EXPECT_TRUE(runInChild(
        [&] {
            loadSettings();
            EXPECT_EQ(settings, defaults);
            EXPECT_EQ(loadedPresets(), Presets{});
            // Changed after the load, so a save that went through would have something new to
            // write.
            settings.options = optSilentSeek | optAutoSave;
            saveSettings();
        },
        nullptr, 20));
    EXPECT_EQ(listing(), before);
    EXPECT_EQ(fs::symlink_status(file()).type(), type);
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

// A read-only directory allows no temporary file and no rename, so a writable file there has to be
// rewritten in place. In a writable directory a rename would succeed even over a read-only file,
// because it needs rights on the directory alone; the save must respect the mode of the file
// itself.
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
    // Root passes permission checks whatever the mode bits say, so the read-only cases mean
    // something only for an ordinary user.
    REQUIRE_ORDINARY_USER();
    const PlaceCase &c = GetParam();
    const fs::path sound = dir / "sound";
    fs::create_directory(sound);
    writeFile(sound / "tuner.set", stored);
    ASSERT_EQ(chmod((sound / "tuner.set").c_str(), c.fileMode), 0);
    // Comes after the file is made, since mode 0555 would refuse to create it.
    ASSERT_EQ(chmod(sound.c_str(), c.dirMode), 0);
    setenv("SOUND", sound.c_str(), 1);
    // A rename brings in a new inode and a rewrite in place keeps the old one, so this number
    // tells the two ways apart.
    const ino_t inode = statOf(sound / "tuner.set").st_ino;

    EXPECT_TRUE(asOrdinaryUser(dir, [&] {
        loadSettings();
        settings.tuningPos = 7;
        presetFreqs->atInsert(0, newStr("99.00"));
        presetNames->atInsert(0, newStr("New"));
        saveSettings();
    }));
    // The index stays 1 although a preset was put in front, because inserting into the collections
    // does not touch settings.
    EXPECT_EQ(readFile(sound / "tuner.set"),
              c.written ? "3 7 1\n99.00 New\n101.70 A\n87.50 B\n" : stored);
    EXPECT_EQ(listing(), (std::set<std::string>{"sound", "sound/tuner.set"}));
    const struct stat st = statOf(sound / "tuner.set");
    EXPECT_EQ(st.st_mode & 07777, c.fileMode);
    if (c.dirMode == 0555) {
        EXPECT_EQ(st.st_ino, inode) << "the file itself was written";
    }
}

INSTANTIATE_TEST_SUITE_P(Settings, Permissions, testing::ValuesIn(placeCases),
                         [](const testing::TestParamInfo<PlaceCase> &param) {
                             return testName(param.param.what);
                         });

// Rewriting in place has no second copy on the disk: once the file is cut or overwritten, its old
// text exists only in memory. The save must therefore hold that text and write it back when the
// new one does not fit. The new text has 2225 bytes against a limit of 256; the old one has 25.
TEST_F(SettingsTest, AFailedRewriteInPlacePutsTheOldTextBack)
{
    REQUIRE_ORDINARY_USER();
    const fs::path sound = dir / "sound";
    fs::create_directory(sound);
    writeFile(sound / "tuner.set", stored);
    ASSERT_EQ(chmod(sound.c_str(), 0555), 0);
    setenv("SOUND", sound.c_str(), 1);

    EXPECT_TRUE(asOrdinaryUser(dir, [&] {
        loadSettings();
        for (int i = 0; i < 200; ++i) {
            presetFreqs->atInsert(0, newStr("99.00"));
            presetNames->atInsert(0, newStr("more"));
        }
        // A file size limit below the new text makes the write fail part-way, as a full disk
        // does; the old text is shorter than the limit.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = {256, 256};
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        saveSettings();
    }));
    EXPECT_EQ(readFile(sound / "tuner.set"), stored);
}

// ---- Owner and group

struct OwnerCase {
    const char *what;
    const TestUser *saver; // null: root
    const TestUser *owner; // of the file before the save
    mode_t mode;
    uid_t uidAfter;
};

// An ordinary user cannot give a file away, so when alice replaces bob's file the new one is hers,
// and only the group and the mode carry over. Root can set the owner too, so bob keeps his file.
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
        // The saver needs write access to the directory to create the new file and rename it over
        // the old one.
        ASSERT_EQ(chown(dir.c_str(), c.saver->uid, c.saver->gid), 0);
    }
    ASSERT_EQ(chown(file().c_str(), c.owner->uid, sharedGroup), 0);
    ASSERT_EQ(chmod(file().c_str(), c.mode), 0);

    auto save = [&] {
        loadSettings();
        settings.tuningPos = 7;
        saveSettings();
    };
    if (c.saver != nullptr) {
        EXPECT_TRUE(runAs(*c.saver, save));
    } else {
        save();
    }
    EXPECT_EQ(readFile(file()), "3 7 1\n101.70 A\n87.50 B\n");
    const struct stat st = statOf(file());
    EXPECT_EQ(st.st_uid, c.uidAfter);
    // The group must be carried over explicitly, or the other members would lose access to the
    // shared file after one save.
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

// In these cases the saver's own link is followed even where anyone may write. A link of another
// user is followed only if the directory is his too and neither group nor others can write there:
// bob's link counts for alice at 0755 but not at 0775. Root does not follow alice's link even in
// her own 0755 directory.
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

TEST_P(Links, AreFollowedOnlyWhereNoOtherUserCanHavePlantedThem)
{
    REQUIRE_OTHER_USERS();
    const LinkCase &c = GetParam();
    const uid_t saverUid = c.saver != nullptr ? c.saver->uid : root;
    const fs::path real = dir / "real", sound = dir / "sound", target = real / "presets.txt";
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
    fs::create_directory(real);
    writeFile(target, "1 0 0\n");
    // The target and its directory belong to the saver, so plain write permission never decides
    // the result, only the link does.
    ASSERT_EQ(chown(real.c_str(), saverUid, saverUid), 0);
    ASSERT_EQ(chown(target.c_str(), saverUid, saverUid), 0);
    fs::create_directory(sound);
    fs::create_symlink(target, sound / "tuner.set");
    // lchown changes the owner of the link; chown would follow it and give away the target.
    ASSERT_EQ(lchown((sound / "tuner.set").c_str(), c.linkOwner, c.linkOwner), 0);
    ASSERT_EQ(chown(sound.c_str(), c.dirOwner, c.dirOwner), 0);
    // chmod sets the bits exactly, including the sticky bit of 01777, whatever the umask is.
    ASSERT_EQ(chmod(sound.c_str(), c.dirMode), 0);
    setenv("SOUND", sound.c_str(), 1);

    auto save = [&] {
        loadSettings();
        settings.tuningPos = 42;
        saveSettings();
        // Asked right after the save and under the same user, so the answer belongs to that save.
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
    EXPECT_EQ(readFile(target), c.followed ? "1 42 0\n" : "1 0 0\n");
    EXPECT_EQ(fs::read_symlink(sound / "tuner.set"), target);
    // The same names in both outcomes: a refused save leaves no temporary file either, and the
    // link is still there.
    EXPECT_EQ(listing(),
              (std::set<std::string>{"real", "real/presets.txt", "sound", "sound/tuner.set"}));
}

INSTANTIATE_TEST_SUITE_P(Settings, Links, testing::ValuesIn(linkCases),
                         [](const testing::TestParamInfo<LinkCase> &param) {
                             return testName(param.param.what);
                         });

// The counterpart for a plain file: after a save that wrote its text, unsavedReason gives null.
TEST_F(SettingsTest, AFollowedSaveHasNoReasonToTell)
{
    writeFile(file(), stored);
    loadSettings();
    saveSettings();
    EXPECT_EQ(unsavedReason(), nullptr);
}

// ---- Temporary files

const std::regex temporaryName(R"(tuner\.set\.fmtuner-[A-Za-z0-9]{6})");

// regex_match needs the whole name to fit, so longer names and names inside subdirectories do not
// count.
std::set<std::string> temporaries(const std::set<std::string> &names)
{
    std::set<std::string> out;
    for (const std::string &name : names)
        if (std::regex_match(name, temporaryName))
            out.insert(name);
    return out;
}

// raise may be called from a signal handler, and SIGSTOP cannot be caught, so the process freezes
// inside the write with its temporary file open.
void stopHere(int)
{
    raise(SIGSTOP);
}

TEST_F(SettingsTest, ARunningSaveKeepsItsFileAndAKilledOneIsRemovedAtTheNextSave)
{
    writeFile(file(), stored);
    // Another tuner, stopped in the middle of writing its temporary file: the file size limit
    // raises SIGXFSZ there, and its handler stops the process.
    const pid_t other = fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        loadSettings();
        for (int i = 0; i < 200; ++i) {
            presetFreqs->atInsert(0, newStr("99.00"));
            presetNames->atInsert(0, newStr("other"));
        }
        std::signal(SIGXFSZ, stopHere);
        // The child's text has 2225 bytes, so the limit of 1024 is reached before the save can
        // finish and replace tuner.set.
        rlimit small = {1024, RLIM_INFINITY};
        setrlimit(RLIMIT_FSIZE, &small);
        saveSettings();
        // Leaves without the exit handlers copied from the parent. If the save is not stopped, the
        // child ends here and the WIFSTOPPED check fails.
        _exit(0);
    }
    int status = 0;
    // WUNTRACED makes waitpid return for a stopped child as well; without it the parent would wait
    // forever.
    ASSERT_EQ(waitpid(other, &status, WUNTRACED), other);
    ASSERT_TRUE(WIFSTOPPED(status));
    const auto during = temporaries(listing());
    EXPECT_EQ(during.size(), 1u) << "the other save's file, named so it is known as ours";

    loadSettings();
    settings.tuningPos = 5;
    saveSettings();
    EXPECT_EQ(readFile(file()), "3 5 1\n101.70 A\n87.50 B\n");
    EXPECT_EQ(temporaries(listing()), during) << "a save in progress keeps its file";

    kill(other, SIGKILL);
    // Waits until the process is really gone. Its locks end with it, and only then can the next
    // save see that the temporary file has no holder.
    ASSERT_EQ(waitpid(other, &status, 0), other);
    EXPECT_EQ(temporaries(listing()), during) << "the killed save left its file";
    loadSettings();
    saveSettings();
    EXPECT_EQ(listing(), std::set<std::string>{"tuner.set"});
    EXPECT_EQ(readFile(file()), "3 5 1\n101.70 A\n87.50 B\n");
}

TEST_F(SettingsTest, OnlyUnheldTemporaryFilesOfTheSaveAreRemoved)
{
    writeFile(file(), stored);
    writeFile(dir / "victim", "kept");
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
    for (const char *name : kept)
        writeFile(dir / name, "");
    // The loop above made plain files under all these names, and mkfifo and create_symlink both
    // fail on a name that exists.
    fs::remove(dir / "tuner.set.fmtuner-fifo00");
    ASSERT_EQ(mkfifo((dir / "tuner.set.fmtuner-fifo00").c_str(), 0600), 0);
    fs::remove(dir / "tuner.set.fmtuner-link00");
    fs::create_symlink("victim", dir / "tuner.set.fmtuner-link00");
    const int held = open((dir / "tuner.set.fmtuner-Held00").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    // A flock lock belongs to the open file, not to the process, so the save sees this one as held
    // even though it runs in the same process. An exclusive lock is also possible on a descriptor
    // opened for reading.
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    writeFile(dir / "tuner.set.fmtuner-a1B2c3", "stale");
    writeFile(dir / "tuner.set.fmtuner-ZZZZZZ", "stale");

    loadSettings();
    saveSettings();
    // Closed only after the save, because closing releases the lock and would make Held00 look
    // like a leftover.
    close(held);

    // The two stale names, a1B2c3 and ZZZZZZ, are absent here: they fit the pattern, are plain
    // files and have no holder, so the save removes them.
    std::set<std::string> expected = {"tuner.set", "victim"};
    expected.insert(std::begin(kept), std::end(kept));
    EXPECT_EQ(listing(), expected);
    EXPECT_EQ(readFile(dir / "victim"), "kept");
}

} // namespace
