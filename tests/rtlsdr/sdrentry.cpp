// fmtuner and fmtuner-sim as the user starts them with an RTL-SDR card: what RADIO may say
// after rtlsdr and rtltcp, FMTUNER_DEEMPHASIS, where the stick stands among the cards, and the
// one line that says what went wrong at start, with its fix.

#include <cards/rtlsdr/rtltcpserver.h>

#include "../programrun.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{

namespace fs = std::filesystem;

using TRun = testrun::TTracedRun;

// The apology, and after it the line that says how to choose a card.
const std::string apology =
    "\nВаша радиоплата мне, увы, не знакома.\n"
    "Глубоко скорблю по этому поводу.\n"
    "fmtuner: плату выбирает RADIO: sf16fmi, rtrack_II, aimslab, aztech, v4l2, rtlsdr или rtltcp "
    "(подробнее: fmtuner --help).\n";
// Standard error of a run whose card was found: with no terminal under the test, the program stops
// here with status 2. Tests below take status 2 with this line as success of the card search, and
// status 1 as a refusal or a card that could not be had.
const std::string noTerminal =
    "fmtuner: Нет терминала: стандартный ввод или вывод не является терминалом\n";

// gtest builds a new fixture for each test, so tests do not see each other's files. Runs inside
// one test share the directory, and what one run wrote there is still present for the next.
class SdrEntry : public testing::Test
{
protected:
    /// Runs program in the fresh directory with only these variables (and the sanitizers'
    /// options) set, and a trace file for the simulation.
    TRun run(const char *program, std::map<std::string, std::string> vars,
             const char *argument = nullptr)
    {
        // Stays empty when argument is null, so the program starts with no arguments at all and
        // not with an empty one.
        std::vector<const char *> args;
        if (argument)
            args.push_back(argument);
        return testrun::runTraced(dir, program, std::move(vars), args);
    }

    static std::vector<std::string> events(const std::string &trace, const char *kind)
    {
        return testrun::traceEvents(trace, kind);
    }

    // Must stay above dir: members are initialised in the order of declaration, and dir is a
    // reference obtained from scratch.
    testrun::TScratchDir scratch{"fmtuner-sdr"};
    const fs::path &dir = scratch.path();
};

/// A socket bound to a free loopback port, listening when asked, and that port.
int loopbackSocket(bool listening, std::uint16_t &port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    // Zeroed, so the port field is 0 and bind lets the kernel choose a free port. Parallel test
    // runs therefore do not fight over a fixed number.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    // Without listen the port is taken but connections to it are refused. With it, the kernel
    // completes connections by itself, even if nobody calls accept.
    if (listening)
        listen(fd, 4);
    // The chosen port is known only after bind, so it is read back here, in network byte order.
    // The caller owns the returned descriptor and has to close it.
    getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    port = ntohs(address.sin_port);
    return fd;
}

/// A loopback port on which nothing listens.
std::uint16_t closedPort()
{
    std::uint16_t port = 0;
    // The call fills port before the socket is closed, and after that nothing from this test holds
    // the port. Connecting to it is refused as long as no other process takes it.
    close(loopbackSocket(false, port));
    return port;
}

/// A loopback port that takes connections and never says a word on them, as rtl_tcp does while
/// it serves another client.
class TSilentServer
{
public:
    // There is no accept anywhere in this class: the kernel's queue alone lets the client connect,
    // and the client then waits for a greeting until it gives up by itself.
    TSilentServer() { listener = loopbackSocket(true, port); }
    ~TSilentServer() { close(listener); }
    std::uint16_t port = 0;

private:
    int listener = -1;
};

