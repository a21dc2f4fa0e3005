#pragma once
// The simulated RTL-SDR stick of fmtuner-sim: whether one is plugged in, how opening it fails,
// how noisy its band is, and which stations it hears with which RDS names. The synthetic band of
// the receiver turns this into samples; this side keeps the settings and writes the stick's
// events to the trace.

#include <radio/sim/simulation.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct TSimStickSetup {
    enum Failure {
        works,
        busy,   ///< opening fails as with the kernel's DVB driver holding the stick
        denied, ///< opening fails as without the rights on its USB device node
        broken, ///< opening fails with another USB error
    };
    Failure failure = works;
    /// The carrier-to-noise ratio of every station in a 200 kHz channel, in dB.
    double cnrDb = 40;
    /// The stick is pulled out this many seconds after it was opened (0: never).
    double pullSeconds = 0;
    /// The stick stops delivering this many seconds after it was opened, without an error: its
    /// reads block until they are cancelled, as a stick whose transfers hang (0: never).
    double stallSeconds = 0;
};

/// Whether an item of FMTUNER_SIM_CARDS is meant for the stick.
bool isSimStickItem(std::string_view item);
/// One item of FMTUNER_SIM_CARDS for the stick: "rtlsdr[:option...]" with the options busy,
/// denied, broken, cnr=DB (10 to 80), pull=SECONDS and stall=SECONDS (above 0, at most an hour).
/// false with
/// problem filled (UTF-8) when the item is malformed.
bool parseSimStickItem(std::string_view item, TSimStickSetup &setup, std::string &problem);

/// A programme service name a simulated station sends.
struct TSimStationName {
    std::uint32_t kHz = 0;
    std::string name;
    /// Its RadioText, programme type, order of groups and clock as FMTUNER_SIM_RDS gives them
    /// after the name ("text=...;pty=10"); empty: the band's defaults.
    std::string attributes = {};
    friend bool operator==(const TSimStationName &, const TSimStationName &) = default;
};

class TSimStick
{
public:
    /// aSetup: the stick, none when no stick is plugged in. names: the stations' RDS names;
    /// without them (hasNames false) every station sends the name the simulated V4L2
    /// receivers hear from it. trace: where the event lines go (null: nowhere); the stick
    /// does not own it.
    TSimStick(TSimClock &aClock, std::FILE *aTrace, std::optional<TSimStickSetup> aSetup,
              std::vector<std::uint32_t> aStations, bool hasNames,
              std::vector<TSimStationName> aNames);

    /// Whether a stick is plugged in at all.
    bool fitted() const { return settings.has_value(); }
    /// The stick's settings; only when it is fitted.
    const TSimStickSetup &setup() const { return *settings; }
    const std::vector<std::uint32_t> &stations() const { return onAir; }
    /// The RDS name of the station at kHz; empty when it sends none.
    std::string nameOf(std::uint32_t kHz) const;
    /// The attributes FMTUNER_SIM_RDS gives the station at kHz after its name; empty when none.
    std::string attributesOf(std::uint32_t kHz) const;

    /// Trace lines "rtlsdr open INDEX OUTCOME" and "rtlsdr tune HZ RATE"; any thread may write
    /// them.
    void opened(unsigned index, const char *outcome);
    void tuned(std::uint32_t centreHz, std::uint32_t sampleRate);
    /// Trace line "rtlsdr adjust GAIN PPM" as the stick's gain and correction are set, GAIN
    /// "auto" (the tuner's own gain control) or in tenths of a dB.
    void adjusted(bool autoGain, int gainTenthsDb, int ppm);

private:
    TSimClock &clock;
    std::FILE *trace;
    std::optional<TSimStickSetup> settings;
    std::vector<std::uint32_t> onAir;
    bool named;
    std::vector<TSimStationName> names;
};
