#include <tvision/tprogram.h>

#include <tvision/keys.h>
#include <tvision/libraryreports.h>
#include <tvision/tdesktop.h>
#include <tvision/teventqueue.h>
#include <tvision/tmenubar.h>
#include <tvision/tscreen.h>
#include <tvision/tstatusline.h>

#include <cstdint>

namespace
{

// The application's colours: the desktop, menu and status line (1-7), the blue, cyan and
// gray windows (8-31), the gray, blue and cyan dialogs (32-63, 64-95, 96-127) and the help
// window (128-135). Each byte is a BIOS attribute, background * 16 + foreground.
constexpr char appColor[] = "\x71\x70\x78\x74\x20\x28\x24\x17\x1F\x1A\x31\x31\x1E\x71\x1F"
                            "\x37\x3F\x3A\x13\x13\x3E\x21\x3F\x70\x7F\x7A\x13\x13\x70\x7F\x7E"
                            "\x70\x7F\x7A\x13\x13\x70\x70\x7F\x7E\x20\x2B\x2F\x78\x2E\x70\x30"
                            "\x3F\x3E\x1F\x2F\x1A\x20\x72\x31\x31\x30\x2F\x3E\x31\x13\x38\x00"
                            "\x17\x1F\x1A\x71\x71\x1E\x17\x1F\x1E\x20\x2B\x2F\x78\x2E\x10\x30"
                            "\x3F\x3E\x70\x2F\x7A\x20\x12\x31\x31\x30\x2F\x3E\x31\x13\x38\x00"
                            "\x37\x3F\x3A\x13\x13\x3E\x30\x3F\x3E\x20\x2B\x2F\x78\x2E\x30\x70"
                            "\x7F\x7E\x1F\x2F\x1A\x20\x32\x31\x71\x70\x2F\x7E\x71\x13\x38\x00"
                            "\x37\x3F\x3A\x13\x13\x30\x3E\x1E";
static_assert(sizeof appColor - 1 == 135);

// Once the terminal asked the program to end, its modal view is asked again after each wait
// until one ends on it; those waits are this short, since a terminal given back sends nothing
// that would end them.
constexpr int terminateRepeatMs = 20;

Boolean hasMouse(TView *p, void *event)
{
    return p->containsMouse(*static_cast<TEvent *>(event));
}

} // namespace

TProgram *TProgram::application = nullptr;
TStatusLine *TProgram::statusLine = nullptr;
TMenuBar *TProgram::menuBar = nullptr;
TDeskTop *TProgram::deskTop = nullptr;
int TProgram::eventTimeoutMs = -1;
TEvent TProgram::pending = {};
bool TProgram::terminateRequested = false;

TProgInit::TProgInit(TStatusLine *(*cStatusLine)(TRect), TMenuBar *(*cMenuBar)(TRect),
                     TDeskTop *(*cDeskTop)(TRect))
    : createStatusLine(cStatusLine), createMenuBar(cMenuBar), createDeskTop(cDeskTop)
{
}

TRect TProgram::takeTerminal()
{
    // The terminal is taken here, when the program is built, and not at static
    // initialisation: the program gives up its privileges and reads its settings first.
    if (!TScreen::resume())
        tvreport::noTerminal(); // the platform has said why
    return TRect(0, 0, TScreen::screenWidth, TScreen::screenHeight);
}

TProgram::TProgram() noexcept
    : TProgInit(&TProgram::initStatusLine, &TProgram::initMenuBar, &TProgram::initDeskTop),
      TGroup(takeTerminal())
{
    application = this;
    pending.what = evNothing;
    terminateRequested = false;
    initScreen();
    state = sfVisible | sfSelected | sfFocused | sfModal | sfExposed;
    options = 0;
    // Each part gets the whole extent and goes in front of the ones before it, so the
    // desktop is frontmost; the library's own factories trim their rows from it.
    const TRect r = getExtent();
    if (createStatusLine && (statusLine = createStatusLine(r)) != nullptr)
        insert(statusLine);
    if (createMenuBar && (menuBar = createMenuBar(r)) != nullptr)
        insert(menuBar);
    if (createDeskTop && (deskTop = createDeskTop(r)) != nullptr)
        insert(deskTop);
}

TProgram::~TProgram()
{
    if (application == this)
        application = nullptr;
    statusLine = nullptr;
    menuBar = nullptr;
    deskTop = nullptr;
    pending.what = evNothing;
    // Off the screen: the children end without drawing.
    state &= ~sfExposed;
    TScreen::suspend();
}

Boolean TProgram::canMoveFocus()
{
    return deskTop ? deskTop->valid(cmReleasedFocus) : True;
}

