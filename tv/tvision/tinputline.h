#pragma once
// TInputLine: a one-row text editor over a CP866 buffer.

#include <tvision/tview.h>

class TInputLine : public TView
{
public:
    /// limit counts the terminating zero: the buffer holds limit bytes, maxLen = limit - 1.
    TInputLine(const TRect &bounds, uint limit) noexcept;
    ~TInputLine() override;

    /// maxLen + 1 bytes.
    ushort dataSize() override;
    void draw() override;
    void getData(void *rec) override;
    TPalette &getPalette() const override;
    void handleEvent(TEvent &event) override;
    /// Selects the whole text with the cursor at its end (enable), or nothing with the
    /// cursor at the start; scroll also brings the cursor into view.
    void selectAll(Boolean enable, Boolean scroll = True);
    /// Copies up to maxLen characters, then selects them all.
    void setData(void *rec) override;
    void setState(ushort aState, Boolean enable) override;
    /// maxLen = aMaxLen (at most 65534), the buffer grown to hold it when it is too small; the
    /// text is kept.
    void setMaxLen(int aMaxLen);
    /// The cursor stays in the text area whatever the new width.
    void changeBounds(const TRect &bounds) override;
    Boolean valid(ushort command) override;

    /// The text, always terminated. maxLen may be lowered after construction; the text
    /// never grows past it nor past the buffer (only setMaxLen grows the buffer).
    char *data;
    int maxLen;
    int curPos;
    int firstPos;
    int selStart;
    int selEnd;

private:
    int capacity() const;
    Boolean canScroll(int delta);
    int mouseDelta(TEvent &event);
    int mousePos(TEvent &event);
    void deleteSelect();
    void adjustSelectBlock();
    void handleMouse(TEvent &event);
    void handleKey(TEvent &event);
    /// One editing key (c its character); false when the key is not the line's.
    bool editKey(ushort key, uchar c, int len);
    void insertChar(uchar c);
    int textLength();

    uint bufSize;
    int anchor;
};
