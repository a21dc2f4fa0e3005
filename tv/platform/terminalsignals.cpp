#include "terminalsignals.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace tv::platform::terminalSignals
{

namespace
{

volatile sig_atomic_t requests[3] = {0, 0, 0};
volatile sig_atomic_t terminalTaken = 0;
int wakeRead = -1, wakeWrite = -1;
char restoreText[512];
std::size_t restoreLength = 0;
char takeText[512];
std::size_t takeLength = 0;
termios shellModes, programModes;

enum class Kind {
    jobControl, ///< caught while the terminal is taken
    end,        ///< a request to end, caught from the first start until exit
    fatal,      ///< gives the terminal back, then takes its course
};

struct sigaction previous[NSIG];
bool installed[NSIG];

void wake()
{
    const int saved = errno;
    if (wakeWrite >= 0) {
        const ssize_t written = write(wakeWrite, "", 1);
        (void)written; // a full pipe already wakes the loop
    }
    errno = saved;
}

void onResize(int)
{
    requests[resizeRequest] = 1;
    wake();
}

void onEnd(int)
{
    requests[terminateRequest] = 1;
    wake();
}

void onContinue(int)
{
    requests[continueRequest] = 1;
    wake();
}

void onStop(int)
{
    giveBack();
    const int saved = errno;
    struct sigaction dfl {
    };
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    struct sigaction ours {
    };
    sigaction(SIGTSTP, &dfl, &ours);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(SIGTSTP); // stops here until continued
    sigaction(SIGTSTP, &ours, nullptr);
    errno = saved;
    requests[continueRequest] = 1; // SIGCONT says so too; the loop takes the terminal again
    wake();
}

void onFatal(int sig, siginfo_t *info, void *)
{
    giveBack();
    if (sig > 0 && sig < NSIG)
        sigaction(sig, &previous[sig], nullptr); // by default, the default action
    // A fault repeats when the faulting instruction runs again, now under the action from
    // before; a signal that was sent must be sent again (it arrives once this handler ends).
    const bool fault = info && info->si_code > 0 &&
                       (sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL);
    if (!fault)
        raise(sig);
}

struct Caught {
    int signal;
    Kind kind;
    void (*handler)(int); ///< null for the fatal kind (onFatal)
    /// Left alone when it was ignored at start (a program started with nohup, or in the
    /// background by a shell without job control).
    bool keepIgnored;
    /// Caught only when its action at start is the default one: a handler that something
    /// else installed (a profiler's) is not ours to take over.
    bool onlyDefault;
};

// clang-format off
constexpr Caught caught[] = {
    {SIGWINCH, Kind::jobControl, onResize, false, false},
    {SIGCONT, Kind::jobControl, onContinue, false, false},
    {SIGTSTP, Kind::jobControl, onStop, true, false},
    {SIGTERM, Kind::end, onEnd, true, false},
    {SIGHUP, Kind::end, onEnd, true, false},
    {SIGINT, Kind::end, onEnd, true, false},
    {SIGQUIT, Kind::end, onEnd, true, false},
    {SIGUSR1, Kind::end, onEnd, true, false},
    {SIGUSR2, Kind::end, onEnd, true, false},
    {SIGALRM, Kind::end, onEnd, true, false},
    {SIGPIPE, Kind::end, onEnd, true, false},
    {SIGSEGV, Kind::fatal, nullptr, false, false},
    {SIGBUS, Kind::fatal, nullptr, false, false},
    {SIGFPE, Kind::fatal, nullptr, false, false},
    {SIGILL, Kind::fatal, nullptr, false, false},
    {SIGABRT, Kind::fatal, nullptr, false, false},
    {SIGXCPU, Kind::fatal, nullptr, true, true},
    {SIGXFSZ, Kind::fatal, nullptr, true, true},
    {SIGVTALRM, Kind::fatal, nullptr, true, true},
    {SIGPROF, Kind::fatal, nullptr, true, true},
    {SIGSYS, Kind::fatal, nullptr, true, true},
    {SIGTRAP, Kind::fatal, nullptr, true, true},
    {SIGIO, Kind::fatal, nullptr, true, true},
#ifdef SIGPWR
    {SIGPWR, Kind::fatal, nullptr, true, true},
#endif
#ifdef SIGSTKFLT
    {SIGSTKFLT, Kind::fatal, nullptr, true, true},
#endif
};
// clang-format on

void catchSignal(int sig, Kind kind, void (*handler)(int), bool keepIgnored, bool onlyDefault)
{
    if (sig <= 0 || sig >= NSIG || installed[sig])
        return;
    struct sigaction old {
    };
    sigaction(sig, nullptr, &old);
    const bool custom = (old.sa_flags & SA_SIGINFO) || old.sa_handler != SIG_DFL;
    if ((keepIgnored && !(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_IGN) ||
        (onlyDefault && custom))
        return;
    struct sigaction action {
    };
    sigemptyset(&action.sa_mask);
    if (kind == Kind::fatal) {
        action.sa_sigaction = onFatal;
        action.sa_flags = SA_SIGINFO;
    } else {
        action.sa_handler = handler;
        // Whatever the program does when the signal comes (a save's writes) goes on.
        action.sa_flags = SA_RESTART;
        if (kind == Kind::end) {
            // A second request during the first one's handler waits for it, and each
            // request only sets the flag again.
            for (const Caught &c : caught)
                if (c.kind == Kind::end)
                    sigaddset(&action.sa_mask, c.signal);
        }
    }
    if (sigaction(sig, &action, &previous[sig]) == 0)
        installed[sig] = true;
}

} // namespace

void install()
{
    if (wakeRead < 0) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
            wakeRead = fds[0];
            wakeWrite = fds[1];
        }
    }
    for (const Caught &c : caught)
        catchSignal(c.signal, c.kind, c.handler, c.keepIgnored, c.onlyDefault);
    // The real-time signals end the process by default too; glibc keeps the first few below
    // SIGRTMIN for itself.
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig)
        catchSignal(sig, Kind::fatal, nullptr, true, true);
}

