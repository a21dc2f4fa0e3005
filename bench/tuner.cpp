// Figures 3 and 5: the tuner's own application and dialog on the headless terminal, with a
// simulated card on the bus. Figure 3: a seek over a band with no station, its time per step
// held against the card's own waits per step. Figure 5: key to screen, an arrow key on the
// tuning bar until the screen shows the new frequency, with the card's real waits and with
// waits that take no time (the program's own share).
//
// Figure 19: a key pressed while the indicator's idle station test runs, until the screen shows
// what the key did, on each port card (the SF16-FMI's test waits 150 ms for its answer).
//
// One card per run of the program, as in the tuner: --card=aimslab (the whole band, and key to
// screen) or --card=sf16fmi (a seek of a fixed number of steps, its station tests being slow);
// --card=rtrack_II and --card=aztech measure figure 19 alone.

#include <bench/countingbus.h>
#include <bench/figures.h>

#include <cards/port/aimslab.h>
#include <cards/port/aztech.h>
#include <cards/port/rtrack2.h>
#include <cards/port/sf16fmi.h>
#include <cards/port/sim/cardmodel.h>
#include <cards/port/sim/simbus.h>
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
#include <string>
#include <thread>

namespace
{

constexpr short bandSteps = 420; // 87.00 to 108.00 MHz in 50 kHz steps
constexpr short sf16fmiSeekSteps = 40;
constexpr int keysWithWaits = 200;
constexpr int keysWithoutWaits = 2000;
constexpr double overheadGoalMs = 1.0;
constexpr int keysWhileTesting = 40;
constexpr double keyWhileTestingGoalMs = 10.0;
// The longest a station test's answer is waited for (the SF16-FMI's 150 ms); a longer wait of
// the loop is the second until the next test.
constexpr int answerWaitMs = 200;

struct TBenchCard {
    const char *key;
    const char *name;
    std::uint16_t port;
    TRadioCard *driver;
};

TBenchCard benchCard;

/// Simulated time: a wait of the card driver passes at once.
class TNoWaitClock final : public TSimClock
{
public:
    std::uint64_t nowUs() override { return us; }
    void sleepMs(unsigned count) override { us += std::uint64_t(count) * 1000; }

private:
    std::uint64_t us = 0;
};

/// The headless terminal with a stopwatch: from the moment the program reads an armed key to
/// the first screen it sends that differs from the one before.
class TTimedScreen final : public THeadlessPlatform
{
public:
    explicit TTimedScreen(const TCountingBus &aBus) : bus(aBus) {}

    /// The next key read starts a measurement.
    void arm() { armed = true; }
    /// The terminal's clock goes on in real time too (the card's waits are real), on top of
    /// what advance() adds.
    void runInRealTime()
    {
        inRealTime = true;
        realStart = nowSeconds();
    }
    std::uint64_t now() override
    {
        const std::uint64_t scripted = THeadlessPlatform::now();
        return inRealTime ? scripted + std::uint64_t((nowSeconds() - realStart) * 1000.0)
                          : scripted;
    }

    /// A measurement starts now, as if a key had been read (it is pushed and read after).
    void startNow()
    {
        awaiting = true;
        keyAt = nowSeconds();
        waitsAtKey = bus.waitedMs;
        waitSecondsAtKey = bus.waitSeconds;
    }

    bool poll(TRawInput &input) override
    {
        const bool got = THeadlessPlatform::poll(input);
        if (got && armed && input.kind == TRawInput::key) {
            armed = false;
            awaiting = true;
            keyAt = nowSeconds();
            waitsAtKey = bus.waitedMs;
            waitSecondsAtKey = bus.waitSeconds;
        }
        return got;
    }

    void flush(const TScreenFrame &frame) override
    {
        const ushort *c = frame.cells;
        const TPoint size = frame.size;
        const double at = nowSeconds();
        const std::size_t count = std::size_t(size.x) * std::size_t(size.y);
        const bool changed =
            c && (shown.size() != count || !std::equal(c, c + count, shown.begin()));
        if (awaiting && changed && started()) {
            awaiting = false;
            latency.add(at - keyAt);
            outsideWaits.add(at - keyAt - (bus.waitSeconds - waitSecondsAtKey));
            cardWaitsMs.add(double(bus.waitedMs - waitsAtKey));
        }
        if (c && started())
            shown.assign(c, c + count);
        THeadlessPlatform::flush(frame);
    }

