#pragma once
// A private directory per test, made the current one and named by SOUND, with the settings
// globals at their start values, and helpers to look at the files in it.

#include "said.h"
#include "settings/settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

using Presets = std::vector<std::pair<std::string, std::string>>;

inline std::vector<std::string> strings(TNSCollection *c)
{
    std::vector<std::string> out;
    for (ccIndex i = 0; i < c->getCount(); ++i) {
        auto *s = static_cast<const char *>(c->at(i));
        out.push_back(s != nullptr ? s : "<null>");
    }
    return out;
}

// The presets of the loaded collections, after checking that both end in their empty entry.
inline Presets loadedPresets()
{
    auto freqs = strings(presetFreqs), names = strings(presetNames);
    EXPECT_EQ(freqs.size(), names.size());
    EXPECT_FALSE(freqs.empty());
    Presets out;
    if (freqs.empty() || freqs.size() != names.size())
        return out;
    EXPECT_EQ(freqs.back(), "");
    EXPECT_EQ(names.back(), "");
    for (std::size_t i = 0; i + 1 < freqs.size(); ++i)
        out.emplace_back(freqs[i], names[i]);
    return out;
}

// Collections as the dialog would leave them: the presets, then the empty entry.
inline void setPresets(const Presets &presets)
{
    TObject::destroy(presetFreqs);
    TObject::destroy(presetNames);
    // Room for all at once: growing by 2 at a time would copy a long list over and over.
    const ccIndex limit = std::max<ccIndex>(5, ccIndex(presets.size()) + 1);
    presetFreqs = new TNSCollection(limit, 2);
    presetNames = new TNSCollection(limit, 2);
    for (auto &[freq, name] : presets) {
        presetFreqs->insert(newStr(freq.c_str()));
        presetNames->insert(newStr(name.c_str()));
    }
    presetFreqs->insert(newStr(""));
    presetNames->insert(newStr(""));
}

// A test name made of a case's description.
inline std::string testName(const char *what)
{
    std::string name;
    for (; *what != '\0'; ++what)
        name += std::isalnum(static_cast<unsigned char>(*what)) ? *what : '_';
    return name;
}

inline bool operator==(const TunerSettings &a, const TunerSettings &b)
{
    return a.options == b.options && a.tuningPos == b.tuningPos && a.presetIndex == b.presetIndex;
}

inline std::ostream &operator<<(std::ostream &os, const TunerSettings &s)
{
    return os << "{" << s.options << ", " << s.tuningPos << ", " << s.presetIndex << "}";
}

class SettingsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "fmtuner-settings-XXXXXX");
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
        oldCwd = std::filesystem::current_path();
        std::filesystem::current_path(dir);
        setenv("SOUND", dir.c_str(), 1);
        // The journals of rewrites in place go to a state directory outside dir, which any
        // test user may use, as each user has one of their own.
        std::string stateTmpl = (std::filesystem::temp_directory_path() / "fmtuner-state-XXXXXX");
        ASSERT_NE(mkdtemp(stateTmpl.data()), nullptr);
        stateHome = stateTmpl;
        std::filesystem::permissions(stateHome, std::filesystem::perms::all |
                                                    std::filesystem::perms::sticky_bit);
        setenv("XDG_STATE_HOME", stateHome.c_str(), 1);
        settings = {optSilentSeek, 0, 0};
        presetFreqs = presetNames = nullptr;
        settingsPath = nullptr;
    }

    void TearDown() override
    {
        freeSettings();
        unsetenv("SOUND");
        unsetenv("XDG_STATE_HOME");
        std::filesystem::current_path(oldCwd);
        // A test may have made a directory read-only; its entries could not be removed.
        std::error_code ec;
        auto writable = [&ec](const std::filesystem::path &p) {
            std::filesystem::permissions(p, std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
        };
        writable(dir);
        for (auto &e : std::filesystem::recursive_directory_iterator(dir, ec))
            if (!e.is_symlink(ec) && e.is_directory(ec))
                writable(e.path());
        std::filesystem::remove_all(dir, ec);
        std::filesystem::remove_all(stateHome, ec);
    }

    std::filesystem::path file() const { return dir / "tuner.set"; }

    static void writeFile(const std::filesystem::path &p, const std::string &text)
    {
        std::ofstream(p, std::ios::binary) << text;
    }

    static std::string readFile(const std::filesystem::path &p)
    {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Every name in the directory tree, to show that nothing was left behind.
    std::set<std::string> listing() const
    {
        std::set<std::string> names;
        for (auto &e : std::filesystem::recursive_directory_iterator(dir))
            names.insert(e.path().lexically_relative(dir).string());
        return names;
    }

    // The journals in the state directory (a rewrite in place leaves none behind).
    std::set<std::string> journals() const
    {
        std::set<std::string> names;
        std::error_code ec;
        for (auto &e : std::filesystem::recursive_directory_iterator(stateHome, ec))
            if (e.is_regular_file(ec))
                names.insert(e.path().filename().string());
        return names;
    }

    std::filesystem::path dir;
    std::filesystem::path stateHome;
    std::filesystem::path oldCwd;
};
