// The ncursesw terminal on a pseudo terminal: the test is the terminal, a child process runs
// the platform on the other side and reports what it received through a pipe.

#include <app/libraryreports.h>
#include <base/codepage.h>
#include <tvision/keys.h>
#include <tvision/platform.h>
#include <tvision/views.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

// A guard against a hanging child, not a wait: every step ends as soon as its bytes arrive.
constexpr int guardMs = 10000;

/// The process's scheduling state: "S" sleeping in a system call, "T" stopped, ...
std::string stateOf(pid_t process)
{
    std::ifstream stat("/proc/" + std::to_string(process) + "/stat");
    std::string pidField, name, state;
    stat >> pidField >> name >> state;
    return state;
}

class PtyChild
{
public:
    /// Runs body in a child process whose standard input, output and error are a new pseudo
    /// terminal of 80 by 25; body's result is the child's exit status.
    /// With jobControl, body runs in a grandchild in its own foreground process group, as a
    /// shell runs a job (the kernel does not stop a group that no shell could continue); its
    /// pid is then the first report.
    PtyChild(const char *term, const std::function<int(int report)> &body, bool jobControl = false)
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        winsize ws{};
        ws.ws_col = 80;
        ws.ws_row = 25;
        pid = forkpty(&master, nullptr, nullptr, &ws);
        if (pid == 0) {
            close(fds[0]);
            rlimit noCore{0, 0};
            setrlimit(RLIMIT_CORE, &noCore);
            signal(SIGINT, SIG_DFL);
            signal(SIGQUIT, SIG_DFL);
            if (term)
                setenv("TERM", term, 1);
            else
                unsetenv("TERM");
            if (jobControl)
                _exit(runAsJob(body, fds[1]));
            _exit(body(fds[1]));
        }
        close(fds[1]);
        report = fds[0];
    }
    ~PtyChild()
    {
        if (pid > 0 && !reaped) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (master >= 0)
            close(master);
        if (report >= 0)
            close(report);
    }
    PtyChild(const PtyChild &) = delete;
    PtyChild &operator=(const PtyChild &) = delete;

    bool running() const { return pid > 0; }

    /// Reads until the terminal output (from `from` on) holds the text; false on the guard.
    bool waitOutput(const std::string &text, std::size_t from = 0)
    {
        return pump([&] { return output.find(text, from) != std::string::npos; });
    }
    /// Reads until the reports hold the line.
    bool waitReport(const std::string &line)
    {
        return pump([&] { return reports.find(line + "\n") != std::string::npos; });
    }
    void type(const std::string &bytes)
    {
        ssize_t n = write(master, bytes.data(), bytes.size());
        EXPECT_EQ(n, ssize_t(bytes.size()));
    }
    /// The child's wait status once it ended (draining its output meanwhile); -1 on the guard.
    int status()
    {
        int st = 0;
        bool ended = pump([&] { return waitpid(pid, &st, WNOHANG) == pid; });
        if (!ended)
            return -1;
        reaped = true;
        pump([&] { return masterClosed; }); // what the child wrote last, up to the hang-up
        return st;
    }
    /// Reads until done() holds; false on the guard.
    bool waitFor(const std::function<bool()> &done) { return pump(done); }
    /// Waits until the process is stopped (job control).
    bool stopped(pid_t process)
    {
        return pump([&] { return stateOf(process) == "T"; });
    }

    pid_t pid = -1;
    int master = -1;
    int report = -1;
    bool reaped = false;
    std::string output, reports;

