// End to end: the "File check" page's statuses against the report of the real Velmar.exe at a logon.
// The page finds the list where Velmar does (beside the program that "Exe" names), edits it, writes
// it; Velmar then lists exactly the files that the page shows as reported.

#include "ActivityLogFixture.h"
#include "CrcOracle.h"
#include "PageSheet.h"
#include "RegistryFixture.h"
#include "config/FileCheckIds.h"
#include "config/FileCheckPage.h"
#include "driver/Driver.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using qxtest::crcListText;
using qxtest::PageSheet;

constexpr const char* kRoot = "C:\\qx cfg velmar";
constexpr const char* kVelmarDir = "C:\\qx cfg velmar\\Velmar";
constexpr const char* kConfig = "C:\\qx cfg velmar\\Config";
constexpr char kSep = '\xA7';

std::string config(const std::string& name)
{
    return std::string(kConfig) + "\\" + name;
}

class FileCheckVelmarTest : public ::testing::Test {
protected:
    qxtest::ScratchKey m_qornex{HKEY_LOCAL_MACHINE, "Software\\Vondrel\\Qornex"};
    qxtest::ScratchKey m_logon{HKEY_LOCAL_MACHINE, "Network\\Logon"};
    qxtest::FreshActivityLog m_log;
    std::optional<e2e::Process> m_velmar;

    void SetUp() override
    {
        e2e::removeTree(kRoot);
        ASSERT_TRUE(e2e::makeDirs(kVelmarDir));
        ASSERT_TRUE(e2e::makeDirs(kConfig));
        ASSERT_TRUE(
            e2e::copyFile(e2e::binDir() + "\\runner\\Velmar.exe", std::string(kVelmarDir) + "\\Velmar.exe"));
        // "Exe" names a program that is there, as after an installation.
        ASSERT_TRUE(e2e::writeFile(config("Qornex.exe"), "the configuration program"));
        m_qornex.setString("", "Exe", config("Qornex.exe"));
    }
    void TearDown() override
    {
        if (m_velmar)
            m_velmar->terminate();
        m_velmar.reset();
        e2e::removeTree(kRoot);
    }

    static HWND visibleWindowOf(DWORD pid)
    {
        for (HWND w : e2e::findWindows("", "File CRC Check", pid))
            if (IsWindowVisible(w))
                return w;
        return nullptr;
    }
};

TEST_F(FileCheckVelmarTest, VelmarReportsExactlyWhatThePageShowsAsReported)
{
    const char* const names[] = {"same.txt", "Edited.txt", "resummed.txt", "added.txt", "first.txt"};
    for (const char* name : names)
        ASSERT_TRUE(e2e::writeFile(config(name), std::string("now: ") + name));
    std::string list;
    list += config("same.txt") + kSep + crcListText("now: same.txt") + "\r\n";
    list += config("Edited.txt") + kSep + crcListText("before") + "\r\n";
    list += config("resummed.txt") + kSep + crcListText("before") + "\r\n";
    list += config("first.txt") + kSep + crcListText("Xow: first.txt") + "\r\n";
    list += config("gone.txt") + kSep + crcListText("was here") + "\r\n";
    list += config("also gone.txt") + kSep + "0000000000\r\n";
    list += config("lower.txt") + kSep + "00abcdef01\r\n";
    ASSERT_TRUE(e2e::writeFile(config("CrcList.Dat"), list));
    ASSERT_TRUE(e2e::writeFile(config("lower.txt"), "lower"));

    std::vector<std::string> reported;
    {
        config::FileCheckPage page;
        PageSheet sheet(page);
        ASSERT_TRUE(qxtest::pumpUntil([&] { return !page.Busy(); }, std::chrono::seconds(20)));
        EXPECT_EQ(page.ListPath(), config("CrcList.Dat"));
        page.AddFiles(sheet.page(), {config("added.txt")});
        ASSERT_TRUE(qxtest::pumpUntil([&] { return !page.Busy(); }, std::chrono::seconds(20)));
        const HWND lv = sheet.control(IDC_FILECHECK_LIST);
        LVITEMA state{};
        state.stateMask = state.state = LVIS_SELECTED;
        SendMessageA(lv, LVM_SETITEMSTATE, 2, reinterpret_cast<LPARAM>(&state));
        sheet.click(IDC_FILECHECK_RESUM);
        ASSERT_TRUE(qxtest::pumpUntil([&] { return !page.Busy(); }, std::chrono::seconds(20)));
        ASSERT_TRUE(sheet.apply());
        sheet.click(IDC_FILECHECK_CHECK);
        ASSERT_TRUE(qxtest::pumpUntil([&] { return !page.Busy(); }, std::chrono::seconds(20)));
        sheet.screenshot("config-filecheck");
        for (const config::FileCheckPage::Row& row : page.Rows())
            if (row.reported)
                reported.push_back(row.path);
    }
    // Independently of the page: the edited, the missing and the lower-case entries, not the one
    // stored as missing, nor the first-byte change, nor the re-summed and the added files.
    EXPECT_EQ(reported,
              (std::vector<std::string>{config("Edited.txt"), config("gone.txt"), config("lower.txt")}));

    m_velmar = e2e::Process::start(std::string(kVelmarDir) + "\\Velmar.exe", {}, "C:\\");
    HWND wnd = nullptr;
    ASSERT_TRUE(e2e::waitUntil([&] { return (wnd = visibleWindowOf(m_velmar->id())) != nullptr; }))
        << "Velmar's warning window did not appear";
    const auto lists = e2e::childWindows(wnd, "ListBox");
    ASSERT_EQ(lists.size(), 1u);
    // Velmar's list box sorts without regard to case; its log keeps the list's order.
    std::vector<std::string> sorted = reported;
    std::sort(sorted.begin(), sorted.end(),
              [](const std::string& a, const std::string& b) { return _stricmp(a.c_str(), b.c_str()) < 0; });
    EXPECT_EQ(e2e::listBoxItems(lists[0]), sorted);
    std::vector<std::string> logged;
    for (const std::string& path : reported)
        logged.push_back(path + " crc has changed!");
    EXPECT_EQ(m_log.events(), logged);
}

} // namespace
