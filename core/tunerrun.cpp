#include "tunerrun.h"

#include "settings.h"

void applySavePolicy()
{
    if ((settings.options & (optAutoSave | optAutoSaveWasOn)) == optAutoSaveWasOn) {
        // Switching auto-save off drops this run's changes: what reaches the disk is the file
        // as it was, with the auto-save bit cleared so that the next run starts with it off.
        freeSettings();
        loadSettings();
        settings.options &= optSilentSeek;
        saveSettings();
    } else if (settings.options & optAutoSave) {
        settings.options &= optSilentSeek | optAutoSave;
        saveSettings();
    } else {
        freeSettings();
    }
}