private:
    static int runAsJob(const std::function<int(int report)> &body, int report)
    {
        pid_t job = fork();
        if (job == 0) {
            setpgid(0, 0);
            signal(SIGTTOU, SIG_IGN);
            tcsetpgrp(STDIN_FILENO, getpid());
            signal(SIGTTOU, SIG_DFL);
            _exit(body(report));
        }
        setpgid(job, job);
        std::string line = "pid " + std::to_string(job) + "\n";
        ssize_t n = write(report, line.data(), line.size());
        (void)n;
        close(report);
        int st = 0;
        while (waitpid(job, &st, 0) < 0 && errno == EINTR) {
        }
        return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    }

    bool masterClosed = false, reportClosed = false;

    bool pump(const std::function<bool()> &done)
    {
        using clock = std::chrono::steady_clock;
        auto guard = clock::now() + std::chrono::milliseconds(guardMs);
        while (!done()) {
            if (clock::now() > guard)
                return false;
            pollfd fds[2] = {{masterClosed ? -1 : master, POLLIN, 0},
                             {reportClosed ? -1 : report, POLLIN, 0}};
            if (::poll(fds, 2, 20) <= 0)
                continue;
            char buf[4096];
            if (fds[0].revents) {
                ssize_t n = read(master, buf, sizeof buf);
                if (n > 0)
                    output.append(buf, std::size_t(n));
                else if (!(n < 0 && errno == EINTR))
                    masterClosed = true; // the child and its terminal are gone
            }
            if (fds[1].revents) {
                ssize_t n = read(report, buf, sizeof buf);
                if (n > 0)
                    reports.append(buf, std::size_t(n));
                else if (!(n < 0 && errno == EINTR))
                    reportClosed = true;
            }
        }
        return true;
    }
};

void say(int report, const std::string &line)
{
    std::string text = line + "\n";
    ssize_t n = write(report, text.data(), text.size());
    (void)n;
}

/// Polls the platform (waiting in between) until an input item arrives.
TRawInput nextInput(TPlatform *p)
{
    TRawInput in{};
    while (!p->poll(in))
        p->wait(1000);
    return in;
}

std::string describe(const TRawInput &in)
{
    char text[64];
    switch (in.kind) {
    case TRawInput::key:
        std::snprintf(text, sizeof text, "key %04x", in.keyDown.keyCode);
        break;
    case TRawInput::mouse:
        std::snprintf(text, sizeof text, "mouse %d %d %d %d", in.where.x, in.where.y, in.buttons,
                      in.wheel);
        break;
    case TRawInput::resize:
        std::snprintf(text, sizeof text, "resize");
        break;
    case TRawInput::terminate:
        std::snprintf(text, sizeof text, "terminate");
        break;
    }
    return text;
}

/// Sends the cells as a frame of which the damaged rows (all when none are given) changed.
void send(TPlatform *p, const std::vector<ushort> &cells, TPoint size,
          std::vector<TRowDamage> damage = {})
{
    if (damage.empty())
        damage.assign(std::size_t(size.y), TRowDamage{0, ushort(size.x)});
    TScreenFrame frame;
    frame.cells = cells.data();
    frame.size = size;
    frame.damage = damage.data();
    p->flush(frame);
}

/// Shows a frame of blanks with "Ж" in white on blue in the top left corner; gives the frame.
std::vector<ushort> drawFrame(TPlatform *p)
{
    TPoint size = p->size();
    std::vector<ushort> cells(std::size_t(size.x * size.y), 0x0720);
    cells[0] = ushort(0x1F00 | uchar("Ж"_cp866[0]));
    send(p, cells, size);
    return cells;
}

const std::string altScreenOn = "\x1b[?1049h", altScreenOff = "\x1b[?1049l";
const std::string mouseOn = "\x1b[?1006h", mouseOff = "\x1b[?1006l";

TEST(TerminalPlatform, TakesTheTerminalShowsCellsReadsKeysAndMouseAndGivesItBack)
{
    PtyChild child("xterm-256color", [](int report) {
        TPlatform *p = createTerminalPlatform();
        if (!p->start())
            return 10;
        TPoint size = p->size();
        say(report, "size " + std::to_string(size.x) + " " + std::to_string(size.y));
        drawFrame(p);
        say(report, "drawn");
        for (int i = 0; i < 3; ++i)
            say(report, describe(nextInput(p)));
        p->stop();
        say(report, "stopped");
        // Taken again, the terminal shows the whole frame anew.
        if (!p->start())
            return 11;
        drawFrame(p);
        p->stop();
        return 0;
    });
    ASSERT_TRUE(child.running());
    ASSERT_TRUE(child.waitReport("drawn")) << child.reports;
    EXPECT_NE(child.reports.find("size 80 25"), std::string::npos);
    ASSERT_TRUE(child.waitOutput("Ж"));
    EXPECT_NE(child.output.find(altScreenOn), std::string::npos);
    EXPECT_NE(child.output.find(mouseOn), std::string::npos);
    EXPECT_NE(child.output.find("\x1b[97m"), std::string::npos); // white
    EXPECT_NE(child.output.find("\x1b[44m"), std::string::npos); // on blue

    child.type("\x1b[A");
    EXPECT_TRUE(child.waitReport("key 4800")) << child.reports;
    child.type("ж");
    EXPECT_TRUE(child.waitReport("key 00a6")) << child.reports;
    child.type("\x1b[<0;5;3M");
    EXPECT_TRUE(child.waitReport("mouse 4 2 1 0")) << child.reports;

    ASSERT_TRUE(child.waitReport("stopped"));
    int st = child.status();
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 0);
    std::size_t end = child.output.find(altScreenOff);
    ASSERT_NE(end, std::string::npos);
    EXPECT_NE(child.output.find(mouseOff), std::string::npos);
    EXPECT_LT(child.output.find(mouseOff), end);
    // The second start showed the frame again and gave the terminal back again.
    std::size_t second = child.output.find(altScreenOn, end);
    ASSERT_NE(second, std::string::npos);
    EXPECT_NE(child.output.find("Ж", second), std::string::npos);
    EXPECT_NE(child.output.find(altScreenOff, second), std::string::npos);
}

