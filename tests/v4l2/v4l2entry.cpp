// fmtuner and fmtuner-sim as the user starts them, choosing or falling back to a V4L2 radio
// receiver: what RADIO may say after the key, the order in which the cards are tried, and the
// exact lines when no card answers.

#include "../programrun.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;

using TRun = testrun::TTracedRun;

class V4l2Entry : public testing::Test
{
protected:
    /// Runs program in the fresh directory with only these variables (and the sanitizers'
    /// options) set, and a trace file for the simulation.
    TRun run(const char *program, std::map<std::string, std::string> vars)
    {
        return testrun::runTraced(dir, program, std::move(vars));
    }

    static std::vector<std::string> events(const std::string &trace, const char *kind)
    {
        return testrun::traceEvents(trace, kind);
    }

    testrun::TScratchDir scratch{"fmtuner-v4l2"};
    const fs::path &dir = scratch.path();
};

// The apology, and after it the line that says how to choose a card.
const std::string apology =
    "\nВаша радиоплата мне, увы, не знакома.\n"
    "Глубоко скорблю по этому поводу.\n"
    "fmtuner: плату выбирает RADIO: sf16fmi, rtrack_II, aimslab, aztech, v4l2, rtlsdr или rtltcp "
    "(подробнее: fmtuner --help).\n";

TEST_F(V4l2Entry, RadioNamesTheDeviceAndNothingElse)
{
    struct TCase {
        const char *radio;
        const char *quoted; ///< as the message quotes it
    };
    const TCase cases[] = {{"v4l2 radio1", "v4l2 radio1"},
                           {"v4l2 /dev/radio1 /dev/radio2", "v4l2 /dev/radio1 /dev/radio2"},
                           {"v4l2 30f", "v4l2 30f"},
                           {" v4l2\t-x", " v4l2?-x"}};
    for (const TCase &c : cases) {
        for (const char *program : {FMTUNER_SIM_PATH, FMTUNER_PATH}) {
            const TRun r = run(program, {{"RADIO", c.radio}});
            EXPECT_EQ(r.status, 1) << c.radio;
            EXPECT_EQ(r.err, "fmtuner: RADIO=\"" + std::string(c.quoted) +
                                 "\": после v4l2 может стоять только путь к устройству, "
                                 "например v4l2 /dev/radio1.\n")
                << program;
            EXPECT_FALSE(r.traced) << "the simulation was opened";
        }
    }
}

TEST_F(V4l2Entry, TheReceiverComesAfterThePortCards)
{
    // No port card answers: the probes of the two probed cards at both their jumper ports,
    // then the receiver.
    const TRun r = run(FMTUNER_SIM_PATH, {{"FMTUNER_SIM_CARDS", "v4l2@/dev/radio0"}});
    EXPECT_EQ(r.status, 2) << r.err; // found; then there is no terminal for the tuner
    const std::size_t open = r.trace.find("v4l2 open /dev/radio0");
    ASSERT_NE(open, std::string::npos) << r.trace;
    EXPECT_EQ(events(r.trace.substr(0, open), "in ").size(), 4u) << r.trace;
    EXPECT_EQ(events(r.trace.substr(open), "in ").size(), 0u) << r.trace;

    // A port card that answers wins; the receiver is not opened.
    const TRun first = run(FMTUNER_SIM_PATH, {});
    EXPECT_EQ(first.status, 2) << first.err;
    EXPECT_EQ(first.trace.find("v4l2"), std::string::npos) << first.trace;
}

TEST_F(V4l2Entry, RadioChoosesBetweenPortCardsAndTheReceiver)
{
    const TRun v4l2 = run(FMTUNER_SIM_PATH, {{"RADIO", "v4l2"}});
    EXPECT_EQ(v4l2.status, 2) << v4l2.err;
    EXPECT_TRUE(events(v4l2.trace, "in ").empty()) << "no port is probed";
    EXPECT_EQ(events(v4l2.trace, "v4l2 open"),
              (std::vector<std::string>{"v4l2 open /dev/radio0 3"}));

    const TRun other = run(FMTUNER_SIM_PATH, {{"RADIO", "v4l2 /dev/radio4"},
                                              {"FMTUNER_SIM_CARDS", "v4l2:low@/dev/radio4"}});
    EXPECT_EQ(other.status, 2) << other.err;
    EXPECT_EQ(events(other.trace, "v4l2 open"),
              (std::vector<std::string>{"v4l2 open /dev/radio4 3"}));

    const TRun port = run(FMTUNER_SIM_PATH, {{"RADIO", "aimslab"}});
    EXPECT_EQ(port.status, 2) << port.err;
    EXPECT_EQ(port.trace.find("v4l2"), std::string::npos) << "the receiver is not tried";
}

