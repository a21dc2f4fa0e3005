#pragma once
// The tuner run: the settings, the application with its tuner dialog, and what happens to the
// settings file when the dialog has closed.

/// One run of the tuner once a card has been found: the settings are loaded, the tuner dialog
/// runs until the user closes it (or the terminal goes away), the save policy decides about the
/// settings file. Returns the exit status: 0, or 2 when the terminal is too small for the
/// dialog, which is said on standard error before the settings are read.
int runTuner();
