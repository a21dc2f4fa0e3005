/*
 * Makes a view a container: it passes drawing, events, state changes and data transfer on to the
 * views inserted into it, and current is the one that is selected. A modal run goes through
 * execView and execute, and ends when endModal supplies the command kept in endState.
 */
#pragma once
// TGroup: a view that holds views.

#include <tvision/tview.h>

class TGroup : public TView
{
public:
    explicit TGroup(const TRect &bounds) noexcept;
    ~TGroup() override;
    void shutDown() override;

    ushort execView(TView *p);
    ushort execute() override;
    void awaken();
    void insertView(TView *p, TView *target);
    void remove(TView *p);
    void removeView(TView *p);
    void resetCurrent();
    void setCurrent(TView *p, selectMode mode);
    void selectNext(Boolean forwards);
    // The callback is a plain function pointer and cannot capture, so whatever context it needs
    // travels through args.
    TView *firstThat(Boolean (*func)(TView *, void *), void *args);
    Boolean focusNext(Boolean forwards);
    void forEach(void (*func)(TView *, void *), void *args);
    void insert(TView *p);
    void insertBefore(TView *p, TView *target);
    TView *at(int index);
    TView *firstMatch(ushort aState, ushort aOptions);
    int indexOf(TView *p);
    TView *first();

    void setState(ushort aState, Boolean enable) override;
    void handleEvent(TEvent &event) override;
    void drawSubViews(TView *p, TView *bottom);
    void changeBounds(const TRect &bounds) override;
    ushort dataSize() override;
    void getData(void *rec) override;
    void setData(void *rec) override;
    void draw() override;
    void redraw();
    // Calls nest through lockFlag, so pair each with an unlock.
    void lock();
    void unlock();
    void resetCursor() override;
    void endModal(ushort command) override;
    virtual void eventError(TEvent &event);
    ushort getHelpCtx() override;
    Boolean valid(ushort command) override;

    TView *current;
    TView *last;
    TRect clip;
    phaseType phase;
    uchar lockFlag;
    ushort endState;
};
