#pragma once
// TCardLabel: one line in a window's bottom frame that names the card in use, in the frame's
// colours.

#include <tvision/tv.h>

#include <string>

class TCardLabel : public TView
{
public:
    /// text: CP866, drawn one blank in from each side of bounds.
    TCardLabel(const TRect &bounds, std::string aText) noexcept;

    void draw() override;
    /// The frame's colour.
    TPalette &getPalette() const override;
    const std::string &text() const { return label; }

private:
    std::string label;
};
