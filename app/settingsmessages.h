#pragma once
// What the entry point tells the user about the settings file: why it was not read or not
// written, once the terminal is given back.

#include <settings/settingsfile.h>

#include <string>

/// The line for a report of the settings file (CP866), its detail being the file's name;
/// empty for an empty report. A file neither read nor written (another user's link, a file
/// over 64 MiB) has the same line whether the load or the save found it so, since the user
/// is told once.
std::string settingsReason(const TSaveReport &report);
