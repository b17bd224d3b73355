// What the sheet and the settings writer do for every page: a page is applied only when the user changed
// something on it, and a writer makes a key only for a value it writes and names the step that failed.

#include "PageSheet.h"
#include "RegistryFixture.h"
#include "config/ConfigPage.h"
#include "config/LogIds.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace {

using qxtest::PageSheet;
using qxtest::ScratchKey;

constexpr const char* kParent = "Software\\QxTest\\KeyWriter";
constexpr const char* kKey = "Software\\QxTest\\KeyWriter\\Made";

bool keyExists(const char* path)
{
    platform::RegKey key;
    return RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, key.put()) == ERROR_SUCCESS;
}

// A page that counts its Apply calls and answers as told. It borrows the "Activity log" template.
class CountingPage : public config::Page {
public:
    int TemplateId() const override { return IDD_LOG; }
    std::string Title() const override { return "Counting"; }
    void Load(HWND) override {}
    bool Apply(HWND) override
    {
        ++applied;
        return accept;
    }
    int applied = 0;
    bool accept = false;
};

TEST(ConfigSheet, APageIsAppliedOnlyWhileItHasChanges)
{
    CountingPage page;
    PageSheet sheet(page);
    ASSERT_NE(sheet.page(), nullptr);
    // Only looked at: the sheet goes through without asking the page, which would refuse.
    EXPECT_TRUE(sheet.apply());
    EXPECT_EQ(page.applied, 0);
    EXPECT_FALSE(page.HasChanges());

    config::Page::MarkChanged(sheet.page());
    EXPECT_TRUE(page.HasChanges());
    EXPECT_FALSE(sheet.apply()) << "the page refused";
    EXPECT_EQ(page.applied, 1);
    EXPECT_TRUE(page.HasChanges()) << "a refused Apply keeps the changes";
    page.accept = true;
    EXPECT_TRUE(sheet.apply());
    EXPECT_EQ(page.applied, 2);
    EXPECT_FALSE(page.HasChanges());
    EXPECT_TRUE(sheet.apply());
    EXPECT_EQ(page.applied, 2) << "applied again with nothing new";
}

class KeyWriterTest : public ::testing::Test {
protected:
    void SetUp() override { RegDeleteTreeA(HKEY_LOCAL_MACHINE, kParent); }
    void TearDown() override
    {
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, kParent);
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\QxTest");
    }
};

// A writer that writes nothing, or removes a value from a key that is not there, leaves the tree as it
// was; the first write makes the key.
TEST_F(KeyWriterTest, TheKeyIsMadeOnlyForAValueWritten)
{
    {
        config::KeyWriter writer(kKey);
        EXPECT_FALSE(writer.has("Some"));
        writer.remove("Some");
    }
    EXPECT_FALSE(keyExists(kParent));
    config::KeyWriter writer(kKey);
    writer.dword("Some", 7);
    EXPECT_TRUE(keyExists(kKey));
    EXPECT_TRUE(writer.has("Some"));
    writer.remove("Some");
    EXPECT_FALSE(writer.has("Some"));
}

// A removal the registry refuses (here the key was deleted under the writer) says that the value could
// not be deleted, and why; a write says that the data could not be set.
TEST_F(KeyWriterTest, ARefusedRemovalSaysSo)
{
    config::KeyWriter writer(kKey);
    writer.text("Some", "text");
    ASSERT_EQ(RegDeleteTreeA(HKEY_LOCAL_MACHINE, kParent), ERROR_SUCCESS);
    try {
        writer.remove("Some");
        FAIL() << "no error";
    } catch (const std::exception& error) {
        const std::string text = error.what();
        EXPECT_NE(text.find("delete"), std::string::npos) << text;
        EXPECT_NE(text.find("'Some'"), std::string::npos) << text;
        EXPECT_EQ(text.find("set data"), std::string::npos) << text;
    }
    try {
        writer.dword("Some", 1);
        FAIL() << "no error";
    } catch (const std::exception& error) {
        EXPECT_NE(std::string(error.what()).find("Failed to set data for 'Some'"), std::string::npos)
            << error.what();
    }
}

} // namespace
