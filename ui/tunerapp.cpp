#include "tunerapp.h"

#include "tunerdialog.h"

#include <radio/radiocard.h>
#include <settings/settings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

uchar seekPending = 0;

namespace
{

TEvent commandEvent(ushort command)
{
    TEvent event{};
    event.what = evCommand;
    event.message.command = command;
    event.message.infoPtr = nullptr;
    return event;
}

/// Over the whole screen: while the screen is too small, blank with one centred line.
class TTooSmallNote : public TView
{
public:
    explicit TTooSmallNote(const TRect &bounds) noexcept : TView(bounds)
    {
        growMode = gfGrowHiX | gfGrowHiY;
        if (!screenTooSmall())
            hide();
    }

    TPalette &getPalette() const override
    {
        // The desktop's background colour.
        static TPalette palette("\x01", 1);
        return palette;
    }

    void changeBounds(const TRect &bounds) override
    {
        TView::changeBounds(bounds);
        if (screenTooSmall())
            show();
        else
            hide();
    }

    void draw() override
    {
        const TColorAttr color = TColorAttr(getColor(1) & 0xFF);
        const int width = std::min(size.x, maxViewWidth);
        if (width <= 0)
            return;
        char text[160];
        std::snprintf(text, sizeof text,
                      "Окно терминала слишком мало (%d на %d), нужно хотя бы %d на %d."_cp866,
                      size.x, size.y, minTunerWidth, minTunerHeight);
        const int length = int(std::strlen(text));
        TDrawBuffer b;
        for (int y = 0; y < size.y; ++y) {
            b.moveChar(0, ' ', color, ushort(width));
            if (y == (size.y - 1) / 2)
                b.moveStr(ushort(std::max(0, (width - length) / 2)), text, color);
            writeLine(0, short(y), short(width), 1, b);
        }
    }
};

} // namespace

bool screenTooSmall()
{
    return TScreen::screenWidth < minTunerWidth || TScreen::screenHeight < minTunerHeight;
}

TTunerApp::TTunerApp() noexcept
    : TProgInit(&TProgram::initStatusLine, &TProgram::initMenuBar, &TTunerApp::initDeskTop),
      seekStopEvent(commandEvent(cmSeekStop)), seekStepEvent(commandEvent(cmSeekStep))
{
    tooSmallNote = new TTooSmallNote(getExtent());
    insert(tooSmallNote);
}

TTunerApp::~TTunerApp() = default;

TDeskTop *TTunerApp::initDeskTop(TRect r)
{
    return new TDeskTop(r);
}

void TTunerApp::runTunerDialog()
{
    TRect r = getExtent();
    // The screen is checked before the run starts; should it have shrunk since, the dialog
    // still gets the room its controls need.
    r.b.x = std::max(r.b.x, r.a.x + minTunerWidth);
    r.b.y = std::max(r.b.y, r.a.y + minTunerHeight);
    auto *dialog = new TTunerDialog(r, "FM Радио Тюнер"_cp866, presetFreqs, presetNames);
    if (validView(dialog)) {
        deskTop->execView(dialog);
        dialog->getData(&settings);
        TObject::destroy(dialog);
    }
}

void TTunerApp::idle()
{
    // What idle sets off can hold the loop for the card's waits: the station test of a seek
    // step, or the first tuning to the focused preset, which the library's idle processing
    // leads to when the dialog has just opened. The screen reaches the terminal first, so that
    // the dialog shows at once and the user sees the seek move.
    resetCursor();
    TScreen::flushScreen();
    if (seekPending) {
        seekPending = 0;
        putEvent(probeStation() != 0 ? seekStopEvent : seekStepEvent);
    } else if (deskTop) {
        message(deskTop, evBroadcast, cmTunerIdle, nullptr);
    }
    TProgram::idle();
}
