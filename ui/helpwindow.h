#pragma once
// THelpWindow: the tuner's help, opened with F1 over the tuner dialog: the keys and mouse
// actions, the indicator's signs, the card in use and where the settings are kept. Esc or its
// close box closes it, and only it.
//
// Adding a part: write a function that fills a THelpSection from what it needs (the facts
// below, or a new field of THelpFacts filled by the dialog), and push it in helpSections.

#include "tunerstate.h"

#include <tvision/tv.h>

#include <string>
#include <vector>

/// What the help tells about this run, all CP866.
struct THelpFacts {
    std::string card;         ///< the card in use, as the card describes itself
    std::string settingsFile; ///< the settings file's full name
    TTunerState tuner = {};   ///< what the card is doing as the help opens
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
