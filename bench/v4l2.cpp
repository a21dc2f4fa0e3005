// Figures 7 to 9: the V4L2 card on the simulated receiver. Figure 7: one tuning, figure 8: one
// station test at a station (the three tests of probeStation), both with waits that take no
// time and the device's own time taken out, so that what remains is the program's. Figure 9:
// a seek through the tuner's dialog on the headless terminal, with the card's real settle
// waits, its time per step held against those waits. Figure 16 (the RDS name, with the SDR's
// rows): seconds from the tuning to the whole name on receivers as drivers and broadcasters
// have them, read as the tuner reads them (whenever the device's descriptor says a block
// waits), on a receiver of its own with a virtual clock; and the wrong names shown in 1000
// tunings with a fifth of the blocks in error. Each time is held against the groups the station
// sent meanwhile: one cycle, and one group more for each clock time (4A, sent at the start of
// every minute) that came between the tuning and the name.
// Figure 20 (the sound following the sound card's clock, with the SDR's rows): the sound of the
// receiver's capture device relayed to a model of a sound card whose clock runs 100 ppm off the
// device's, two hours of it in virtual time.

#include <bench/countingbus.h>
#include <bench/figures.h>

#include <cards/v4l2/sim/simcapture.h>
#include <cards/v4l2/sim/simsoundcard.h>
#include <cards/v4l2/sim/v4l2sim.h>
#include <cards/v4l2/v4l2card.h>
#include <cards/v4l2/v4l2device.h>
#include <cards/v4l2/v4l2sound.h>
#include <radio/ports.h>
#include <radio/radiocard.h>
#include <settings/settings.h>
#include <ui/tunerapp.h>
#include <ui/tunerdialog.h>

#include <tvision/theadless.h>
#include <tvision/tv.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <sys/timerfd.h>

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

/// Microseconds until the descriptor that the card's news are waited on becomes readable, as
/// poll() would find it (at least 1: the next block is due); a block's time when there is none.
std::uint64_t untilReadable(int fd)
{
    itimerspec left{};
    if (fd < 0 || timerfd_gettime(fd, &left) != 0)
        return 22'000;
    const std::uint64_t us =
        std::uint64_t(left.it_value.tv_sec) * 1000000 + std::uint64_t(left.it_value.tv_nsec) / 1000;
    return std::max<std::uint64_t>(us + 1, 1);
}

/// A clock that moves only when waited on.
class TVirtualClock final : public TSimClock
{
public:
    std::uint64_t nowUs() override { return us; }
    void sleepMs(unsigned count) override { us += std::uint64_t(count) * 1000; }
    std::uint64_t us = 0;
};

