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