/// A loopback server that greets every client with something that is not rtl_tcp's greeting.
class TWrongServer
{
public:
    TWrongServer()
    {
        // Listening starts before the thread does, so a client may connect as soon as the
        // constructor returns, even if accept has not been reached yet.
        listener = loopbackSocket(true, port);
        serving = std::thread([this] {
            // Called once: after one client the thread ends, so one object serves one program run.
            // A negative result is what the destructor's shutdown produces when no client came.
            const int client = accept(listener, nullptr, nullptr);
            if (client >= 0) {
                const char reply[] = "HTTP/1.0 400 Bad Request\r\n\r\n";
                // The terminating zero of the array is not sent: sizeof reply is 29, and 28 bytes
                // go out.
                [[maybe_unused]] const ssize_t sent = write(client, reply, sizeof reply - 1);
                close(client);
            }
        });
    }
    ~TWrongServer()
    {
        // The order matters. Shutdown wakes a thread still blocked in accept, join waits for it to
        // finish, and only then is the descriptor closed, so the thread cannot use a number
        // already given to something else. A thread left unjoined would end the test program
        // through std::terminate.
        shutdown(listener, SHUT_RDWR);
        serving.join();
        close(listener);
    }
    std::uint16_t port = 0;

private:
    int listener = -1;
    std::thread serving;
};

TEST_F(SdrEntry, RadioRefusesWhatCannotFollowTheKey)
{
    // Begins with the quote that closes the value, since the check puts RADIO=" and the value in
    // front. For "rtlsdr x" the line reads: fmtuner: RADIO="rtlsdr x": and then the advice.
    const std::string stickFix =
        "\": после rtlsdr может стоять только номер приёмника, например rtlsdr 1.\n";
    const std::string serverFix = "\": после rtltcp может стоять только адрес сервера ХОСТ:ПОРТ, "
                                  "например rtltcp 192.168.1.5:1234 или rtltcp [::1]:1234.\n";
    struct TCase {
        const char *radio;
        const std::string &fix;
    };
    // The server cases cover a missing port, a port above 65535, an empty port, an IPv6 address
    // without brackets, where the last colon is ambiguous, a bracket never closed, and a space or
    // slash in the host.
    const TCase cases[] = {
        {"rtlsdr x", stickFix},
        {"rtlsdr 1 2", stickFix},
        {"rtlsdr -1", stickFix},
        {"rtlsdr 1000", stickFix},
        {"rtltcp 192.168.1.5", serverFix},
        {"rtltcp [::1]", serverFix},
        {"rtltcp ::1:1234", serverFix},
        {"rtltcp host:99999", serverFix},
        {"rtltcp host:", serverFix},
        {"rtltcp a b:1234", serverFix},
        {"rtltcp [::1:1234", serverFix},
        {"rtltcp h/x:1234", serverFix},
    };
    for (const TCase &c : cases) {
        for (const char *program : {FMTUNER_SIM_PATH, FMTUNER_PATH}) {
            const TRun r = run(program, {{"RADIO", c.radio}});
            EXPECT_EQ(r.status, 1) << c.radio;
            EXPECT_EQ(r.err, "fmtuner: RADIO=\"" + std::string(c.radio) + c.fix) << program;
            // A bad value has to be refused before any card is touched, so no trace may exist. The
            // message also comes without the apology, which is kept for cards that were looked for
            // and not had.
            EXPECT_FALSE(r.traced) << "the simulation was opened for " << c.radio;
        }
    }
}

TEST_F(SdrEntry, DeemphasisIsFiftyOrSeventyFive)
{
    // A lenient number parser such as strtol would read "75us" and " 75" as 75 and "50.0" as 50,
    // so these cases hold the check to the exact text. The others are plain numbers outside the
    // two allowed.
    for (const char *value : {"60", "75us", " 75", "50.0", "-50"}) {
        const TRun r = run(FMTUNER_SIM_PATH, {{"FMTUNER_DEEMPHASIS", value}});
        EXPECT_EQ(r.status, 1) << value;
        EXPECT_EQ(r.err, "fmtuner: FMTUNER_DEEMPHASIS=\"" + std::string(value) +
                             "\": может быть только 50 (Европа и большая часть мира) или 75 "
                             "(Америка, Корея).\n");
        EXPECT_FALSE(r.traced) << "the simulation was opened for " << value;
    }
    // An empty value is accepted just as 50 and 75 are, not refused as a wrong number.
    for (const char *value : {"50", "75", ""}) {
        // Sound goes to a file so that no ALSA device is needed. A device that does not open would
        // add its own line to standard error, and the exact comparison below would fail.
        const TRun r = run(FMTUNER_SIM_PATH, {{"FMTUNER_DEEMPHASIS", value},
                                              {"RADIO", "rtlsdr"},
                                              {"FMTUNER_AUDIO", "file:sound.wav"}});
        EXPECT_EQ(r.status, 2) << value; // the stick is found; then there is no terminal
        EXPECT_EQ(r.err, noTerminal) << value;
    }
}

