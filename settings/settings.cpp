#include "settings.h"

#include "settingsfile.h"

#include <base/ctext.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

TunerSettings settings = {optSilentSeek, 0, 0};
TNSCollection *presetFreqs = nullptr;
TNSCollection *presetNames = nullptr;
char *settingsPath = nullptr;

bool (*settingsLoadInterrupted)() = nullptr;

namespace
{

const char fileName[] = "tuner.set";

// Why the last save left the file alone, and why the last load took the file for none, when
// the user is to be told; empty reports otherwise.
TSaveReport unsaved;
TSaveReport unread;

// What the last load read, to tell at the end whether the run changed what a save writes.
TunerSettings loaded = {optSilentSeek, 0, 0};
std::string loadedPresets;

// The preset collections start with room for 5 entries and grow by 2 at a time.
const ccIndex initialLimit = 5;
const ccIndex growthDelta = 2;

// A frequency field holds at most this many characters; the rest of a longer word is skipped.
const std::size_t freqFieldLength = 8;

// What an empty frequency text is written as; any field read back that begins with 'x' is an
// empty frequency text.
const char noFrequency[] = "xxxxxx";

bool isDigit(int c)
{
    return c >= '0' && c <= '9';
}

// "C:", "D:": a drive of the systems the file format comes from.
bool endsInDriveColon(const std::string &s)
{
    return !s.empty() && s.back() == ':';
}

std::string buildPath(const char *sound)
{
    std::string path = sound != nullptr ? sound : "";
    if (!path.empty() && path.back() != '/' && path.back() != '\\') {
        // A value written for DOS (C:\RADIO, C:) takes a backslash, as it always has; a path
        // of this system needs '/', or the file would land beside the directory instead.
        bool dosPath = path.find('\\') != std::string::npos || endsInDriveColon(path);
        path += dosPath ? '\\' : '/';
    }
    path += fileName;
    return path;
}

// Buffered byte input with one character of look-ahead, EOF at the end or on a read error.
// It reads no more than the file held when it was opened, so a file that grows while it is
// read (or never ends) cannot keep the loader reading.
class Reader
{
public:
    Reader(int aFd, off_t aSize) : fd(aFd), left(aSize) {}

    int peek()
    {
        if (pos == end && (atEnd || !fill()))
            return EOF;
        return static_cast<unsigned char>(buffer[pos]);
    }

    int get()
    {
        int c = peek();
        if (c != EOF)
            ++pos;
        return c;
    }

    void skipBlanks()
    {
        while (ctext::isBlank(peek()))
            ++pos;
    }

private:
    bool fill()
    {
        pos = end = 0;
        ssize_t n = 0;
        if (left > 0 && !(settingsLoadInterrupted != nullptr && settingsLoadInterrupted())) {
            const std::size_t want =
                left < off_t(sizeof buffer) ? std::size_t(left) : sizeof buffer;
            do
                n = read(fd, buffer, want);
            while (n < 0 && errno == EINTR);
        }
        atEnd = n <= 0;
        if (atEnd)
            return false;
        end = std::size_t(n);
        left -= n;
        return true;
    }

