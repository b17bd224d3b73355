// What every page of the configuration program offers the keyboard and the eye: one mnemonic letter per
// control, none taken from the sheet's own buttons; fields wide enough for what they hold; a list with
// room for its rows and its columns.

#include "PageSheet.h"
#include "RegistryFixture.h"
#include "config/BackupPage.h"
#include "config/DesktopPage.h"
#include "config/DesktopPageIds.h"
#include "config/LogPage.h"
#include "config/LogonIds.h"
#include "config/LogonPage.h"
#include "config/RemindersPage.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using qxtest::PageSheet;

// The letter after a single "&" in a control's text, lower case; 0 for none ("&&" is a plain "&").
char mnemonicOf(const std::string& text)
{
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '&')
            continue;
        if (text[i + 1] != '&')
            return static_cast<char>(std::tolower(static_cast<unsigned char>(text[i + 1])));
        ++i;
    }
    return 0;
}

// Every control of `parent` whose text gives a mnemonic (a static control without SS_NOPREFIX, a button),
// by letter: "a" -> {"&Apply", "Netscape c&ache"}.
void collectMnemonics(HWND parent, std::map<char, std::vector<std::string>>& found)
{
    for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        char cls[32] = {}, text[256] = {};
        GetClassNameA(child, cls, sizeof cls);
        GetWindowTextA(child, text, sizeof text);
        const std::string kind = cls;
        if (kind != "Button" && kind != "Static")
            continue;
        if (kind == "Static" && (GetWindowLongA(child, GWL_STYLE) & SS_NOPREFIX))
            continue;
        if (const char letter = mnemonicOf(text))
            found[letter].push_back(text);
    }
}

struct PageCase {
    const char* name;
    std::function<std::unique_ptr<config::Page>()> make;
};

const PageCase kPages[] = {
    {"Reminders", [] { return std::make_unique<config::RemindersPage>(); }},
    {"Desktop calendar",
     [] {
         auto page = std::make_unique<config::DesktopPage>();
         page->report = [](HWND, const std::string&) {};
         return page;
     }},
    {"Logon",
     [] {
         auto page = std::make_unique<config::LogonPage>();
         page->report = [](HWND, const std::string&) {};
         return page;
     }},
    {"Backup",
     [] {
         auto page = std::make_unique<config::BackupPage>();
         page->report = [](HWND, const std::string&) {};
         return page;
     }},
    {"Activity log", [] { return std::make_unique<config::LogPage>(); }},
};

class PageKeysTest : public ::testing::Test {
protected:
    // Each page loads from an empty settings tree: its defaults.
    qxtest::ScratchKey qornex{HKEY_LOCAL_MACHINE, "Software\\Vondrel\\Qornex"};
};

// Alt and a letter reach one control: a letter that two controls share, or that a page shares with the
// sheet's "&Apply", leaves the second one out of reach of the keyboard.
TEST_F(PageKeysTest, EveryMnemonicLeadsToOneControl)
{
    for (const PageCase& c : kPages) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<config::Page> page = c.make();
        PageSheet sheet(*page);
        ASSERT_NE(sheet.page(), nullptr);
        std::map<char, std::vector<std::string>> found;
        collectMnemonics(sheet.sheet(), found);
        ASSERT_TRUE(found.count('a')) << "the sheet's Apply button has no mnemonic here";
        collectMnemonics(sheet.page(), found);
        for (const auto& [letter, texts] : found) {
            std::string all;
            for (const std::string& text : texts)
                all += " \"" + text + "\"";
            EXPECT_EQ(1u, texts.size()) << "Alt+" << letter << " belongs to" << all;
        }
    }
}

// A path of today's Windows shows whole in the picture fields (the longest name calendar keeps is far
// longer; this is what a person typically picks).
TEST_F(PageKeysTest, PictureFieldsShowATypicalPathWhole)
{
    config::DesktopPage page;
    page.report = [](HWND, const std::string&) {};
    PageSheet sheet(page);
    ASSERT_NE(sheet.page(), nullptr);
    const std::string path = "C:\\Users\\Jane\\Pictures\\Holiday\\Beach.jpg";
    for (int id : {IDC_DESK_PICTURE, IDC_DESK_MONTH_PICTURE}) {
        SCOPED_TRACE(id);
        HWND field = sheet.control(id);
        RECT shown{};
        SendMessageA(field, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&shown));
        HDC dc = GetDC(field);
        HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(field, WM_GETFONT, 0, 0)));
        SIZE size{};
        GetTextExtentPoint32A(dc, path.c_str(), static_cast<int>(path.size()), &size);
        SelectObject(dc, old);
        ReleaseDC(field, dc);
        EXPECT_LE(size.cx, shown.right - shown.left) << path.size() << " characters";
    }
    sheet.screenshot("config-desktop-fields");
}

// The Logon preview's list shows a screenful of rows, and its three columns fit side by side beside the
// scroll bar that many rows bring: the Bytes column is not cut off.
TEST_F(PageKeysTest, LogonPreviewListHasRoomForItsRowsAndColumns)
{
    config::LogonPage page;
    page.report = [](HWND, const std::string&) {};
    PageSheet sheet(page);
    ASSERT_NE(sheet.page(), nullptr);
    HWND list = sheet.control(IDC_LOGON_PREVIEW_LIST);
    SendMessageA(list, LVM_SETITEMCOUNT, 200, 0);
    EXPECT_GE(SendMessageA(list, LVM_GETCOUNTPERPAGE, 0, 0), 8);
    RECT area{};
    GetClientRect(list, &area);
    int columns = 0;
    for (int column = 0; column < 3; ++column) {
        const int width = static_cast<int>(SendMessageA(list, LVM_GETCOLUMNWIDTH, column, 0));
        EXPECT_GT(width, 0) << "column " << column;
        columns += width;
    }
    EXPECT_LE(columns, area.right - area.left);
    // The widest byte count of a 4 GB file fits its column.
    const int bytes = static_cast<int>(SendMessageA(list, LVM_GETCOLUMNWIDTH, 2, 0));
    EXPECT_LT(SendMessageA(list, LVM_GETSTRINGWIDTHA, 0, reinterpret_cast<LPARAM>("4294967295")), bytes);
}

} // namespace