TEST_F(V4l2Entry, AReceiverThatCannotBeHadIsSaidAfterTheApology)
{
    struct TCase {
        const char *cards;
        const char *line;
    };
    const TCase cases[] = {
        {"", "Радиоустройства V4L2 /dev/radio0 нет."},
        {"v4l2:denied@/dev/radio0",
         "Нет прав на /dev/radio0: нужно войти в группу video (usermod -aG video ИМЯ и войти "
         "снова)."},
        {"v4l2:busy@/dev/radio0", "Радиоустройство /dev/radio0 занято другой программой."},
        {"v4l2:transmitter@/dev/radio0", "/dev/radio0 - не радиоприёмник V4L2."},
        {"v4l2:oirt@/dev/radio0", "Радиоприёмник /dev/radio0 не принимает диапазон 87-108 МГц."},
    };
    for (const TCase &c : cases) {
        const TRun r = run(FMTUNER_SIM_PATH, {{"RADIO", "v4l2"}, {"FMTUNER_SIM_CARDS", c.cards}});
        EXPECT_EQ(r.status, 1) << c.cards;
        EXPECT_EQ(r.err, apology + "fmtuner: " + c.line + "\n") << c.cards;
    }
    // Not named, the receiver that is not there goes unmentioned, as before; one that is
    // there but cannot be had is said all the same, as a stick in that state is.
    const TRun r = run(FMTUNER_SIM_PATH, {{"FMTUNER_SIM_CARDS", ""}});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, apology);
    for (const TCase &c : cases) {
        if (!*c.cards)
            continue;
        const TRun unnamed = run(FMTUNER_SIM_PATH, {{"FMTUNER_SIM_CARDS", c.cards}});
        EXPECT_EQ(unnamed.status, 1) << c.cards;
        EXPECT_EQ(unnamed.err, apology + "fmtuner: " + c.line + "\n") << c.cards;
    }
}

TEST_F(V4l2Entry, TheSystemsNodesThatAreNoReceiverAreSaidSo)
{
    std::ofstream(dir / "file") << "text";
    fs::create_directory_symlink(dir / "loop", dir / "loop");
    struct TCase {
        std::string node;
        std::string line;
    };
    const std::string missing = (dir / "radio9").string();
    const std::string underFile = (dir / "file" / "radio0").string();
    const std::string loop = (dir / "loop").string();
    const TCase cases[] = {
        {"/dev/null", "/dev/null - не радиоприёмник V4L2."},
        {dir.string(), dir.string() + " - не радиоприёмник V4L2."},
        {missing, "Радиоустройства V4L2 " + missing + " нет."},
        {underFile, "Радиоустройства V4L2 " + underFile + " нет."},
        {loop,
         "Радиоустройство " + loop + " не открывается (errno " + std::to_string(ELOOP) + ")."},
    };
    for (const TCase &c : cases) {
        const TRun r = run(FMTUNER_PATH, {{"RADIO", "v4l2 " + c.node}});
        EXPECT_EQ(r.status, 1) << c.node;
        EXPECT_EQ(r.err, apology + "fmtuner: " + c.line + "\n") << c.node;
    }
}

