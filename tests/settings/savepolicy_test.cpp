#include "settingsfixture.h"

#include <optional>

namespace
{

struct PolicyCase {
    const char *what;
    std::optional<std::string> before; // the file at the start; none: no file
    std::int16_t endOptions;           // settings.options as the dialog leaves them
    std::optional<std::string> after;  // the file after the policy; none: still no file
    bool toldUnsaved;                  // the end says that the run's changes were not saved
};

// Every run below ends with the same edits: the bar moved, the focus on the first preset,
// and the presets replaced by one new one.
const std::int16_t wasOn = optAutoSaveWasOn;
const std::string threePresets = "3 294 1\n101.70 A\n87.50 B\n";

const PolicyCase policyCases[] = {
    {"off throughout, no file", std::nullopt, optSilentSeek, std::nullopt, true},
    {"off throughout, file untouched", "1 294 1\n101.70 A\n", 0, "1 294 1\n101.70 A\n", true},
    {"switched on, no file", std::nullopt, optAutoSave, "2 10 0\n90.00 C\n", false},
    {"switched on", "1 294 1\n101.70 A\n", optSilentSeek | optAutoSave, "3 10 0\n90.00 C\n", false},
    {"on throughout", threePresets, optSilentSeek | optAutoSave | wasOn, "3 10 0\n90.00 C\n",
     false},
    {"on throughout, silent seek switched off", threePresets, optAutoSave | wasOn,
     "2 10 0\n90.00 C\n", false},
    {"switched off", threePresets, wasOn, "1 294 1\n101.70 A\n87.50 B\n", true},
    {"switched off, silent seek switched on and lost", "2 294 1\n101.70 A\n", optSilentSeek | wasOn,
     "0 294 1\n101.70 A\n", true},
    {"switched off, other stored bits cleared", "15 294 1\n101.70 A\n", wasOn | 0x0100,
     "1 294 1\n101.70 A\n", true},
    {"switched off, stored file in DOS form", "3 294 1\r\n101.70 A\r\n", wasOn,
     "1 294 1\n101.70 A\n", true},
};

class SavePolicy : public SettingsTest, public testing::WithParamInterface<PolicyCase>
{
};

TEST_P(SavePolicy, LeavesTheFileAsTheTableSays)
{
    const PolicyCase &c = GetParam();
    if (c.before)
        writeFile(file(), *c.before);
    loadSettings();

    settings = {c.endOptions, 10, 0};
    setPresets({{"90.00", "C"}});
    applySavePolicy();

    EXPECT_EQ(presetFreqs, nullptr);
    EXPECT_EQ(presetNames, nullptr);
    EXPECT_EQ(settingsPath, nullptr);
    EXPECT_EQ(unsavedReason() != nullptr, c.toldUnsaved);
    if (c.after) {
        EXPECT_EQ(readFile(file()), *c.after);
        EXPECT_EQ(listing(), std::set<std::string>{"tuner.set"});
    } else {
        EXPECT_EQ(listing(), std::set<std::string>{});
    }
}

TEST_F(SettingsTest, ARunThatChangedNothingSaysNothingWithAutoSaveOff)
{
    for (const char *before : {"1 294 1\n101.70 A\n", "15 294 1\n101.70 A\n", ""}) {
        SCOPED_TRACE(before);
        writeFile(file(), before);
        loadSettings();
        // As the dialog leaves them: the stored bits beyond the two options are not kept.
        settings.options &= optSilentSeek;
        applySavePolicy();
        EXPECT_EQ(unsavedReason(), nullptr);
        EXPECT_EQ(readFile(file()), before);
    }
}

INSTANTIATE_TEST_SUITE_P(Branches, SavePolicy, testing::ValuesIn(policyCases),
                         [](const testing::TestParamInfo<PolicyCase> &param) {
                             return testName(param.param.what);
                         });

} // namespace
