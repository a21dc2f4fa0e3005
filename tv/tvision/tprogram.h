#pragma once
// TProgInit, TProgram and TApplication.

#include <tvision/tgroup.h>

class TStatusLine;
class TMenuBar;
class TDeskTop;
class TDialog;
class TWindow;

class TProgInit
{
public:
    TProgInit(TStatusLine *(*cStatusLine)(TRect), TMenuBar *(*cMenuBar)(TRect),
              TDeskTop *(*cDeskTop)(TRect));

protected:
    TStatusLine *(*createStatusLine)(TRect);
    TMenuBar *(*createMenuBar)(TRect);
    TDeskTop *(*createDeskTop)(TRect);
};

/// The program: its constructor takes the terminal and creates, each over the full extent
/// and each in front of the ones before, the status line, the menu bar and the desktop.
class TProgram : public TGroup, public virtual TProgInit
{
public:
    TProgram() noexcept;
    ~TProgram() override;

    virtual Boolean canMoveFocus();
    virtual ushort executeDialog(TDialog *dialog, void *data = nullptr);
    void getEvent(TEvent &event) override;
    TPalette &getPalette() const override;
    void handleEvent(TEvent &event) override;
    /// Called by getEvent whenever no event is waiting.
    virtual void idle();
    virtual void initScreen();
    virtual void outOfMemory();
    void putEvent(TEvent &event) override;
    virtual void run();
    virtual TWindow *insertWindow(TWindow *window);
    TView *validView(TView *p);
    void shutDown() override;
    virtual void suspend() {}
    virtual void resume() {}
    /// SIGTERM or SIGHUP: the terminal is already given back. By default the modal view
    /// is ended as its close command ends it (cmClose), and the program itself as by cmQuit.
    virtual void terminate();

    static TStatusLine *initStatusLine(TRect r);
    static TMenuBar *initMenuBar(TRect r);
    static TDeskTop *initDeskTop(TRect r);

    static TProgram *application;
    static TStatusLine *statusLine;
    static TMenuBar *menuBar;
    static TDeskTop *deskTop;
    /// Ms that getEvent waits at most for input when idle posted nothing; negative (the
    /// default): no limit, the wait ends for input, a signal or a time asked with
    /// TEventQueue::wakeAt, so the program left alone does not run at all.
    static int eventTimeoutMs;

protected:
    static TEvent pending;

private:
    static TRect takeTerminal();
    void screenResized();
    /// Set once the terminal asked the program to end; terminate() is asked again each time
    /// the loop would wait, until a modal view (or the program) has ended on it.
    static bool terminateRequested;
};

class TApplication : public TProgram
{
public:
    TApplication() noexcept;
    ~TApplication() override;
    void suspend() override;
    void resume() override;
};
