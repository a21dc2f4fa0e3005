#pragma once
// TScanWindow: the small modal window of a band scan. It runs the scan one step per idle call
// of the event loop, so that the screen follows and "Отмена" or Esc stop it at once, and
// shows the progress, the frequency being tested (or the station listened to for its name) and
// the stations found.

#include <tvision/tv.h>

class TBandScan;

/// Posted by the scan window to itself after each step, so that the loop comes back at once.
const ushort cmScanStep = 108;

class TScanWindow : public TDialog
{
public:
    /// A window centred in bounds over scan, which must be started and outlive the window.
    TScanWindow(const TRect &bounds, TBandScan &aScan) noexcept;

    /// One step of the scan on each idle call (cmTunerIdle); ends with cmOK when the band is
    /// done, with cmCancel on "Отмена" or Esc.
    void handleEvent(TEvent &event) override;
    /// On a new screen size the window stays centred, as it opened.
    void calcBounds(TRect &bounds, TPoint delta) override;

    TView *progress;

private:
    TBandScan &scan;
};
