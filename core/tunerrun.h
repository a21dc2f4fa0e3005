#pragma once
// The tuner run: the settings, the application with its tuner dialog, and what happens to the
// settings file when the dialog has closed.

/// Decides from settings.options, as the dialog left them, what becomes of the settings file,
/// and frees the preset collections and settingsPath in every case:
/// - auto-save was on at the start and is off now: the file is rewritten as it was before the
///   run, with only optSilentSeek kept of its option bits;
/// - auto-save is on now: the file is rewritten with the state at the end of the run;
/// - otherwise the file is left alone (and not created).
void applySavePolicy();

/// One run of the tuner once a card has been found: the settings are loaded, the tuner dialog
/// runs until the user closes it (or the terminal goes away), the save policy decides about the
/// settings file. Returns the exit status: 0, or 2 when the terminal is too small for the
/// dialog, which is said on standard error before the settings are read.
int runTuner();