TEST_F(SdrEntry, GainAndCorrectionAreCheckedThenGivenToTheStick)
{
    const std::string gainFix = "\": может быть только auto (своя регулировка тюнера) или "
                                "усиление в дБ, например 29.7.\n";
    const std::string ppmFix = "\": может быть только целым числом от -200 до 200 "
                               "(погрешность частоты приёмника в миллионных долях).\n";
    struct TCase {
        const char *variable, *value;
        const std::string &fix;
    };
    // The near misses fix the format: "29.75" has one decimal too many, "Auto" differs only in
    // case, 300 lies outside -200 to 200, and "1.5" is not whole.
    const TCase refused[] = {
        {"FMTUNER_SDR_GAIN", "loud", gainFix}, {"FMTUNER_SDR_GAIN", "29.75", gainFix},
        {"FMTUNER_SDR_GAIN", "Auto", gainFix}, {"FMTUNER_SDR_PPM", "300", ppmFix},
        {"FMTUNER_SDR_PPM", "1.5", ppmFix},    {"FMTUNER_SDR_PPM", "ppm", ppmFix},
    };
    for (const TCase &c : refused) {
        for (const char *program : {FMTUNER_SIM_PATH, FMTUNER_PATH}) {
            const TRun r = run(program, {{c.variable, c.value}, {"RADIO", "rtlsdr"}});
            EXPECT_EQ(r.status, 1) << c.variable << "=" << c.value;
            EXPECT_EQ(r.err, "fmtuner: " + std::string(c.variable) + "=\"" + c.value + c.fix);
            EXPECT_FALSE(r.traced) << "the simulation was opened for " << c.value;
        }
    }
    // A null gain or ppm leaves the variable out of the environment; event is the one line
    // expected in the trace.
    struct TGiven {
        const char *gain, *ppm, *event;
    };
    // Gain is traced in tenths of a dB. 49.6 arrives unchanged as 496, while 30 arrives as 297,
    // that is 29.7 dB, so the value asked for is not always the one set. With nothing set the
    // stick gets auto and 0. The correction of 200 shows that the limit itself is allowed.
    const TGiven given[] = {
        {nullptr, nullptr, "rtlsdr adjust auto 0"},
        {"auto", "-12", "rtlsdr adjust auto -12"},
        {"30", nullptr, "rtlsdr adjust 297 0"},
        {"49.6", "200", "rtlsdr adjust 496 200"},
    };
    for (const TGiven &g : given) {
        std::map<std::string, std::string> vars = {{"RADIO", "rtlsdr"},
                                                   {"FMTUNER_AUDIO", "file:sound.wav"}};
        if (g.gain)
            vars["FMTUNER_SDR_GAIN"] = g.gain;
        if (g.ppm)
            vars["FMTUNER_SDR_PPM"] = g.ppm;
        const TRun r = run(FMTUNER_SIM_PATH, vars);
        EXPECT_EQ(r.status, 2) << r.err;
        // Comparing the whole list also proves that the adjustment happens exactly once.
        EXPECT_EQ(events(r.trace, "rtlsdr adjust"), std::vector<std::string>{g.event}) << r.trace;
        // Set once, after the stick is opened and before it is first tuned.
        EXPECT_LT(r.trace.find("rtlsdr open 0 ok"), r.trace.find("rtlsdr adjust"));
        EXPECT_LT(r.trace.find("rtlsdr adjust"), r.trace.find("rtlsdr tune")) << r.trace;
    }
}

