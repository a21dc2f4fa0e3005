// tvdemo: a small program of the Turbo Vision-compatible library, run in a real terminal by
// the end-to-end test. It shows the desktop's background, a status line, and one line each
// for the last key and the last mouse button event the program received, so that the test can
// read from the screen what arrived. F2 (a status line key without text) opens a dialog
// with one of each control; when it closes, a third line tells how it ended and what the
// controls held.
//
// Adding a part to the demo: a view or dialog goes into TDemoApp's constructor (or a command
// of its handleEvent, with a status line key), and its text into the test's expected screen.

#define Uses_TApplication
#define Uses_TDeskTop
#define Uses_TStatusLine
#define Uses_TKeys
#define Uses_TDialog
#define Uses_TButton
#define Uses_TStaticText
#define Uses_TLabel
#define Uses_TCheckBoxes
#define Uses_TInputLine
#define Uses_TScrollBar
#define Uses_TListViewer
#include <tvision/tv.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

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

const ushort cmControls = 200;

/// A list of fixed texts.
class TTextList : public TListViewer
{
public:
    TTextList(const TRect &bounds, TScrollBar *aVScrollBar, const char *const *someItems,
              short count)
        : TListViewer(bounds, 1, nullptr, aVScrollBar), items(someItems)
    {
        setRange(count);
    }

    void getText(char *dest, int item, short maxLen) override
    {
        std::snprintf(dest, size_t(maxLen) + 1, "%s", item >= 0 && item < range ? items[item] : "");
    }

private:
    const char *const *items;
};

/// The dialog of every control, with the ones whose state the demo reports afterwards.
struct TControlsDialog {
    TDialog *dialog;
    TInputLine *name;
    TCheckBoxes *boxes;
    TTextList *list;
    TScrollBar *bar;
};

TControlsDialog makeControlsDialog()
{
    static const char *const stations[] = {"87.50",  "91.20",  "95.00", "100.10",
                                           "101.70", "104.30", "107.40"};
    TControlsDialog c;
    c.dialog = new TDialog(TRect(15, 3, 65, 20), "Элементы"_cp866);
    TDialog *d = c.dialog;
    d->insert(new TStaticText(TRect(2, 2, 48, 3), "\x03Все элементы библиотеки"_cp866));
    c.name = new TInputLine(TRect(10, 4, 31, 5), 21);
    d->insert(new TLabel(TRect(2, 4, 9, 5), "~И~мя"_cp866, c.name));
    d->insert(c.name);
    c.boxes = new TCheckBoxes(TRect(2, 6, 22, 8),
                              new TSItem("~З~вук"_cp866, new TSItem("~П~оиск"_cp866, nullptr)));
    d->insert(c.boxes);
    auto *listBar = new TScrollBar(TRect(45, 6, 46, 11));
    c.list = new TTextList(TRect(26, 6, 45, 11), listBar, stations, 7);
    d->insert(listBar);
    d->insert(c.list);
    c.bar = new TScrollBar(TRect(2, 10, 22, 11));
    c.bar->setParams(0, 0, 20, 5, 1);
    c.bar->options |= ofSelectable;
    d->insert(new TLabel(TRect(2, 9, 12, 10), "~Ш~кала"_cp866, c.bar));
    d->insert(c.bar);
    d->insert(new TButton(TRect(10, 13, 20, 15), "~Д~а"_cp866, cmOK, bfDefault));
    d->insert(new TButton(TRect(24, 13, 36, 15), "Отмена"_cp866, cmCancel, bfNormal));
    d->selectNext(False); // the focus on the first control, the input line
    return c;
}

class TDemoApp : public TApplication
{
public:
    TDemoApp();

    static TStatusLine *initStatusLine(TRect r);
    /// Shows every key and mouse button event on its line before it is routed on.
    void getEvent(TEvent &event) override;
    void handleEvent(TEvent &event) override;

private:
    void runControlsDialog();

    TInfoLine *keyLine;
    TInfoLine *mouseLine;
    TInfoLine *dialogLine = nullptr;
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
        r, *new TStatusDef(0, 0xFFFF, new TStatusItem("~Alt-X~ Выход"_cp866, kbAltX, cmQuit)) +
               *new TStatusItem(nullptr, kbF2, cmControls) +
               *new TStatusItem(nullptr, kbAltF3, cmClose));
}

void TDemoApp::handleEvent(TEvent &event)
{
    TApplication::handleEvent(event);
    if (event.what == evCommand && event.message.command == cmControls) {
        clearEvent(event);
        runControlsDialog();
    }
}

void TDemoApp::runControlsDialog()
{
    TControlsDialog c = makeControlsDialog();
    const ushort result = deskTop->execView(c.dialog);
    char text[64];
    std::snprintf(text, sizeof text, "%d %s %d%d %d %d", int(result), c.name->data,
                  int(c.boxes->mark(0)), int(c.boxes->mark(1)), c.list->focused, c.bar->value);
    TObject::destroy(c.dialog);
    if (!dialogLine) {
        TRect r = deskTop->getExtent();
        dialogLine = new TInfoLine(TRect(r.a.x, r.a.y + 2, r.b.x, r.a.y + 3), "Диалог:"_cp866);
        deskTop->insert(dialogLine);
    }
    dialogLine->setText(text);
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

// The demo's own words for what the library reports: one line on standard error, then status 2
// (no terminal) or 3 (a fault).
class TDemoReports final : public TLibraryReports
{
public:
    void terminalRefused(TTerminalRefusal why, std::string_view term) override
    {
        static const char *const reasons[] = {
            "not a terminal", "TERM is not set", "the terminal's modes cannot be read",
            "unknown terminal type", "the terminal cannot place the cursor"};
        std::string shown; // printable ASCII only: nothing of TERM may act on the terminal
        for (char c : term)
            shown += c >= 0x20 && c < 0x7F ? c : '?';
        std::fprintf(stderr, "tvdemo: no terminal: %s%s%s\n", reasons[int(why)],
                     shown.empty() ? "" : ": ", shown.c_str());
    }
    void noTerminal() override { std::exit(2); }
    void collectionFault(TCollectionFault) override
    {
        std::fputs("tvdemo: a collection was misused\n", stderr);
        std::exit(3);
    }
};

} // namespace

int main()
{
    static TDemoReports reports;
    setLibraryReports(&reports);
    TDemoApp app;
    app.run();
    return 0;
}
