#pragma once
// TWindowInit and TWindow: a framed, movable group on the desktop.

#include <tvision/tgroup.h>

class TFrame;
class TScrollBar;

/// The virtual base that hands a window its frame factory. Every class derived from
/// TWindow names it in its constructor: TWindowInit(&TMyWindow::initFrame).
class TWindowInit
{
public:
    explicit TWindowInit(TFrame *(*cFrame)(TRect));

protected:
    TFrame *(*createFrame)(TRect);
};

class TWindow : public TGroup, public virtual TWindowInit
{
public:
    TWindow(const TRect &bounds, const char *aTitle, short aNumber) noexcept;
    ~TWindow() override;
    void shutDown() override;

    /// Destroys the window when valid(cmClose) agrees.
    virtual void close();
    TPalette &getPalette() const override;
    /// The title (maxSize is not used: the frame cuts it to fit).
    virtual const char *getTitle(short maxSize);
    /// cmResize (keyboard move and resize), cmClose, cmZoom, Tab and Shift-Tab,
    /// cmSelectWindowNum.
    void handleEvent(TEvent &event) override;
    static TFrame *initFrame(TRect r);
    void setState(ushort aState, Boolean enable) override;
    void sizeLimits(TPoint &min, TPoint &max) override;
    /// A scroll bar on the right (sbVertical) or bottom (sbHorizontal) side of the frame,
    /// inserted into the window; sbHandleKeyboard lets it take keys in the post-process pass.
    TScrollBar *standardScrollBar(ushort aOptions);
    /// Toggles between the largest size the owner allows and zoomRect.
    virtual void zoom();

    uchar flags;
    TRect zoomRect;
    short number;
    short palette;
    TFrame *frame;
    const char *title;

    /// The smallest window: 16 columns by 6 rows.
    static TPoint minWinSize;
};