TEST_F(SdrEntry, TheStickComesAfterTheV4l2Receiver)
{
    // No port card and no receiver: the probes of the two probed port cards, the receiver's
    // open, then the stick.
    const TRun stick = run(FMTUNER_SIM_PATH, {{"FMTUNER_SIM_CARDS", "rtlsdr"}});
    EXPECT_EQ(stick.status, 2) << stick.err;
    const std::size_t receiver = stick.trace.find("v4l2 open");
    const std::size_t opened = stick.trace.find("rtlsdr open 0 ok");
    // Both positions are checked before they are compared: find gives npos for a missing event,
    // and as the largest value it would pass as "later" below.
    ASSERT_NE(receiver, std::string::npos) << stick.trace;
    ASSERT_NE(opened, std::string::npos) << stick.trace;
    EXPECT_LT(receiver, opened);
    // Four port reads in all for the two probed cards; a change to either probe changes this
    // number.
    EXPECT_EQ(events(stick.trace, "in ").size(), 4u) << stick.trace;

    // The receiver answers: the stick is not opened.
    const TRun v4l2 = run(FMTUNER_SIM_PATH, {{"FMTUNER_SIM_CARDS", "v4l2@/dev/radio0,rtlsdr"}});
    EXPECT_EQ(v4l2.status, 2) << v4l2.err;
    EXPECT_TRUE(events(v4l2.trace, "rtlsdr").empty()) << v4l2.trace;

    // Named, it is the only card asked; an rtl_tcp server is not a stick.
    const TRun named = run(FMTUNER_SIM_PATH, {{"RADIO", "rtlsdr"}});
    EXPECT_EQ(named.status, 2) << named.err;
    EXPECT_TRUE(events(named.trace, "in ").empty());
    EXPECT_TRUE(events(named.trace, "v4l2").empty());
    EXPECT_EQ(events(named.trace, "rtlsdr open"), (std::vector<std::string>{"rtlsdr open 0 ok"}));
    // The port is closed, so the server cannot be had, and even then the program must not fall
    // back to the stick.
    const TRun server =
        run(FMTUNER_SIM_PATH, {{"RADIO", "rtltcp 127.0.0.1:" + std::to_string(closedPort())}});
    EXPECT_TRUE(events(server.trace, "rtlsdr").empty()) << server.trace;
}

TEST_F(SdrEntry, AStickThatCannotBeHadIsSaidWithItsFix)
{
    const std::string none = "Приёмника RTL-SDR нет: вставьте его в разъём USB.";
    const std::string busy =
        "Приёмник RTL-SDR занят: его держит драйвер DVB ядра или другая программа (sudo "
        "modprobe -r dvb_usb_rtl28xxu, а навсегда - строка blacklist dvb_usb_rtl28xxu в файле "
        "/etc/modprobe.d/rtl-sdr.conf).";
    const std::string denied =
        "Нет прав на приёмник RTL-SDR: нужно правило udev, отдающее его группе plugdev (его "
        "ставит пакет librtlsdr0), и вход в эту группу (usermod -aG plugdev ИМЯ и войти снова).";
    struct TCase {
        const char *radio; ///< null: not set
        const char *cards;
        std::string line; ///< after the apology; empty: the apology alone
    };
    // A number given in RADIO is repeated in the message, and without one the message speaks of
    // the receiver in general. "rtlsdr 1" fails with one stick present because that stick is
    // number 0.
    const TCase cases[] = {
        {"rtlsdr", "", none},
        {"rtlsdr 1", "rtlsdr",
         "Приёмника RTL-SDR номер 1 (номера идут с 0) нет: вставьте его в разъём USB."},
        {"rtlsdr", "rtlsdr:busy", busy},
        {nullptr, "rtlsdr:busy", busy}, // plugged in, the stick is worth its reason unnamed too
        {"rtlsdr 0", "rtlsdr:denied",
         "Нет прав на приёмник RTL-SDR номер 0: нужно правило udev, отдающее его группе plugdev "
         "(его ставит пакет librtlsdr0), и вход в эту группу (usermod -aG plugdev ИМЯ и войти "
         "снова)."},
        {nullptr, "rtlsdr:denied", denied},
        {"rtlsdr", "rtlsdr:broken",
         "Приёмник RTL-SDR не открывается (ошибка USB): выньте его и вставьте снова."},
        {nullptr, "", ""}, // not named and not there: nothing to say beyond the apology
    };
    for (const TCase &c : cases) {
        // FMTUNER_SIM_CARDS is set even when c.cards is empty, which means no cards at all. Left
        // out, the simulation does have a stick, as the tests above rely on.
        std::map<std::string, std::string> vars{{"FMTUNER_SIM_CARDS", c.cards}};
        if (c.radio)
            vars.emplace("RADIO", c.radio);
        const TRun r = run(FMTUNER_SIM_PATH, vars);
        EXPECT_EQ(r.status, 1) << c.cards;
        EXPECT_EQ(r.err, apology + (c.line.empty() ? "" : "fmtuner: " + c.line + "\n"))
            << (c.radio ? c.radio : "(not set)") << " " << c.cards;
    }

    // The program for the hardware asks librtlsdr, and this machine has no stick.
    const TRun real = run(FMTUNER_PATH, {{"RADIO", "rtlsdr"}});
    // Status 1 is taken to mean that no stick is plugged in. Otherwise the rest is skipped, by
    // which time the simulated cases have already been checked.
    if (real.status != 1)
        GTEST_SKIP() << "this machine has a stick";
    EXPECT_EQ(real.err, apology + "fmtuner: " + none + "\n");
}

