/*
 * Gathers result rows in one process-wide list while benchmarks run and prints them as
 * tab-separated lines at the end. benchMain sets the order: the library takes its own flags,
 * registerAll gets the remaining arguments except --rows, the benchmarks run and call addFigure,
 * and only then is the list written. The list has no lock, so rows must not be added from several
 * threads at once.
 */
#include <bench/figures.h>

#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <numeric>

namespace
{

std::vector<TFigure> &figures()
{
    static std::vector<TFigure> rows;
    return rows;
}

double clockSeconds(clockid_t id) noexcept
{
    timespec t;
    clock_gettime(id, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

/// A field of a row: tabs and line ends would break the row apart.
std::string field(std::string text)
{
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '\t' || c == '\n'; }, ' ');
    return text;
}

} // namespace

void addFigure(const TFigure &figure)
{
    figures().push_back(figure);
}

double TSamples::mean() const
{
    if (values.empty())
        return 0;
    return std::accumulate(values.begin(), values.end(), 0.0) / double(values.size());
}

double TSamples::max() const
{
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

double TSamples::min() const
{
    return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
}

double TSamples::percentile(double p) const
{
    if (values.empty())
        return 0;
    std::vector<double> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    // With 24 values and p = 95, 22.8 rounds up to rank 23, index 22. The clamp keeps p = 0 on the
    // smallest value instead of index -1.
    const double rank = std::ceil(p / 100.0 * double(sorted.size()));
    const std::size_t index = std::size_t(std::clamp(rank, 1.0, double(sorted.size()))) - 1;
    return sorted[index];
}

double nowSeconds() noexcept
{
    return clockSeconds(CLOCK_MONOTONIC);
}

double cpuSeconds() noexcept
{
    return clockSeconds(CLOCK_THREAD_CPUTIME_ID);
}

std::string format(const char *fmt, ...)
{
    char buf[512];
    va_list args;
    va_start(args, fmt);
    // Longer text is cut to 511 characters plus the terminator.
    std::vsnprintf(buf, sizeof buf, fmt, args);
    va_end(args);
    return buf;
}

std::string formatRatio(double ratio)
{
    // Below 0.1 a fourth decimal keeps small ratios distinct: 0.0123 would otherwise show as
    // 0.012.
    return format(ratio < 0.1 ? "%.4f" : "%.3f", ratio);
}

int benchMain(int argc, char **argv,
              const std::function<bool(const std::vector<std::string> &)> &registerAll)
{
    // Removes the flags it recognises from argv and lowers argc, so the loop below meets only the
    // rest.
    benchmark::Initialize(&argc, argv);
    std::string rowsPath;
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--rows=", 0) == 0)
            rowsPath = arg.substr(7);
        else
            args.push_back(arg);
    }
    if (!registerAll(args))
        return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // Append mode lets successive programs share one rows file.
    std::FILE *out = rowsPath.empty() ? stdout : std::fopen(rowsPath.c_str(), "a");
    if (!out) {
        std::perror(rowsPath.c_str());
        return 1;
    }
    for (const TFigure &f : figures())
        std::fprintf(out, "%s\t%s\t%s\t%s\t%s\t%s\t%s\n", field(f.number).c_str(),
                     field(f.what).c_str(), field(f.measured).c_str(), field(f.limit).c_str(),
                     formatRatio(f.ratio).c_str(), field(f.goal).c_str(), f.met ? "yes" : "NO");
    if (out != stdout)
        std::fclose(out);
    return 0;
}

bool cardArgument(const std::vector<std::string> &args, std::string &card)
{
    for (const std::string &arg : args) {
        if (arg.rfind("--card=", 0) != 0) {
            std::fprintf(stderr, "unknown argument %s\n", arg.c_str());
            return false;
        }
        // A repeated --card overrides the earlier one.
        card = arg.substr(7);
    }
    return true;
}
