#pragma once
// TLabel: the caption of another view (its link); a click or its hot key focuses the link,
// and it is lit while the link has the focus.

#include <tvision/tstatictext.h>

class TLabel : public TStaticText
{
public:
    /// The label must be inserted into the same group as aLink (which may be null).
    TLabel(const TRect &bounds, const char *aText, TView *aLink) noexcept;
    void shutDown() override;

    void draw() override;
    TPalette &getPalette() const override;
    void handleEvent(TEvent &event) override;

protected:
    TView *link;
    Boolean light;
};