TEST(TerminalPlatform, ACharacterThatCannotBeTypedRingsTheBellAndOneWithALikenessIsTyped)
{
    PtyChild child("xterm-256color", [](int report) {
        TPlatform *p = createTerminalPlatform();
        if (!p->start())
            return 10;
        drawFrame(p);
        say(report, "drawn");
        for (int i = 0; i < 2; ++i)
            say(report, describe(nextInput(p)));
        p->stop();
        return 0;
    });
    ASSERT_TRUE(child.running());
    ASSERT_TRUE(child.waitReport("drawn")) << child.reports;
    ASSERT_TRUE(child.waitOutput("Ж"));
    EXPECT_EQ(child.output.find('\a'), std::string::npos);
    child.type("😀—");
    EXPECT_TRUE(child.waitReport("key 002d")) << child.reports << " (the dash as -)";
    EXPECT_TRUE(child.waitOutput("\a")) << "the emoji was refused without the bell";
    child.type("a");
    EXPECT_TRUE(child.waitReport("key 0061")) << child.reports;
    EXPECT_EQ(std::count(child.output.begin(), child.output.end(), '\a'), 1);
    int st = child.status();
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 0);
}

TEST(TerminalPlatform, AFrameSendsOnlyItsDamagedCells)
{
    // Marks written straight to the terminal between the flushes tell what each one sent.
    PtyChild child("xterm-256color", [](int) {
        TPlatform *p = createTerminalPlatform();
        if (!p->start())
            return 10;
        auto mark = [](const char *text) {
            ssize_t n = write(STDOUT_FILENO, text, std::strlen(text));
            (void)n;
        };
        std::vector<ushort> cells = drawFrame(p);
        const TPoint size = p->size();
        mark("<1>");
        send(p, cells, size, std::vector<TRowDamage>(std::size_t(size.y)));
        mark("<2>");
        cells[std::size_t(5 * size.x + 10)] = ushort(0x0700 | 'Q');
        std::vector<TRowDamage> damage(std::size_t(size.y));
        damage[5] = {10, 11};
        send(p, cells, size, damage);
        mark("<3>");
        p->stop();
        return 0;
    });
    ASSERT_TRUE(child.waitOutput("<3>"));
    const std::size_t first = child.output.find("<1>"), second = child.output.find("<2>");
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(second, first + 3) << "an unchanged frame sends nothing";
    const std::string changed =
        child.output.substr(second + 3, child.output.find("<3>") - second - 3);
    EXPECT_NE(changed.find('Q'), std::string::npos);
    EXPECT_EQ(changed.find("Ж"), std::string::npos) << "the unchanged corner is not sent again";
    // One cell with its position and colours; the frame again would be thousands of bytes.
    EXPECT_LT(changed.size(), 64u) << ::testing::PrintToString(changed);
    EXPECT_EQ(child.status(), 0);
}

TEST(TerminalPlatform, EscAloneArrivesAfterTheShortDelay)
{
    PtyChild child("xterm-256color", [](int report) {
        TPlatform *p = createTerminalPlatform();
        if (!p->start())
            return 10;
        say(report, "ready");
        say(report, describe(nextInput(p)));
        p->stop();
        return 0;
    });
    ASSERT_TRUE(child.waitReport("ready"));
    child.type("\x1b");
    EXPECT_TRUE(child.waitReport("key 011b")) << child.reports;
    EXPECT_EQ(child.status(), 0);
}

