#include <cards/port/hardware/portaccess.h>
#include <radio/ports.h>

#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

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

/// Whether the process holds no privilege at all: no capability, no other identity, an empty
/// bounding set where it could be emptied, and no program it starts can gain one.
bool holdsNoPrivilege(bool boundingSetClearable)
{
    return !holdsAnyCapability() && geteuid() == getuid() && getegid() == getgid() &&
           (!boundingSetClearable || !boundingSetHoldsAny()) &&
           prctl(PR_GET_NO_NEW_PRIVS, 0, 0, 0, 0) == 1;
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
            const TPortReport result = openPortBackend({{0x384, 2}, {0x30C, 1}});
            std::_Exit(result != TPortFault::privilegesKept && holdsNoPrivilege(clearable) ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    EXPECT_EXIT(
        {
            const TPortReport result = giveUpPrivileges();
            std::_Exit(result.ok() && holdsNoPrivilege(clearable) ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// Without the kernel's ioperm (as on this machine) or the privilege, the backend says which,
// and a run that asks for no port needs neither.
TEST(HardwareBackend, SaysWhyThePortsCannotBeHad)
{
    EXPECT_EXIT(
        {
            const TPortReport result = openPortBackend({{0x30F, 1}});
            // (A kernel with ioperm, run as root, gives the ports.)
            const bool said =
                result.ok() || (result == TPortFault::noPortAccess && result.error() != 0);
            const TPortReport none = openPortBackend({});
            std::_Exit(said && none.ok() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace

namespace
{

/// A kernel that gives what the test says and remembers what it was asked, in order.
class TFakeKernel final : public TPortKernel
{
public:
    int permitPorts(std::uint16_t base, std::uint16_t count, bool on) override
    {
        calls.push_back((on ? "open " : "close ") + hex(base) + "+" + std::to_string(count));
        return base == refusedBase ? refusal : 0;
    }
    bool dropPrivileges() override
    {
        calls.push_back("drop");
        return privilegesGo;
    }
    void outByte(std::uint16_t address, std::uint8_t value) override
    {
        calls.push_back("out " + hex(address) + " " + hex(value));
    }
    std::uint8_t inByte(std::uint16_t address) override
    {
        calls.push_back("in " + hex(address));
        return 0x5A;
    }

    static std::string hex(unsigned value)
    {
        char text[8];
        std::snprintf(text, sizeof text, "0x%x", value);
        return text;
    }

    std::vector<std::string> calls;
    std::uint16_t refusedBase = 0; ///< 0: every port is given
    int refusal = EPERM;
    bool privilegesGo = true;
};

/// Puts back the bus that was installed before the test.
class TBusGuard
{
public:
    TBusGuard() : previous(installPortBus(nullptr)) {}
    ~TBusGuard() { installPortBus(previous); }
    TBusGuard(const TBusGuard &) = delete;
    TBusGuard &operator=(const TBusGuard &) = delete;

private:
    TPortBus *previous;
};

using Calls = std::vector<std::string>;

// The ports asked for, and then the privileges given up; when a port or the privileges cannot
// be had, no port stays open and no bus reaches the processor's instructions.
TEST(HardwarePorts, AsksForTheGivenPortsOnlyThenGivesUpThePrivileges)
{
    struct Case {
        const char *name;
        std::uint16_t refusedBase;
        int refusal;
        bool privilegesGo;
        TPortReport report;
        Calls calls;
    };
    const Case cases[] = {
        {"all given", 0, 0, true, {}, {"open 0x384+2", "open 0x30c+1", "drop"}},
        {"no privilege for the second",
         0x30C,
         EPERM,
         true,
         {TPortFault::noPortAccess, EPERM},
         {"open 0x384+2", "open 0x30c+1", "close 0x384+2", "drop"}},
        {"no port access on this system",
         0x384,
         EINVAL,
         true,
         {TPortFault::noPortAccess, EINVAL},
         {"open 0x384+2", "drop"}},
        {"privileges kept",
         0,
         0,
         false,
         TPortFault::privilegesKept,
         {"open 0x384+2", "open 0x30c+1", "drop", "close 0x384+2", "close 0x30c+1"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TBusGuard guard;
        TFakeKernel kernel;
        kernel.refusedBase = c.refusedBase;
        kernel.refusal = c.refusal;
        kernel.privilegesGo = c.privilegesGo;
        const TPortReport result = openPortsOn(kernel, {{0x384, 2}, {0x30C, 1}});
        EXPECT_TRUE(result == c.report) << int(result.kind()) << " errno " << result.error();
        EXPECT_EQ(kernel.calls, c.calls);
        kernel.calls.clear();
        writePort(0x384, 0x08);
        readPort(0x385);
        if (c.report.ok())
            EXPECT_EQ(kernel.calls, (Calls{"out 0x384 0x8", "in 0x385"}));
        else
            EXPECT_EQ(kernel.calls, Calls{}) << "no bus reaches the instructions";
    }
}

// The installed bus reaches the processor's instructions on the opened ports only: what the
// kernel has not opened would fault, so it is never tried.
TEST(HardwarePorts, TheBusReachesOnlyTheOpenedPorts)
{
    TBusGuard guard;
    TFakeKernel kernel;
    ASSERT_TRUE(openPortsOn(kernel, {{0x30F, 1}}).ok());
    kernel.calls.clear();
    writePort(0x30F, 0xD8);
    writePort(0x3F6, 0xDD);
    writePort(0x310, 0xDD);
    EXPECT_EQ(readPort(0x30F), 0x5A);
    EXPECT_EQ(readPort(0x30E), 0xFF);
    EXPECT_EQ(kernel.calls, (Calls{"out 0x30f 0xd8", "in 0x30f"}));

    // With no ports to open, only the privileges go.
    TFakeKernel none;
    EXPECT_TRUE(openPortsOn(none, {}).ok());
    writePort(0x30F, 0xD8);
    EXPECT_EQ(none.calls, Calls{"drop"});
}

} // namespace