    TSamples latency;      ///< seconds from key to screen
    TSamples outsideWaits; ///< the part of each spent outside the card's waits
    TSamples cardWaitsMs;  ///< the card's waits within each, as asked for

private:
    const TCountingBus &bus;
    std::vector<ushort> shown;
    bool inRealTime = false;
    double realStart = 0;
    bool armed = false;
    bool awaiting = false;
    double keyAt = 0;
    std::uint64_t waitsAtKey = 0;
    double waitSecondsAtKey = 0;
};

/// One run of the tuner dialog as the tuner runs it: the application on the headless
/// terminal, the card on a simulated bus, no preset, the tuning bar at tuningPos.
class TTunerRun
{
public:
    TTunerRun(bool realWaits, short tuningPos)
        : simBus(realWaits ? static_cast<TSimClock &>(realClock) : noWaitClock, nullptr),
          bus(&simBus), screen(bus)
    {
        simBus.fit(makeCardModel(benchCard.key, benchCard.port));
        simBus.setStations({}); // a band with no station on the air
        previousBus = installPortBus(&bus);
        seekPending = 0;
        settings = {optSilentSeek, tuningPos, 0};
        presetFreqs = new TNSCollection(5, 2);
        presetNames = new TNSCollection(5, 2);
        presetFreqs->insert(newStr(""));
        presetNames->insert(newStr(""));
        TScreen::setPlatform(&screen);
        app = std::make_unique<TTunerApp>();
    }

    ~TTunerRun()
    {
        app.reset();
        TScreen::setPlatform(nullptr);
        freeSettings();
        installPortBus(previousBus);
    }

    TTunerRun(const TTunerRun &) = delete;
    TTunerRun &operator=(const TTunerRun &) = delete;

    static TTunerDialog *dialog()
    {
        return TProgram::deskTop ? dynamic_cast<TTunerDialog *>(TProgram::deskTop->current)
                                 : nullptr;
    }
    /// Whatever the simulated card did not understand.
    std::size_t cardErrors() const { return simBus.card(benchCard.key)->errors().size(); }

