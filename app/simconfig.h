#pragma once
// The simulation's settings in the environment: which cards are fitted where, the stations on
// the air, and the trace file.

#include <app/backends.h>
#include <cards/port/portbackend.h>
#include <cards/rtlsdr/sim/simstick.h>
#include <cards/v4l2/sim/v4l2sim.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct TSimCardSetup {
    std::string key;
    std::uint16_t port;
    friend bool operator==(const TSimCardSetup &, const TSimCardSetup &) = default;
};

inline constexpr const char *defaultSimCards =
    "sf16fmi@384,rtrack_II@30c,aimslab@30f,aztech@358,v4l2@/dev/radio0,rtlsdr";
inline constexpr const char *defaultSimStations = "87.50,91.20,95.00,100.10,101.70,104.30,107.40";

/// "key@hexport" items separated by commas (blanks around an item allowed); an empty text fits
/// no card. Every card must sit at a port its jumpers can give it, and no two may share an
/// address. Items "v4l2[:option...]@/path" are V4L2 receivers (see parseSimV4l2Item), each at
/// a path of its own; they go to devices where it is given. One item "rtlsdr[:option...]" is
/// the RTL-SDR stick (see parseSimStickItem); it goes to stick where it is given, which stays
/// empty without one. On a malformed item returns false with error a badSetting whose detail says
/// which item and why.
bool parseSimCards(const char *text, std::vector<TSimCardSetup> &cards, TPortReport &error,
                   std::vector<TSimV4l2Setup> *devices = nullptr,
                   std::optional<TSimStickSetup> *stick = nullptr);

/// Frequencies in MHz separated by commas, as kHz; an empty text gives no station. On a
/// malformed item returns false with error a badSetting whose detail says which item and why.
bool parseSimStations(const char *text, std::vector<std::uint32_t> &kHz, TPortReport &error);

/// FMTUNER_SIM_RDS: the stick's stations' RDS names as "MHZ=NAME" items separated by commas
/// (e.g. "101.70=MAYAK"), a name of 1 to 8 printable ASCII characters; an empty text gives
/// none. On a malformed item returns false with error a badSetting whose detail says which item and
/// why.
bool parseSimNames(const char *text, std::vector<TSimStationName> &names, TPortReport &error);

/// The port backend of build/fmtuner-sim: the simulated bus with the cards FMTUNER_SIM_CARDS
/// fits, the stations and the trace, reached only at these ports; the simulated V4L2 receivers
/// and stick are made and installed with it.
TPortReport openSimulatedPorts(const std::vector<TPortSpan> &ports);
/// The simulated stick of the run (fitted or not), made when the ports are opened; null before.
TSimStick *simulatedStick() noexcept;
/// The simulated V4L2 receivers of the run, made when the ports are opened; the system's
/// device before.
TV4l2Device &simulatedV4l2Device() noexcept;
/// The simulated V4L2 receivers of the run, null before the ports are opened.
TSimV4l2Device *simulatedReceivers() noexcept;
/// Nothing to give up in the simulation.
TPortReport giveUpSimulatedPrivileges();

/// What fmtuner-sim's --help says of itself and of its FMTUNER_SIM_* settings.
TBackendHelp simulatedHelp();

/// A text as it may be shown in a message: printable ASCII kept, anything else as '?', cut
/// to a readable length.
std::string printableItem(std::string_view text);

/// Fills error for a malformed setting: the variable, the item as shown by printableItem and
/// what is wrong with it make one line.
bool refuseSetting(TPortReport &error, const char *variable, std::string_view item,
                   const std::string &problem);
