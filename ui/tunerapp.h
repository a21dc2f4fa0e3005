#pragma once
// TTunerApp: the tuner's Turbo Vision application. It runs the tuner dialog as the one modal
// loop of the run, and its idle hook makes the station test of each seek step.

#include <tvision/tv.h>

/// Set by the tuner dialog once it has tuned the card to the next step of a seek; the next idle
/// call clears it and tests that frequency for a station.
extern uchar seekPending;

class TTunerApp : public TApplication
{
public:
    TTunerApp() noexcept;
    ~TTunerApp() override;

    /// Builds the tuner dialog over the whole screen, runs it until it ends, copies its state
    /// into settings (however it ended) and disposes of it.
    void runTunerDialog();
    /// The station test of a pending seek step: posts cmSeekStop at a station or a band edge,
    /// cmSeekStep otherwise; then the library's idle processing.
    void idle() override;
    /// A desktop over the whole screen: the menu bar and the status line stay hidden behind it.
    static TDeskTop *initDeskTop(TRect r);

    TEvent seekStopEvent;
    TEvent seekStepEvent;
    /// In front of everything: one centred line saying that the terminal is too small, shown
    /// while it is smaller than the tuner's smallest window (the dialog waits behind it).
    TView *tooSmallNote;
};

/// Whether the screen is now too small for the tuner's window.
bool screenTooSmall();
