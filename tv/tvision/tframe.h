#pragma once
// TFrame: the border of a window, with its title, number and icons.

#include <tvision/tview.h>

class TFrame : public TView
{
public:
    explicit TFrame(const TRect &bounds) noexcept;

    void draw() override;
    TPalette &getPalette() const override;
    /// The close icon, the zoom icon (or a double click on the top row), moving by the top
    /// row and resizing by the bottom corners.
    void handleEvent(TEvent &event) override;
    void setState(ushort aState, Boolean enable) override;

private:
    void frameLine(TDrawBuffer &frameBuf, int y, int n, TColorAttr color);
    void dragWindow(TEvent &event, uchar mode);
};
