#pragma once
// What the program tells the user at the end about the settings file, as the tests read it:
// the line the entry point would say for the last load and the last save, or null.

#include <app/settingsmessages.h>
#include <settings/settings.h>

#include <string>

inline const char *said(std::string &line, const TSaveReport &report)
{
    line = settingsReason(report);
    return line.empty() ? nullptr : line.c_str();
}

/// The line for why the last save left the file alone (CP866), or null.
inline const char *unsavedReason()
{
    static std::string line;
    return said(line, unsavedReport());
}

/// The line for why the last load took the file for none (CP866), or null.
inline const char *unreadReason()
{
    static std::string line;
    return said(line, unreadReport());
}