    int fd;
    off_t left;
    char buffer[65536];
    std::size_t pos = 0;
    std::size_t end = 0;
    bool atEnd = false;
};

// One decimal number as "%d" reads it, stored as its low 16 bits. A sign without digits is
// taken and the field keeps its value.
bool readNumber(Reader &in, std::int16_t &field)
{
    bool negative = false;
    if (in.peek() == '+' || in.peek() == '-')
        negative = in.get() == '-';
    if (!isDigit(in.peek()))
        return false;
    std::uint16_t value = 0;
    while (isDigit(in.peek()))
        value = static_cast<std::uint16_t>(value * 10u + unsigned(in.get() - '0'));
    if (negative)
        value = static_cast<std::uint16_t>(0u - value);
    field = static_cast<std::int16_t>(value);
    return true;
}

void readFirstLine(Reader &in)
{
    std::int16_t *fields[] = {&settings.options, &settings.tuningPos, &settings.presetIndex};
    for (std::int16_t *field : fields) {
        in.skipBlanks();
        if (!readNumber(in, *field))
            return;
    }
    in.skipBlanks();
}

// Reads one preset line after the blanks before it: the frequency field, then the separator,
// then the name up to the line end. Returns false at the end of the file.
bool readPreset(Reader &in, std::string &freq, std::string &name)
{
    in.skipBlanks();
    if (in.peek() == EOF)
        return false;
    freq.clear();
    while (freq.size() < freqFieldLength && in.peek() != EOF && !ctext::isBlank(in.peek()))
        freq += char(in.get());
    while (in.peek() != EOF && !ctext::isBlank(in.peek()))
        in.get();

    name.clear();
    int c = in.get();
    if (c == EOF || c == '\n')
        return true;
    if (c == '\r' && in.peek() == '\n') {
        in.get();
        return true;
    }
    // c was the separator: the name is the rest of the line, whatever its length.
    while (in.peek() != EOF && in.peek() != '\n')
        name += char(in.get());
    // The name is kept as a C string, which ends at a NUL byte; and a file written on DOS
    // ends its lines in CR LF, where the CR belongs to the line end.
    name.resize(std::strlen(name.c_str()));
    while (!name.empty() && name.back() == '\r')
        name.pop_back();
    return true;
}

// Appends to a collection made with limit 5 and delta 2. Growing by 2 at a time would copy
// the array once per two entries, so a long file grows it geometrically instead.
void append(TNSCollection *c, const std::string &text)
{
    if (c->count == c->limit)
        c->setLimit(c->limit < maxCollectionSize / 2 ? c->limit * 2 : maxCollectionSize);
    c->insert(newStr(text.c_str()));
}

const char *entry(TNSCollection *c, ccIndex i)
{
    if (c == nullptr || i >= c->count || c->items[i] == nullptr)
        return "";
    return static_cast<const char *>(c->items[i]);
}

// The frequency field written for a frequency text: its first word, cut to 8 characters.
std::string frequencyField(const char *text)
{
    while (ctext::isBlank(static_cast<unsigned char>(*text)))
        ++text;
    std::string word;
    while (*text != '\0' && word.size() < freqFieldLength &&
           !ctext::isBlank(static_cast<unsigned char>(*text)))
        word += *text++;
    return word.empty() ? noFrequency : word;
}

// The preset lines of the file.
std::string presetsText()
{
    std::string text;
    ccIndex presets = presetFreqs != nullptr ? presetFreqs->count - 1 : 0;
    for (ccIndex i = 0; i < presets; ++i) {
        text += frequencyField(entry(presetFreqs, i));
        text += ' ';
        text += entry(presetNames, i);
        text += '\n';
    }
    return text;
}

std::string fileText()
{
    char line[sizeof "-32768 -32768 -32768\n"];
    std::snprintf(line, sizeof line, "%d %d %d\n", settings.options, settings.tuningPos,
                  settings.presetIndex);
    return line + presetsText();
}

// Whether the state of the run differs from what the last load read in what a save writes,
// of the option bits only those in optionMask.
bool changedSinceLoad(std::int16_t optionMask)
{
    return (settings.options & optionMask) != (loaded.options & optionMask) ||
           settings.tuningPos != loaded.tuningPos || settings.presetIndex != loaded.presetIndex ||
           presetsText() != loadedPresets;
}

// The report of the file with the file's name as its detail, for the message that tells it.
TSaveReport named(const TSaveReport &report)
{
    if (report.ok())
        return report;
    return TSaveReport(report.kind(), report.error(),
                       settingsPath != nullptr ? settingsPath : fileName);
}

} // namespace

void loadSettings()
{
    settingsPath = newStr(buildPath(std::getenv("SOUND")).c_str());
    presetFreqs = new TNSCollection(initialLimit, growthDelta);
    presetNames = new TNSCollection(initialLimit, growthDelta);

    unread = {};
    recoverSettingsFile(settingsPath);
    off_t size = 0;
    TSaveReport refusal;
    if (int fd = openSettingsFile(settingsPath, size, refusal); fd >= 0) {
        Reader in(fd, size);
        readFirstLine(in);
        std::string freq, name;
        // One entry stays free for the trailing empty one.
        while (presetFreqs->count < maxCollectionSize - 1 && readPreset(in, freq, name)) {
            append(presetFreqs, freq[0] == 'x' ? std::string() : freq);
            append(presetNames, name);
        }
        close(fd);
    } else if (refusal == TSaveFault::foreignLink || refusal == TSaveFault::tooLarge) {
        unread = named(refusal);
    }
    append(presetFreqs, std::string());
    append(presetNames, std::string());

    if (settings.presetIndex < 0)
        settings.presetIndex = 0;
    if (settings.presetIndex >= presetFreqs->count)
        settings.presetIndex = static_cast<std::int16_t>(presetFreqs->count - 1);
    loaded = settings;
    loadedPresets = presetsText();
}

void saveSettings()
{
    unsaved = {};
    if (settingsPath != nullptr)
        unsaved = named(replaceSettingsFile(settingsPath, fileText()));
    freeSettings();
}

const TSaveReport &unsavedReport()
{
    return unsaved;
}

const TSaveReport &unreadReport()
{
    return unread;
}

void freeSettings()
{
    TObject::destroy(presetFreqs);
    presetFreqs = nullptr;
    TObject::destroy(presetNames);
    presetNames = nullptr;
    delete[] settingsPath;
    settingsPath = nullptr;
}

void applySavePolicy()
{
    // With auto-save off at the end, the changes of the run (every one but the auto-save bit)
    // do not reach the disk; the user hears of it when there were any.
    const bool changesDropped =
        !(settings.options & optAutoSave) && changedSinceLoad(optSilentSeek);
    const TSaveReport dropped(TSaveFault::changesDropped);
    if ((settings.options & (optAutoSave | optAutoSaveWasOn)) == optAutoSaveWasOn) {
        // Switching auto-save off drops this run's changes: what reaches the disk is the file
        // as it was, with the auto-save bit cleared so that the next run starts with it off.
        freeSettings();
        loadSettings();
        settings.options &= optSilentSeek;
        saveSettings();
        if (changesDropped && unsaved.ok())
            unsaved = dropped;
    } else if (settings.options & optAutoSave) {
        settings.options &= optSilentSeek | optAutoSave;
        saveSettings();
    } else {
        freeSettings();
        unsaved = changesDropped ? dropped : TSaveReport();
    }
}
