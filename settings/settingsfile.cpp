#include "settingsfile.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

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
    return TWalk::failed;
}

bool writeAllAt(int fd, const std::string &text, off_t offset)
{
    const char *p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        ssize_t n = pwrite(fd, p, left, offset);
        if (n < 0 && errno == EINTR)
            continue;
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

mode_t creationMode()
{
    // The mode fopen would give a new file; the run is single-threaded, so reading the mask
    // by setting it back at once is safe here.
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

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

// Writes text over the file itself, for a file the user may write in a directory where no
// other file can be made. Not atomic, so a failed write puts back the text it had.
bool rewriteInPlace(const std::string &target, const struct stat &old, const std::string &text)
{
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
        return false;
    }
    std::string before;
    const bool haveBefore = readable && readAll(fd, before);
    bool ok = ftruncate(fd, 0) == 0 && writeAllAt(fd, text, 0) && fsync(fd) == 0;
    if (!ok && haveBefore && ftruncate(fd, 0) == 0 && writeAllAt(fd, before, 0))
        fsync(fd);
    close(fd);
    return ok;
}

} // namespace

int openSettingsFile(const char *path, off_t &size)
{
    struct stat st;
    // Anything but a plain file is left unopened: a FIFO would block the start, and opening a
    // device may act on it.
    if (stat(path, &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    // What was opened may not be what was looked at, if the name changed in between.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return -1;
    }
    size = st.st_size;
    return fd;
}

TSaveOutcome replaceSettingsFile(const std::string &path, const std::string &text)
{
    std::string target;
    switch (replacedFile(path, target)) {
    case TWalk::found:
        break;
    case TWalk::refused:
        return TSaveOutcome::foreignLink;
    case TWalk::failed:
        return TSaveOutcome::notWritten;
    }
    struct stat old;
    const bool exists = lstat(target.c_str(), &old) == 0;
    if (!exists && errno != ENOENT)
        return TSaveOutcome::notWritten;
    // Only a plain file is replaced; and one the user may not write stays as it is, just as
    // opening it for writing would have failed.
    if (exists &&
        (!S_ISREG(old.st_mode) || faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0))
        return TSaveOutcome::notWritten;

    const std::string directory = directoryOf(target);
    removeStaleTemporaries(directory, baseNameOf(target));
    std::string temp;
    const int fd = createTemporary(target, temp);
    if (fd < 0)
        return exists && rewriteInPlace(target, old, text) ? TSaveOutcome::written
                                                           : TSaveOutcome::notWritten;
    if (exists)
        keepOwnerAndGroup(fd, old);
    bool ok = fchmod(fd, exists ? old.st_mode & 07777 : creationMode()) == 0;
    ok = ok && writeAllAt(fd, text, 0) && fsync(fd) == 0;
    // The rename comes before the close, so the file is locked for as long as it has its
    // temporary name.
    ok = ok && rename(temp.c_str(), target.c_str()) == 0;
    if (!ok)
        unlink(temp.c_str());
    close(fd);
    if (!ok)
        return TSaveOutcome::notWritten;
    // Make the rename itself last; the new file is in place whether or not this succeeds.
    int dir = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return TSaveOutcome::written;
}