void rdsName(benchmark::State &state)
{
    // One RDS block lasts 26 bits at 1187.5 bit/s; a group four of them.
    constexpr double groupSeconds = 4 * 26 / 1187.5;
    struct TCase {
        const char *what;
        unsigned cycle; ///< groups in the broadcaster's cycle, which carries the name once
        unsigned errorsPerMille;
        unsigned readBlocks, bufferBlocks;
        int tunings;
        double goalSeconds; ///< worst time to the name
    } cases[] = {
        {"sent back to back", 4, 0, 0, 100, 200, 4 * groupSeconds + 0.1},
        {"a cycle of 26 groups, 2 blocks a read, a buffer of 20", 26, 0, 2, 20, 200,
         26 * groupSeconds + 0.1},
        {"a cycle of 12 groups", 12, 0, 0, 100, 200, 12 * groupSeconds + 0.1},
    };
    struct TResult {
        TSamples seconds;
        int missed = 0;
        int withClock = 0; ///< tunings whose name a clock-time group held up
        double worstWithClock = 0;
        double worstPlain = 0;
        double worstShare = 0; ///< of the time each tuning is held against
    };
    std::vector<TResult> results(std::size(cases));
    int wrong = 0, named = 0;
    constexpr int noisyTunings = 1000;
    const std::uint32_t stations[] = {91200, 101700};
    // onName(tuning, kHz, name, seconds since the tuning, clock-time groups sent meanwhile)
    auto listen = [&](TSimV4l2Setup setup, int count, double limitSeconds, auto onName) {
        TVirtualClock clock;
        TClockBus bus(clock);
        TPortBus *before = installPortBus(&bus);
        TSimV4l2Device device(clock, nullptr);
        device.add(setup);
        device.setStations({std::begin(stations), std::end(stations)});
        constexpr std::int64_t clockStart = 1798970398; // the station's clock at 0, UTC seconds
        device.setClockStart(clockStart);
        const std::uint64_t groupUs = std::uint64_t(groupSeconds * 1e6);
        for (int i = 0; i < count; ++i) {
            // A receiver of its own for each tuning: no name heard before at the frequency.
            TV4l2Card receiver(device);
            setenv("RADIO", "v4l2", 1);
            const bool found = receiver.detect() == 0;
            unsetenv("RADIO");
            if (!found)
                break;
            clock.us += 137'000; // another moment of the broadcaster's cycle
            if (i % 5 == 4) {
                // A minute of the station's clock begins within the name's cycle, at each of its
                // groups in turn: the clock time (4A) sent then holds the cycle up by a group.
                constexpr std::uint64_t minuteUs = 60'000'000;
                const std::uint64_t edgeAfter = std::uint64_t(setup.settleMs) * 1000 +
                                                unsigned(i / 5) % (setup.nameCycle + 1) * groupUs +
                                                1000;
                const std::uint64_t station = std::uint64_t(clockStart) * 1000000 + clock.us;
                clock.us += minuteUs - (station + edgeAfter) % minuteUs;
            }
            const std::uint32_t kHz = stations[i % 2];
            receiver.setFrequency(kHz);
            const std::uint64_t tunedUs = clock.us;
            bool done = false;
            while (!done && double(clock.us - tunedUs) / 1e6 < limitSeconds) {
                clock.us += untilReadable(receiver.newsDescriptor());
                receiver.takeNews();
                done = onName(i, kHz, receiver.rdsName(), double(clock.us - tunedUs) / 1e6,
                              device.state(setup.path).clockGroups);
            }
            if (!done)
                onName(i, kHz, std::string("\x01"), limitSeconds, 0);
        }
        installPortBus(before);
    };
    for (auto _ : state) {
        for (std::size_t c = 0; c < std::size(cases); ++c) {
            TSimV4l2Setup setup;
            setup.nameCycle = cases[c].cycle;
            setup.errorsPerMille = cases[c].errorsPerMille;
            setup.readBlocks = cases[c].readBlocks;
            setup.bufferBlocks = cases[c].bufferBlocks;
            listen(setup, cases[c].tunings, 2 * cases[c].goalSeconds,
                   [&](int, std::uint32_t kHz, const std::string &name, double t, int clocks) {
                       TResult &r = results[c];
                       if (name == "\x01") {
                           ++r.missed;
                           return true;
                       }
                       if (name != simStationName(kHz))
                           return false;
                       r.seconds.add(t);
                       if (clocks > 0) {
                           ++r.withClock;
                           r.worstWithClock = std::max(r.worstWithClock, t);
                       } else {
                           r.worstPlain = std::max(r.worstPlain, t);
                       }
                       r.worstShare = std::max(r.worstShare,
                                               t / (cases[c].goalSeconds + clocks * groupSeconds));
                       return true;
                   });
        }
        TSimV4l2Setup noisy;
        noisy.nameCycle = 12;
        noisy.errorsPerMille = 200;
        int lastWrong = -1;
        listen(noisy, noisyTunings, 3,
               [&](int i, std::uint32_t kHz, const std::string &name, double, int) {
                   if (name == "\x01")
                       return true;
                   if (!name.empty() && name != simStationName(kHz) && lastWrong != i) {
                       ++wrong;
                       lastWrong = i;
                   }
                   named += name == simStationName(kHz);
                   return name == simStationName(kHz);
               });
        state.SetIterationTime(1);
    }
    for (std::size_t c = 0; c < std::size(cases); ++c) {
        const TResult &r = results[c];
        const double share = r.missed ? 2 : r.worstShare;
        const double withClock = cases[c].goalSeconds + groupSeconds;
        addFigure({"16",
                   format("RDS name on V4L2 (simulated receiver), %s, %d tunings", cases[c].what,
                          cases[c].tunings),
                   format("median %.2f s, worst %.2f s; with the clock time between (%d): "
                          "worst %.2f s%s",
                          r.seconds.percentile(50), r.worstPlain, r.withClock, r.worstWithClock,
                          r.missed ? format(", %d missed", r.missed).c_str() : ""),
                   format("%.2f s (one cycle + 0.1 s; %.2f s with the clock time)",
                          cases[c].goalSeconds, withClock),
                   share, "each within its cycle + 0.1 s", !r.missed && share <= 1});
    }
    addFigure({"16",
               format("wrong RDS names on V4L2, %d tunings, a cycle of 12 groups, 20%% of the "
                      "blocks in error (3 s each at most)",
                      noisyTunings),
               format("%d wrong, %d of %d named", wrong, named, noisyTunings), "0 wrong names",
               double(wrong), "0 wrong", wrong == 0});
}

