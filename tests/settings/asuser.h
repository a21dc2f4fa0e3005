#pragma once
// Ordinary users for the tests that are about who may write what. Root may write any file and
// create files in any directory, so those cases mean nothing when the suite runs as root (as it
// does in CI): there the test body runs in a child process that has taken the ids of one of
// the users below; as an ordinary user the body runs as it is. A case that needs a second user
// needs root to set up the other user's files, and says so when it cannot run.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

struct TestUser {
    uid_t uid;
    gid_t gid;
    std::vector<gid_t> groups; // the supplementary groups
};

// Ids that no account of the machine is expected to have: the tests need none of their
// entries, only ids that are not root's and not each other's.
const gid_t sharedGroup = 47100;
const TestUser alice = {47101, 47101, {sharedGroup}};
const TestUser bob = {47102, 47102, {sharedGroup}};

inline bool runningAsRoot()
{
    return geteuid() == 0;
}

// The exit status of a child that could not take the user's ids.
constexpr int cannotSwitch = 77;

inline bool becomeUser(const TestUser &user)
{
    return setgroups(user.groups.size(), user.groups.data()) == 0 && setgid(user.gid) == 0 &&
           setuid(user.uid) == 0 && geteuid() == user.uid;
}

/// Whether this process may run a body as another user (root with the right to change ids;
/// not, say, root in a user namespace that maps no other id).
inline bool canSwitchUsers()
{
    if (!runningAsRoot())
        return false;
    static const bool can = [] {
        std::fflush(nullptr);
        const pid_t pid = fork();
        if (pid == 0)
            _exit(becomeUser(alice) ? 0 : cannotSwitch);
        int status = 0;
        return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
               WEXITSTATUS(status) == 0;
    }();
    return can;
}

/// Runs body in a child process, as user when one is given (which needs canSwitchUsers()),
/// and ends the child with signal SIGALRM if the body has not returned after watchdogSeconds.
/// The child's failed expectations are printed by it and make the result a failure, as does a
/// child that dies or cannot take the ids.
inline testing::AssertionResult runInChild(const std::function<void()> &body,
                                           const TestUser *user = nullptr,
                                           unsigned watchdogSeconds = 60)
{
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0)
        return testing::AssertionFailure() << "fork failed";
    if (pid == 0) {
        if (user != nullptr && !becomeUser(*user))
            _exit(cannotSwitch);
        alarm(watchdogSeconds);
        body();
        std::fflush(nullptr);
        _exit(testing::Test::HasFailure() ? 1 : 0);
    }
    const std::string who = user != nullptr ? " as user " + std::to_string(user->uid) : "";
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return testing::AssertionFailure() << "the child was lost";
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM)
        return testing::AssertionFailure()
               << "the body" << who << " did not end within " << watchdogSeconds << " s";
    if (WIFSIGNALED(status))
        return testing::AssertionFailure()
               << "the body" << who << " died of signal " << WTERMSIG(status);
    if (WEXITSTATUS(status) == cannotSwitch)
        return testing::AssertionFailure() << "could not become user " << user->uid;
    if (WEXITSTATUS(status) != 0)
        return testing::AssertionFailure() << "the body" << who << " failed";
    return testing::AssertionSuccess();
}

inline testing::AssertionResult runAs(const TestUser &user, const std::function<void()> &body)
{
    return runInChild(body, &user);
}

/// Gives every entry under (and including) dir to user, so that the body can work there.
inline void giveTree(const std::filesystem::path &dir, const TestUser &user)
{
    ASSERT_EQ(lchown(dir.c_str(), user.uid, user.gid), 0);
    for (auto &e : std::filesystem::recursive_directory_iterator(dir))
        ASSERT_EQ(lchown(e.path().c_str(), user.uid, user.gid), 0) << e.path();
}

/// Runs body as an ordinary user: as the user running the suite when that is not root, else as
/// alice in a child process, to whom the directory tree dir is given first. Needs
/// REQUIRE_ORDINARY_USER() at the start of the test.
inline testing::AssertionResult asOrdinaryUser(const std::filesystem::path &dir,
                                               const std::function<void()> &body)
{
    if (!runningAsRoot()) {
        body();
        return testing::Test::HasFailure() ? testing::AssertionFailure() << "see above"
                                           : testing::AssertionSuccess();
    }
    giveTree(dir, alice);
    return runAs(alice, body);
}

/// In a test that needs an ordinary user: skips it, saying why, when the suite runs as root and
/// cannot become one.
#define REQUIRE_ORDINARY_USER()                                                                    \
    do {                                                                                           \
        if (runningAsRoot() && !canSwitchUsers())                                                  \
            GTEST_SKIP() << "running as root, but cannot become an ordinary user";                 \
    } while (false)

/// In a test that needs a second user: skips it, saying why, when this process cannot
/// set up files of other users and switch to them.
#define REQUIRE_OTHER_USERS()                                                                      \
    do {                                                                                           \
        if (!canSwitchUsers())                                                                     \
            GTEST_SKIP() << (runningAsRoot() ? "running as root, but cannot become another user"   \
                                             : "needs root to make files of other users; runs "    \
                                               "in make test as root");                            \
    } while (false)
