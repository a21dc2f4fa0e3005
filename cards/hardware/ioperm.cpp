// The hardware backend on Linux x86: the processor's I/O instructions on the port window,
// which the kernel opens to this process with ioperm.

#include <cards/portbackend.h>
#include <cards/ports.h>

#include <linux/capability.h>
#include <sys/io.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace
{

class THardwareBus final : public TPortBus
{
public:
    // The kernel opened only the window; an access outside it would fault, so it is dropped
    // (the entry point refuses such a port before any write).
    void out(std::uint16_t address, std::uint8_t value) override
    {
        if (inPortWindow(address, 1))
            outb(value, address);
    }
    std::uint8_t in(std::uint16_t address) override
    {
        return inPortWindow(address, 1) ? inb(address) : 0xFF;
    }
    void wait(unsigned count) override { waitRealMs(count); }
};

THardwareBus hardwareBus;

/// Clears every capability (effective, permitted, inheritable, ambient), so that none can be
/// taken up again. The opened port window stays open.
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

/// Gives up a set-user-ID or set-group-ID identity for good, then every capability.
bool dropPrivileges()
{
    const gid_t gid = getgid();
    const uid_t uid = getuid();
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
    return dropCapabilities();
}

} // namespace

TBackendResult openPortBackend()
{
    TBackendResult result;
    if (ioperm(portWindowFirst, portWindowLast - portWindowFirst + 1, 1) != 0)
        result.status = errno == EPERM || errno == EACCES ? TBackendResult::noPrivilege
                                                          : TBackendResult::unsupported;
    // Privileges go in every case, before the environment, the settings file or the terminal
    // is read.
    if (!dropPrivileges()) {
        result.status = TBackendResult::privilegesKept;
        return result;
    }
    if (result.status == TBackendResult::ready)
        installPortBus(&hardwareBus);
    return result;
}
