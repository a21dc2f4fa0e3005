// Figures 7 to 9: the V4L2 card on the simulated receiver. Figure 7: one tuning, figure 8: one
// station test at a station (the three tests of probeStation), both with waits that take no
// time and the device's own time taken out, so that what remains is the program's. Figure 9:
// a seek through the tuner's dialog on the headless terminal, with the card's real settle
// waits, its time per step held against those waits.

#include <bench/countingbus.h>
#include <bench/figures.h>

#include <cards/v4l2/sim/v4l2sim.h>
#include <cards/v4l2/v4l2card.h>
#include <cards/v4l2/v4l2device.h>
#include <radio/ports.h>
#include <radio/radiocard.h>
#include <settings/settings.h>
#include <ui/tunerapp.h>
#include <ui/tunerdialog.h>

#include <tvision/theadless.h>
#include <tvision/tv.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace
{

constexpr int tunings = 20000;
constexpr int stationTests = 20000;
constexpr short seekSteps = 40;
constexpr short bandSteps = 420;
constexpr double ownGoalMs = 0.1;
constexpr double overheadGoalMs = 1.0;

/// The simulated receiver's time: real for the seek, virtual (a wait passes at once) for the
/// figures of the program's own time.
class TSwitchClock final : public TSimClock
{
public:
    std::uint64_t nowUs() override { return real ? realClock.nowUs() + virtualUs : virtualUs; }
    void sleepMs(unsigned count) override
    {
        if (real)
            waitRealMs(count);
        else
            virtualUs += std::uint64_t(count) * 1000;
    }
    bool real = false;

private:
    TRealClock realClock;
    std::uint64_t virtualUs = 0;
};

/// A bus with no card: its waits go to the switchable clock.
class TClockBus final : public TPortBus
{
public:
    explicit TClockBus(TSimClock &aClock) : clock(aClock) {}
    void out(std::uint16_t, std::uint8_t) override {}
    std::uint8_t in(std::uint16_t) override { return 0xFF; }
    void wait(unsigned count) override { clock.sleepMs(count); }

private:
    TSimClock &clock;
};

/// The device calls, timed: what the simulated receiver itself takes.
class TTimedDevice final : public TV4l2Device
{
public:
    explicit TTimedDevice(TV4l2Device &aInner) : inner(aInner) {}
    template <typename F> auto timed(F f) -> decltype(f())
    {
        const auto start = std::chrono::steady_clock::now();
        const auto result = f();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++calls;
        return result;
    }
    int open(const char *path, int flags) override
    {
        return timed([&] { return inner.open(path, flags); });
    }
    int ioctl(int fd, unsigned long request, void *arg) override
    {
        return timed([&] { return inner.ioctl(fd, request, arg); });
    }
    long read(int fd, void *buffer, std::size_t count) override
    {
        return timed([&] { return inner.read(fd, buffer, count); });
    }
    int close(int fd) override
    {
        return timed([&] { return inner.close(fd); });
    }
    double seconds = 0;
    std::uint64_t calls = 0;

private:
    TV4l2Device &inner;
};

TSwitchClock simClock;
TSimV4l2Device simDevice(simClock, nullptr);
TTimedDevice timedDevice(simDevice);
TClockBus clockBus(simClock);
TCountingBus countingBus(&clockBus);
TV4l2Card card(timedDevice);

/// What a measurement of card operations gives: the program's own time per operation.
struct TOwnTime {
    double wallMs;
    double deviceMs;
    double waitsMs;
    double ownMs;
    double callsPer;
};

template <typename Operation> TOwnTime measure(int count, Operation operation)
{
    const double device0 = timedDevice.seconds;
    const double waits0 = countingBus.waitSeconds;
    const std::uint64_t calls0 = timedDevice.calls;
    const double t0 = nowSeconds();
    for (int i = 0; i < count; ++i)
        operation(i);
    const double wall = nowSeconds() - t0;
    const double device = timedDevice.seconds - device0;
    const double waits = countingBus.waitSeconds - waits0;
    return {wall * 1000 / count, device * 1000 / count, waits * 1000 / count,
            (wall - device - waits) * 1000 / count, double(timedDevice.calls - calls0) / count};
}

void addOwnFigure(const char *number, const char *what, const TOwnTime &t)
{
    addFigure({number, what,
               format("%.4f ms own (all %.4f ms, in the device %.4f ms, %.1f calls)", t.ownMs,
                      t.wallMs, t.deviceMs, t.callsPer),
               format("%.1f ms", ownGoalMs), t.ownMs / ownGoalMs,
               format("own <= %.1f ms", ownGoalMs), t.ownMs <= ownGoalMs});
}

void oneTuning(benchmark::State &state)
{
    simClock.real = false;
    TOwnTime t{};
    for (auto _ : state) {
        t = measure(tunings,
                    [](int i) { card.setFrequency(87000 + std::uint32_t(i * 50 % 21050)); });
        state.SetIterationTime(t.wallMs * tunings / 1000);
    }
    state.counters["own_ms"] = t.ownMs;
    addOwnFigure("7", "one tuning, V4L2 (simulated receiver)", t);
}

void oneStationTest(benchmark::State &state)
{
    simClock.real = false;
    simDevice.setStations({100100});
    TOwnTime t{};
    int found = 0;
    for (auto _ : state) {
        t = measure(stationTests, [&](int) {
            card.setFrequency(100100);
            found += probeStation() == 1;
            card.setFrequency(100000); // the next test tunes again, as a seek's step does
        });
        state.SetIterationTime(t.wallMs * stationTests / 1000);
    }
    if (found != stationTests) {
        state.SkipWithError("the station test missed the station");
        return;
    }
    state.counters["own_ms"] = t.ownMs;
    addOwnFigure("8", "one station test at a station (with two tunings), V4L2", t);
}

/// Figure 9: the seek from the bar 40 steps below the band's top up to it, no station on the
/// air, started with the "-->" button's hot key; the receiver and the waits in real time.
void seek(benchmark::State &state)
{
    simClock.real = true;
    simDevice.setStations({});
    const short from = bandSteps - seekSteps;
    double elapsed = 0, inWaits = 0;
    std::uint64_t waitedMs = 0;
    int steps = 0;
    for (auto _ : state) {
        THeadlessPlatform screen;
        seekPending = 0;
        settings = {optSilentSeek, from, 0};
        presetFreqs = new TNSCollection(5, 2);
        presetNames = new TNSCollection(5, 2);
        presetFreqs->insert(newStr(""));
        presetNames->insert(newStr(""));
        TScreen::setPlatform(&screen);
        auto app = std::make_unique<TTunerApp>();
        double t0 = 0, waitSeconds0 = 0;
        std::uint64_t waits0 = 0;
        bool began = false, ended = false;
        screen.onEmpty = [&](THeadlessPlatform &p) {
            auto *d = TProgram::deskTop ? dynamic_cast<TTunerDialog *>(TProgram::deskTop->current)
                                        : nullptr;
            if (!d || ended)
                return;
            if (!began) {
                began = true;
                waits0 = countingBus.waitedMs;
                waitSeconds0 = countingBus.waitSeconds;
                t0 = nowSeconds();
                p.pushText(">");
                return;
            }
            if (d->seekDirection != 0) {
                p.advance(1);
                return;
            }
            elapsed = nowSeconds() - t0;
            ended = true;
            waitedMs = countingBus.waitedMs - waits0;
            inWaits = countingBus.waitSeconds - waitSeconds0;
            steps = d->tuningBar->value - from;
        };
        app->runTunerDialog();
        app.reset();
        TScreen::setPlatform(nullptr);
        freeSettings();
        state.SetIterationTime(elapsed);
    }
    if (steps != seekSteps) {
        state.SkipWithError("the seek did not run to the top of the band");
        return;
    }
    const double perStepMs = elapsed * 1000.0 / steps;
    const double waitsPerStepMs = double(waitedMs) / steps;
    const double overMs = perStepMs - waitsPerStepMs;
    state.counters["ms_per_step"] = perStepMs;
    addFigure({"9",
               format("seek, V4L2 (simulated receiver), no station: %d steps up to the band's top",
                      steps),
               format("%.3f ms/step (%+.3f ms; outside the waits %.3f ms)", perStepMs, overMs,
                      (elapsed - inWaits) * 1000.0 / steps),
               format("%.2f ms/step of settle waits", waitsPerStepMs), perStepMs / waitsPerStepMs,
               format("<= waits + %.0f ms/step", overheadGoalMs), overMs <= overheadGoalMs});
}

bool registerAll(const std::vector<std::string> &args)
{
    if (!args.empty()) {
        std::fprintf(stderr, "unknown argument %s\n", args.front().c_str());
        return false;
    }
    // The receiver as fmtuner-sim has it by default, found as the tuner finds it.
    simDevice.add({});
    installV4l2Device(&timedDevice);
    installPortBus(&countingBus);
    setenv("RADIO", "v4l2", 1);
    radio.append(&card);
    const bool found = radio.detect() == 0;
    unsetenv("RADIO");
    if (!found) {
        std::fprintf(stderr, "the simulated V4L2 receiver was not found\n");
        return false;
    }
    card.unmute(); // as the tuner dialog leaves it
    using TBench = void (*)(benchmark::State &);
    const std::pair<const char *, TBench> benches[] = {{"v4l2/one tuning", oneTuning},
                                                       {"v4l2/one station test", oneStationTest},
                                                       {"v4l2/seek 40 steps", seek}};
    for (auto [name, function] : benches)
        registerRun(name, function);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    return benchMain(argc, argv, registerAll);
}
