#pragma once
// THintRow: the dialog's row of key hints, between the preset columns and the buttons. The
// hints follow what the dialog is doing (an edit has its own), each one a click does what its
// key does, and they shorten to their keys alone to leave the row's right end to what the
// indicator has no room for.

#include "tunerstate.h"

#include <tvision/tv.h>

#include <string>

class THintRow : public TView, public TTunerFollower
{
public:
    /// What the hints are about.
    enum THintMode { hmTuning, hmEditing };

    explicit THintRow(const TRect &bounds) noexcept;

    void draw() override;
    /// A click on a hint's key posts that key, as if it had been pressed.
    void handleEvent(TEvent &event) override;
    /// The dialog's normal text colour.
    TPalette &getPalette() const override;
    /// The text shown at the row's right end (CP866; empty: none), when it fits beside the
    /// hints.
    void setExtra(const std::string &text);
    const std::string &extraText() const { return extra; }
    /// The characters that fit at the row's end beside the hints at their shortest.
    int extraRoom() const;
    /// The hints of what the dialog does (an edit, or the tuning), or the notice in their place
    /// while there is one; redraws only when they changed.
    void follow(const TTunerState &tuner) override;
    /// The line shown in the hints' place (CP866), empty while there is none.
    const std::string &noticeText() const { return notice; }
    /// The row's text as drawn (CP866), without the extra text.
    std::string hintText() const;

private:
    struct TPlacedKey;
    /// The keys of the hints as they are drawn now, each with its columns.
    int placeKeys(TPlacedKey *keys, int capacity, std::string *text) const;

    std::string extra;
    std::string notice;
    THintMode mode = hmTuning;
};
