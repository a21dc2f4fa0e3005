#pragma once
// TStaticText: text wrapped at word boundaries; a line that starts with \x03 is centred.

#include <tvision/tview.h>

class TStaticText : public TView
{
public:
    TStaticText(const TRect &bounds, const char *aText) noexcept;
    ~TStaticText() override;

    void draw() override;
    TPalette &getPalette() const override;
    /// Copies at most 255 characters of the text and a terminating zero into s (256 bytes).
    virtual void getText(char *s);

protected:
    const char *text;
};
