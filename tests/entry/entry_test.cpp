// The executables run as a user would start them: a clean environment, a fresh directory as
// the current one, no terminal. What reaches standard error, the exit status and the files left
// behind are what the user sees.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;

struct TRunResult {
    int status = -1; ///< exit status, or -1 when the program did not exit normally
    std::string err;
    fs::path dir;
    std::string file(const char *name) const
    {
        std::ifstream in(dir / name);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

class Entry : public testing::Test
{
protected:
    Entry()
    {
        char pattern[] = "/tmp/fmtuner-entry-XXXXXX";
        dir = mkdtemp(pattern);
    }
    ~Entry() override { fs::remove_all(dir); }

    /// Runs program in the fresh directory with only these variables (and the sanitizers'
    /// options) set; a variable set to null is left out.
    TRunResult run(const char *program, std::map<std::string, const char *> vars)
    {
        std::vector<std::string> env;
        if (!vars.count("LC_ALL"))
            vars["LC_ALL"] = "C.UTF-8";
        for (const char *passed : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
            if (const char *value = std::getenv(passed))
                vars.emplace(passed, value);
        for (auto &[name, value] : vars)
            if (value)
                env.push_back(name + "=" + value);
        std::vector<char *> envp;
        for (std::string &s : env)
            envp.push_back(s.data());
        envp.push_back(nullptr);

        const fs::path errPath = dir / ".stderr";
        const pid_t pid = fork();
        if (pid == 0) {
            const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int null = open("/dev/null", O_RDWR);
            if (err < 0 || null < 0 || chdir(dir.c_str()) != 0)
                _exit(127);
            dup2(null, 0);
            dup2(null, 1);
            dup2(err, 2);
            char *argv[] = {const_cast<char *>(program), nullptr};
            execve(program, argv, envp.data());
            _exit(127);
        }
        TRunResult result;
        result.dir = dir;
        int wstatus = 0;
        if (pid > 0 && waitpid(pid, &wstatus, 0) == pid && WIFEXITED(wstatus))
            result.status = WEXITSTATUS(wstatus);
        result.err = result.file(".stderr");
        fs::remove(errPath);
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

    fs::path dir;
};

const std::string apology = "\nВаша радиоплата мне, увы, не знакома.\n"
                            "Глубоко скорблю по этому поводу.\n";

TEST_F(Entry, WithoutACardApologisesReadably)
{
    const TRunResult r = run(FMTUNER_SIM_PATH, {{"FMTUNER_SIM_CARDS", ""}});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, apology);
    EXPECT_FALSE(fs::exists(dir / "tuner.set")) << "the settings file is not created";
}

TEST_F(Entry, ApologyInAnAsciiTerminalHasNoRawCodePageBytes)
{
    const TRunResult r = run(FMTUNER_SIM_PATH, {{"FMTUNER_SIM_CARDS", ""}, {"LC_ALL", "C"}});
    EXPECT_EQ(r.status, 1);
    ASSERT_FALSE(r.err.empty());
    for (unsigned char c : r.err)
        EXPECT_LT(c, 0x80) << "a byte the terminal cannot show";
}

TEST_F(Entry, RadioNamingNoCardGetsTheApology)
{
    for (const char *radio : {"AIMSLAB", "sb16", "aimslabaimslabaimslab 30f", "aimslab -5"}) {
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
    EXPECT_EQ(r.err.rfind("Нет терминала", 0), 0u) << r.err;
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

TEST_F(Entry, RadioPortOutsideTheWindowIsRefusedBeforeAnyWrite)
{
    struct Case {
        const char *radio;
        const char *shown; ///< how the message names the port
    };
    for (Case c : {Case{"aimslab 100", "0x100"},
                   {"sf16fmi 3ff", "0x3FF"},
                   {"rtrack_II 400", "0x400"},
                   {"aztech 123456789", ""}}) {
        const TRunResult r =
            run(FMTUNER_SIM_PATH, {{"RADIO", c.radio}, {"FMTUNER_SIM_TRACE", "t.log"}});
        EXPECT_EQ(r.status, 1) << c.radio;
        EXPECT_NE(r.err.find("лежит вне окна портов 0x200-0x3FF"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.shown), std::string::npos) << r.err;
        for (const std::string &access : accesses(r.file("t.log")))
            EXPECT_NE(access.rfind("out ", 0), 0u) << c.radio << ": " << access;
    }
}

TEST_F(Entry, MalformedSimulationSettingsEndWithStatus2)
{
    struct Case {
        const char *name;
        const char *value;
        const char *message;
    };
    for (Case c :
         {Case{"FMTUNER_SIM_CARDS", "foo@300", "FMTUNER_SIM_CARDS: \"foo@300\" - такой платы нет"},
          {"FMTUNER_SIM_CARDS", "aimslab@1f0", "порт вне окна портов 0x200-0x3FF"},
          {"FMTUNER_SIM_STATIONS", "101.7,abc",
           "FMTUNER_SIM_STATIONS: \"abc\" - нужна частота в МГц"},
          {"FMTUNER_SIM_TRACE", "no/such/dir/t.log",
           "FMTUNER_SIM_TRACE: \"no/such/dir/t.log\" - файл не открывается"}}) {
        const TRunResult r = run(FMTUNER_SIM_PATH, {{c.name, c.value}});
        EXPECT_EQ(r.status, 2) << c.name << "=" << c.value;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("\nВаша радиоплата"), std::string::npos);
    }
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
