/*
 * Gives everything on the screen its shared behaviour: placement within an owner, state bits,
 * event handling and clipped drawing. Derived classes plug in by overriding virtuals such as draw,
 * handleEvent, getPalette and valid. The owner and next links tie a view into its group, while the
 * command set is static and therefore shared by the whole program.
 */
#pragma once
// TView, the base of everything on the screen, and message().

#include <tvision/drawbuf.h>
#include <tvision/objects.h>
#include <tvision/tcommandset.h>
#include <tvision/tevent.h>
#include <tvision/tpoint.h>

class TGroup;

class TView : public TObject
{
public:
    // The values do not follow delivery order: the pre-process pass runs before the focused view
    // gets the event, the post-process pass after it.
    enum phaseType { phFocused, phPreProcess, phPostProcess };
    enum selectMode { normalSelect, enterSelect, leaveSelect };

    explicit TView(const TRect &bounds) noexcept;
    ~TView() override;
    void shutDown() override;

    virtual void sizeLimits(TPoint &min, TPoint &max);
    // Bounds are in the owner's coordinates, the extent in the view's own: origin (5, 3) and size
    // (10, 4) give (5, 3, 15, 7) and (0, 0, 10, 4).
    TRect getBounds() const;
    TRect getExtent() const;
    TRect getClipRect() const;
    Boolean mouseInView(TPoint mouse);
    Boolean containsMouse(TEvent &event);

    void locate(TRect &bounds);
    virtual void dragView(TEvent &event, uchar mode, TRect &limits, TPoint minSize, TPoint maxSize);
    virtual void calcBounds(TRect &bounds, TPoint delta);
    // Override this to react to a new size; setBounds is not virtual.
    virtual void changeBounds(const TRect &bounds);
    void growTo(int x, int y);
    void moveTo(int x, int y);
    void setBounds(const TRect &bounds);

    virtual ushort getHelpCtx();
    virtual Boolean valid(ushort command);

    void hide();
    void show();
    virtual void draw();
    void drawView();
    Boolean exposed();
    Boolean focus();
    void hideCursor();
    void drawHide(TView *lastView);
    void drawShow(TView *lastView);
    void drawUnderRect(TRect &r, TView *lastView);
    void drawUnderView(Boolean doShadow, TView *lastView);

    virtual ushort dataSize();
    // rec carries no length, so the caller must provide at least dataSize() bytes.
    virtual void getData(void *rec);
    virtual void setData(void *rec);

    void blockCursor();
    void normalCursor();
    virtual void resetCursor();
    void setCursor(int x, int y);
    void showCursor();
    void drawCursor();

    // Leaves this view in infoPtr, which is how message() can return the view that handled the
    // event.
    void clearEvent(TEvent &event);
    Boolean eventAvail();
    virtual void getEvent(TEvent &event);
    virtual void handleEvent(TEvent &event);
    virtual void putEvent(TEvent &event);

    static Boolean commandEnabled(ushort command);
    static void disableCommands(TCommandSet &commands);
    static void enableCommands(TCommandSet &commands);
    static void disableCommand(ushort command);
    static void enableCommand(ushort command);
    static void getCommands(TCommandSet &commands);
    static void setCommands(TCommandSet &commands);
    static void setCmdState(TCommandSet &commands, Boolean enable);

    virtual void endModal(ushort command);
    virtual ushort execute();

    TAttrPair getColor(ushort color);
    virtual TPalette &getPalette() const;
    virtual TColorAttr mapColor(uchar index);

    Boolean getState(ushort aState) const;
    void select();
    virtual void setState(ushort aState, Boolean enable);

    void keyEvent(TEvent &event);
    // Made for loops that track a held button: it waits for an event in mask and returns False
    // once the button is released.
    Boolean mouseEvent(TEvent &event, ushort mask);

    TPoint makeGlobal(TPoint source);
    TPoint makeLocal(TPoint source);

    TView *nextView();
    TView *prevView();
    TView *prev();
    void makeFirst();
    void putInFrontOf(TView *target);
    TView *TopView();

    // Reads w * h cells, row after row, whereas writeLine repeats one row: for w 10 and h 3 that
    // is 30 cells against 10.
    void writeBuf(int x, int y, int w, int h, const void *buf);
    void writeBuf(int x, int y, int w, int h, const TDrawBuffer &buf);
    void writeChar(int x, int y, char c, uchar color, int count);
    void writeLine(int x, int y, int w, int h, const TDrawBuffer &buf);
    void writeLine(int x, int y, int w, int h, const void *buf);
    void writeStr(int x, int y, const char *str, uchar color);

    TView *next;
    TPoint size;
    ushort options;
    ushort eventMask;
    // Change it through setState, which derived classes override to react; a direct write bypasses
    // them.
    ushort state;
    // Relative to the owner, so makeGlobal has to add the origins up the owner chain.
    TPoint origin;
    TPoint cursor;
    uchar growMode;
    uchar dragMode;
    ushort helpCtx;
    TGroup *owner;

    static Boolean commandSetChanged;
    static TCommandSet curCommandSet;
    static uchar errorAttr;
    /// The view that execView runs (the modal view), or null.
    static TView *theTopView;
    /// A shadow covers shadowSize.x columns right of a view and shadowSize.y rows below it;
    /// the cells there keep their characters and take shadowAttr.
    static TPoint shadowSize;
    static uchar shadowAttr;
};

/// Builds an event and hands it straight to receiver->handleEvent (no queue). Returns the
/// event's infoPtr when the receiver cleared it (normally the view that handled it), else null.
void *message(TView *receiver, ushort what, ushort command, void *infoPtr);