TEST(TerminalPlatform, ResizeIsReportedWithTheNewSize)
{
    PtyChild child("xterm-256color", [](int report) {
        TPlatform *p = createTerminalPlatform();
        if (!p->start())
            return 10;
        drawFrame(p);
        say(report, "ready");
        TRawInput in = nextInput(p);
        TPoint size = p->size();
        say(report, describe(in) + " " + std::to_string(size.x) + " " + std::to_string(size.y));
        drawFrame(p); // of the new size
        p->stop();
        return 0;
    });
    ASSERT_TRUE(child.waitReport("ready"));
    winsize ws{};
    ws.ws_col = 100;
    ws.ws_row = 30;
    ASSERT_EQ(ioctl(child.master, TIOCSWINSZ, &ws), 0);
    EXPECT_TRUE(child.waitReport("resize 100 30")) << child.reports;
    EXPECT_EQ(child.status(), 0);
}

TEST(TerminalPlatform, WhileSizesKeepComingAChangeIsSentAsAChangeAndTheNewSizeOnceWhole)
{
    // The program holds the sizes of a storm until they stop; a cell that changes meanwhile
    // (the dialog's indicator) must not cost a whole screen on top of the one at the new size.
    PtyChild child("xterm-256color", [](int report) {
        TPlatform *p = createTerminalPlatform();
        if (!p->start())
            return 10;
        auto mark = [](const char *text) {
            ssize_t n = write(STDOUT_FILENO, text, std::strlen(text));
            (void)n;
        };
        std::vector<ushort> cells = drawFrame(p);
        const TPoint size = {80, 25};
        say(report, "ready");
        say(report, describe(nextInput(p)));
        mark("<1>");
        cells[std::size_t(5 * size.x + 10)] = ushort(0x0700 | 'Q');
        std::vector<TRowDamage> damage(std::size_t(size.y));
        damage[5] = {10, 11};
        send(p, cells, size, damage);
        mark("<2>");
        const TPoint taken = p->size();
        send(p, cells, taken, std::vector<TRowDamage>(std::size_t(taken.y)));
        mark("<3>");
        p->stop();
        return 0;
    });
    ASSERT_TRUE(child.waitReport("ready"));
    kill(child.pid, SIGWINCH); // a size like the last one: the picture is whole all the same
    ASSERT_TRUE(child.waitReport("resize")) << child.reports;
    ASSERT_TRUE(child.waitOutput("<3>"));
    const std::size_t first = child.output.find("<1>"), second = child.output.find("<2>"),
                      third = child.output.find("<3>");
    const std::string during = child.output.substr(first + 3, second - first - 3);
    EXPECT_NE(during.find('Q'), std::string::npos);
    EXPECT_EQ(during.find("Ж"), std::string::npos) << "the screen was sent whole before its size";
    EXPECT_LT(during.size(), 64u) << ::testing::PrintToString(during);
    // Once the size is taken the terminal is painted afresh, even from a frame without damage.
    const std::string after = child.output.substr(second + 3, third - second - 3);
    EXPECT_NE(after.find("Ж"), std::string::npos) << ::testing::PrintToString(after);
    EXPECT_NE(after.find('Q'), std::string::npos);
    EXPECT_EQ(child.status(), 0);
}

