// The parts of TProgram that need windows and dialogs.

#include <tvision/tdesktop.h>
#include <tvision/tdialog.h>
#include <tvision/tprogram.h>

// Runs a dialog modally and destroys it before returning its closing command, so data is read back
// first, unless the dialog was cancelled. One that fails validView counts as cancelled.
ushort TProgram::executeDialog(TDialog *dialog, void *data)
{
    if (!validView(dialog))
        return cmCancel;
    if (data)
        dialog->setData(data);
    TGroup *host = deskTop ? static_cast<TGroup *>(deskTop) : this;
    const ushort command = host->execView(dialog);
    if (command != cmCancel && data)
        dialog->getData(data);
    destroy(dialog);
    return command;
}

TWindow *TProgram::insertWindow(TWindow *window)
{
    if (!validView(window))
        return nullptr;
    // A refused focus change destroys the window, so the caller must not use its pointer after a
    // null result.
    if (!canMoveFocus()) {
        destroy(window);
        return nullptr;
    }
    TGroup *host = deskTop ? static_cast<TGroup *>(deskTop) : this;
    host->insert(window);
    return window;
}
