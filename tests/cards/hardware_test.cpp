#include <cards/portbackend.h>

#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>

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

// Whether or not port access is had, the program holds no privilege afterwards. (Run in a
// child process, so that the test runner keeps its own.)
TEST(HardwareBackend, GivesUpEveryPrivilegeWhateverTheOutcome)
{
    EXPECT_EXIT(
        {
            const TBackendResult result = openPortBackend();
            const bool dropped = result.status != TBackendResult::privilegesKept &&
                                 !holdsAnyCapability() && geteuid() == getuid() &&
                                 getegid() == getgid();
            std::_Exit(dropped ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
