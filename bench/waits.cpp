// Figures 1 and 2: one tuning of each driver through the real waitMs, held against the sum of
// the waits its protocol asks for, with the CPU time it takes; and waitMs(1) and waitMs(150)
// themselves. The bus has no card behind it: writes go nowhere, waits are real, so what is
// measured is the driver and the wait, nothing of a card model.

#include <bench/countingbus.h>
#include <bench/figures.h>

#include <cards/port/aimslab.h>
#include <cards/port/aztech.h>
#include <cards/port/rtrack2.h>
#include <cards/port/sf16fmi.h>
#include <radio/ports.h>

#include <cstdio>

namespace
{

constexpr int tuningsPerDriver = 50;
constexpr int shortWaits = 2000;
constexpr int longWaits = 20;
constexpr double ratioGoal = 1.02;

struct TDriverCase {
    const char *name;
    std::uint16_t port;
    unsigned protocolWaitsMs; ///< the waits of one tuning as the card's protocol gives them
    TRadioCard &(*card)();
};

/// The drivers live for the whole program, as in the tuner (they have no virtual destructor).
template <class Card> TRadioCard &driverOf()
{
    static Card card;
    return card;
}

const TDriverCase drivers[] = {
    {"SF16-FMI", 0x384, 48, driverOf<TSf16FmiCard>},
    {"RadioTrack II", 0x30C, 79, driverOf<TRTrack2Card>},
    {"AIMSlab", 0x30F, 48, driverOf<TAimslabCard>},
    {"Aztech", 0x358, 49, driverOf<TAztechCard>},
};

/// The frequency of the i-th tuning: a walk up the band, so that every tuning changes the word.
std::uint32_t walkKHz(int i)
{
    return 87000 + std::uint32_t(i * 50 % 21050);
}

void oneTuning(benchmark::State &state, const TDriverCase &driver)
{
    TCountingBus bus;
    TPortBus *previous = installPortBus(&bus);
    TRadioCard &card = driver.card();
    card.port = driver.port;
    card.unmute(); // as the tuner dialog leaves it
    TSamples wall, cpu, outside;
    std::uint64_t waits = 0;
    int i = 0;
    for (auto _ : state) {
        const std::uint64_t waitedBefore = bus.waitedMs;
        const double inWaitsBefore = bus.waitSeconds;
        const double cpu0 = cpuSeconds();
        const double t0 = nowSeconds();
        card.setFrequency(walkKHz(i++));
        const double t1 = nowSeconds();
        const double cpu1 = cpuSeconds();
        state.SetIterationTime(t1 - t0);
        wall.add(t1 - t0);
        cpu.add(cpu1 - cpu0);
        outside.add((t1 - t0) - (bus.waitSeconds - inWaitsBefore));
        waits = bus.waitedMs - waitedBefore;
    }
    installPortBus(previous);

    if (waits != driver.protocolWaitsMs) {
        state.SkipWithError("the driver's waits differ from its protocol's");
        std::fprintf(stderr, "%s: %llu ms of waits per tuning, the protocol gives %u\n",
                     driver.name, static_cast<unsigned long long>(waits), driver.protocolWaitsMs);
    }
    const double limit = double(driver.protocolWaitsMs) / 1000.0;
    const double ratio = wall.mean() / limit;
    state.counters["ratio"] = ratio;
    state.counters["worst_ratio"] = wall.max() / limit;
    state.counters["cpu_ms"] = cpu.mean() * 1000.0;
    addFigure({"1", format("one tuning, %s (mean of %zu)", driver.name, wall.size()),
               format("%.3f ms, worst %.3f ms; CPU %.2f ms; outside the waits %.3f ms",
                      wall.mean() * 1000.0, wall.max() * 1000.0, cpu.mean() * 1000.0,
                      outside.mean() * 1000.0),
               format("%u ms of waits", driver.protocolWaitsMs), ratio,
               format("ratio <= %.2f", ratioGoal), ratio <= ratioGoal});
}

void waits(benchmark::State &state, unsigned ms)
{
    installPortBus(nullptr); // no card: the real wait
    TSamples overshoot;
    int early = 0;
    for (auto _ : state) {
        const double t0 = nowSeconds();
        waitMs(ms);
        const double t1 = nowSeconds();
        state.SetIterationTime(t1 - t0);
        const double over = (t1 - t0) - double(ms) / 1000.0;
        overshoot.add(over);
        if (over < 0)
            ++early;
    }
    const double limit = double(ms) / 1000.0;
    const double ratio = (limit + overshoot.mean()) / limit;
    state.counters["mean_overshoot_us"] = overshoot.mean() * 1e6;
    state.counters["worst_overshoot_us"] = overshoot.max() * 1e6;
    state.counters["early"] = early;
    addFigure({"2", format("waitMs(%u), %zu calls", ms, overshoot.size()),
               format("overshoot mean %.1f us, worst %.1f us; early %d", overshoot.mean() * 1e6,
                      overshoot.max() * 1e6, early),
               format("%u ms", ms), ratio, format("mean ratio <= %.2f, never early", ratioGoal),
               ratio <= ratioGoal && early == 0});
}

bool registerAll(const std::vector<std::string> &)
{
    for (const TDriverCase &driver : drivers)
        registerRun(format("tuning/%s", driver.name), oneTuning, driver)
            ->Iterations(tuningsPerDriver);
    registerRun("waitMs/1", waits, 1u)->Iterations(shortWaits)->Unit(benchmark::kMicrosecond);
    registerRun("waitMs/150", waits, 150u)->Iterations(longWaits);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    return benchMain(argc, argv, registerAll);
}
