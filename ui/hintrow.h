#pragma once
// THintRow: the dialog's row of key hints, between the preset columns and the buttons. At its
// right end it shows what the indicator has no room for; a click on its "F9 скан" starts the
// band scan.

#include <tvision/tv.h>

#include <string>

class THintRow : public TView
{
public:
    explicit THintRow(const TRect &bounds) noexcept;

    void draw() override;
    /// A click on "F9 скан" posts cmBandScan.
    void handleEvent(TEvent &event) override;
    /// The dialog's normal text colour.
    TPalette &getPalette() const override;
    /// The text shown at the row's right end (CP866; empty: none), when it fits beside the
    /// hints.
    void setExtra(const std::string &text);
    const std::string &extraText() const { return extra; }
    /// The characters that fit at the row's end beside the hints.
    int extraRoom() const;

private:
    int hintsEnd() const;

    std::string extra;
};