void TProgram::getEvent(TEvent &event)
{
    for (;;) {
        if (pending.what != evNothing) {
            event = pending;
            pending.what = evNothing;
            break;
        }
        event.getMouseEvent();
        if (event.what != evNothing)
            break;
        event.getKeyEvent();
        if (event.what != evNothing)
            break;
        TRawInput::Kind kind;
        if (TEventQueue::getSystemInput(kind)) {
            if (kind == TRawInput::resize) {
                screenResized();
            } else {
                terminateRequested = true;
                terminate();
            }
            continue;
        }
        idle();
        if (pending.what != evNothing) {
            // What idle posted (a seek step) runs at once, at the card's speed.
            event = pending;
            pending.what = evNothing;
            break;
        }
        resetCursor();
        TScreen::flushScreen();
        TEventQueue::waitForEvents(terminateRequested ? terminateRepeatMs : eventTimeoutMs);
        if (terminateRequested && pending.what == evNothing)
            terminate();
        event.what = evNothing;
        break;
    }
    // The status line sees keys (and clicks on it) first, whether it shows or not, so its
    // keys work inside every modal view.
    if (statusLine) {
        if ((event.what & evKeyDown) ||
            ((event.what & evMouseDown) && firstThat(hasMouse, &event) == statusLine))
            statusLine->handleEvent(event);
    }
}

TPalette &TProgram::getPalette() const
{
    static TPalette color(appColor, sizeof appColor - 1);
    return color;
}

void TProgram::handleEvent(TEvent &event)
{
    if (event.what == evKeyDown) {
        const char c = getAltChar(event.keyDown.keyCode);
        if (c >= '1' && c <= '9') {
            if (message(deskTop, evBroadcast, cmSelectWindowNum,
                        reinterpret_cast<void *>(std::intptr_t(c - '0'))))
                clearEvent(event);
        }
    }
    TGroup::handleEvent(event);
    if (event.what == evCommand && event.message.command == cmQuit) {
        endModal(cmQuit);
        clearEvent(event);
    }
}

void TProgram::idle()
{
    if (statusLine)
        statusLine->update();
    if (commandSetChanged) {
        message(this, evBroadcast, cmCommandSetChanged, nullptr);
        commandSetChanged = False;
    }
}

void TProgram::initScreen()
{
    shadowSize = {2, 1};
}

void TProgram::outOfMemory() {}

void TProgram::putEvent(TEvent &event)
{
    pending = event;
}

void TProgram::run()
{
    execute();
}

TView *TProgram::validView(TView *p)
{
    if (!p)
        return nullptr;
    if (!p->valid(cmValid)) {
        destroy(p);
        return nullptr;
    }
    return p;
}

void TProgram::shutDown()
{
    statusLine = nullptr;
    menuBar = nullptr;
    deskTop = nullptr;
    TGroup::shutDown();
}

void TProgram::terminate()
{
    TEvent event{};
    event.what = evCommand;
    event.message.command = TopView() != this ? cmClose : cmQuit;
    event.message.infoPtr = nullptr;
    putEvent(event);
}

void TProgram::screenResized()
{
    TScreen::updateSize();
    TRect r(0, 0, TScreen::screenWidth, TScreen::screenHeight);
    changeBounds(r);
    drawView();
}

TStatusLine *TProgram::initStatusLine(TRect r)
{
    r.a.y = r.b.y - 1;
    return new TStatusLine(r, *new TStatusDef(0, 0xFFFF) +
                                  *new TStatusItem("~Alt-X~ Exit", kbAltX, cmQuit) +
                                  *new TStatusItem(nullptr, kbF10, cmMenu) +
                                  *new TStatusItem(nullptr, kbAltF3, cmClose) +
                                  *new TStatusItem(nullptr, kbF5, cmZoom) +
                                  *new TStatusItem(nullptr, kbCtrlF5, cmResize));
}

TMenuBar *TProgram::initMenuBar(TRect r)
{
    r.b.y = r.a.y + 1;
    return new TMenuBar(r);
}

TDeskTop *TProgram::initDeskTop(TRect r)
{
    r.a.y++;
    r.b.y--;
    return new TDeskTop(r);
}

TApplication::TApplication() noexcept
    : TProgInit(&TApplication::initStatusLine, &TApplication::initMenuBar,
                &TApplication::initDeskTop)
{
}

TApplication::~TApplication() = default;

void TApplication::suspend()
{
    TScreen::suspend();
}

void TApplication::resume()
{
    if (!TScreen::resume())
        return;
    TRect r(0, 0, TScreen::screenWidth, TScreen::screenHeight);
    if (r != getBounds())
        changeBounds(r);
    redraw();
}
