#include "tunerrun.h"

#include <settings/settings.h>

#include <app/exitstatus.h>
#include <app/settingsmessages.h>
#include <tvision/tv.h>
#include <ui/tunerapp.h>
#include <ui/tunerdialog.h>

#include <cstdio>
#include <string>

namespace
{

// Takes the terminal for the run. The dialog's controls need at least minTunerWidth by
// minTunerHeight cells: on a smaller terminal the screen is given back and the user is told
// which size it takes. False when the run cannot start (the reason has been said).
bool takeTerminal()
{
    if (!TScreen::resume())
        return false;
    const int width = TScreen::screenWidth, height = TScreen::screenHeight;
    if (width >= minTunerWidth && height >= minTunerHeight)
        return true;
    TScreen::suspend();
    char text[200];
    std::snprintf(text, sizeof text,
                  "Окно терминала слишком мало (%d на %d), нужно хотя бы %d на %d."_cp866, width,
                  height, minTunerWidth, minTunerHeight);
    tellUser(text);
    return false;
}

// Until the dialog shows, a request to end ends the run at once: nothing is there to save
// yet, and a file that takes long to read must not hold the program.
bool endRequested()
{
    return TScreen::platform()->endRequested();
}

} // namespace

int runTuner()
{
    if (!takeTerminal())
        return exitTerminalTooSmall;
    settingsLoadInterrupted = endRequested;
    loadSettings();
    settingsLoadInterrupted = nullptr;
    if (endRequested()) {
        freeSettings();
        TScreen::suspend();
        return 0;
    }
    {
        TTunerApp app;
        app.runTunerDialog();
        applySavePolicy();
    }
    // The application has given the terminal back: what kept the file from being read or
    // saved can be read there now, each reason once.
    const std::string unread = settingsReason(unreadReport());
    if (!unread.empty())
        tellUser(unread.c_str());
    if (const std::string reason = settingsReason(unsavedReport());
        !reason.empty() && reason != unread)
        tellUser(reason.c_str());
    return 0;
}
