#pragma once
// TMenuBar without menus: the library has no menus, so the bar is an empty top row that
// ignores every event, cmMenu included.

#include <tvision/tview.h>

class TMenuBar : public TView
{
public:
    explicit TMenuBar(const TRect &bounds);
    void draw() override;
    TPalette &getPalette() const override;
};
