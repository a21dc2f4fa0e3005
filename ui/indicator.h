#pragma once
// TIndicator: a small view right of the frequency display that tells what the card is doing:
// muted, seeking and which way, a station at the tuned frequency, its signal, stereo and RDS
// name. What does not fit goes to the hint row's right end. When the card plays another
// frequency than the display beside it shows (a preset focused), that frequency comes first.

#include "tunerstate.h"

#include <tvision/tv.h>

#include <string>
#include <vector>

class THintRow;

/// The RDS RadioText of the tuned station, in the free cells of the frequency's row: cut to
/// the cells there, never scrolled; hidden while there is none.
class TRadioTextRow : public TView, public TTunerFollower
{
public:
    explicit TRadioTextRow(const TRect &bounds) noexcept;
    void draw() override;
    /// The dialog's normal text colour.
    TPalette &getPalette() const override;
    /// Shows the RadioText heard at the card's frequency, while no seek or scan moves it;
    /// redraws only when it changed.
    void follow(const TTunerState &tuner) override;
    const std::string &text() const { return shown; }

private:
    std::string shown;
};

class TIndicator : public TView, public TTunerFollower
{
public:
    /// overflow: where the words that do not fit go (may be null).
    TIndicator(const TRect &bounds, THintRow *aOverflow) noexcept;

    void draw() override;
    /// The dialog's normal text colour.
    TPalette &getPalette() const override;
    /// Shows what state tells of the card; redraws (and refills the hint row's end) only when
    /// the words or the room for them changed.
    void follow(const TTunerState &tuner) override;
    /// Shares the words out again, after the room here or at the hint row's end changed.
    void relayout();
    void shutDown() override;

private:
    /// The words that fit, and the rest.
    void layout(std::string &inside, std::string &rest) const;

    /// The words to show, in order of what matters most.
    std::vector<std::string> words;
    int sharedRoom = -1; ///< the room at the hint row's end when the words were shared out
    THintRow *overflow;
};
