#include "tunerapp.h"

#include "tunerdialog.h"

#include <radio/radiocard.h>
#include <settings/settings.h>

#include <algorithm>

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

} // namespace

TTunerApp::TTunerApp() noexcept
    : TProgInit(&TProgram::initStatusLine, &TProgram::initMenuBar, &TTunerApp::initDeskTop),
      seekStopEvent(commandEvent(cmSeekStop)), seekStepEvent(commandEvent(cmSeekStep))
{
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