TEST_F(SdrEntry, AServerThatCannotBeHadIsSaidWithItsFix)
{
    const std::string closed = "127.0.0.1:" + std::to_string(closedPort());
    const TRun unreachable = run(FMTUNER_SIM_PATH, {{"RADIO", "rtltcp " + closed}});
    EXPECT_EQ(unreachable.status, 1);
    EXPECT_EQ(unreachable.err, apology + "fmtuner: Сервер rtl_tcp " + closed +
                                   " не отвечает: запустите там rtl_tcp -a АДРЕС или укажите "
                                   "другой: RADIO=\"rtltcp ХОСТ:ПОРТ\".\n");

    TWrongServer wrong;
    // The listener is on the IPv4 loopback only, so where localhost also resolves to ::1 the
    // client has to go on to the next address. The message repeats the name as the user typed it,
    // not the resolved address.
    const std::string address = "localhost:" + std::to_string(wrong.port);
    const TRun notServer = run(FMTUNER_PATH, {{"RADIO", "rtltcp " + address}});
    EXPECT_EQ(notServer.status, 1);
    EXPECT_EQ(notServer.err, apology + "fmtuner: По адресу " + address +
                                 " отвечает не сервер rtl_tcp: проверьте порт (обычно 1234).\n");

    TSilentServer silent;
    const std::string busy = "127.0.0.1:" + std::to_string(silent.port);
    // Unlike the closed port, the connection succeeds here and only the greeting is missing, so
    // this run lasts as long as the program is willing to wait.
    const TRun silence = run(FMTUNER_SIM_PATH, {{"RADIO", "rtltcp " + busy}});
    EXPECT_EQ(silence.status, 1);
    EXPECT_EQ(silence.err, apology + "fmtuner: Сервер rtl_tcp " + busy +
                               " молчит: наверно, он занят другим клиентом (rtl_tcp служит одному "
                               "сразу) или это не rtl_tcp.\n");

    // A name no resolver knows; where the resolver itself cannot be reached, it is as good as
    // a server that does not answer.
    const TRun unknown = run(FMTUNER_SIM_PATH, {{"RADIO", "rtltcp fmtuner.invalid:1234"}});
    EXPECT_EQ(unknown.status, 1);
    const std::string unknownLine =
        "fmtuner: Имя сервера rtl_tcp в fmtuner.invalid:1234 неизвестно: укажите его адрес, "
        "например RADIO=\"rtltcp 192.168.1.5:1234\".\n";
    const std::string unansweredLine = "fmtuner: Сервер rtl_tcp fmtuner.invalid:1234 не отвечает: "
                                       "запустите там rtl_tcp -a АДРЕС или укажите другой: "
                                       "RADIO=\"rtltcp ХОСТ:ПОРТ\".\n";
    // One condition over two whole texts, as the outcome depends on the machine's network; the
    // actual text is printed when neither fits.
    EXPECT_TRUE(unknown.err == apology + unknownLine || unknown.err == apology + unansweredLine)
        << unknown.err;
}