TEST(TerminalPlatform, RequestsToEndGiveTheTerminalBackThenTerminateOnceAndLaterOnesCannotKill)
{
    for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE}) {
        SCOPED_TRACE(strsignal(sig));
        PtyChild child("xterm-256color", [](int report) {
            TPlatform *p = createTerminalPlatform();
            if (!p->start())
                return 10;
            drawFrame(p);
            say(report, "ready");
            TRawInput in = nextInput(p);
            say(report, describe(in) + (p->started() ? " started" : " given back"));
            // Nothing more comes, and nothing blocks: the program may go on to save and end.
            p->wait(10);
            say(report, p->poll(in) ? "more" : "nothing more");
            drawFrame(p); // ignored once given back
            // The program saves now; the hang-up's second signal and any later ones arrive.
            char go = 0;
            while (read(STDIN_FILENO, &go, 1) < 0 && errno == EINTR) {
            }
            say(report, "saved");
            return 0;
        });
        ASSERT_TRUE(child.waitReport("ready"));
        std::size_t mark = child.output.size();
        kill(child.pid, sig);
        EXPECT_TRUE(child.waitReport("terminate given back")) << child.reports;
        EXPECT_TRUE(child.waitReport("nothing more")) << child.reports;
        EXPECT_TRUE(child.waitOutput(altScreenOff, mark));
        for (int later : {sig, SIGHUP, SIGTERM, SIGINT})
            kill(child.pid, later);
        child.type("x\n"); // the terminal reads lines again
        EXPECT_TRUE(child.waitReport("saved")) << child.reports;
        EXPECT_EQ(child.status(), 0);
    }
}

TEST(TerminalPlatform, ResizeOrContinueBeforeTerminateLeavesNoWakeUpBehind)
{
    // Signals that came with the terminate have no terminal left to act on: the wait after
    // the terminal was given back blocks instead of returning at once, over and over.
    for (int sig : {SIGWINCH, SIGCONT}) {
        SCOPED_TRACE(strsignal(sig));
        PtyChild child("xterm-256color", [sig](int report) {
            TPlatform *p = createTerminalPlatform();
            if (!p->start())
                return 10;
            drawFrame(p);
            raise(sig);
            raise(SIGTERM);
            TRawInput in{};
            if (!p->poll(in) || in.kind != TRawInput::terminate)
                return 11;
            p->wait(0); // takes the wake-ups the two signals left
            say(report, "waiting");
            p->wait(-1);
            say(report, "woke");
            return 0;
        });
        ASSERT_TRUE(child.waitReport("waiting")) << child.reports;
        bool ended = false;
        ASSERT_TRUE(child.waitFor([&] {
            ended = child.reports.find("woke") != std::string::npos;
            return ended || stateOf(child.pid) == "S";
        }));
        EXPECT_FALSE(ended) << "the wait returned at once";
    }
}

TEST(TerminalPlatform, FatalSignalsRestoreTheTerminalThenEndTheProgram)
{
    for (int sig : {SIGABRT, SIGSEGV, SIGXCPU, SIGRTMIN}) {
        SCOPED_TRACE(strsignal(sig));
        PtyChild child("xterm-256color", [](int report) {
            TPlatform *p = createTerminalPlatform();
            if (!p->start())
                return 10;
            drawFrame(p);
            say(report, "ready");
            nextInput(p);
            return 20; // not reached
        });
        ASSERT_TRUE(child.waitReport("ready"));
        std::size_t mark = child.output.size();
        kill(child.pid, sig);
        int st = child.status();
        std::string after = child.output.substr(mark);
        EXPECT_NE(after.find(mouseOff), std::string::npos);
        EXPECT_NE(after.find(altScreenOff), std::string::npos);
        EXPECT_NE(after.find("\x1b[?25h"), std::string::npos); // the cursor shown again
        if (sig == SIGSEGV && !(WIFSIGNALED(st) && WTERMSIG(st) == sig))
            continue; // a sanitizer's own handler came before ours and ends the program itself
        ASSERT_TRUE(WIFSIGNALED(st)) << st;
        EXPECT_EQ(WTERMSIG(st), sig);
    }
}

TEST(TerminalPlatform, StopSignalGivesTheTerminalBackAndContinueTakesItAgain)
{
    PtyChild child(
        "xterm-256color",
        [](int report) {
            TPlatform *p = createTerminalPlatform();
            if (!p->start())
                return 10;
            drawFrame(p);
            say(report, "ready");
            TRawInput in = nextInput(p);
            say(report, describe(in));
            drawFrame(p);
            say(report, "redrawn");
            p->stop();
            return 0;
        },
        true);
    ASSERT_TRUE(child.waitReport("ready"));
    pid_t job = std::atoi(child.reports.c_str() + 4);
    ASSERT_GT(job, 0) << child.reports;
    std::size_t mark = child.output.size();
    kill(job, SIGTSTP);
    ASSERT_TRUE(child.stopped(job));
    EXPECT_TRUE(child.waitOutput(altScreenOff, mark));
    EXPECT_EQ(child.reports.find("resize"), std::string::npos);
    mark = child.output.size();
    kill(job, SIGCONT);
    // Taken again: the alternate screen, and after the library's redraw the whole frame.
    EXPECT_TRUE(child.waitReport("resize")) << child.reports;
    EXPECT_TRUE(child.waitReport("redrawn"));
    EXPECT_TRUE(child.waitOutput(altScreenOn, mark));
    EXPECT_TRUE(child.waitOutput("Ж", mark));
    EXPECT_EQ(child.status(), 0);
}

