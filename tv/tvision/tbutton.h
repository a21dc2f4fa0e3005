#pragma once
// TButton: a button with a shadow that issues a command when pressed.

#include <tvision/tview.h>

class TButton : public TView
{
public:
    /// aFlags: bfNormal, bfDefault, bfLeftJust, bfBroadcast, bfGrabFocus.
    TButton(const TRect &bounds, const char *aTitle, ushort aCommand, ushort aFlags) noexcept;
    ~TButton() override;

    void draw() override;
    /// Draws the button raised, or pressed down (shifted right, no shadow).
    void drawState(Boolean down);
    TPalette &getPalette() const override;
    void handleEvent(TEvent &event) override;
    /// Takes the default role (enable) or gives it back to the bfDefault button.
    void makeDefault(Boolean enable);
    /// Puts the command as an evCommand into the pending slot, or with bfBroadcast sends it
    /// as a broadcast to the owner; infoPtr is the button either way.
    virtual void press();
    void setState(ushort aState, Boolean enable) override;

    const char *title;

protected:
    ushort command;
    uchar flags;
    Boolean amDefault;
};
