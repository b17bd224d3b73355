// The clean-up's preview: it lists exactly what a real clean then removes, and removes nothing itself.
// The expected removals come from comparing the files and keys before and after a real clean, not from
// the cleaner's own answer.

#include "CleanerScenario.h"
#include "CleanerSnapshot.h"
#include "logon/PrivacyCleaner.h"
#include "shared/RegistryEnhanced.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace {

using namespace cleanertest;

class CleanPreview : public testing::Test {
protected:
    void SetUp() override
    {
        removeScenario();
        ASSERT_TRUE(seedScenario());
    }
    void TearDown() override { removeScenario(); }

    TRegistryEnhanced Reg;
};

// Every item on, on the seeded logon with its old, young, read-only, hidden and future files, plus links
// to old files outside: the preview changes nothing and lists exactly the files, keys and values that
// the clean then removes, and the preferences file whose lines it drops.
TEST_F(CleanPreview, ListsExactlyWhatTheCleanThenRemoves)
{
    ASSERT_TRUE(makeFolders(kRoot + "\\Outside"));
    ASSERT_TRUE(plantFile(kRoot + "\\Outside\\target.tmp", "outside", daysFromNow(-30)));
    ASSERT_TRUE(plantUnixLink(kRoot + "\\Outside\\target.tmp", kTemp + "\\link.tmp"));
    ASSERT_TRUE(plantUnixLink(kRoot + "\\Outside\\target.tmp", kRecent + "\\link.lnk"));
    ASSERT_TRUE(plantUnixLink(kRoot + "\\Outside", kCache + "\\FolderLink"));

    const Snapshot before = Snapshot::take();
    const std::vector<cleaner::Removal> listed = cleaner::PreviewPrivacyHistory(Reg, scenarioSettings());
    const Snapshot previewed = Snapshot::take();
    EXPECT_EQ(previewed.files, before.files);
    EXPECT_EQ(previewed.keys, before.keys);
    EXPECT_EQ(previewed.values, before.values);
    EXPECT_EQ(previewed.prefs, kPrefsText);
    EXPECT_FALSE(pathExists(kLogPath)) << "the preview wrote the activity log";

    TRunnerSettings settings = scenarioSettings();
    CleanPrivacyHistory(Reg, settings);
    const Snapshot after = Snapshot::take();
    ASSERT_EQ(after.prefs, kPrefsCleaned);

    Sizes files, keys, values;
    std::vector<std::string> prefs;
    for (const cleaner::Removal& r : listed) {
        switch (r.kind) {
        case cleaner::Removal::Kind::file:
            EXPECT_TRUE(files.emplace(lower(r.path), r.bytes).second) << "twice: " << r.path;
            break;
        case cleaner::Removal::Kind::registryKey:
            EXPECT_TRUE(keys.emplace(lower(r.path), r.bytes).second) << "twice: " << r.path;
            break;
        case cleaner::Removal::Kind::registryValue:
            EXPECT_TRUE(values.emplace(lower(r.path), r.bytes).second) << "twice: " << r.path;
            break;
        case cleaner::Removal::Kind::addressHistory:
            prefs.push_back(lower(r.path));
            EXPECT_EQ(r.bytes, kPrefsText.size() - kPrefsCleaned.size()) << "the bytes the rewrite takes off";
            break;
        }
    }
    // Paths and sizes: a file's size, a value's data size, 0 for a key.
    EXPECT_EQ(files, removedEntries(before.files, after.files));
    EXPECT_EQ(keys, removedEntries(before.keys, after.keys));
    EXPECT_EQ(values, removedEntries(before.values, after.values));
    EXPECT_EQ(prefs, std::vector<std::string>{lower(kNetscapeUser + "\\prefs.js")});
    // The scenario's own plan, as a check that the comparison saw the clean at all.
    EXPECT_EQ(files.size(), scenarioFiles().removed.size());
    EXPECT_EQ(values.size(), 60u + 5u * 4u);
}

// The sizes are the files' sizes, and nothing is listed with every item off.
TEST_F(CleanPreview, CountsSizesAndListsNothingWhenEverythingIsOff)
{
    TRunnerSettings settings;
    EXPECT_TRUE(cleaner::PreviewPrivacyHistory(Reg, settings).empty());

    settings.NetScape_Cookies = 1;
    const std::vector<cleaner::Removal> listed = cleaner::PreviewPrivacyHistory(Reg, settings);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(lower(listed[0].path), lower(kNetscapeUser + "\\Cookies.txt"));
    EXPECT_EQ(listed[0].bytes, std::string("cookies").size());
    EXPECT_TRUE(pathExists(kNetscapeUser + "\\Cookies.txt"));
}

} // namespace
