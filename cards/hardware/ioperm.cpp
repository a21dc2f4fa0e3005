// The hardware backend on Linux x86: the processor's I/O instructions on the ports the drivers
// may use, which the kernel opens to this process with ioperm, and no others.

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
    void open(const std::vector<TPortSpan> &ports) { opened = ports; }

    // The kernel opened only these ports; an access to any other would fault, so it is
    // dropped (the entry point refuses a port no card can have before anything is opened).
    void out(std::uint16_t address, std::uint8_t value) override
    {
        if (inPortSpans(opened, address))
            outb(value, address);
    }
    std::uint8_t in(std::uint16_t address) override
    {
        return inPortSpans(opened, address) ? inb(address) : 0xFF;
    }
    void wait(unsigned count) override { waitRealMs(count); }

private:
    std::vector<TPortSpan> opened;
};

THardwareBus hardwareBus;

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

/// Gives up a set-user-ID or set-group-ID identity for good, then every capability and the
/// bounding set.
bool dropPrivileges()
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
    return dropCapabilities() && boundingCleared;
}

} // namespace

namespace
{

void refuseKeptPrivileges(TBackendResult &result)
{
    result.status = TBackendResult::privilegesKept;
    result.message = "Не удалось отказаться от повышенных прав; плата не тронута.";
}

} // namespace

TBackendResult giveUpPrivileges()
{
    TBackendResult result;
    if (!dropPrivileges())
        refuseKeptPrivileges(result);
    return result;
}

TBackendResult openPortBackend(const std::vector<TPortSpan> &ports)
{
    TBackendResult result;
    for (const TPortSpan &span : ports) {
        if (ioperm(span.base, span.count, 1) == 0)
            continue;
        if (errno == EPERM || errno == EACCES) {
            result.status = TBackendResult::noPortAccess;
            result.message = "Нет прав на доступ к портам ввода-вывода: нужен root или "
                             "способность CAP_SYS_RAWIO (setcap cap_sys_rawio+ep fmtuner).";
        } else {
            result.status = TBackendResult::noPortAccess;
            result.message = "Доступа к портам ввода-вывода нет: эта система его не даёт.";
        }
        break;
    }
    // Privileges go in every case, before the environment, the settings file or the terminal
    // is read.
    if (!dropPrivileges()) {
        refuseKeptPrivileges(result);
        return result;
    }
    if (result.status == TBackendResult::ready) {
        hardwareBus.open(ports);
        installPortBus(&hardwareBus);
    }
    return result;
}
