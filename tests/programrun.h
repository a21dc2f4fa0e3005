#pragma once
// One of the programs run as a user starts it: a fresh directory as the current one, only the
// variables given (and the sanitizers' options, passed on), no terminal. What it writes on
// standard output and standard error and its exit status are what the tests look at.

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

namespace testrun
{

namespace fs = std::filesystem;

/// A directory of its own under /tmp, removed with everything in it at the end of its scope.
class TScratchDir
{
public:
    /// name: what the directory's name starts with, as "fmtuner-entry".
    explicit TScratchDir(const std::string &name)
    {
        std::string pattern = "/tmp/" + name + "-XXXXXX";
        dir = mkdtemp(pattern.data());
    }
    ~TScratchDir() { fs::remove_all(dir); }
    TScratchDir(const TScratchDir &) = delete;
    TScratchDir &operator=(const TScratchDir &) = delete;

    const fs::path &path() const { return dir; }

private:
    fs::path dir;
};

/// The whole file, or an empty text when it cannot be read.
inline std::string readFile(const fs::path &path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct TProgramRun {
    int status = -1; ///< exit status, or -1 when the program did not exit normally
    std::string out, err;
};

/// Runs program with args in dir with only vars in its environment (the sanitizers' options
/// added), standard input from /dev/null. Its output goes through two files in dir that are
/// gone again when this returns, so the files a test finds there are the program's own.
inline TProgramRun runProgram(const fs::path &dir, const char *program,
                              std::map<std::string, std::string> vars,
                              const std::vector<const char *> &args = {})
{
    for (const char *passed : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
        if (const char *value = std::getenv(passed))
            vars.emplace(passed, value);
    std::vector<std::string> env;
    for (auto &[name, value] : vars)
        env.push_back(name + "=" + value);
    std::vector<char *> envp;
    for (std::string &s : env)
        envp.push_back(s.data());
    envp.push_back(nullptr);

    std::vector<char *> argv{const_cast<char *>(program)};
    for (const char *arg : args)
        argv.push_back(const_cast<char *>(arg));
    argv.push_back(nullptr);

    const fs::path errPath = dir / ".stderr", outPath = dir / ".stdout";
    const pid_t pid = fork();
    if (pid == 0) {
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int null = open("/dev/null", O_RDWR);
        if (err < 0 || out < 0 || null < 0 || chdir(dir.c_str()) != 0)
            _exit(127);
        dup2(null, 0);
        dup2(out, 1);
        dup2(err, 2);
        execve(program, argv.data(), envp.data());
        _exit(127);
    }
    TProgramRun run;
    int wstatus = 0;
    if (pid > 0 && waitpid(pid, &wstatus, 0) == pid && WIFEXITED(wstatus))
        run.status = WEXITSTATUS(wstatus);
    run.err = readFile(errPath);
    run.out = readFile(outPath);
    fs::remove(errPath);
    fs::remove(outPath);
    return run;
}

/// A run of fmtuner or fmtuner-sim, with the trace of its simulation.
struct TTracedRun : TProgramRun {
    std::string trace;
    bool traced = false; ///< the simulation was opened (it writes the trace file)
};

/// Runs the program as runProgram does, in the C.UTF-8 locale unless vars name another, with
/// FMTUNER_SIM_TRACE naming a file in dir, which is read and removed afterwards.
inline TTracedRun runTraced(const fs::path &dir, const char *program,
                            std::map<std::string, std::string> vars,
                            const std::vector<const char *> &args = {})
{
    const fs::path tracePath = dir / ".trace";
    vars.emplace("LC_ALL", "C.UTF-8");
    vars.emplace("FMTUNER_SIM_TRACE", tracePath.string());
    TTracedRun run;
    static_cast<TProgramRun &>(run) = runProgram(dir, program, std::move(vars), args);
    run.traced = fs::exists(tracePath);
    run.trace = readFile(tracePath);
    fs::remove(tracePath);
    return run;
}

/// The events of a simulation trace that begin with kind, without their times:
/// "open /dev/radio0 3", "in 0x385 0xfe".
inline std::vector<std::string> traceEvents(const std::string &trace, const char *kind)
{
    std::vector<std::string> found;
    std::istringstream lines(trace);
    for (std::string line; std::getline(lines, line);) {
        const std::string event = line.substr(line.find(' ') + 1);
        if (event.rfind(kind, 0) == 0)
            found.push_back(event);
    }
    return found;
}

} // namespace testrun