TEST(TerminalPlatform, NoUsableTerminalIsOneClearLineAndNothingOnTheScreen)
{
    struct Case {
        const char *what;
        const char *term;
        bool inputFromFile;
        std::string message;
        const char *variable = nullptr; // set in the environment to value
        const char *value = nullptr;
    };
    const Case cases[] = {
        {"input not a terminal", "xterm-256color", true,
         "Нет терминала: стандартный ввод или вывод не является терминалом"},
        {"TERM unset", nullptr, false, "Нет терминала: переменная TERM не задана"},
        {"unknown TERM", "no-such-terminal", false,
         "Нет терминала: неизвестный тип терминала \"no-such-terminal\""},
        {"TERM with control characters", "\x1b[2J\x07", false,
         "Нет терминала: неизвестный тип терминала \"?[2J?\""},
        {"dumb terminal", "dumb", false,
         "Нет терминала: терминал \"dumb\" не умеет ставить курсор"},
        // curses holds no more than 32767 columns or lines, and said "unknown terminal type".
        {"COLUMNS beyond reach", "xterm-256color", false,
         "Нет терминала: размер терминала слишком велик: \"COLUMNS=100000\", а можно не больше "
         "32767 столбцов и строк",
         "COLUMNS", "100000"},
        {"LINES beyond reach", "xterm-256color", false,
         "Нет терминала: размер терминала слишком велик: \"LINES=40000\", а можно не больше "
         "32767 столбцов и строк",
         "LINES", "40000"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        bool fromFile = c.inputFromFile;
        PtyChild child(c.term, [fromFile, &c](int) {
            installLibraryReports(); // the program's words for the platform's refusal
            if (c.variable != nullptr)
                setenv(c.variable, c.value, 1);
            if (fromFile) {
                int null = open("/dev/null", O_RDONLY);
                dup2(null, STDIN_FILENO);
                close(null);
            }
            TPlatform *p = createTerminalPlatform();
            if (p->start())
                return 0;
            TRawInput in{};
            p->wait(0);
            p->flush(TScreenFrame{});
            return p->poll(in) || p->started() ? 3 : 2;
        });
        int st = child.status();
        ASSERT_TRUE(WIFEXITED(st));
        EXPECT_EQ(WEXITSTATUS(st), 2);
        EXPECT_NE(child.output.find(c.message), std::string::npos) << child.output;
        EXPECT_EQ(child.output.find("\x1b"), std::string::npos) << "escape sequences written";
    }
}

/// A parameter's name for the test's name: its letters and digits.
std::string alphanumeric(const testing::TestParamInfo<const char *> &param)
{
    std::string name;
    for (const char *p = param.param; *p; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p)))
            name += *p;
    return name;
}

/// Runs the child's body in the locale the environment names (LC_ALL, LOCPATH as given).
bool takeLocale(const char *name, const char *path = nullptr)
{
    unsetenv("LANG");
    unsetenv("LC_CTYPE");
    setenv("LC_ALL", name, 1);
    if (path)
        setenv("LOCPATH", path, 1);
    return std::setlocale(LC_ALL, "") != nullptr;
}

/// The Russian 8-bit locales, generated by localedef into a directory of the test's own.
class EightBitLocale : public testing::TestWithParam<const char *>
{
protected:
    static void SetUpTestSuite()
    {
        char pattern[] = "/tmp/fmtuner-locales-XXXXXX";
        if (mkdtemp(pattern) == nullptr)
            return;
        dir = pattern;
        for (const char *charmap : {"KOI8-R", "IBM866", "ISO-8859-5"}) {
            const std::string name = localeName(charmap);
            const std::string command =
                "localedef -i ru_RU -f " + std::string(charmap) + " " + dir + "/" + name + " 2>&1";
            std::string said;
            if (FILE *out = popen(command.c_str(), "r")) {
                char line[256];
                while (std::fgets(line, sizeof line, out))
                    said += line;
                const int st = pclose(out);
                if (st == 0 && access((dir + "/" + name + "/LC_CTYPE").c_str(), R_OK) == 0)
                    continue;
                failures[charmap] =
                    "\"" + command + "\" ended with " + std::to_string(st) + ": " + said;
            } else {
                failures[charmap] = "localedef could not be started";
            }
        }
    }
    static void TearDownTestSuite()
    {
        if (!dir.empty())
            std::system(("rm -rf " + dir).c_str());
    }