void removeJobControl()
{
    for (const Caught &c : caught) {
        if (c.kind != Kind::jobControl || !installed[c.signal])
            continue;
        sigaction(c.signal, &previous[c.signal], nullptr);
        installed[c.signal] = false;
    }
}

void prepare(const std::string &restore, const std::string &takeSequence, const termios &shell,
             const termios &program)
{
    // Written while no handler can read them half-done: the terminal is not taken yet.
    terminalTaken = 0;
    restoreLength = std::min(restore.size(), sizeof restoreText);
    std::memcpy(restoreText, restore.data(), restoreLength);
    takeLength = std::min(takeSequence.size(), sizeof takeText);
    std::memcpy(takeText, takeSequence.data(), takeLength);
    shellModes = shell;
    programModes = program;
}

void setTaken(bool isTaken)
{
    terminalTaken = isTaken ? 1 : 0;
}

bool taken()
{
    return terminalTaken != 0;
}

void giveBack()
{
    if (!terminalTaken)
        return;
    terminalTaken = 0;
    const int saved = errno;
    writeAll(restoreText, restoreLength);
    tcsetattr(STDOUT_FILENO, TCSANOW, &shellModes);
    errno = saved;
}

void takeAgain()
{
    tcsetattr(STDOUT_FILENO, TCSANOW, &programModes);
    writeAll(takeText, takeLength);
    terminalTaken = 1;
}

bool pending(Request request)
{
    return requests[request] != 0;
}

bool take(Request request)
{
    if (!requests[request])
        return false;
    requests[request] = 0;
    return true;
}

void post(Request request)
{
    requests[request] = 1;
}

void clear()
{
    for (volatile sig_atomic_t &r : requests)
        r = 0;
}

int wakeFd()
{
    return wakeRead;
}

void drain()
{
    char bytes[64];
    while (wakeRead >= 0 && read(wakeRead, bytes, sizeof bytes) > 0) {
    }
}

void writeAll(const char *text, std::size_t length)
{
    while (length > 0) {
        const ssize_t n = write(STDOUT_FILENO, text, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        text += n;
        length -= std::size_t(n);
    }
}

} // namespace tv::platform::terminalSignals
