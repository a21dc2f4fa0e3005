#pragma once
// TListViewer: rows of items in one or more columns, with a focused item, usually
// scrolled by a vertical scroll bar whose value is the focused item.

#include <tvision/tview.h>

class TScrollBar;

class TListViewer : public TView
{
public:
    TListViewer(const TRect &bounds, ushort aNumCols, TScrollBar *aHScrollBar,
                TScrollBar *aVScrollBar) noexcept;
    void shutDown() override;

    void changeBounds(const TRect &bounds) override;
    void draw() override;
    /// Focuses item and scrolls it into view; moves the vertical bar when there is one.
    virtual void focusItem(int item);
    TPalette &getPalette() const override;
    /// The text of item, at most maxLen characters plus the terminating zero.
    /// The default gives an empty text.
    virtual void getText(char *dest, int item, short maxLen);
    /// By default the focused item is the selected one.
    virtual Boolean isSelected(int item);
    void handleEvent(TEvent &event) override;
    /// Broadcasts cmListItemSelected to the owner, infoPtr = this viewer.
    virtual void selectItem(int item);
    /// range = aRange; the focus goes back to 0 when it lies past the new range.
    void setRange(int aRange);
    /// The scroll bars are shown only while the viewer is active and visible.
    void setState(ushort aState, Boolean enable) override;
    /// focusItem with item clamped into 0 .. range - 1 (nothing when range is 0).
    virtual void focusItemNum(int item);

    TScrollBar *hScrollBar;
    TScrollBar *vScrollBar;
    short numCols;
    // Items are counted in int, so a list of more than 32767 items still shows them all.
    int topItem;
    int focused;
    int range;

    static char separatorChar;

private:
    void showScrollBars();
    /// Moves topItem so that the focused item is shown; true when it moved.
    bool scrollToFocused();
    /// Moves topItem back while rows below the last item stay empty; true when it moved.
    bool fillRows();
    void placeCursor();
    int itemAt(TPoint mouse);
    void handleMouse(TEvent &event);
    void handleWheel(TEvent &event);
    void handleKey(TEvent &event);
    void handleBroadcast(TEvent &event);
};
