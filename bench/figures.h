#pragma once
// The rows of the benchmarks' table and the statistics behind them. A benchmark measures, then
// adds one row: what it measured, the limit that is held against it, their ratio, the goal and
// whether it was met. run.sh gathers the rows of every program into one table.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

struct TFigure {
    std::string number;   ///< the figure's number in the table, "1" to "6"
    std::string what;     ///< "one tuning, SF16-FMI"
    std::string measured; ///< "48.61 ms (CPU 3.52 ms)"
    std::string limit;    ///< what it is held against: "48 ms of waits"
    double ratio;         ///< measured / limit
    std::string goal;     ///< "ratio <= 1.02"
    bool met;
};

/// Keeps the row for the table (written when the program ends).
void addFigure(const TFigure &figure);

/// Durations in seconds, or any other values, with the statistics the table shows.
class TSamples
{
public:
    void add(double value) { values.push_back(value); }
    std::size_t size() const { return values.size(); }
    double mean() const;
    double max() const;
    double min() const;
    /// The nearest-rank percentile: the smallest value that p percent of the values do not
    /// exceed (50: the median).
    double percentile(double p) const;

private:
    std::vector<double> values;
};

/// Seconds on the monotonic clock, and CPU seconds of this thread.
double nowSeconds() noexcept;
double cpuSeconds() noexcept;

/// printf into a string.
std::string format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
/// A ratio with enough digits to compare it with its goal.
std::string formatRatio(double ratio);

/// The common main of the benchmark programs: Google Benchmark's own flags, then the
/// program's (handed to registerAll, which registers the benchmarks), then the run. The rows
/// go to the file named with --rows=FILE, else to standard output, one per line, fields
/// separated by tabs.
int benchMain(int argc, char **argv,
              const std::function<bool(const std::vector<std::string> &)> &registerAll);

/// The card a program is asked to measure: the value of --card=KEY among its arguments, else
/// card as given. false, said on standard error, for any other argument.
bool cardArgument(const std::vector<std::string> &args, std::string &card);

/// Registers a benchmark that measures one whole run of its own (it sets the iteration's time):
/// run once, shown in ms. The caller may still change the number of runs or the unit.
template <class... Args>
benchmark::internal::Benchmark *registerRun(const std::string &name, Args &&...args)
{
    return benchmark::RegisterBenchmark(name.c_str(), std::forward<Args>(args)...)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
}
