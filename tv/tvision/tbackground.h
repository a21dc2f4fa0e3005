/*
 * A view that stores one pattern character and overrides drawing and palette.
 */
#pragma once
#include <tvision/tview.h>

class TBackground : public TView
{
public:
    TBackground(const TRect &bounds, char aPattern);
    void draw() override;
    TPalette &getPalette() const override;

protected:
    char pattern;
};
