#pragma once
// TIndicator: a small view right of the frequency display that tells what the card is doing:
// muted, seeking and which way, a station at the tuned frequency, its signal, stereo and RDS
// name. What does not fit goes to the hint row's right end. When the card plays another
// frequency than the display beside it shows (a preset focused), that frequency comes first.

#include <tvision/tv.h>

#include <cstdint>
#include <string>

class THintRow;

/// What the indicator shows.
struct TIndicatorState {
    bool muted = false;   ///< the card's sound is off (the sound button, a silent seek, a scan)
    bool noSound = false; ///< the card's own sound output failed: nothing can be heard
    /// The frequency the card plays when the display beside shows another (kHz; 0: the
    /// display's): what follows describes it.
    std::uint32_t playingKHz = 0;
    short seek = 0;       ///< 1 seeking up, -1 down, 0 no seek
    bool station = false; ///< the last station test at the tuned frequency found one
    int signal = -1;      ///< 0-100; -1 when the card does not grade its signal
    bool stereo = false;  ///< the station sends stereo
    std::string rdsName;  ///< CP866; empty when none is received
    friend bool operator==(const TIndicatorState &, const TIndicatorState &) = default;
};

/// The RDS RadioText of the tuned station, in the free cells of the frequency's row: cut to
/// the cells there, never scrolled; hidden while there is none.
class TRadioTextRow : public TView
{
public:
    explicit TRadioTextRow(const TRect &bounds) noexcept;
    void draw() override;
    /// The dialog's normal text colour.
    TPalette &getPalette() const override;
    /// Shows text (CP866); redraws only when it changed.
    void setText(const std::string &aText);
    const std::string &text() const { return shown; }

private:
    std::string shown;
};

class TIndicator : public TView
{
public:
    /// overflow: where the words that do not fit go (may be null).
    TIndicator(const TRect &bounds, THintRow *aOverflow) noexcept;

    void draw() override;
    /// The dialog's normal text colour.
    TPalette &getPalette() const override;
    /// Shows state; redraws (and refills the hint row's end) only when it changed.
    void update(const TIndicatorState &aState);
    /// Shares the words out again, after the room here or at the hint row's end changed.
    void relayout();
    const TIndicatorState &currentState() const { return state_; }
    void shutDown() override;

private:
    /// The words that fit, and the rest.
    void layout(std::string &inside, std::string &rest) const;

    TIndicatorState state_;
    THintRow *overflow;
};