    TRealClock realClock;
    TNoWaitClock noWaitClock;
    TSimBus simBus;
    TCountingBus bus;
    TTimedScreen screen;
    std::unique_ptr<TTunerApp> app;

private:
    TPortBus *previousBus = nullptr;
};

/// Figure 3: the seek from the bar at from up to the top of the band, started with the "-->"
/// button's hot key, every step tuned and tested at the card's real speed.
void seek(benchmark::State &state, short from)
{
    double elapsed = 0, inWaits = 0;
    std::uint64_t waitedMs = 0, tests = 0;
    int steps = 0, loopWaits = 0;
    bool ok = true;
    for (auto _ : state) {
        TTunerRun run(true, from);
        double t0 = 0;
        std::uint64_t waits0 = 0, reads0 = 0;
        double waitSeconds0 = 0;
        int screenWaits0 = 0;
        bool began = false, ended = false;
        run.screen.onEmpty = [&](THeadlessPlatform &p) {
            TTunerDialog *d = TTunerRun::dialog();
            if (!d)
                return;
            if (!began) {
                began = true;
                waits0 = run.bus.waitedMs;
                waitSeconds0 = run.bus.waitSeconds;
                reads0 = run.bus.reads;
                screenWaits0 = run.screen.waits;
                t0 = nowSeconds();
                p.pushText(">");
                return;
            }
            if (ended)
                return; // done: the terminal's terminate request ends the dialog
            if (d->seekDirection != 0) {
                p.advance(1); // the loop waited in the middle of a seek: counted below
                return;
            }
            elapsed = nowSeconds() - t0;
            ended = true;
            waitedMs = run.bus.waitedMs - waits0;
            inWaits = run.bus.waitSeconds - waitSeconds0;
            tests = run.bus.reads - reads0;
            loopWaits = run.screen.waits - screenWaits0 - 1;
            steps = d->tuningBar->value - from;
        };
        run.app->runTunerDialog();
        state.SetIterationTime(elapsed);
        ok = ended && steps == bandSteps - from && run.cardErrors() == 0;
    }
    if (!ok) {
        state.SkipWithError("the seek did not run to the top of the band");
        return;
    }
    const double perStepMs = elapsed * 1000.0 / steps;
    const double waitsPerStepMs = double(waitedMs) / steps;
    const double overMs = perStepMs - waitsPerStepMs;
    state.counters["ms_per_step"] = perStepMs;
    state.counters["waits_ms_per_step"] = waitsPerStepMs;
    state.counters["loop_waits"] = loopWaits;
    addFigure({"3",
               format("seek, %s, no station: %s, %d steps, %llu station tests", benchCard.name,
                      steps == bandSteps ? "whole band" : "up to the band's top", steps,
                      static_cast<unsigned long long>(tests)),
               format("%.3f ms/step (%+.3f ms; outside the waits %.3f ms)%s", perStepMs, overMs,
                      (elapsed - inWaits) * 1000.0 / steps,
                      loopWaits ? format(", %d idle waits", loopWaits).c_str() : ""),
               format("%.2f ms/step of card waits", waitsPerStepMs), perStepMs / waitsPerStepMs,
               format("<= waits + %.0f ms/step", overheadGoalMs), overMs <= overheadGoalMs});
}

/// Figure 5: the bar focused (Tab from the name column), then one arrow key after another,
/// each time the program has nothing left to do; at the band's edges the arrow turns.
void keyToScreen(benchmark::State &state, bool realWaits, int presses)
{
    TSamples latency, outside, waits;
    bool ok = true;
    for (auto _ : state) {
        TTunerRun run(realWaits, 0);
        int pushed = 0;
        bool focused = false;
        short direction = 1;
        run.screen.onEmpty = [&](THeadlessPlatform &p) {
            TTunerDialog *d = TTunerRun::dialog();
            if (!d)
                return;
            if (!focused) {
                focused = true;
                p.pushKey(kbTab);
                return;
            }
            if (d->current != d->tuningBar) {
                ok = false;
                return;
            }
            if (pushed == presses)
                return;
            if (d->tuningBar->value >= d->tuningBar->maxVal)
                direction = -1;
            else if (d->tuningBar->value <= d->tuningBar->minVal)
                direction = 1;
            run.screen.arm();
            p.pushKey(direction > 0 ? kbRight : kbLeft);
            ++pushed;
        };
        const double t0 = nowSeconds();
        run.app->runTunerDialog();
        state.SetIterationTime(nowSeconds() - t0);
        latency = run.screen.latency;
        outside = run.screen.outsideWaits;
        waits = run.screen.cardWaitsMs;
        ok = ok && int(latency.size()) == presses && run.cardErrors() == 0;
    }
    if (!ok) {
        state.SkipWithError("not every key reached the screen");
        return;
    }
    const double medianMs = latency.percentile(50) * 1000.0;
    const double p99Ms = latency.percentile(99) * 1000.0;
    const double waitsMs = waits.max();
    state.counters["median_ms"] = medianMs;
    state.counters["p99_ms"] = p99Ms;
    state.counters["card_waits_ms"] = waitsMs;
    if (waits.min() != waitsMs)
        std::fprintf(stderr, "key to screen: the card's waits per key varied\n");
    if (realWaits) {
        addFigure({"5",
                   format("key to screen, arrow on the bar, %s, real waits (%zu keys)",
                          benchCard.name, latency.size()),
                   format("median %.3f ms, p99 %.3f ms (%+.3f ms; outside the waits p99 %.3f ms)",
                          medianMs, p99Ms, p99Ms - waitsMs, outside.percentile(99) * 1000.0),
                   format("%.0f ms of card waits", waitsMs), p99Ms / waitsMs,
                   format("p99 <= waits + %.0f ms", overheadGoalMs),
                   p99Ms - waitsMs <= overheadGoalMs});
    } else {
        addFigure({"5",
                   format("key to screen, arrow on the bar, %s, waits take no time (%zu keys)",
                          benchCard.name, latency.size()),
                   format("median %.1f us, p99 %.1f us", medianMs * 1000.0, p99Ms * 1000.0),
                   format("%.0f ms: the program's own share", overheadGoalMs),
                   p99Ms / overheadGoalMs, format("p99 <= %.0f ms", overheadGoalMs),
                   p99Ms <= overheadGoalMs});
    }
}

/// The detected card, and at the start of each station test a key pressed on the terminal
/// (while the test runs, as the user's key comes at any moment).
class TPressingCard final : public TRadioCard
{
public:
    TPressingCard(TRadioCard &aCard, TTimedScreen &aScreen) : card(aCard), screen(aScreen)
    {
        minFreq = card.minFreq;
        maxFreq = card.maxFreq;
        step = card.step;
        port = card.port;
    }

    void mute() override { card.mute(); }
    void unmute() override { card.unmute(); }
    int setFrequency(std::uint32_t kHz) override { return card.setFrequency(kHz); }
    int isTuned() override
    {
        press();
        return card.isTuned();
    }
    std::uint32_t frequency() override { return card.frequency(); }
    int detect() override { return card.detect(); }
    TCardAbilities abilities() override { return card.abilities(); }
    int startStationTest() override
    {
        // A card whose test waits: the key comes during the wait.
        press();
        return card.startStationTest();
    }
    int finishStationTest() override { return card.finishStationTest(); }
    void cancelStationTest() override { card.cancelStationTest(); }

    /// The keys to press, one per station test, in turn.
    std::vector<ushort> keys;
    std::size_t pressed = 0;

private:
    void press()
    {
        if (pressed >= keys.size())
            return;
        screen.startNow();
        screen.pushKey(keys[pressed++]);
    }

