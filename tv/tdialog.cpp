/*
 * Turns a window into a dialog that answers Esc, Enter and the closing commands. Keys are
 * converted and posted again, so the new event makes its own trip through the views. When a
 * closing command then arrives and the dialog is modal, endModal stops the loop that execute runs.
 */
#include <tvision/tdialog.h>

#include <tvision/keys.h>

namespace
{

// A dialog palette maps its 32 entries onto a consecutive run of the application's.
struct DialogPalette {
    char entries[32];
    explicit DialogPalette(int first)
    {
        // With first 64, entry 0 holds 64 and entry 31 holds 95; the highest start used here, 96,
        // ends at 127, which still fits a signed char.
        for (int i = 0; i < 32; ++i)
            entries[i] = char(first + i);
    }
};

} // namespace

TDialog::TDialog(const TRect &bounds, const char *aTitle) noexcept
    : TWindowInit(&TDialog::initFrame), TWindow(bounds, aTitle, wnNoNumber)
{
    growMode = 0;
    flags = wfMove | wfClose;
    palette = dpGrayDialog;
}

TPalette &TDialog::getPalette() const
{
    static TPalette gray(DialogPalette(32).entries, 32);
    static TPalette blue(DialogPalette(64).entries, 32);
    static TPalette cyan(DialogPalette(96).entries, 32);
    switch (palette) {
    case dpBlueDialog:
        return blue;
    case dpCyanDialog:
        return cyan;
    default:
        return gray;
    }
}

void TDialog::handleEvent(TEvent &event)
{
    // The views inside go first: a key one of them has cleared is no longer evKeyDown below.
    TWindow::handleEvent(event);
    if (event.what == evKeyDown) {
        if (event.keyDown.keyCode == kbEsc) {
            event.what = evCommand;
            event.message.command = cmCancel;
            event.message.infoPtr = nullptr;
            putEvent(event);
            clearEvent(event);
        } else if (event.keyDown.keyCode == kbEnter) {
            event.what = evBroadcast;
            event.message.command = cmDefault;
            event.message.infoPtr = nullptr;
            putEvent(event);
            clearEvent(event);
        }
    } else if (event.what == evCommand) {
        switch (event.message.command) {
        case cmOK:
        case cmCancel:
        case cmYes:
        case cmNo:
            // Outside a modal run the command stays uncleared, for others to handle.
            if (state & sfModal) {
                endModal(event.message.command);
                clearEvent(event);
            }
            break;
        default:
            break;
        }
    }
}

Boolean TDialog::valid(ushort command)
{
    // Cancelling must work even while a field holds input its valid() would refuse.
    if (command == cmCancel)
        return True;
    return TGroup::valid(command);
}
