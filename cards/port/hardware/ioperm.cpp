// The hardware backend on Linux x86: the processor's I/O instructions on the ports the drivers
// may use, which the kernel opens to this process with ioperm, and no others.

#include <cards/port/hardware/portaccess.h>

#include <linux/capability.h>
#include <sys/io.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace
{

/// Empties the capability bounding set, so that no program this one might start could take a
/// capability up again. Only a process that holds CAP_SETPCAP can empty it; one that does not
/// holds no capability that it could keep this way either.
bool clearBoundingSet()
{
    // The capabilities are numbered from 0 up to the last one this kernel knows, which is
    // where reading the bounding set starts to fail.
    for (int cap = 0; prctl(PR_CAPBSET_READ, cap, 0, 0, 0) >= 0; ++cap)
        if (prctl(PR_CAPBSET_DROP, cap, 0, 0, 0) != 0)
            return errno == EPERM && cap == 0;
    return true;
}

/// Clears every capability (effective, permitted, inheritable, ambient), so that none can be
/// taken up again. The opened ports stay open.
bool dropCapabilities()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (syscall(SYS_capset, &header, data) != 0)
        return false;
    prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
    if (syscall(SYS_capget, &header, data) != 0)
        return false;
    for (const auto &set : data)
        if (set.effective || set.permitted || set.inheritable)
            return false;
    return true;
}

/// Gives up a set-user-ID or set-group-ID identity for good, then every capability, the
/// bounding set and the gaining of privileges by any program started from here.
bool dropEveryPrivilege()
{
    const gid_t gid = getgid();
    const uid_t uid = getuid();
    // The bounding set goes first, while CAP_SETPCAP may still be held.
    const bool boundingCleared = clearBoundingSet();
    if (getegid() != gid && setresgid(gid, gid, gid) != 0)
        return false;
    if (geteuid() != uid && setresuid(uid, uid, uid) != 0)
        return false;
    uid_t ruid, euid, suid;
    gid_t rgid, egid, sgid;
    if (getresuid(&ruid, &euid, &suid) != 0 || getresgid(&rgid, &egid, &sgid) != 0)
        return false;
    if (euid != uid || suid != uid || egid != gid || sgid != gid)
        return false;
    // No program started from here can gain a privilege either, whatever its file says: what
    // the bounding set does where it cannot be emptied. Any process may ask it of itself; a
    // kernel too old to know it has no file capabilities to keep out.
    prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
    return dropCapabilities() && boundingCleared;
}

/// The kernel of Linux on x86: ioperm for the ports, the processor's in and out instructions.
class TLinuxPortKernel final : public TPortKernel
{
public:
    int permitPorts(std::uint16_t base, std::uint16_t count, bool on) override
    {
        return ioperm(base, count, on ? 1 : 0) == 0 ? 0 : errno;
    }
    bool dropPrivileges() override { return dropEveryPrivilege(); }
    void outByte(std::uint16_t address, std::uint8_t value) override { outb(value, address); }
    std::uint8_t inByte(std::uint16_t address) override { return inb(address); }
};

TLinuxPortKernel linuxKernel;

} // namespace

TPortReport giveUpPrivileges()
{
    return openPortsOn(linuxKernel, {});
}

TPortReport openPortBackend(const std::vector<TPortSpan> &ports)
{
    return openPortsOn(linuxKernel, ports);
}
