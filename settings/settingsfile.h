#pragma once
// The settings file on the disk: opened for reading only when it is a plain file, and replaced
// as a whole or not at all, whatever ends the program while it is written.

#include <sys/types.h>

#include <string>

/// Opens path for reading when it is a regular file (directly or through symbolic links),
/// without blocking and without opening anything else: a FIFO, a device or a directory count
/// as no file. Returns the descriptor and sets size to the file's length then, or -1.
int openSettingsFile(const char *path, off_t &size);

enum class TSaveOutcome {
    written,    ///< the file holds the new text
    notWritten, ///< the file could not be written; it is as it was
    foreignLink ///< the file is a symbolic link that the user may not follow; it is as it was
};

/// Replaces the file at path by one holding text, keeping its mode and, as far as the user
/// may, its owner and group; a symbolic link at path keeps pointing to the file it names.
/// The text goes to a temporary file beside the one replaced (named after it, locked while it
/// is written), is flushed to the disk and renamed over it; temporary files of earlier saves
/// that no running tuner holds are removed first. When no file can be created beside it but
/// the file itself is writable, it is rewritten in place. Only a regular file, or a name that
/// does not exist yet, is written; a link is followed only where the kernel's rule for links
/// in shared directories would follow it (never, for root, one that root does not own).
TSaveOutcome replaceSettingsFile(const std::string &path, const std::string &text);
