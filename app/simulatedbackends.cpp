// The stick of build/fmtuner-sim: the synthetic band, paced as a stick delivers it, with the
// stations, names and noise that the simulation's settings give; and the simulated receivers'
// capture devices.

#include <app/backends.h>
#include <app/simconfig.h>

#include <cards/rtlsdr/sim/simstick.h>
#include <cards/rtlsdr/syntheticband.h>
#include <cards/v4l2/sim/simcapture.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace
{

/// The synthetic band, with every tuning written to the trace, and pulled out when the
/// setup asks for it.
class TSimStickSource final : public TIqSource
{
public:
    TSimStickSource(TSimStick &aStick, std::vector<TSynthStation> stations)
        : stick(aStick), band(std::move(stations), aStick.setup().cnrDb, true),
          pullAt(after(aStick.setup().pullSeconds)), stallAt(after(aStick.setup().stallSeconds))
    {
        // The stations' clock time is the real one, as a broadcaster's is.
        band.setClockStart(std::chrono::duration_cast<std::chrono::seconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count());
    }

    bool tune(std::uint32_t centreHz, std::uint32_t sampleRate) override
    {
        stick.tuned(centreHz, sampleRate);
        return band.tune(centreHz, sampleRate);
    }
    std::size_t read(std::uint8_t *buffer, std::size_t size) override
    {
        if (stick.setup().pullSeconds > 0 && std::chrono::steady_clock::now() >= pullAt)
            band.unplug();
        if (stick.setup().stallSeconds > 0 && std::chrono::steady_clock::now() >= stallAt) {
            // Hung transfers: nothing comes, and nothing says why, until the read is cancelled.
            std::unique_lock<std::mutex> hold(lock);
            woken.wait(hold, [&] { return cancelled; });
            return 0;
        }
        return band.read(buffer, size);
    }
    void cancel() override
    {
        {
            std::lock_guard<std::mutex> hold(lock);
            cancelled = true;
        }
        woken.notify_all();
        band.cancel();
    }
    bool adjust(TStickTuning &tuning) override
    {
        // The simulated stick has the tuner of most sticks, an R820T.
        if (!tuning.autoGain)
            tuning.gainTenthsDb = nearestGain(announcedGains(5, 29), tuning.gainTenthsDb);
        stick.adjusted(tuning.autoGain, tuning.gainTenthsDb, tuning.ppm);
        return true;
    }
    TSourceReport problem() const override { return band.problem(); }

private:
    TSimStick &stick;
    TSyntheticSource band;
    std::chrono::steady_clock::time_point pullAt, stallAt;
    std::mutex lock;
    std::condition_variable woken;
    bool cancelled = false;

    static std::chrono::steady_clock::time_point after(double seconds)
    {
        return std::chrono::steady_clock::now() +
               std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                   std::chrono::duration<double>(seconds));
    }
};

std::unique_ptr<TIqSource> openSimulatedStick(const std::string &argument, TSourceReport &problem)
{
    TSimStick *stick = simulatedStick();
    const unsigned index =
        argument.empty() ? 0 : unsigned(std::strtoul(argument.c_str(), nullptr, 10));
    // One stick at most, the first.
    if (!stick || !stick->fitted() || index != 0) {
        problem = TSourceProblem::noDevice;
        if (stick)
            stick->opened(index, "absent");
        return nullptr;
    }
    switch (stick->setup().failure) {
    case TSimStickSetup::busy:
        problem = TSourceProblem::busy;
        stick->opened(index, "busy");
        return nullptr;
    case TSimStickSetup::denied:
        problem = TSourceProblem::noPermission;
        stick->opened(index, "denied");
        return nullptr;
    case TSimStickSetup::broken:
        problem = TSourceProblem::cannotOpen;
        stick->opened(index, "broken");
        return nullptr;
    case TSimStickSetup::works:
        break;
    }
    std::vector<TSynthStation> names;
    for (std::uint32_t kHz : stick->stations()) {
        TSynthStation named;
        named.kHz = kHz;
        named.ps = stick->nameOf(kHz);
        // Without attributes a station sends a RadioText of its own and pop music.
        char text[64];
        std::snprintf(text, sizeof text, "fmtuner-sim, the synthetic band at %u.%02u MHz",
                      kHz / 1000, kHz % 1000 / 10);
        named.text = text;
        named.pty = 10;
        parseSynthAttributes(stick->attributesOf(kHz), named);
        if (!named.ps.empty())
            names.push_back(named);
    }
    stick->opened(index, "ok");
    return std::make_unique<TSimStickSource>(*stick,
                                             TSyntheticBand::stationsFor(stick->stations(), names));
}

/// The simulated receivers' own capture devices, and ALSA's by name.
TCaptureSystem &simulatedCaptureSystem()
{
    static TAlsaCaptureSystem alsa;
    TSimV4l2Device *device = simulatedReceivers();
    if (!device)
        return alsa;
    static TSimCaptureSystem simulated(*device, &alsa);
    return simulated;
}

} // namespace

const TProgramBackends &programBackends()
{
    static const TProgramBackends backends{openSimulatedPorts,     giveUpSimulatedPrivileges,
                                           simulatedV4l2Device,    openSimulatedStick,
                                           simulatedCaptureSystem, simulatedHelp};
    return backends;
}
