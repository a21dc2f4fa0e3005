#include <cards/portbackend.h>

#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{

bool holdsAnyCapability()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (syscall(SYS_capget, &header, data) != 0)
        return true;
    for (const auto &set : data)
        if (set.effective || set.permitted || set.inheritable)
            return true;
    return false;
}

/// Whether the bounding set still holds a capability, so that a program started from here
/// could take it up.
bool boundingSetHoldsAny()
{
    for (int cap = 0; prctl(PR_CAPBSET_READ, cap, 0, 0, 0) >= 0; ++cap)
        if (prctl(PR_CAPBSET_READ, cap, 0, 0, 0) == 1)
            return true;
    return false;
}

/// Whether this process may empty its bounding set (it holds CAP_SETPCAP, as root does).
bool mayClearBoundingSet()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    return syscall(SYS_capget, &header, data) == 0 && (data[0].effective & (1u << CAP_SETPCAP));
}

/// Whether the process holds no privilege at all: no capability, no other identity, and an
/// empty bounding set where it could be emptied.
bool holdsNoPrivilege(bool boundingSetClearable)
{
    return !holdsAnyCapability() && geteuid() == getuid() && getegid() == getgid() &&
           (!boundingSetClearable || !boundingSetHoldsAny());
}

// Whether or not port access is had, and whether ports are asked for or not, the program
// holds no privilege afterwards, its bounding set included. (Run in a child process, so that
// the test runner keeps its own.)
TEST(HardwareBackend, GivesUpEveryPrivilegeWhateverTheOutcome)
{
    if (!mayClearBoundingSet())
        std::puts("not run as root here: the bounding set cannot be emptied and is not checked");
    const bool clearable = mayClearBoundingSet();
    EXPECT_EXIT(
        {
            const TBackendResult result = openPortBackend({{0x384, 2}, {0x30C, 1}});
            std::_Exit(
                result.status != TBackendResult::privilegesKept && holdsNoPrivilege(clearable) ? 0
                                                                                               : 1);
        },
        testing::ExitedWithCode(0), "");
    EXPECT_EXIT(
        {
            const TBackendResult result = giveUpPrivileges();
            std::_Exit(result.status == TBackendResult::ready && holdsNoPrivilege(clearable) ? 0
                                                                                             : 1);
        },
        testing::ExitedWithCode(0), "");
}

// Without the kernel's ioperm (as on this machine) or the privilege, the backend says which,
// and a run that asks for no port needs neither.
TEST(HardwareBackend, SaysWhyThePortsCannotBeHad)
{
    EXPECT_EXIT(
        {
            const TBackendResult result = openPortBackend({{0x30F, 1}});
            // (A kernel with ioperm, run as root, gives the ports.)
            const bool said = result.status == TBackendResult::ready ||
                              (result.status == TBackendResult::noPortAccess &&
                               result.message.find("портам ввода-вывода") != std::string::npos);
            const TBackendResult none = openPortBackend({});
            std::_Exit(said && none.status == TBackendResult::ready ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
