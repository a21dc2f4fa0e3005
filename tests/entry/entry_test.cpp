// The executables run as a user would start them: a clean environment, a fresh directory as
// the current one, no terminal. What reaches standard error, the exit status and the files left
// behind are what the user sees.

#include "../programrun.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;

struct TRunResult {
    int status = -1; ///< exit status, or -1 when the program did not exit normally
    std::string err, out;
    fs::path dir;
    std::string file(const char *name) const { return testrun::readFile(dir / name); }
};

class Entry : public testing::Test
{
protected:
    /// Runs program with args in the fresh directory with only these variables (and the
    /// sanitizers' options) set; a variable set to null is left out.
    TRunResult run(const char *program, std::map<std::string, const char *> vars,
                   std::vector<const char *> args = {})
    {
        if (!vars.count("LC_ALL"))
            vars["LC_ALL"] = "C.UTF-8";
        std::map<std::string, std::string> set;
        for (auto &[name, value] : vars)
            if (value)
                set.emplace(name, value);
        const testrun::TProgramRun ran = testrun::runProgram(dir, program, std::move(set), args);
        TRunResult result;
        result.dir = dir;
        result.status = ran.status;
        result.err = ran.err;
        result.out = ran.out;
        return result;
    }

    /// The trace lines that are port accesses ("T out ..." and "T in ...").
    static std::vector<std::string> accesses(const std::string &trace)
    {
        std::vector<std::string> found;
        std::istringstream lines(trace);
        for (std::string line; std::getline(lines, line);) {
            std::istringstream words(line);
            std::string time, what;
            words >> time >> what;
            if (what == "out" || what == "in")
                found.push_back(line.substr(time.size() + 1));
        }
        return found;
    }

    testrun::TScratchDir scratch{"fmtuner-entry"};
    const fs::path &dir = scratch.path();
};

// The apology, and after it the line that says how to choose a card.
const std::string apology =
    "\nВаша радиоплата мне, увы, не знакома.\n"
    "Глубоко скорблю по этому поводу.\n"
    "fmtuner: плату выбирает RADIO: sf16fmi, rtrack_II, aimslab, aztech, v4l2, rtlsdr или rtltcp "
    "(подробнее: fmtuner --help).\n";

TEST_F(Entry, WithoutACardApologisesReadably)
{
    const TRunResult r = run(FMTUNER_SIM_PATH, {{"FMTUNER_SIM_CARDS", ""}});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, apology);
    EXPECT_FALSE(fs::exists(dir / "tuner.set")) << "the settings file is not created";
}

TEST_F(Entry, ApologyInAnAsciiTerminalIsInLatinLetters)
{
    const TRunResult r = run(FMTUNER_SIM_PATH, {{"FMTUNER_SIM_CARDS", ""}, {"LC_ALL", "C"}});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "\nVasha radioplata mne, uvy, ne znakoma.\n"
                     "Gluboko skorblyu po etomu povodu.\n"
                     "fmtuner: platu vybiraet RADIO: sf16fmi, rtrack_II, aimslab, aztech, v4l2, "
                     "rtlsdr ili rtltcp (podrobnee: fmtuner --help).\n");
}

TEST_F(Entry, RadioNamingNoCardGetsTheApology)
{
    for (const char *radio : {"AIMSLAB", "sb16", "aimslabaimslabaimslab 30f", "aimslab 0"}) {
        const TRunResult r = run(FMTUNER_SIM_PATH, {{"RADIO", radio}});
        EXPECT_EQ(r.status, 1) << radio;
        EXPECT_EQ(r.err, apology) << radio;
    }
}

TEST_F(Entry, RadioNamingTheAimslabTakesItWithoutTouchingAPort)
{
    // An SF16-FMI is fitted too and would answer its probe.
    const TRunResult r =
        run(FMTUNER_SIM_PATH, {{"RADIO", "aimslab"}, {"FMTUNER_SIM_TRACE", "t.log"}});
    // The card is found; the tuner then needs the terminal that these runs do not have.
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(r.err.rfind("fmtuner: Нет терминала", 0), 0u) << r.err;
    ASSERT_TRUE(fs::exists(dir / "t.log"));
    // Whatever follows detection talks to the AIMSlab's port only, and never reads a probe port.
    for (const std::string &access : accesses(r.file("t.log")))
        EXPECT_EQ(access.rfind("out 0x30f ", 0), 0u) << access;
}

