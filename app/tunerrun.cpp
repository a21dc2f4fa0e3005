#include "tunerrun.h"

#include <settings/settings.h>

#include <app/exitstatus.h>
#include <tvision/tv.h>
#include <ui/tunerapp.h>
#include <ui/tunerdialog.h>

#include <cstdio>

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

} // namespace

int runTuner()
{
    if (!takeTerminal())
        return exitTerminalTooSmall;
    loadSettings();
    {
        TTunerApp app;
        app.runTunerDialog();
        applySavePolicy();
    }
    // The application has given the terminal back: what kept the file from being saved can
    // be read there now.
    if (const char *reason = unsavedReason())
        tellUser(reason);
    return 0;
}
