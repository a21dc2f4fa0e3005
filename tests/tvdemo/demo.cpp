// tvdemo: a small program of the Turbo Vision-compatible library, run in a real terminal by
// the end-to-end test. It shows the desktop's background, a status line, and one line each
// for the last key and the last mouse button event the program received, so that the test can
// read from the screen what arrived.
//
// Adding a part to the demo: a view or dialog goes into TDemoApp's constructor (or a command
// of its handleEvent, with a status line key), and its text into the test's expected screen.

#define Uses_TApplication
#define Uses_TDeskTop
#define Uses_TStatusLine
#define Uses_TKeys
#include <tvision/tv.h>

#include <cstdio>
#include <cstring>

namespace
{

/// One line of text at the top of the desktop, white on blue.
class TInfoLine : public TView
{
public:
    TInfoLine(const TRect &bounds, const char *aLabel) : TView(bounds), label(aLabel)
    {
        growMode = gfGrowHiX;
        text[0] = 0;
    }

    void setText(const char *aText)
    {
        std::snprintf(text, sizeof text, "%s", aText);
        drawView();
    }

    void draw() override
    {
        TDrawBuffer b;
        b.moveChar(0, ' ', 0x1F, ushort(size.x));
        ushort x = b.moveStr(1, label, 0x1F);
        b.moveStr(ushort(1 + x + 1), text, 0x1E);
        writeLine(0, 0, ushort(size.x), 1, b);
    }

private:
    const char *label;
    char text[64];
};

class TDemoApp : public TApplication
{
public:
    TDemoApp();

    static TStatusLine *initStatusLine(TRect r);
    /// Shows every key and mouse button event on its line before it is routed on.
    void getEvent(TEvent &event) override;

private:
    TInfoLine *keyLine;
    TInfoLine *mouseLine;
};

TDemoApp::TDemoApp()
    : TProgInit(&TDemoApp::initStatusLine, &TProgram::initMenuBar, &TProgram::initDeskTop)
{
    TRect r = deskTop->getExtent();
    keyLine = new TInfoLine(TRect(r.a.x, r.a.y, r.b.x, r.a.y + 1), "Клавиша:"_cp866);
    mouseLine = new TInfoLine(TRect(r.a.x, r.a.y + 1, r.b.x, r.a.y + 2), "Мышь:"_cp866);
    deskTop->insert(keyLine);
    deskTop->insert(mouseLine);
}

TStatusLine *TDemoApp::initStatusLine(TRect r)
{
    r.a.y = r.b.y - 1;
    return new TStatusLine(
        r, *new TStatusDef(0, 0xFFFF, new TStatusItem("~Alt-X~ Выход"_cp866, kbAltX, cmQuit)));
}

void TDemoApp::getEvent(TEvent &event)
{
    TApplication::getEvent(event);
    char text[64];
    if (event.what == evKeyDown) {
        uchar c = event.keyDown.charScan.charCode;
        // The character itself only when it is one: a control code would show as a glyph.
        std::snprintf(text, sizeof text, "0x%04X %s%c", event.keyDown.keyCode,
                      c >= 0x20 ? "символ "_cp866 : "", c >= 0x20 ? char(c) : ' ');
        keyLine->setText(text);
    } else if (event.what == evMouseDown || event.what == evMouseUp) {
        std::snprintf(text, sizeof text, "%s %d,%d",
                      event.what == evMouseDown ? "нажатие"_cp866 : "отпускание"_cp866,
                      event.mouse.where.x, event.mouse.where.y);
        mouseLine->setText(text);
    }
}

} // namespace

int main()
{
    TDemoApp app;
    app.run();
    return 0;
}