    static std::string localeName(const std::string &charmap)
    {
        return "ru_RU." + (charmap == "IBM866" ? std::string("CP866") : charmap);
    }

    static std::string dir;
    static std::map<std::string, std::string> failures;
};

std::string EightBitLocale::dir;
std::map<std::string, std::string> EightBitLocale::failures;

/// The text in a C library character set, by its converter.
std::string encoded(const char *utf8, const char *charmap)
{
    iconv_t cd = iconv_open(charmap, "UTF-8");
    std::string in = utf8;
    char buf[64];
    char *src = in.data(), *dst = buf;
    std::size_t srcLeft = in.size(), dstLeft = sizeof buf;
    if (cd == iconv_t(-1))
        return "";
    const bool ok = iconv(cd, &src, &srcLeft, &dst, &dstLeft) != std::size_t(-1);
    iconv_close(cd);
    return ok ? std::string(buf, sizeof buf - dstLeft) : "";
}

INSTANTIATE_TEST_SUITE_P(Russian, EightBitLocale, testing::Values("KOI8-R", "IBM866", "ISO-8859-5"),
                         alphanumeric);

TEST_P(EightBitLocale, KeysAreReadAndCellsAndMessagesWrittenInTheLocalesEncoding)
{
    const std::string charmap = GetParam();
    if (failures.count(charmap))
        GTEST_SKIP() << "the locale " << localeName(charmap)
                     << " could not be generated (localedef and the Debian package locales "
                        "are needed): "
                     << failures[charmap];
    const std::string name = localeName(charmap), path = dir;
    PtyChild child("xterm", [&](int report) {
        if (!takeLocale(name.c_str(), path.c_str()))
            return 12;
        say(report, std::string("codeset ") + nl_langinfo(CODESET));
        say(report, "message " + cp866::toTerminal("Ж"_cp866));
        TPlatform *p = createTerminalPlatform();
        if (!p->start())
            return 10;
        drawFrame(p);
        say(report, "drawn");
        for (int i = 0; i < 2; ++i)
            say(report, describe(nextInput(p)));
        p->stop();
        return 0;
    });
    ASSERT_TRUE(child.waitReport("drawn")) << child.reports;
    EXPECT_NE(child.reports.find("codeset " + charmap + "\n"), std::string::npos) << child.reports;
    const std::string zhe = encoded("Ж", charmap.c_str());
    ASSERT_EQ(zhe.size(), 1u);
    EXPECT_NE(child.reports.find("message " + zhe + "\n"), std::string::npos);
    EXPECT_TRUE(child.waitOutput(zhe));
    EXPECT_EQ(child.output.find("Ж"), std::string::npos) << "UTF-8 in an 8-bit locale";

    child.type(encoded("ж", charmap.c_str()));
    EXPECT_TRUE(child.waitReport("key 00a6")) << child.reports;
    child.type("\x1b" + encoded("ф", charmap.c_str())); // Alt+A with the Russian layout
    EXPECT_TRUE(child.waitReport("key 1e00")) << child.reports;
    EXPECT_EQ(child.status(), 0);
}

TEST(TerminalPlatform, AnAsciiTerminalShowsCyrillicInLatinLetters)
{
    PtyChild child("xterm-256color", [](int report) {
        if (!takeLocale("C"))
            return 12;
        TPlatform *p = createTerminalPlatform();
        if (!p->start())
            return 10;
        TPoint size = p->size();
        std::vector<ushort> cells(std::size_t(size.x * size.y), 0x0720);
        const std::string text = "Ваша_радиоплата:_Щ,_Тюнер\x01"_cp866;
        for (std::size_t i = 0; i < text.size(); ++i)
            cells[i] = ushort(0x1F00 | uchar(text[i]));
        send(p, cells, size);
        say(report, "drawn");
        p->stop();
        return 0;
    });
    ASSERT_TRUE(child.waitReport("drawn")) << child.reports;
    // One Latin letter a cell, the layout's widths kept; the PC glyph keeps its '?'.
    EXPECT_TRUE(child.waitOutput("Vasa_radioplata:_S,_Tuner?")) << child.output;
    EXPECT_EQ(child.status(), 0);
    for (unsigned char c : child.output)
        ASSERT_LT(c, 0x80) << "a byte the terminal's encoding does not have";
}

