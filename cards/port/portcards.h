#pragma once
// The four cards that the program drives through I/O ports: each card's key in RADIO, the
// addresses it occupies and the base ports its jumpers can give it. The drivers, the port
// backends and the simulated cards all take them from here.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct TPortCardKind {
    std::string_view key; ///< as RADIO names the card
    std::uint16_t span;   ///< addresses from the base port on
    /// The base ports the card's jumpers can give it; the first is where it is looked for
    /// first, and where it is taken to be when RADIO names it without a port.
    std::array<std::uint16_t, 2> jumperPorts;
    bool probed; ///< looked for at its jumper ports when RADIO does not name another card

    bool isJumperPort(std::int64_t base) const
    {
        return base == jumperPorts[0] || base == jumperPorts[1];
    }
};

inline constexpr TPortCardKind sf16fmiKind{"sf16fmi", 2, {0x384, 0x284}, true};
inline constexpr TPortCardKind rtrack2Kind{"rtrack_II", 1, {0x30C, 0x20C}, true};
inline constexpr TPortCardKind aimslabKind{"aimslab", 1, {0x30F, 0x20F}, false};
inline constexpr TPortCardKind aztechKind{"aztech", 1, {0x358, 0x350}, false};

/// The port cards in the order in which detection asks them.
inline constexpr const TPortCardKind *portCardKinds[] = {&sf16fmiKind, &rtrack2Kind, &aimslabKind,
                                                         &aztechKind};

/// A port card as the user is told of it: its name and base port, "AIMSlab RadioTrack 0x30F".
std::string portCardDescription(std::string_view name, std::int32_t port);

/// The port card with this key, or null.
const TPortCardKind *portCardKind(std::string_view key);

/// A run of I/O addresses.
struct TPortSpan {
    std::uint16_t base;
    std::uint16_t count;
    friend bool operator==(const TPortSpan &, const TPortSpan &) = default;
};

/// Whether address lies in one of the spans.
bool inPortSpans(const std::vector<TPortSpan> &spans, std::uint16_t address);

/// What RADIO asks of the port cards, worked out before any port is opened.
struct TRadioPorts {
    /// The card RADIO names, when it is a port card.
    const TPortCardKind *named = nullptr;
    /// RADIO gives the named card a port its jumpers cannot give it; nothing may be opened.
    bool refused = false;
    /// RADIO's value as the user typed it (empty when it is not set).
    std::string value;
    /// Every address a driver may touch: the named card's span at the port RADIO gives (or at
    /// every jumper port where it is probed); the probed cards' spans at their jumper ports
    /// when RADIO names none of the port cards; nothing when it names another card or a key
    /// no card has.
    std::vector<TPortSpan> spans;
};

/// Reads RADIO as the drivers will read it.
TRadioPorts radioPorts();