    TRadioCard &card;
    TTimedScreen &screen;
};

/// Figure 19: the card tuned to a preset, the focus in the name column; each second the
/// indicator tests the card, and a key comes as the test starts: Ins and Delete in turn, which
/// change the preset rows and ask nothing of the card.
void keyWhileTesting(benchmark::State &state)
{
    TSamples latency;
    bool ok = true;
    for (auto _ : state) {
        TTunerRun run(true, 0);
        run.simBus.setStations({95000});
        presetFreqs->atInsert(0, newStr("95.00"));
        presetNames->atInsert(0, newStr("Радио"));
        TPressingCard pressing(*benchCard.driver, run.screen);
        for (int i = 0; i < keysWhileTesting; ++i)
            pressing.keys.push_back(i % 2 == 0 ? kbIns : kbDel);
        TRadioCard *previous = radio.next;
        radio.next = &pressing;
        run.screen.runInRealTime();
        run.screen.onEmpty = [&](THeadlessPlatform &p) {
            // Until every key has been seen on the screen: the answer of a test that waits is
            // waited for in real time, as the card needs it; otherwise a second passes at
            // once, and the next test is due. Then the run ends.
            if (!TTunerRun::dialog() || run.screen.latency.size() >= pressing.keys.size())
                return;
            if (p.lastWaitMs >= 0 && p.lastWaitMs <= answerWaitMs)
                std::this_thread::sleep_for(std::chrono::milliseconds(p.lastWaitMs + 1));
            else
                p.advance(1000);
        };
        const double t0 = nowSeconds();
        run.app->runTunerDialog();
        state.SetIterationTime(nowSeconds() - t0);
        radio.next = previous;
        latency = run.screen.latency;
        ok = int(latency.size()) == keysWhileTesting && run.cardErrors() == 0;
    }
    if (!ok) {
        state.SkipWithError("not every key reached the screen");
        return;
    }
    const double maxMs = latency.max() * 1000.0;
    state.counters["max_ms"] = maxMs;
    state.counters["median_ms"] = latency.percentile(50) * 1000.0;
    addFigure({"19",
               format("key while the indicator tests the card, %s (%zu keys)", benchCard.name,
                      latency.size()),
               format("median %.3f ms, max %.3f ms", latency.percentile(50) * 1000.0, maxMs),
               format("%.0f ms", keyWhileTestingGoalMs), maxMs / keyWhileTestingGoalMs,
               format("max <= %.0f ms", keyWhileTestingGoalMs), maxMs <= keyWhileTestingGoalMs});
}

/// Detects the card as the tuner does, through RADIO, with its model on the bus.
bool detectCard(const std::string &key)
{
    static TAimslabCard aimslab;
    static TSf16FmiCard sf16fmi;
    static TRTrack2Card rtrack2;
    static TAztechCard aztech;
    if (key == "aimslab")
        benchCard = {"aimslab", "AIMSlab", 0x30F, &aimslab};
    else if (key == "sf16fmi")
        benchCard = {"sf16fmi", "SF16-FMI", 0x384, &sf16fmi};
    else if (key == "rtrack_II")
        benchCard = {"rtrack_II", "RadioTrack II", 0x30C, &rtrack2};
    else if (key == "aztech")
        benchCard = {"aztech", "Aztech", 0x358, &aztech};
    else
        return false;
    TRealClock clock;
    TSimBus bus(clock, nullptr);
    bus.fit(makeCardModel(benchCard.key, benchCard.port));
    TPortBus *previous = installPortBus(&bus);
    setenv("RADIO", format("%s %x", benchCard.key, benchCard.port).c_str(), 1);
    radio.append(benchCard.driver);
    const bool found = radio.detect() == 0;
    unsetenv("RADIO");
    installPortBus(previous);
    return found;
}

bool registerAll(const std::vector<std::string> &args)
{
    std::string card = "aimslab";
    if (!cardArgument(args, card))
        return false;
    if (!detectCard(card)) {
        std::fprintf(stderr, "--card=aimslab, sf16fmi, rtrack_II or aztech\n");
        return false;
    }
    if (card == "aimslab") {
        registerRun("seek/aimslab/whole band", seek, short(0));
        registerRun("key to screen/aimslab/real waits", keyToScreen, true, keysWithWaits);
        registerRun("key to screen/aimslab/no waits", keyToScreen, false, keysWithoutWaits);
    } else if (card == "sf16fmi") {
        registerRun("seek/sf16fmi/40 steps", seek, short(bandSteps - sf16fmiSeekSteps));
    }
    registerRun("key while testing/" + card, keyWhileTesting);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    return benchMain(argc, argv, registerAll);
}
