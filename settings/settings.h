#pragma once
// The settings file "tuner.set": the option bits, the tuning position, the focused preset and
// the station presets, read at the start of a tuner run, and the policy that decides at its end
// whether and how the file is written back.

#include "settingsfile.h"

#include <tvision/objects.h>

#include <cstdint>

struct TunerSettings {
    std::int16_t options;
    std::int16_t tuningPos;   // position of the tuning bar: (frequency - minFreq) / step
    std::int16_t presetIndex; // focused entry of the preset collections
};

const std::int16_t optSilentSeek = 0x0001;    // mute the card while seeking
const std::int16_t optAutoSave = 0x0002;      // write the settings back at the end of the run
const std::int16_t optAutoSaveWasOn = 0x0004; // optAutoSave was set when the run started

extern TunerSettings settings;

/// The preset collections: entry i of each describes the same preset, both hold the same
/// number of entries, and the last entry of each is an empty string where a new preset is
/// typed. Every entry is a newStr copy owned by its collection.
extern TNSCollection *presetFreqs;
extern TNSCollection *presetNames;

/// The full name of the settings file, a new[] string built by loadSettings.
extern char *settingsPath;

/// Builds settingsPath from SOUND, completes a save of the file that was cut short, creates
/// both collections and fills them and settings from the file. A missing or unreadable file
/// leaves settings as they are; so does one that is no settings file (larger than 64 MiB) or
/// a symbolic link that a save would not follow, which unreadReport tells. Either way both
/// collections end with their empty entry and presetIndex lies within them.
void loadSettings();

/// Asked between the blocks of a load when set: true stops the reading there, as if the file
/// ended (the program is being ended and will not use what was read).
extern bool (*settingsLoadInterrupted)();

/// Writes settings and the presets to the file, replacing it as a whole or not at all, then
/// frees the collections and the path as freeSettings does. A save that leaves the file
/// alone says why in unsavedReport.
void saveSettings();

/// Why the last save (saveSettings, or the save policy) left the file alone, or that the
/// policy dropped the run's changes (changesDropped), to be said once the terminal is given
/// back; its detail is the file's name. Empty when there is nothing to say.
const TSaveReport &unsavedReport();

/// Why the last loadSettings took the file for none although there is one (foreignLink,
/// tooLarge; the detail is the file's name). Empty otherwise. A save refused for the same
/// reason gives the same report.
const TSaveReport &unreadReport();

/// Destroys both collections and frees settingsPath; each pointer is null afterwards.
void freeSettings();

/// Decides from settings.options, as the dialog left them, what becomes of the settings file,
/// and frees the preset collections and settingsPath in every case:
/// - auto-save was on at the start and is off now: the file is rewritten as it was before the
///   run, with only optSilentSeek kept of its option bits;
/// - auto-save is on now: the file is rewritten with the state at the end of the run;
/// - otherwise the file is left alone (and not created).
/// When auto-save is off at the end and the run changed what a save writes, unsavedReport
/// says that the changes were not saved.
void applySavePolicy();
