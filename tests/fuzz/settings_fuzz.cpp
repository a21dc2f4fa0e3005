// Loads arbitrary bytes as the settings file and checks what the callers rely on: both
// collections of the same length, each ending in its empty entry, presetIndex within them.
// What was loaded must also come back unchanged from a save and a second load.

#include "settings/settings.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace
{

// The directory that SOUND names. It exists only while an input is tried, so that nothing
// stays behind however the fuzzer ends; a memory file system keeps the save's flush cheap.
std::string dir;

void require(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

struct Loaded {
    TunerSettings fields;
    std::vector<std::string> freqs, names;
};

Loaded loadAndCheck()
{
    loadSettings();
    require(presetFreqs != nullptr && presetNames != nullptr && settingsPath != nullptr,
            "collections and path exist");
    require(presetFreqs->getCount() == presetNames->getCount(), "equal lengths");
    ccIndex count = presetFreqs->getCount();
    require(count >= 1, "the empty entry is there");
    Loaded out{settings, {}, {}};
    for (ccIndex i = 0; i < count; ++i) {
        auto *freq = static_cast<const char *>(presetFreqs->at(i));
        auto *name = static_cast<const char *>(presetNames->at(i));
        require(freq != nullptr && name != nullptr, "no null entry");
        out.freqs.emplace_back(freq);
        out.names.emplace_back(name);
    }
    require(out.freqs.back().empty() && out.names.back().empty(), "trailing empty entry");
    require(settings.presetIndex >= 0 && settings.presetIndex < count, "presetIndex in range");
    return out;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    std::filesystem::path base = std::filesystem::is_directory("/dev/shm")
                                     ? std::filesystem::path("/dev/shm")
                                     : std::filesystem::temp_directory_path();
    dir = (base / "fmtuner-fuzz-XXXXXX").string();
    require(mkdtemp(dir.data()) != nullptr && rmdir(dir.c_str()) == 0, "a directory name");
    setenv("SOUND", dir.c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    require(mkdir(dir.c_str(), 0700) == 0, "the directory for the input");
    std::FILE *f = std::fopen((dir + "/tuner.set").c_str(), "wb");
    require(f != nullptr, "the input file can be written");
    if (size > 0)
        std::fwrite(data, 1, size, f);
    std::fclose(f);

    settings = {optSilentSeek, 0, 0};
    Loaded first = loadAndCheck();
    saveSettings();
    require(presetFreqs == nullptr && presetNames == nullptr && settingsPath == nullptr,
            "saving frees the collections and the path");

    settings = {optSilentSeek, 0, 0};
    Loaded again = loadAndCheck();
    freeSettings();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);

    require(first.fields.options == again.fields.options &&
                first.fields.tuningPos == again.fields.tuningPos &&
                first.fields.presetIndex == again.fields.presetIndex,
            "the fields survive a save");
    require(first.freqs == again.freqs, "the frequencies survive a save");
    require(first.names == again.names, "the names survive a save");
    return 0;
}
