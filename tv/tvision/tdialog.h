#pragma once
// TDialog: a gray window that is run modally and ends on cmOK, cmCancel, cmYes or cmNo.

#include <tvision/twindow.h>

class TDialog : public TWindow
{
public:
    TDialog(const TRect &bounds, const char *aTitle) noexcept;

    TPalette &getPalette() const override;
    /// Esc puts cmCancel into the pending slot and Enter a cmDefault broadcast; while modal,
    /// cmOK, cmCancel, cmYes and cmNo end the modal loop with that command.
    void handleEvent(TEvent &event) override;
    /// A cancel is always allowed; otherwise every control is asked.
    Boolean valid(ushort command) override;
};
