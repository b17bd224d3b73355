// The "Activity log" page on its own, against the real log "C:\Tollivandrian.dat" of the test prefix.

#include "ActivityLogFixture.h"
#include "config/LogIds.h"
#include "config/LogPage.h"
#include "logon/ActivityLog.h"
#include "PageSheet.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

namespace {

using qxtest::PageSheet;
using Lines = std::vector<std::string>;

constexpr DWORD kVelmarAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

class LogPageTest : public ::testing::Test {
protected:
    qxtest::FreshActivityLog m_log;

    // A log as Velmar leaves it, with date-time texts of several regional formats.
    static void seed(const std::string& text)
    {
        ASSERT_TRUE(qxtest::writeFile(core::kActivityLogPath, text));
        ASSERT_TRUE(SetFileAttributesA(core::kActivityLogPath, kVelmarAttributes));
    }
    static Lines shown(const PageSheet& sheet)
    {
        const HWND list = sheet.control(IDC_LOG_LINES);
        Lines lines;
        const int count = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            std::string text(static_cast<std::size_t>(SendMessageA(list, LB_GETTEXTLEN, i, 0)), '\0');
            SendMessageA(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text.data()));
            lines.push_back(text);
        }
        return lines;
    }
    static std::string logText()
    {
        std::string text;
        qxtest::readFile(core::kActivityLogPath, text);
        return text;
    }
};

const char* const kSeeded = "31.12.2026 23:59:58 : Error deleting C:\\x\r\n"
                            "1/2/2027 8:05:00 AM : someone logged in\r\n"
                            "\r\n"
                            "2027-01-02 08:06:00 : C:\\a.txt crc has changed!\r\n";

// The lines as they stand, in file order (the newest last, scrolled into view), the empty one too.
TEST_F(LogPageTest, ShowsTheLogAsItStandsNewestLast)
{
    seed(kSeeded);
    config::LogPage page;
    PageSheet sheet(page);
    ASSERT_NE(sheet.page(), nullptr);
    EXPECT_EQ(shown(sheet),
              (Lines{"31.12.2026 23:59:58 : Error deleting C:\\x", "1/2/2027 8:05:00 AM : someone logged in",
                     "", "2027-01-02 08:06:00 : C:\\a.txt crc has changed!"}));
    EXPECT_EQ(sheet.text(IDC_LOG_SUMMARY), "4 lines, the newest last.");
    EXPECT_TRUE(IsWindowEnabled(sheet.control(IDC_LOG_CLEAR)));
    sheet.screenshot("config-log");

    // A line Velmar writes meanwhile shows after Refresh, last.
    WriteActivityLog("later : logged in");
    sheet.click(IDC_LOG_REFRESH);
    ASSERT_EQ(shown(sheet).size(), 5u);
    EXPECT_EQ(shown(sheet).back(), "later : logged in");
}

// Clear asks first: No keeps the log; Yes empties it and leaves it read-only, hidden and system, as
// Velmar leaves it, and Velmar's next line starts the log again.
TEST_F(LogPageTest, ClearAsksThenEmptiesTheLogKeepingItsAttributes)
{
    seed(kSeeded);
    // Wine adds the archive bit to what was set: the test compares with what the log had.
    const DWORD seededAttributes = qxtest::attributesOf(core::kActivityLogPath);
    ASSERT_EQ(seededAttributes & kVelmarAttributes, kVelmarAttributes);
    config::LogPage page;
    PageSheet sheet(page);
    {
        qxtest::MessageBoxAnswerer answer(sheet.sheet(), IDNO);
        sheet.click(IDC_LOG_CLEAR);
        EXPECT_NE(answer.text().find("Empty the activity log?"), std::string::npos) << answer.text();
    }
    EXPECT_EQ(logText(), kSeeded);
    EXPECT_EQ(shown(sheet).size(), 4u);
    {
        qxtest::MessageBoxAnswerer answer(sheet.sheet(), IDYES);
        sheet.click(IDC_LOG_CLEAR);
        EXPECT_FALSE(answer.text().empty());
    }
    EXPECT_TRUE(qxtest::pathExists(core::kActivityLogPath));
    EXPECT_EQ(logText(), "");
    EXPECT_EQ(qxtest::attributesOf(core::kActivityLogPath), seededAttributes);
    EXPECT_EQ(shown(sheet), Lines{});
    EXPECT_EQ(sheet.text(IDC_LOG_SUMMARY), "0 lines, the newest last.");
    EXPECT_FALSE(IsWindowEnabled(sheet.control(IDC_LOG_CLEAR)));

    WriteActivityLog("next : logged in");
    EXPECT_EQ(m_log.lines(), Lines{"next : logged in"});
}

// A log that another program holds open and shares with no one: the page says so, in place of lines,
// and Clear leaves the log and its attributes as they were.
TEST_F(LogPageTest, ALogHeldOpenByAnotherProgramGivesAClearMessage)
{
    seed(kSeeded);
    const DWORD seededAttributes = qxtest::attributesOf(core::kActivityLogPath);
    config::LogPage page;
    PageSheet sheet(page);
    ASSERT_EQ(shown(sheet).size(), 4u);
    {
        platform::FileHandle held(CreateFileA(core::kActivityLogPath, GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                              FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(held);
        sheet.click(IDC_LOG_REFRESH);
        EXPECT_EQ(shown(sheet), Lines{});
        EXPECT_EQ(sheet.text(IDC_LOG_SUMMARY),
                  "The activity log is open in another program, which lets no one "
                  "else use it. Close that program, then press Refresh.");
        qxtest::MessageBoxAnswerer answer(sheet.sheet());
        EXPECT_FALSE(page.Clear(sheet.page()));
        EXPECT_NE(answer.text().find("open in another program"), std::string::npos) << answer.text();
        EXPECT_EQ(qxtest::attributesOf(core::kActivityLogPath), seededAttributes);
    }
    EXPECT_EQ(logText(), kSeeded);
    sheet.click(IDC_LOG_REFRESH);
    EXPECT_EQ(shown(sheet).size(), 4u);
}

TEST_F(LogPageTest, NoLogYetSaysSo)
{
    config::LogPage page;
    PageSheet sheet(page);
    EXPECT_EQ(shown(sheet), Lines{});
    EXPECT_EQ(sheet.text(IDC_LOG_SUMMARY),
              "There is no activity log yet: Velmar starts it at the next logon.");
    EXPECT_FALSE(IsWindowEnabled(sheet.control(IDC_LOG_CLEAR)));
    EXPECT_FALSE(qxtest::pathExists(core::kActivityLogPath));
}

} // namespace
