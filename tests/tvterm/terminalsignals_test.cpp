// The terminal driver's signal handling, alone: each case runs in a child process (handlers are
// process-wide), with standard output a pipe that shows what was written to give the terminal
// back.

#include <terminalsignals.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <string>

#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

namespace sig = tv::platform::terminalSignals;

struct Outcome {
    int status = -1;    ///< the wait status
    std::string output; ///< what the child wrote on standard output
};

/// Runs body in a child whose standard output is a pipe; its result is the exit status.
Outcome inChild(const std::function<int()> &body)
{
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        close(fds[0]);
        dup2(fds[1], STDOUT_FILENO);
        close(fds[1]);
        _exit(body());
    }
    close(fds[1]);
    Outcome out;
    char buf[256];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) != 0) {
        if (n > 0)
            out.output.append(buf, std::size_t(n));
        else if (errno != EINTR)
            break;
    }
    close(fds[0]);
    while (waitpid(pid, &out.status, 0) < 0 && errno == EINTR) {
    }
    return out;
}

/// Installs the handlers with the terminal taken; giving it back writes "<back>".
void takeTerminal()
{
    termios modes{};
    sig::prepare("<back>", "<take>", modes, modes);
    sig::install();
    sig::setTaken(true);
}

bool caughtBySomething(int signal)
{
    struct sigaction now {
    };
    sigaction(signal, nullptr, &now);
    return (now.sa_flags & SA_SIGINFO) || (now.sa_handler != SIG_DFL && now.sa_handler != SIG_IGN);
}

const int endSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE};

} // namespace

TEST(TerminalSignals, EachRequestToEndIsAskedAndTheProgramGoesOnAsOftenAsItComes)
{
    for (int s : endSignals) {
        SCOPED_TRACE(strsignal(s));
        Outcome o = inChild([s] {
            takeTerminal();
            raise(s);
            if (!sig::take(sig::terminateRequest))
                return 3;
            // Given back and handlers kept: further requests, of any kind, only ask again.
            sig::giveBack();
            sig::removeJobControl();
            for (int again : endSignals)
                raise(again);
            raise(s);
            return sig::take(sig::terminateRequest) && !sig::pending(sig::terminateRequest) ? 0 : 4;
        });
        ASSERT_TRUE(WIFEXITED(o.status)) << "ended by signal " << WTERMSIG(o.status);
        EXPECT_EQ(WEXITSTATUS(o.status), 0);
        EXPECT_EQ(o.output, "<back>") << "given back once, by the program";
    }
}

TEST(TerminalSignals, SignalsThatEndTheProcessGiveTheTerminalBackFirst)
{
    for (int s : {SIGABRT, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS, SIGRTMIN, SIGRTMAX}) {
        SCOPED_TRACE(strsignal(s));
        Outcome o = inChild([s] {
            takeTerminal();
            raise(s);
            return 0; // not reached
        });
        ASSERT_TRUE(WIFSIGNALED(o.status)) << o.status;
        EXPECT_EQ(WTERMSIG(o.status), s);
        EXPECT_EQ(o.output, "<back>");
    }
}

TEST(TerminalSignals, NothingIsWrittenWhenTheTerminalIsNotTaken)
{
    Outcome o = inChild([] {
        takeTerminal();
        sig::setTaken(false);
        raise(SIGABRT);
        return 0;
    });
    ASSERT_TRUE(WIFSIGNALED(o.status));
    EXPECT_EQ(o.output, "");
}

TEST(TerminalSignals, IgnoredAndForeignActionsStayAsTheyWere)
{
    Outcome o = inChild([] {
        // As nohup starts a program, and as a profiler would have its own handler.
        signal(SIGHUP, SIG_IGN);
        signal(SIGPROF, [](int) {});
        takeTerminal();
        struct sigaction hup {
        };
        sigaction(SIGHUP, nullptr, &hup);
        if (hup.sa_handler != SIG_IGN)
            return 3;
        raise(SIGPROF);
        return sig::pending(sig::terminateRequest) ? 4 : 0;
    });
    ASSERT_TRUE(WIFEXITED(o.status)) << "ended by signal " << WTERMSIG(o.status);
    EXPECT_EQ(WEXITSTATUS(o.status), 0);
    EXPECT_EQ(o.output, "");
}

TEST(TerminalSignals, JobControlIsCaughtOnlyWhileTheTerminalIsTakenAndEveryRequestWakes)
{
    Outcome o = inChild([] {
        takeTerminal();
        if (!caughtBySomething(SIGWINCH) || !caughtBySomething(SIGCONT))
            return 3;
        raise(SIGWINCH);
        raise(SIGCONT);
        pollfd fd{sig::wakeFd(), POLLIN, 0};
        if (::poll(&fd, 1, 0) != 1)
            return 4; // the wait would sleep through the requests
        sig::drain();
        if (::poll(&fd, 1, 0) != 0)
            return 5;
        if (!sig::take(sig::resizeRequest) || !sig::take(sig::continueRequest))
            return 6;
        sig::removeJobControl();
        if (caughtBySomething(SIGWINCH) || caughtBySomething(SIGTSTP))
            return 7;
        return caughtBySomething(SIGTERM) && caughtBySomething(SIGHUP) ? 0 : 8;
    });
    ASSERT_TRUE(WIFEXITED(o.status));
    EXPECT_EQ(WEXITSTATUS(o.status), 0);
}