TEST_F(SdrEntry, TheServerIsReachedOverTheNetwork)
{
    TRtlTcpServer server(TSyntheticBand::stationsFor({101700}, {}), 40, true);
    // Port 0 asks for a free one, and a returned 0 means failure. The check stands before the
    // thread is started, because ASSERT returns from the test and a joinable thread destroyed on
    // the way out would end the whole program.
    const std::uint16_t port = server.listen(0);
    ASSERT_NE(port, 0);
    // Serving needs its own thread, since run waits here until the program ends. The lambda holds
    // server by reference, so the join below must come before server goes out of scope.
    std::thread serving([&] { server.serve(); });
    const TRun r = run(FMTUNER_SIM_PATH, {{"RADIO", "rtltcp 127.0.0.1:" + std::to_string(port)},
                                          {"FMTUNER_AUDIO", "file:sound.wav"}});
    // Stop comes first: join waits for serve to return.
    server.stop();
    serving.join();
    EXPECT_EQ(r.status, 2); // found; then there is no terminal for the tuner
    EXPECT_EQ(r.err, noTerminal);
    EXPECT_TRUE(events(r.trace, "in ").empty()) << "no port card is asked";
}

TEST_F(SdrEntry, SoundThatCannotBePlayedIsSaidOnceAtTheEnd)
{
    struct TCase {
        const char *audio;
        std::string line;
    };
    // Relative paths land in the scratch directory, where the program runs. The last case expects
    // no complaint and leaves behind the sound.wav that is read after the loop.
    const TCase cases[] = {
        {"fmtuner-none", "Звука не было: устройство ALSA \"fmtuner-none\" не открывается (в "
                         "FMTUNER_AUDIO можно назвать другое или file:ПУТЬ.wav)."},
        {"file:missing/sound.wav", "Звука не было: файл \"missing/sound.wav\" не создаётся."},
        {"file:", "Звука не было: файл \"\" не создаётся."},
        {"file:sound.wav", ""},
    };
    for (const TCase &c : cases) {
        const TRun r = run(FMTUNER_SIM_PATH, {{"RADIO", "rtlsdr"}, {"FMTUNER_AUDIO", c.audio}});
        EXPECT_EQ(r.status, 2) << c.audio;
        // The complaint about sound follows the terminal line and leaves the status at 2, so
        // failing sound does not change how the program ends.
        EXPECT_EQ(r.err, noTerminal + (c.line.empty() ? "" : "fmtuner: " + c.line + "\n"))
            << c.audio;
    }
    // The file is a WAV file from the start.
    EXPECT_EQ(testrun::readFile(dir / "sound.wav").substr(0, 4), "RIFF");
}

TEST_F(SdrEntry, HelpNamesTheSdrCardsAndTheirVariables)
{
    // Help works with no variable set, goes to standard output and ends with 0. Only fragments are
    // looked for below, so the wording around them may change freely.
    const TRun r = run(FMTUNER_SIM_PATH, {}, "--help");
    EXPECT_EQ(r.status, 0);
    for (const char *shown : {"rtlsdr [N]", "rtltcp [ХОСТ:ПОРТ]", "127.0.0.1:1234", "FMTUNER_AUDIO",
                              "file:ПУТЬ.wav", "FMTUNER_DEEMPHASIS", "75", "FMTUNER_SDR_GAIN",
                              "29.7", "FMTUNER_SDR_PPM", "FMTUNER_V4L2_AUDIO"})
        EXPECT_NE(r.out.find(shown), std::string::npos) << shown;
}

} // namespace
