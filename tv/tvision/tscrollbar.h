#pragma once
// TScrollBar: a vertical (width 1) or horizontal bar with arrows, page areas and an
// indicator; it tells its owner of every change of its value with cmScrollBarChanged.

#include <tvision/tview.h>

typedef char TScrollChars[5]; ///< first arrow, second arrow, page area, indicator, empty range

class TScrollBar : public TView
{
public:
    /// Width 1 makes a vertical bar, anything else a horizontal one. It is not selectable;
    /// set ofSelectable (or ofPostProcess) for it to take keys.
    explicit TScrollBar(const TRect &bounds) noexcept;

    void draw() override;
    TPalette &getPalette() const override;
    /// Mouse: arrows and page areas step (repeating while held), the indicator is dragged
    /// live, the wheel steps by 3 arrow steps. Keys: arrows, pages, ends.
    void handleEvent(TEvent &event) override;
    /// Broadcasts cmScrollBarChanged to the owner (called when the value changed).
    virtual void scrollDraw();
    /// The change that a part (sbLeftArrow .. sbPageDown) makes.
    virtual int scrollStep(int part);
    /// Sets everything at once: max is kept at least min, the value is clamped into the
    /// range. Redraws when value, min or max changed; broadcasts when the value changed.
    void setParams(int aValue, int aMin, int aMax, int aPgStep, int aArStep);
    void setRange(int aMin, int aMax);
    void setStep(int aPgStep, int aArStep);
    void setValue(int aValue);

    void drawPos(int pos);
    /// The indicator's cell, 1 .. getSize() - 2.
    int getPos();
    /// The length along the bar, at least 3.
    int getSize();

    int value;
    TScrollChars chars;
    int minVal;
    int maxVal;
    int pgStep;
    int arStep;

    static TScrollChars vChars;
    static TScrollChars hChars;

private:
    int getPartCode(TPoint mouse, int pos, int n);
    int positionValue(int p, int n);
    void stepBy(int delta);
    void handleWheel(TEvent &event);
    void handleMouse(TEvent &event);
    void handleKey(TEvent &event);
    /// The part (sbLeftArrow .. sbPageDown) whose step a key makes; -1 for other keys.
    int keyPart(ushort key) const;
};