TEST_F(Entry, WithoutRadioTheFirstProbedCardIsFound)
{
    const TRunResult r = run(FMTUNER_SIM_PATH, {{"FMTUNER_SIM_TRACE", "t.log"}});
    EXPECT_EQ(r.status, 2) << r.err; // found, then no terminal for the tuner
    const std::vector<std::string> seen = accesses(r.file("t.log"));
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), "in 0x385 0xfe");
}

TEST_F(Entry, ATraceFifoThatNoOneReadsIsRefusedAtTheStart)
{
    // Opening it to write would wait for a reader, before the terminal is even taken.
    ASSERT_EQ(mkfifo((dir / "t.fifo").c_str(), 0600), 0);
    const TRunResult r = run(FMTUNER_SIM_PATH, {{"FMTUNER_SIM_TRACE", "t.fifo"}});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "fmtuner: FMTUNER_SIM_TRACE: \"t.fifo\" - это канал (FIFO), который никто не "
                     "читает.\n");
}

TEST_F(Entry, RadioPortTheCardCannotHaveIsRefusedBeforeAnythingIsOpened)
{
    struct Case {
        const char *radio;
        const char *message;
    };
    const Case cases[] = {
        {"aimslab 3f6", "fmtuner: RADIO=\"aimslab 3f6\": у платы aimslab порт может быть только "
                        "0x30F или 0x20F.\n"},
        {"sf16fmi 3ff", "fmtuner: RADIO=\"sf16fmi 3ff\": у платы sf16fmi порт может быть только "
                        "0x384 или 0x284.\n"},
        {"sf16fmi 385", "fmtuner: RADIO=\"sf16fmi 385\": у платы sf16fmi порт может быть только "
                        "0x384 или 0x284.\n"},
        {"rtrack_II 0x400", "fmtuner: RADIO=\"rtrack_II 0x400\": у платы rtrack_II порт может "
                            "быть только 0x30C или 0x20C.\n"},
        {"aztech 123456789", "fmtuner: RADIO=\"aztech 123456789\": у платы aztech порт может "
                             "быть только 0x358 или 0x350.\n"},
        {"  aimslab -5 \x1b[2J", "fmtuner: RADIO=\"  aimslab -5 ?[2J\": у платы aimslab порт "
                                 "может быть только 0x30F или 0x20F.\n"},
    };
    for (const Case &c : cases) {
        for (const char *program : {FMTUNER_SIM_PATH, FMTUNER_PATH}) {
            const TRunResult r = run(program, {{"RADIO", c.radio}, {"FMTUNER_SIM_TRACE", "t.log"}});
            EXPECT_EQ(r.status, 1) << c.radio;
            EXPECT_EQ(r.err, c.message);
            EXPECT_FALSE(fs::exists(dir / "t.log")) << "the simulated bus was opened";
            fs::remove(dir / "t.log");
        }
    }
}

TEST_F(Entry, TheSimulatedBusReachesOnlyThePortsRadioLeadsTo)
{
    struct Case {
        const char *radio; ///< null: not set
        std::vector<std::string> reads;
    };
    // Which ports the program opens shows in what the probes reach: a read of a port that was
    // not opened is an error of the bus, and the SF16-FMI answers at both its ports here.
    const Case cases[] = {
        {nullptr, {"in 0x385 0xfe"}},
        {"sf16fmi", {"in 0x385 0xfe"}},
        {"rtrack_II", {"in 0x30c 0xfa"}},
    };
    for (const Case &c : cases) {
        const TRunResult r =
            run(FMTUNER_SIM_PATH, {{"RADIO", c.radio},
                                   {"FMTUNER_SIM_TRACE", "t.log"},
                                   {"FMTUNER_SIM_CARDS", "sf16fmi@384,rtrack_II@30c"}});
        EXPECT_EQ(r.status, 2) << r.err; // found, then no terminal for the tuner
        EXPECT_EQ(accesses(r.file("t.log")), c.reads) << (c.radio ? c.radio : "unset");
        EXPECT_EQ(r.file("t.log").find("error"), std::string::npos) << r.file("t.log");
    }
}

TEST_F(Entry, EveryMessageOfTheProgramStartsWithItsName)
{
    struct Case {
        const char *program;
        std::map<std::string, const char *> vars;
        int status;
    };
    const Case cases[] = {
        {FMTUNER_PATH, {}, 1},                                     // no port access
        {FMTUNER_SIM_PATH, {{"RADIO", "aimslab 1"}}, 1},           // a refused port
        {FMTUNER_SIM_PATH, {{"FMTUNER_SIM_CARDS", "foo@300"}}, 2}, // a malformed setting
        {FMTUNER_SIM_PATH, {{"RADIO", "aimslab"}}, 2},             // no terminal
        {FMTUNER_SIM_PATH, {{"RADIO", "aimslab"}, {"TERM", "xterm"}}, 2},
    };
    for (const Case &c : cases) {
        const TRunResult r = run(c.program, c.vars);
        EXPECT_EQ(r.status, c.status) << r.err;
        ASSERT_FALSE(r.err.empty());
        std::istringstream lines(r.err);
        for (std::string line; std::getline(lines, line);)
            EXPECT_EQ(line.rfind("fmtuner: ", 0), 0u) << line;
        EXPECT_EQ(r.err.back(), '\n');
    }
}

