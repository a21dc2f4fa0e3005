#pragma once
// The settings file on the disk: opened for reading only when it is a plain file of a sensible
// size reached by links the user may follow, and replaced as a whole or not at all, whatever
// ends the program while it is written.

#include <base/report.h>

#include <sys/types.h>

#include <string>

/// A file larger than this is not a settings file (a hundred thousand presets take 2 MB): it is
/// neither read nor replaced.
constexpr off_t maxSettingsFileSize = off_t(64) << 20;

/// Why the settings file was not read or not written; it is then as it was.
enum class TSaveFault {
    notWritten,     ///< the file could not be written (the report's errno tells why)
    foreignLink,    ///< the file is a symbolic link that the user may not follow
    notAFile,       ///< a FIFO, a device or a directory has the file's name
    tooLarge,       ///< the file is larger than maxSettingsFileSize
    noJournal,      ///< a rewrite in place found no place for its journal (the errno tells why)
    changesDropped, ///< the save policy kept the run's changes off the disk (auto-save is off)
};

/// Empty when the file holds the new text.
using TSaveReport = TReport<TSaveFault>;

/// Opens path for reading when it is a regular file of at most maxSettingsFileSize, directly
/// or through symbolic links that the save would follow, without blocking and without opening
/// anything else. Returns the descriptor and sets size to the file's length then, or -1 with
/// refusal telling why: foreignLink, tooLarge, or notAFile (also for a missing file).
int openSettingsFile(const char *path, off_t &size, TSaveReport &refusal);

/// Puts right what a save that did not finish left behind: a rewrite in place that was cut
/// short is completed from its journal, and the temporary files of killed saves that no
/// running tuner holds are removed.
void recoverSettingsFile(const std::string &path);

/// Replaces the file at path by one holding text, keeping its mode, its access ACL, its
/// extended attributes (those the user may set) and, as far as the user may, its owner and
/// group; a symbolic link at path keeps pointing to the file it names. The text goes to a
/// temporary file beside the one replaced (named after it, locked while it is written), is
/// flushed to the disk and renamed over it; temporary files of earlier saves that no running
/// tuner holds are removed first. Where that cannot be done but the file itself is writable
/// (no file can be made beside it, the rename is refused, no room for a second copy), the file
/// is rewritten in place behind a journal that the next start replays if the rewrite was cut
/// short. Only a regular file, or a name that does not exist yet, is written; a link is
/// followed only where the kernel's rule for links in shared directories would follow it
/// (never, for root, one that root does not own). A file size limit is a failure like any
/// other, never the end of the program.
TSaveReport replaceSettingsFile(const std::string &path, const std::string &text);

/// For the tests: when set, called at each moment of a save or a replay where the program could
/// be killed (before each block written, each flush, truncation, rename and removal).
extern void (*settingsSaveStep)();