// ---- figure 20 ------------------------------------------------------------------------------

/// What came of a capture device ppm off the sound card in seconds of relayed sound.
struct TRelayDrift {
    unsigned underruns = 0, overruns = 0, fullWaits = 0;
    double minFillMs = 1e9, maxFillMs = 0; ///< before each read, after the first three minutes
    double learntPpmAtMinute = 0, learntPpmAtEnd = 0;
};

TRelayDrift relayDrift(double capturePpm, double seconds)
{
    TVirtualClock clock;
    TSimV4l2Device device(clock, nullptr);
    device.add({});
    // Silence is relayed as the sound is, its length worked out the same way: the figure is
    // about time, and hours of it are simulated in seconds.
    TSimCaptureSystem system(device, nullptr);
    system.habits.ppm = capturePpm;
    std::unique_ptr<TSoundCapture> capture = system.open(system.captureFor("/dev/radio0"));
    TSimSoundCard soundCard(clock);
    TSoundRelay relay(*capture, soundCard);
    TRelayDrift r;
    std::uint64_t random = 0x9E3779B97F4A7C15ull;
    bool minute = false;
    while (double(clock.us) / 1e6 < seconds) {
        const double at = double(clock.us) / 1e6;
        // Each read wakes up to a millisecond late (the scheduler's), one in four up to 3 ms
        // more, as a busy machine makes them.
        random ^= random << 13;
        random ^= random >> 7;
        random ^= random << 17;
        clock.us += (random >> 8) % 1000 + (random % 4 == 0 ? (random >> 20) % 3000 : 0);
        if (at >= 180) {
            r.minFillMs = std::min(r.minFillMs, soundCard.fill() / 48);
            r.maxFillMs = std::max(r.maxFillMs, soundCard.fill() / 48);
        }
        if (!minute && at >= 60) {
            minute = true;
            r.learntPpmAtMinute = relay.drift().drift() * 1e6;
        }
        if (!relay.step(true, 50))
            break;
    }
    r.learntPpmAtEnd = relay.drift().drift() * 1e6;
    r.underruns = soundCard.underruns();
    r.overruns = capture->overruns();
    r.fullWaits = soundCard.fullWaits();
    return r;
}

void soundRelayDrift(benchmark::State &state)
{
    const double hours = 2;
    TRelayDrift fast, slow;
    for (auto _ : state) {
        fast = relayDrift(100, hours * 3600);
        slow = relayDrift(-100, hours * 3600);
        state.SetIterationTime(1);
    }
    for (auto [ppm, r] : {std::pair{100.0, fast}, std::pair{-100.0, slow}}) {
        // The card's clock against the capture's: the capture ahead is the card behind.
        const double cardPpm = -ppm;
        const unsigned faults = r.underruns + r.overruns + r.fullWaits;
        addFigure({"20",
                   format("V4L2 sound relay, capture clock %+.0f ppm off the sound card's, %.0f h "
                          "(simulated time)",
                          ppm, hours),
                   format("%u underruns, %u overruns, %u writes held up (fill %.1f-%.1f ms of "
                          "160 after the first three minutes)",
                          r.underruns, r.overruns, r.fullWaits, r.minFillMs, r.maxFillMs),
                   "0", double(faults), "0", faults == 0});
        const double error = std::fabs(r.learntPpmAtMinute - cardPpm);
        addFigure({"20",
                   format("the V4L2 relay's measure of a capture clock %+.0f ppm off after a "
                          "minute",
                          ppm),
                   format("%+.2f ppm (%.2f ppm off; %+.2f ppm after %.0f h)", -r.learntPpmAtMinute,
                          error, -r.learntPpmAtEnd, hours),
                   "1 ppm", error, "within 1 ppm", error <= 1});
    }
}

bool registerAll(const std::vector<std::string> &args)
{
    if (!args.empty()) {
        std::fprintf(stderr, "unknown argument %s\n", args.front().c_str());
        return false;
    }
    // The receiver as fmtuner-sim has it by default, found as the tuner finds it; the card
    // reaches it through the timing device it was made with.
    simDevice.add({});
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
                                                       {"v4l2/seek 40 steps", seek},
                                                       {"v4l2/RDS name", rdsName},
                                                       {"v4l2/sound relay drift", soundRelayDrift}};
    for (auto [name, function] : benches)
        registerRun(name, function);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    return benchMain(argc, argv, registerAll);
}