TEST_F(V4l2Entry, WithoutPortAccessTheReceiverIsStillFoundAndNoPortIsTouched)
{
    const std::map<std::string, std::string> denied = {{"FMTUNER_SIM_PORTS", "denied"}};
    auto with = [&](std::map<std::string, std::string> more) {
        more.insert(denied.begin(), denied.end());
        return more;
    };
    // The port cards are fitted but out of reach: they are not asked, the receiver answers.
    const TRun found =
        run(FMTUNER_SIM_PATH,
            with({{"FMTUNER_SIM_CARDS", "sf16fmi@384,rtrack_II@30c,v4l2@/dev/radio0"}}));
    EXPECT_EQ(found.status, 2) << found.err; // found; then there is no terminal for the tuner
    EXPECT_TRUE(events(found.trace, "in ").empty()) << found.trace;
    EXPECT_TRUE(events(found.trace, "error ").empty()) << found.trace;
    EXPECT_EQ(events(found.trace, "v4l2 open"),
              (std::vector<std::string>{"v4l2 open /dev/radio0 3"}));

    // No card at all: every reason, one line each, the ports' first, then the receiver's (and
    // the stick's, which is not fitted here).
    const std::string portLine =
        "fmtuner: Доступа к портам ввода-вывода нет: FMTUNER_SIM_PORTS=denied.\n";
    const std::string stickLine = "fmtuner: Приёмника RTL-SDR нет: вставьте его в разъём USB.\n";
    struct TCase {
        const char *cards;
        const char *line;
    };
    const TCase cases[] = {
        {"sf16fmi@384", "Радиоустройства V4L2 /dev/radio0 нет."},
        {"v4l2:denied@/dev/radio0",
         "Нет прав на /dev/radio0: нужно войти в группу video (usermod -aG video ИМЯ и войти "
         "снова)."},
        {"v4l2:busy@/dev/radio0", "Радиоустройство /dev/radio0 занято другой программой."},
        {"v4l2:transmitter@/dev/radio0", "/dev/radio0 - не радиоприёмник V4L2."},
        {"v4l2:oirt@/dev/radio0", "Радиоприёмник /dev/radio0 не принимает диапазон 87-108 МГц."},
    };
    for (const TCase &c : cases) {
        const TRun r = run(FMTUNER_SIM_PATH, with({{"FMTUNER_SIM_CARDS", c.cards}}));
        EXPECT_EQ(r.status, 1) << c.cards;
        EXPECT_EQ(r.err, portLine + "fmtuner: " + c.line + "\n" + stickLine) << c.cards;
        EXPECT_TRUE(events(r.trace, "in ").empty()) << c.cards;
    }

    // A port card named: only the ports' reason; the receiver named: the ports are not needed.
    const TRun port = run(FMTUNER_SIM_PATH, with({{"RADIO", "sf16fmi"}}));
    EXPECT_EQ(port.status, 1);
    EXPECT_EQ(port.err, portLine);
    EXPECT_EQ(port.trace.find("v4l2"), std::string::npos) << "the receiver was tried";
    const TRun receiver = run(FMTUNER_SIM_PATH, with({{"RADIO", "v4l2"}}));
    EXPECT_EQ(receiver.status, 2) << receiver.err;

    const TRun bad = run(FMTUNER_SIM_PATH, {{"FMTUNER_SIM_PORTS", "yes"}});
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("FMTUNER_SIM_PORTS"), std::string::npos) << bad.err;
}

TEST_F(V4l2Entry, WithoutPortAccessBothReasonsAreSaid)
{
    if (fs::exists("/dev/radio0"))
        GTEST_SKIP() << "this machine has a /dev/radio0";
    const TRun r = run(FMTUNER_PATH, {});
    if (r.err.find("портам ввода-вывода") == std::string::npos)
        GTEST_SKIP() << "this machine gives port access: " << r.err;
    EXPECT_EQ(r.status, 1);
    const std::string receiverLine = "fmtuner: Радиоустройства V4L2 /dev/radio0 нет.\n"
                                     "fmtuner: Приёмника RTL-SDR нет: вставьте его в разъём USB.\n";
    const std::size_t second = r.err.find('\n') + 1;
    EXPECT_EQ(r.err.substr(second), receiverLine) << r.err;
    const std::string portLine = r.err.substr(0, second);
    EXPECT_TRUE(portLine == "fmtuner: Доступа к портам ввода-вывода нет: эта система его не "
                            "даёт.\n" ||
                portLine == "fmtuner: Нет прав на доступ к портам ввода-вывода: нужен root или "
                            "способность CAP_SYS_RAWIO (setcap cap_sys_rawio+ep fmtuner).\n")
        << portLine;
    EXPECT_EQ(r.err.find("радиоплата"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "tuner.set"));

    // A port card named without port access: only the ports' reason, as before.
    const TRun named = run(FMTUNER_PATH, {{"RADIO", "sf16fmi"}});
    EXPECT_EQ(named.status, 1);
    EXPECT_EQ(named.err, portLine);
}

} // namespace