TEST_F(Entry, HelpAndVersionGoToStandardOutputBeforeAnythingIsTouched)
{
    struct Case {
        std::vector<const char *> args;
        bool help; ///< the usage, else the version
    };
    const Case cases[] = {
        {{"--help"}, true},
        {{"-h"}, true},
        {{"--verbose", "--help", "--version"}, true},
        {{"--version"}, false},
        {{"x", "--version", "-h"}, false},
    };
    struct Program {
        const char *path, *name;
    };
    for (const Case &c : cases) {
        for (const Program program :
             {Program{FMTUNER_SIM_PATH, "fmtuner-sim"}, Program{FMTUNER_PATH, "fmtuner"}}) {
            // Each program names itself in its usage; the version is the tuner's.
            const std::string expected =
                c.help ? std::string("Использование: ") + program.name + " [--help | --version]\n"
                       : "fmtuner 1.";
            // A RADIO that would be refused and a simulation setting that would be an error
            // are not even looked at.
            const TRunResult r = run(program.path,
                                     {{"RADIO", "aimslab 3f6"},
                                      {"FMTUNER_SIM_CARDS", "foo@300"},
                                      {"FMTUNER_SIM_TRACE", "t.log"}},
                                     c.args);
            EXPECT_EQ(r.status, 0) << c.args.front();
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(r.out.rfind(expected, 0), 0u) << r.out;
            EXPECT_FALSE(fs::exists(dir / "t.log"));
            EXPECT_FALSE(fs::exists(dir / "tuner.set"));
        }
    }
    const TRunResult help = run(FMTUNER_SIM_PATH, {}, {"--help"});
    for (const char *told :
         {"Esc", "Enter", "поиск", "RADIO", "SOUND", "tuner.set", "aimslab 0x30F или 0x20F"})
        EXPECT_NE(help.out.find(told), std::string::npos) << told << " in\n" << help.out;
}

TEST_F(Entry, OnlyTheSimulationsHelpListsItsVariables)
{
    const char *const variables[] = {"FMTUNER_SIM_CARDS", "FMTUNER_SIM_STATIONS", "FMTUNER_SIM_RDS",
                                     "FMTUNER_SIM_PORTS", "FMTUNER_SIM_TRACE"};
    const TRunResult sim = run(FMTUNER_SIM_PATH, {}, {"--help"});
    for (const char *variable : variables)
        EXPECT_NE(sim.out.find(std::string("\n  ") + variable + "  "), std::string::npos)
            << variable << " in\n"
            << sim.out;
    // The defaults are the ones the simulation takes without the variables.
    for (const char *fallback :
         {"sf16fmi@384,rtrack_II@30c,aimslab@30f,aztech@358,v4l2@/dev/radio0,rtlsdr",
          "87.50,91.20,95.00,100.10,101.70,104.30,107.40"})
        EXPECT_NE(sim.out.find(fallback), std::string::npos) << fallback << " in\n" << sim.out;
    // Every line fits a terminal of 80 columns (a UTF-8 character is one column here).
    std::istringstream lines(sim.out);
    for (std::string line; std::getline(lines, line);)
        EXPECT_LE(std::count_if(line.begin(), line.end(),
                                [](char byte) { return (byte & 0xC0) != 0x80; }),
                  80)
            << line;

    const TRunResult real = run(FMTUNER_PATH, {}, {"--help"});
    EXPECT_EQ(real.out.find("FMTUNER_SIM_"), std::string::npos) << real.out;
}

TEST_F(Entry, OtherArgumentsAreIgnored)
{
    const TRunResult r = run(FMTUNER_SIM_PATH, {{"FMTUNER_SIM_CARDS", ""}}, {"--frobnicate", "x"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, apology);
}

TEST_F(Entry, HardwareBuildSaysPortAccessIsUnavailable)
{
    // Here the kernel has no ioperm (or the user lacks the privilege): the program says so
    // instead of claiming that no card is fitted.
    const TRunResult r = run(FMTUNER_PATH, {});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("портам ввода-вывода"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("радиоплата"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "tuner.set"));
}

} // namespace
