#pragma once
// THelpWindow: the tuner's help, opened with F1 over the tuner dialog: the keys and mouse
// actions, the indicator's signs, the station the card plays (with what RDS tells of it), the
// card in use and where the settings are kept. Esc or its close box closes it, and only it.
//
// Adding a part: write a function that fills a THelpSection from what it needs (the facts
// below, or a new field of THelpFacts filled by the dialog), and push it in helpSections.

#include "tunerstate.h"

#include <radio/radiocard.h>
#include <tvision/tv.h>

#include <cstdint>
#include <string>
#include <vector>

/// The station the card plays, as the card tells it when the help opens.
struct TStationFacts {
    std::uint32_t kHz = 0; ///< the card's frequency, 0 when nothing is tuned
    TCardAbilities abilities;
    std::string ps, text; ///< CP866
    int stereo = -1;      ///< as the card's stereo()
    int signal = -1;      ///< as the card's signalStrength()
    TRdsDetails details;
};

/// What card tells of its station now (the card list forwards to the card found).
TStationFacts stationFacts(TRadioCard &card);

/// What the help tells about this run, all CP866.
struct THelpFacts {
    std::string card;           ///< the card in use, as the card describes itself
    std::string settingsFile;   ///< the settings file's full name
    TStationFacts station = {}; ///< what the card tells of its station as the help opens
    TTunerState tuner = {};     ///< what the card is doing as the help opens
};

/// One part of the help: a heading and its lines (CP866, each at most helpTextWidth).
struct THelpSection {
    std::string title;
    std::vector<std::string> lines;
};

/// The width of the help's text; the window is two more for its frame, and the scroll bar.
constexpr int helpTextWidth = 70;

/// The parts of the help, in their order.
std::vector<THelpSection> helpSections(const THelpFacts &facts);

class THelpWindow : public TDialog
{
public:
    /// A window centred in bounds (the dialog's extent), as large as the text or bounds allow.
    THelpWindow(const TRect &bounds, const THelpFacts &facts) noexcept;

    /// The help's lines as shown, headings and blank lines between the parts included.
    const std::vector<std::string> &textLines() const { return lines; }

private:
    std::vector<std::string> lines;
};
