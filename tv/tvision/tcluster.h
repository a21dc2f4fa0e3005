#pragma once
// TCluster: a group of items (check boxes and the like) in columns, one of them the
// selected item "sel".

#include <tvision/objects.h>
#include <tvision/tsitem.h>
#include <tvision/tview.h>

class TCluster : public TView
{
public:
    /// Takes over the TSItem chain: the strings are copied and the chain is deleted.
    TCluster(const TRect &bounds, TSItem *aStrings) noexcept;
    ~TCluster() override;

    ushort dataSize() override;
    /// Draws every item as its icon (5 cells, marker at the third) and its label.
    void drawBox(const char *icon, char marker);
    /// As drawBox, the marker of item i being marker[multiMark(i)].
    void drawMultiBox(const char *icon, const char *marker);
    void getData(void *rec) override;
    ushort getHelpCtx() override;
    TPalette &getPalette() const override;
    void handleEvent(TEvent &event) override;
    virtual Boolean mark(int item);
    virtual uchar multiMark(int item);
    virtual void press(int item);
    virtual void movedTo(int item);
    void setData(void *rec) override;
    void setState(ushort aState, Boolean enable) override;
    /// Enables or disables the items whose bits are set in aMask; a cluster with no item
    /// enabled cannot be selected. Items 32 and up cannot be enabled.
    virtual void setButtonState(ulong aMask, Boolean enable);
    Boolean buttonState(int item);

protected:
    uint32_t value;
    uint32_t enableMask;
    int sel;
    TNSCollection *strings;

private:
    int column(int item);
    int findSel(TPoint p);
    int row(int item);
    void moveSel(int item);
    void handleMouse(TEvent &event);
    void handleKey(TEvent &event);
    /// The item an arrow key moves sel to: the next enabled one that way, else sel; -1 when
    /// no item is enabled.
    int nextEnabled(ushort key);
    /// Presses the item whose hot key this is; false when the key is no item's.
    bool pressHotKey(TEvent &event, bool focused);
    int count() const;
};
