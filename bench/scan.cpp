// Figure 10: a scan of the whole band (F9), through the tuner's application and dialog on the
// headless terminal, with a simulated card and its real waits: the time per position held
// against the card's own waits for the position's tuning and station test. A step-by-step
// peer takes over a minute for the band; the card's waits set the floor here. On a receiver
// with RDS the listen for the new stations' names follows the band; it is timed on its own.
//
// One card per run of the program, as in the tuner: --card=sf16fmi, rtrack_II, aimslab,
// aztech (on the simulated bus) or v4l2 (the simulated receiver at /dev/radio0).

#include <bench/countingbus.h>
#include <bench/figures.h>

#include <cards/port/aimslab.h>
#include <cards/port/aztech.h>
#include <cards/port/rtrack2.h>
#include <cards/port/sf16fmi.h>
#include <cards/port/sim/cardmodel.h>
#include <cards/port/sim/simbus.h>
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

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace
{

constexpr int bandPositions = 421; // 87.00 to 108.00 MHz in 50 kHz steps
constexpr double overheadGoalMs = 1.0;
// What a step-by-step peer takes for the band, at the least.
constexpr double peerSeconds = 60;
// The simulated stations of fmtuner-sim, in kHz.
const std::vector<std::uint32_t> simStations = {87500,  91200,  95000, 100100,
                                                101700, 104300, 107400};

struct TBenchCard {
    const char *key;
    const char *name;
    std::uint16_t port; ///< 0: not a port card
    TRadioCard *driver;
};

TBenchCard benchCard;
TRealClock realClock;
TSimBus simBus(realClock, nullptr);
TSimV4l2Device simDevice(realClock, nullptr);
// The port cards' bus; for the receiver, a bus with no card whose waits are real (the card's
// settle waits go through it).
TCountingBus portCardBus(&simBus), noCardBus(nullptr);

TCountingBus &countingBus()
{
    return benchCard.port != 0 ? portCardBus : noCardBus;
}

/// The headless terminal, calling onFlush after each screen it receives.
class TWatchedScreen final : public THeadlessPlatform
{
public:
    std::function<void()> onFlush;
    void flush(const TScreenFrame &frame) override
    {
        THeadlessPlatform::flush(frame);
        if (onFlush)
            onFlush();
    }
    bool shows(const std::string &text)
    {
        for (int y = 0; y < size().y; ++y)
            if (line(y).find(text) != std::string::npos)
                return true;
        return false;
    }
};

void scan(benchmark::State &state)
{
    TCountingBus &bus = countingBus();
    double elapsed = 0, inWaits = 0, naming = 0;
    std::uint64_t waitedMs = 0;
    std::size_t added = 0, named = 0;
    bool ok = true;
    for (auto _ : state) {
        TWatchedScreen screen;
        seekPending = 0;
        settings = {optSilentSeek, 260, 0};
        presetFreqs = new TNSCollection(5, 2);
        presetNames = new TNSCollection(5, 2);
        presetFreqs->insert(newStr(""));
        presetNames->insert(newStr(""));
        TScreen::setPlatform(&screen);
        {
            TTunerApp app;
            double t0 = 0, waitSeconds0 = 0, namesFrom = 0, namesWaitSeconds = 0;
            std::uint64_t waits0 = 0, namesWaits = 0;
            bool began = false, ended = false;
            // The band is done once the window says that it listens for names.
            const std::string namesText = "Названия..."_cp866;
            screen.onFlush = [&] {
                if (began && namesFrom == 0 && screen.shows(namesText)) {
                    namesFrom = nowSeconds();
                    namesWaits = bus.waitedMs;
                    namesWaitSeconds = bus.waitSeconds;
                }
            };
            screen.onEmpty = [&](THeadlessPlatform &p) {
                if (ended)
                    return; // done: the terminal's terminate request ends the dialog
                if (!began) {
                    began = true;
                    waits0 = bus.waitedMs;
                    waitSeconds0 = bus.waitSeconds;
                    t0 = nowSeconds();
                    p.pushKey(kbF9);
                    return;
                }
                // The loop waits again only once the scan window has closed.
                const double end = nowSeconds();
                ended = true;
                if (namesFrom == 0) {
                    namesFrom = end;
                    namesWaits = bus.waitedMs;
                    namesWaitSeconds = bus.waitSeconds;
                }
                elapsed = namesFrom - t0;
                naming = end - namesFrom;
                waitedMs = namesWaits - waits0;
                inWaits = namesWaitSeconds - waitSeconds0;
                added = std::size_t(presetFreqs->getCount()) - 1;
                named = 0;
                for (ccIndex i = 0; i + 1 < presetNames->getCount(); ++i)
                    if (const auto *n = static_cast<const char *>(presetNames->at(i)); n && *n)
                        ++named;
            };
            app.runTunerDialog();
            ok = ended && (benchCard.port == 0 || simBus.card(benchCard.key)->errors().empty());
        }
        TScreen::setPlatform(nullptr);
        freeSettings();
        state.SetIterationTime(elapsed + naming);
    }
    if (!ok || added != simStations.size()) {
        state.SkipWithError("the scan did not find every station");
        return;
    }
    const double perStepMs = elapsed * 1000.0 / bandPositions;
    const double waitsPerStepMs = double(waitedMs) / bandPositions;
    const double overMs = perStepMs - waitsPerStepMs;
    state.counters["ms_per_step"] = perStepMs;
    state.counters["waits_ms_per_step"] = waitsPerStepMs;
    const std::string names =
        naming > 0 ? format("; then the names: %zu of %zu in %.2f s", named, added, naming) : "";
    addFigure(
        {"10",
         format("band scan (F9), %s, real waits: %d positions, %zu stations (a "
                "step-by-step peer: > %.0f s)",
                benchCard.name, bandPositions, added, peerSeconds),
         format("%.2f s, %.3f ms/step (%+.3f ms; outside the waits %.3f ms)%s", elapsed, perStepMs,
                overMs, (elapsed - inWaits) * 1000.0 / bandPositions, names.c_str()),
         format("%.2f ms/step of card waits", waitsPerStepMs), perStepMs / waitsPerStepMs,
         format("<= waits + %.0f ms/step", overheadGoalMs), overMs <= overheadGoalMs});
}

/// Detects the card as the tuner does, through RADIO, on its simulation.
bool detectCard(const std::string &key)
{
    static TSf16FmiCard sf16fmi;
    static TRTrack2Card rtrack2;
    static TAimslabCard aimslab;
    static TAztechCard aztech;
    static TV4l2Card v4l2(simDevice);
    if (key == "sf16fmi")
        benchCard = {"sf16fmi", "SF16-FMI", 0x384, &sf16fmi};
    else if (key == "rtrack_II")
        benchCard = {"rtrack_II", "RadioTrack II", 0x30C, &rtrack2};
    else if (key == "aimslab")
        benchCard = {"aimslab", "AIMSlab", 0x30F, &aimslab};
    else if (key == "aztech")
        benchCard = {"aztech", "Aztech", 0x358, &aztech};
    else if (key == "v4l2")
        benchCard = {"v4l2", "V4L2 (simulated receiver)", 0, &v4l2};
    else
        return false;
    if (benchCard.port != 0) {
        simBus.fit(makeCardModel(benchCard.key, benchCard.port));
        simBus.setStations(simStations);
        setenv("RADIO", format("%s %x", benchCard.key, benchCard.port).c_str(), 1);
    } else {
        // The receiver as fmtuner-sim has it by default, handed to the card when it was made.
        simDevice.add({});
        simDevice.setStations(simStations);
        setenv("RADIO", "v4l2", 1);
    }
    installPortBus(&countingBus());
    radio.append(benchCard.driver);
    const bool found = radio.detect() == 0;
    unsetenv("RADIO");
    return found;
}

bool registerAll(const std::vector<std::string> &args)
{
    std::string card = "aimslab";
    if (!cardArgument(args, card))
        return false;
    if (!detectCard(card)) {
        std::fprintf(stderr, "--card=sf16fmi, rtrack_II, aimslab, aztech or v4l2\n");
        return false;
    }
    registerRun("band scan/" + card, scan);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    return benchMain(argc, argv, registerAll);
}
