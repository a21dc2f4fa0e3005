#include "settingsfile.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <acl/libacl.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/acl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

void (*settingsSaveStep)() = nullptr;

namespace
{

// A temporary file of a save is named after the file it replaces, this mark and the six
// characters mkstemp chooses ("tuner.set.fmtuner-Ab3x9Q"), so that a later save can tell the
// ones that a killed save left behind from anything else in the directory.
const char temporaryMark[] = ".fmtuner-";
const std::size_t randomPart = 6;

// The kernel gives up on a chain of symbolic links after 40.
const int maxLinkHops = 40;

std::string directoryOf(const std::string &path)
{
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseNameOf(const std::string &path)
{
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The kernel's rule for links in shared directories (protected_symlinks), in the strict form:
// a link is followed when it belongs to the user, or to the owner of the directory it is in
// while no one else may write that directory; then no other user can have planted it. Root
// follows only its own links, since it may write anything a planted link could point to.
bool mayFollow(const struct stat &link, const std::string &directory)
{
    const uid_t user = geteuid();
    if (link.st_uid == user)
        return true;
    if (user == 0)
        return false;
    struct stat dir;
    if (stat(directory.c_str(), &dir) != 0)
        return false;
    return dir.st_uid == link.st_uid && (dir.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

enum class TWalk { found, refused, failed };

// The file that writing to path replaces: path itself, or the file that a chain of symbolic
// links at path ends in, so that the links keep pointing to it. Each link is looked at and
// read through one descriptor, so the owner judged is the owner of the text followed.
TWalk replacedFile(const std::string &path, std::string &target)
{
    target = path;
    for (int hops = 0; hops < maxLinkHops; ++hops) {
        int fd = open(target.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            return errno == ENOENT ? TWalk::found : TWalk::failed;
        struct stat st;
        if (fstat(fd, &st) != 0) {
            close(fd);
            return TWalk::failed;
        }
        if (!S_ISLNK(st.st_mode)) {
            close(fd);
            return TWalk::found;
        }
        if (!mayFollow(st, directoryOf(target))) {
            close(fd);
            return TWalk::refused;
        }
        std::string link(std::size_t(st.st_size) + 1, '\0');
        ssize_t n = readlinkat(fd, "", link.data(), link.size());
        close(fd);
        if (n <= 0 || std::size_t(n) >= link.size())
            return TWalk::failed;
        link.resize(std::size_t(n));
        if (link[0] != '/' && target.find('/') != std::string::npos)
            link = target.substr(0, target.rfind('/') + 1) + link;
        target = link;
    }
    errno = ELOOP;
    return TWalk::failed;
}

void step()
{
    if (settingsSaveStep != nullptr)
        settingsSaveStep();
}

// The writes go in blocks of this size at most.
const std::size_t writeBlock = 65536;

bool writeAllAt(int fd, const std::string &text, off_t offset)
{
    const char *p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        step();
        ssize_t n = pwrite(fd, p, left < writeBlock ? left : writeBlock, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0)
            errno = ENOSPC;
        if (n <= 0)
            return false;
        p += n;
        offset += n;
        left -= std::size_t(n);
    }
    return true;
}

bool readAll(int fd, std::string &text)
{
    char buffer[65536];
    off_t offset = 0;
    for (;;) {
        ssize_t n = pread(fd, buffer, sizeof buffer, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        text.append(buffer, std::size_t(n));
        offset += n;
    }
}

// Makes a write to the disk last: the file's data, or a directory's new and removed names.
bool flushFile(int fd)
{
    step();
    return fsync(fd) == 0;
}

bool truncateTo(int fd, std::size_t length)
{
    step();
    return ftruncate(fd, off_t(length)) == 0;
}

void flushDirectory(const std::string &directory)
{
    step();
    int dir = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
}

mode_t creationMode()
{
    // The mode fopen would give a new file; the run is single-threaded, so reading the mask
    // by setting it back at once is safe here.
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// While a save writes, a file size limit makes the writes fail instead of ending the program
// with SIGXFSZ: the save then keeps the old text and says why.
class TSizeLimitIgnored
{
public:
    TSizeLimitIgnored()
    {
        struct sigaction ignore {
        };
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        restore = sigaction(SIGXFSZ, &ignore, &before) == 0;
    }
    ~TSizeLimitIgnored()
    {
        if (restore)
            sigaction(SIGXFSZ, &before, nullptr);
    }
    TSizeLimitIgnored(const TSizeLimitIgnored &) = delete;
    TSizeLimitIgnored &operator=(const TSizeLimitIgnored &) = delete;

private:
    struct sigaction before {
    };
    bool restore = false;
};

bool isTemporaryOf(const char *name, const std::string &base)
{
    const std::size_t prefix = base.size() + sizeof temporaryMark - 1;
    if (std::strlen(name) != prefix + randomPart ||
        std::strncmp(name, base.c_str(), base.size()) != 0 ||
        std::strncmp(name + base.size(), temporaryMark, sizeof temporaryMark - 1) != 0)
        return false;
    for (const char *c = name + prefix; *c != '\0'; ++c)
        if (!((*c >= '0' && *c <= '9') || (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z')))
            return false;
    return true;
}

// Removes the temporary files of base in directory that no save holds locked: those of saves
// that were killed. A running save holds its lock from the file's creation to its rename.
void removeStaleTemporaries(const std::string &directory, const std::string &base)
{
    DIR *dir = opendir(directory.c_str());
    if (dir == nullptr)
        return;
    std::vector<std::string> names;
    while (dirent *entry = readdir(dir))
        if (isTemporaryOf(entry->d_name, base))
            names.emplace_back(entry->d_name);
    const int dirFd = dirfd(dir);
    for (const std::string &name : names) {
        struct stat st, now;
        // Only a plain file is opened: a device of that name could act on being opened.
        if (fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        int fd =
            openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            continue;
        if (fstat(fd, &now) == 0 && sameFile(st, now) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(st, now))
            unlinkat(dirFd, name.c_str(), 0);
        close(fd);
    }
    closedir(dir);
}

// Creates the temporary file for target and locks it. Between the creation and the lock,
// another tuner's clean-up may take the new file for a stale one; it is then made anew.
int createTemporary(const std::string &target, std::string &temp)
{
    for (int tries = 0; tries < 3; ++tries) {
        temp = target + temporaryMark + std::string(randomPart, 'X');
        int fd = mkostemp(temp.data(), O_CLOEXEC);
        if (fd < 0)
            return -1;
        if (flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
            close(fd); // the clean-up that holds it removes it
            continue;
        }
        // Without locks on this file system the file stays unlocked; it is still removed
        // after the rename or on failure.
        struct stat st;
        if (fstat(fd, &st) == 0 && st.st_nlink > 0)
            return fd;
        close(fd);
    }
    errno = EAGAIN;
    return -1;
}

// Gives the new file the owner and group of the old one; a user who may not give a file away
// keeps at least the group, so that a file shared through its group stays shared.
void keepOwnerAndGroup(int fd, const struct stat &old)
{
    if (fchown(fd, old.st_uid, old.st_gid) != 0 && fchown(fd, uid_t(-1), old.st_gid) != 0) {
        // Not a member of that group either: the file becomes the user's own.
    }
}

// The old file's access ACL on the new one, which also sets its permission bits: with an ACL
// the group bits of the mode are the ACL's mask, so copying the mode alone would give the
// owning group what only the mask allowed. False when an ACL beyond the mode bits could not
// be carried over.
bool keepAccessAcl(int fd, const std::string &target)
{
    acl_t acl = acl_get_file(target.c_str(), ACL_TYPE_ACCESS);
    if (acl == nullptr)
        return errno == ENOTSUP || errno == ENOSYS; // no ACLs here: the mode says everything
    bool ok = acl_set_fd(fd, acl) == 0;
    if (!ok) {
        const int error = errno;
        // A file system without ACLs takes the mode alone, which then is all there is.
        ok = (error == ENOTSUP || error == ENOSYS) && acl_equiv_mode(acl, nullptr) == 0;
        errno = error;
    }
    acl_free(acl);
    return ok;
}

// Copies the extended attributes the user may set from the old file to the new one; the ACLs
// are the access ACL's business, and attributes reserved to the system or to root that the
// user may not set are left out.
void keepExtendedAttributes(int fd, const std::string &target)
{
    ssize_t size = llistxattr(target.c_str(), nullptr, 0);
    if (size <= 0)
        return;
    std::string names(std::size_t(size), '\0');
    size = llistxattr(target.c_str(), names.data(), names.size());
    if (size <= 0)
        return;
    names.resize(std::size_t(size));
    std::string value;
    for (std::size_t at = 0; at < names.size(); at += std::strlen(names.c_str() + at) + 1) {
        const char *name = names.c_str() + at;
        if (std::strncmp(name, "system.", 7) == 0)
            continue;
        ssize_t length = lgetxattr(target.c_str(), name, nullptr, 0);
        if (length < 0)
            continue;
        value.assign(std::size_t(length), '\0');
        length = lgetxattr(target.c_str(), name, value.data(), value.size());
        if (length >= 0)
            fsetxattr(fd, name, value.data(), std::size_t(length), 0);
    }
}

// ---- The journal of a rewrite in place

// A rewrite in place is not atomic: before it starts, the new text is written to a journal and
// flushed to the disk, and the journal goes only when the file holds the whole new text again.
// A start that finds a journal for its file completes the rewrite from it. The journal lies
// beside the file when the user may make one there, else in the user's state directory; it
// names the file it belongs to (device and inode) and ends with a check of its text, so that
// only a whole journal of this file, of this user, is ever replayed.
const char journalMark[] = ".fmtuner-journal";
const char journalHeader[] = "fmtuner journal 1";

std::uint64_t checksum(const std::string &text)
{
    std::uint64_t hash = 1469598103934665603ull; // FNV-1a
    for (unsigned char c : text)
        hash = (hash ^ c) * 1099511628211ull;
    return hash;
}

std::string journalText(const struct stat &file, const std::string &text)
{
    char head[128];
    std::snprintf(head, sizeof head, "%s\n%llu %llu %zu\n", journalHeader,
                  static_cast<unsigned long long>(file.st_dev),
                  static_cast<unsigned long long>(file.st_ino), text.size());
    char tail[64];
    std::snprintf(tail, sizeof tail, "\nend %016llx\n",
                  static_cast<unsigned long long>(checksum(text)));
    return head + text + tail;
}

// The text of a whole journal of file, or false.
bool journalContent(const std::string &journal, const struct stat &file, std::string &text)
{
    char header[sizeof journalHeader + 1];
    unsigned long long dev = 0, ino = 0;
    std::size_t length = 0;
    int used = 0;
    if (std::sscanf(journal.c_str(), "%18[^\n]\n%llu %llu %zu\n%n", header, &dev, &ino, &length,
                    &used) != 4 ||
        std::strcmp(header, journalHeader) != 0 || dev != file.st_dev || ino != file.st_ino)
        return false;
    const std::size_t start = std::size_t(used);
    char tail[64];
    if (length > journal.size() || start > journal.size() - length)
        return false;
    text = journal.substr(start, length);
    std::snprintf(tail, sizeof tail, "\nend %016llx\n",
                  static_cast<unsigned long long>(checksum(text)));
    return journal.compare(start + length, std::string::npos, tail) == 0;
}

// The user's state directory for the journals, made when it is missing when create is set;
// empty when there is none.
std::string stateDirectory(bool create)
{
    std::string base;
    const char *state = std::getenv("XDG_STATE_HOME");
    const char *home = std::getenv("HOME");
    if (state != nullptr && state[0] == '/')
        base = state;
    else if (home != nullptr && home[0] == '/')
        base = std::string(home) + "/.local/state";
    else
        return {};
    const std::string dir = base + "/fmtuner";
    if (create) {
        // Each level in turn, as mkdir -p; the levels that exist stay as they are.
        for (std::size_t slash = 1; slash != std::string::npos;) {
            slash = dir.find('/', slash + 1);
            const std::string level = dir.substr(0, slash);
            if (mkdir(level.c_str(), 0700) != 0 && errno != EEXIST)
                return {};
        }
    }
    return dir;
}

// Where a journal of target may lie, in the order they are tried.
std::vector<std::string> journalPlaces(const std::string &target, const struct stat &file,
                                       bool create)
{
    std::vector<std::string> places = {target + journalMark};
    const std::string state = stateDirectory(create);
    if (!state.empty())
        places.push_back(state + "/journal-" + std::to_string(file.st_dev) + "-" +
                         std::to_string(file.st_ino));
    return places;
}

// Whether fd is a journal the user may trust: a plain file of the user's own, with one name.
bool ownJournal(int fd)
{
    struct stat st;
    return fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && st.st_nlink == 1;
}

// A journal that holds text for the file, written to the disk and locked; -1 with errno when
// none of its places takes it.
int writeJournal(const std::string &target, const struct stat &file, const std::string &text,
                 std::string &journal)
{
    const std::string content = journalText(file, text);
    int error = EACCES;
    for (const std::string &place : journalPlaces(target, file, true)) {
        int fd = open(place.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
        if (fd < 0) {
            error = errno;
            continue;
        }
        if (!ownJournal(fd)) {
            close(fd); // another user's: planted, and not to be written through
            error = EACCES;
            continue;
        }
        if (flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
            close(fd);
            errno = EBUSY; // another tuner is rewriting this file right now
            return -1;
        }
        if (ftruncate(fd, 0) == 0 && writeAllAt(fd, content, 0) && flushFile(fd)) {
            flushDirectory(directoryOf(place));
            journal = place;
            return fd;
        }
        error = errno;
        // A journal that could not be written whole is no journal.
        unlink(place.c_str());
        close(fd);
    }
    errno = error;
    return -1;
}

void removeJournal(int fd, const std::string &journal)
{
    step();
    unlink(journal.c_str());
    flushDirectory(directoryOf(journal));
    close(fd);
}

// Writes text over the file behind fd and flushes it; on failure the text it had (before,
// when it could be read) is put back. False with errno then; restored tells whether the file
// holds its old text again.
bool overwrite(int fd, const std::string &text, const std::string *before, bool &restored)
{
    restored = false;
    if (writeAllAt(fd, text, 0) && truncateTo(fd, text.size()) && flushFile(fd))
        return true;
    const int error = errno;
    restored = before != nullptr && writeAllAt(fd, *before, 0) && truncateTo(fd, before->size()) &&
               flushFile(fd);
    errno = error;
    return false;
}

// Writes text over the file itself, for a file the user may write where it cannot be
// replaced. The journal comes first, so that a kill at any moment leaves the old text whole
// (journal not yet on the disk) or the new text recoverable (from the journal).
bool rewriteInPlace(const std::string &target, const struct stat &old, const std::string &text,
                    bool &noJournal)
{
    noJournal = false;
    const int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int fd = open(target.c_str(), O_RDWR | flags);
    const bool readable = fd >= 0;
    if (fd < 0)
        fd = open(target.c_str(), O_WRONLY | flags);
    if (fd < 0)
        return false;
    struct stat now;
    if (fstat(fd, &now) != 0 || !S_ISREG(now.st_mode) || !sameFile(old, now)) {
        close(fd);
        errno = EAGAIN;
        return false;
    }
    // One rewrite of the file at a time, whichever tuners and users save it: the others fail.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        close(fd);
        errno = EBUSY;
        return false;
    }
    std::string before;
    const bool haveBefore = readable && readAll(fd, before);
    std::string journal;
    const int journalFd = writeJournal(target, now, text, journal);
    if (journalFd < 0) {
        const int error = errno;
        noJournal = true;
        close(fd);
        errno = error;
        return false;
    }
    bool restored = false;
    const bool ok = overwrite(fd, text, haveBefore ? &before : nullptr, restored);
    const int error = errno;
    // A file that holds neither text whole keeps its journal, which the next start replays.
    if (ok || restored)
        removeJournal(journalFd, journal);
    else
        close(journalFd);
    close(fd);
    errno = error;
    return ok;
}

// Completes a rewrite in place of target that was cut short, from its journal.
void replayJournal(const std::string &target)
{
    const int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    struct stat file;
    if (lstat(target.c_str(), &file) != 0 || !S_ISREG(file.st_mode))
        return;
    for (const std::string &place : journalPlaces(target, file, false)) {
        int journalFd = open(place.c_str(), O_RDONLY | flags);
        if (journalFd < 0)
            continue;
        struct stat st;
        std::string content, text;
        if (!ownJournal(journalFd) || fstat(journalFd, &st) != 0 ||
            st.st_size > 2 * maxSettingsFileSize || flock(journalFd, LOCK_EX | LOCK_NB) != 0 ||
            !readAll(journalFd, content)) {
            close(journalFd);
            continue;
        }
        if (!journalContent(content, file, text)) {
            // Cut short while it was written: the file was not touched yet.
            removeJournal(journalFd, place);
            continue;
        }
        int fd = open(target.c_str(), O_WRONLY | flags);
        struct stat now;
        bool restored = false;
        if (fd >= 0 && fstat(fd, &now) == 0 && sameFile(file, now) &&
            flock(fd, LOCK_EX | LOCK_NB) == 0 && overwrite(fd, text, nullptr, restored))
            removeJournal(journalFd, place);
        else
            close(journalFd);
        if (fd >= 0)
            close(fd);
        return;
    }
}

} // namespace

int openSettingsFile(const char *path, off_t &size, TSaveReport &refusal)
{
    refusal = TSaveFault::notAFile;
    std::string target;
    switch (replacedFile(path, target)) {
    case TWalk::found:
        break;
    case TWalk::refused:
        refusal = TSaveFault::foreignLink;
        return -1;
    case TWalk::failed:
        return -1;
    }
    struct stat st;
    // Anything but a plain file is left unopened: a FIFO would block the start, and opening a
    // device may act on it.
    if (lstat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    int fd = open(target.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    // What was opened may not be what was looked at, if the name changed in between.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return -1;
    }
    if (st.st_size > maxSettingsFileSize) {
        close(fd);
        refusal = TSaveFault::tooLarge;
        return -1;
    }
    size = st.st_size;
    return fd;
}

void recoverSettingsFile(const std::string &path)
{
    std::string target;
    if (replacedFile(path, target) != TWalk::found)
        return;
    const TSizeLimitIgnored sizeLimit;
    replayJournal(target);
    removeStaleTemporaries(directoryOf(target), baseNameOf(target));
}

TSaveReport replaceSettingsFile(const std::string &path, const std::string &text)
{
    auto failed = [](int error) { return TSaveReport{TSaveFault::notWritten, error}; };
    std::string target;
    bool noJournal = false;
    auto inPlace = [&](const struct stat &old) {
        if (rewriteInPlace(target, old, text, noJournal))
            return TSaveReport{};
        return TSaveReport{noJournal ? TSaveFault::noJournal : TSaveFault::notWritten, errno};
    };
    switch (replacedFile(path, target)) {
    case TWalk::found:
        break;
    case TWalk::refused:
        return {TSaveFault::foreignLink};
    case TWalk::failed:
        return failed(errno);
    }
    struct stat old;
    const bool exists = lstat(target.c_str(), &old) == 0;
    if (!exists && errno != ENOENT)
        return failed(errno);
    if (exists && !S_ISREG(old.st_mode))
        return {TSaveFault::notAFile};
    if (exists && old.st_size > maxSettingsFileSize)
        return {TSaveFault::tooLarge};
    // A file the user may not write stays as it is, just as opening it for writing would
    // have failed.
    if (exists && faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
        return failed(errno);

    const TSizeLimitIgnored sizeLimit;
    const std::string directory = directoryOf(target);
    removeStaleTemporaries(directory, baseNameOf(target));
    std::string temp;
    const int fd = createTemporary(target, temp);
    if (fd < 0) {
        const int error = errno;
        if (!exists)
            return failed(error);
        return inPlace(old);
    }
    // The steps of the replace; where one fails in a way that a rewrite in place avoids (the
    // old file's ACL cannot be carried over, no room for a second copy, a rename refused in a
    // directory whose sticky bit keeps the file of another user), the file is rewritten in
    // place instead.
    bool rewrite = false;
    bool ok = true;
    if (exists) {
        keepOwnerAndGroup(fd, old);
        ok = fchmod(fd, old.st_mode & 07777) == 0;
        if (ok && !keepAccessAcl(fd, target))
            ok = false, rewrite = true;
        if (ok)
            keepExtendedAttributes(fd, target);
    } else {
        ok = fchmod(fd, creationMode()) == 0;
    }
    if (ok && !(writeAllAt(fd, text, 0) && flushFile(fd))) {
        ok = false;
        rewrite = errno == ENOSPC || errno == EDQUOT;
    }
    // The rename comes before the close, so the file is locked for as long as it has its
    // temporary name.
    if (ok)
        step();
    if (ok && rename(temp.c_str(), target.c_str()) != 0) {
        ok = false;
        rewrite = errno == EPERM || errno == EACCES;
    }
    const int error = errno;
    if (!ok)
        unlink(temp.c_str());
    close(fd);
    if (!ok)
        return exists && rewrite ? inPlace(old) : failed(error);
    // Make the rename itself last; the new file is in place whether or not this succeeds.
    flushDirectory(directory);
    return {};
}