/// The terminal's colours at each character written, from the SGR sequences before it.
struct ShownColours {
    int fg = -1, bg = -1; ///< -1: the terminal's default
};

/// Calls seen(colours, c) for every printable character of the terminal output.
void eachCharacter(const std::string &out,
                   const std::function<void(const ShownColours &, char)> &seen)
{
    ShownColours now;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const char c = out[i];
        if (c != '\x1b') {
            if (c > 0x20 && c < 0x7F)
                seen(now, c);
            continue;
        }
        if (i + 1 >= out.size())
            break;
        if (out[i + 1] != '[') {
            i += out[i + 1] == '(' || out[i + 1] == ')' ? 2 : 1; // charset choice or ESC x
            continue;
        }
        std::size_t end = i + 2;
        while (end < out.size() && !(out[end] >= 0x40 && out[end] <= 0x7E))
            ++end;
        if (end >= out.size())
            break;
        if (out[end] == 'm') {
            std::vector<int> params;
            std::string body = out.substr(i + 2, end - i - 2);
            std::size_t at = 0;
            do {
                std::size_t semi = body.find(';', at);
                params.push_back(std::atoi(body.substr(at, semi - at).c_str()));
                at = semi == std::string::npos ? semi : semi + 1;
            } while (at != std::string::npos);
            for (std::size_t k = 0; k < params.size(); ++k) {
                const int v = params[k];
                if (v == 0)
                    now = ShownColours{};
                else if (v >= 30 && v <= 37)
                    now.fg = v - 30;
                else if (v >= 90 && v <= 97)
                    now.fg = v - 90 + 8;
                else if (v == 39)
                    now.fg = -1;
                else if (v >= 40 && v <= 47)
                    now.bg = v - 40;
                else if (v >= 100 && v <= 107)
                    now.bg = v - 100 + 8;
                else if (v == 49)
                    now.bg = -1;
                else if ((v == 38 || v == 48) && k + 2 < params.size() && params[k + 1] == 5) {
                    (v == 38 ? now.fg : now.bg) = params[k + 2];
                    k += 2;
                }
            }
        }
        i = end;
    }
}

class TerminalColours : public testing::TestWithParam<const char *>
{
};

INSTANTIATE_TEST_SUITE_P(Terms, TerminalColours,
                         testing::Values("xterm", "screen", "linux", "xterm-256color"),
                         alphanumeric);

TEST_P(TerminalColours, NoTextIsWrittenInItsBackgroundsColour)
{
    // A letter in every attribute whose text and background differ (each one the
    // application's palettes use among them), a blank in the others.
    PtyChild child(GetParam(), [](int report) {
        TPlatform *p = createTerminalPlatform();
        if (!p->start())
            return 10;
        TPoint size = p->size();
        std::vector<ushort> cells(std::size_t(size.x * size.y), 0x0720);
        for (int attr = 0; attr < 0x100; ++attr)
            cells[std::size_t(attr)] =
                ushort(attr << 8 | ((attr & 0x0F) == (attr >> 4) ? ' ' : 'X'));
        send(p, cells, size);
        say(report, "drawn");
        p->stop();
        return 0;
    });
    ASSERT_TRUE(child.waitReport("drawn")) << child.reports;
    EXPECT_EQ(child.status(), 0);
    int letters = 0;
    eachCharacter(child.output, [&](const ShownColours &c, char ch) {
        if (ch != 'X')
            return;
        ++letters;
        EXPECT_TRUE(c.fg >= 0 && c.bg >= 0 && c.fg != c.bg)
            << "letter " << letters << " in colour " << c.fg << " on " << c.bg;
    });
    EXPECT_EQ(letters, 0x100 - 16) << "every letter written once";
}

} // namespace
