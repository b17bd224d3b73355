// The "Logon" page's Preview against the logon itself: the real configuration program previews the
// seeded logon through its controls, its rows are read from its list view, and the real Velmar then
// runs the logon. What the run removed (the files, keys and values before and after, and the bytes
// taken off the preferences file) must be exactly the rows, sizes included.

#include "CleanerLogonFixture.h"
#include "CleanerScenario.h"
#include "CleanerSnapshot.h"
#include "RemoteListView.h"
#include "config/LogonIds.h"
#include "driver/Driver.h"

#include <gtest/gtest.h>

#include <commctrl.h>
#include <prsht.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using namespace cleanertest;
using namespace e2e;

constexpr const char* kCaption = "Tollivandrian";
constexpr int kLogonPageIndex = 2;

class LogonPreviewTest : public CleanerLogonTest {
protected:
    LogonPreviewTest() : CleanerLogonTest("C:\\qxv preview") {}

    void TearDown() override
    {
        if (m_program && m_program->running())
            m_program->terminate();
        CleanerLogonTest::TearDown();
    }

    // Starts the configuration program and turns its sheet to the Logon page.
    void openLogonPage()
    {
        m_program = Process::start(binDir() + "\\config\\Tollivandrian.exe", {}, "C:\\");
        ASSERT_TRUE(waitUntil([&] {
            for (HWND window : findWindows("#32770", kCaption, m_program->id()))
                if (IsWindowVisible(window) && FindWindowExA(window, nullptr, WC_TABCONTROLA, nullptr))
                    m_sheet = window;
            return m_sheet != nullptr;
        })) << "no sheet appeared";
        DWORD_PTR ignored = 0;
        SendMessageTimeoutA(m_sheet, PSM_SETCURSEL, kLogonPageIndex, 0, SMTO_ABORTIFHUNG, 5000, &ignored);
        ASSERT_TRUE(waitUntil([&] {
            for (HWND child : childWindows(m_sheet, "#32770"))
                if (GetDlgItem(child, IDC_LOGON_PREVIEW) && IsWindowVisible(child))
                    m_page = child;
            return m_page != nullptr;
        })) << "no Logon page";
    }

    std::optional<Process> m_program;
    HWND m_sheet = nullptr;
    HWND m_page = nullptr;
};

// Every item on, with the temporary files' age changed on the page from the stored 7 days to 5 before
// Preview (so the six-day-old file is listed too), then OK: the preview has removed nothing, and the
// logon that follows removes exactly its rows.
TEST_F(LogonPreviewTest, ThePreviewsRowsAreExactlyWhatTheNextLogonRemoves)
{
    ASSERT_TRUE(seedRunnerSettings(scenarioSettings()));
    openLogonPage();
    ASSERT_NE(m_page, nullptr);
    const HWND age = GetDlgItem(m_page, IDC_LOGON_TEMPWIN_AGE);
    ASSERT_EQ(windowText(age), "7");
    DWORD_PTR ignored = 0;
    SendMessageTimeoutA(age, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("5"), SMTO_ABORTIFHUNG, 5000, &ignored);
    PostMessageA(m_page, WM_COMMAND, MAKEWPARAM(IDC_LOGON_TEMPWIN_AGE, EN_CHANGE),
                 reinterpret_cast<LPARAM>(age));

    const Snapshot untouched = Snapshot::take();
    clickButton(m_page, IDC_LOGON_PREVIEW);
    const HWND button = GetDlgItem(m_page, IDC_LOGON_PREVIEW);
    const HWND total = GetDlgItem(m_page, IDC_LOGON_PREVIEW_TOTAL);
    ASSERT_TRUE(waitUntil(
        [&] {
            const std::string text = windowText(total);
            return !text.empty() && text.rfind("Looking", 0) != 0 && IsWindowEnabled(button);
        },
        30s))
        << "the preview did not end: " << windowText(total);
    const std::vector<std::vector<std::string>> rows =
        qxtest::remoteListViewRows(GetDlgItem(m_page, IDC_LOGON_PREVIEW_LIST), 3);
    const Snapshot before = Snapshot::take();
    EXPECT_EQ(before.files, untouched.files) << "the preview changed the files";
    EXPECT_EQ(before.keys, untouched.keys);
    EXPECT_EQ(before.values, untouched.values);
    EXPECT_EQ(before.prefs, kPrefsText);
    EXPECT_FALSE(pathExists(kLogPath)) << "the preview wrote the activity log";

    clickButton(m_sheet, IDOK);
    ASSERT_EQ(std::optional<DWORD>(0), m_program->waitExit(20s)) << "OK did not close the program";
    runVelmar();
    const Snapshot after = Snapshot::take();
    ASSERT_EQ(after.prefs, kPrefsCleaned) << "the logon did not clean the preferences";

    Sizes files, keys, values, lines;
    for (const std::vector<std::string>& row : rows) {
        ASSERT_EQ(row.size(), 3u);
        Sizes* kind = row[0] == "File"    ? &files
                      : row[0] == "Key"   ? &keys
                      : row[0] == "Value" ? &values
                      : row[0] == "Lines" ? &lines
                                          : nullptr;
        ASSERT_NE(kind, nullptr) << "a row of no known kind: " << row[0];
        EXPECT_TRUE(kind->emplace(lower(row[1]), row[2].empty() ? 0 : std::stoull(row[2])).second)
            << "twice: " << row[1];
    }
    EXPECT_EQ(files, removedEntries(before.files, after.files));
    EXPECT_EQ(keys, removedEntries(before.keys, after.keys));
    EXPECT_EQ(values, removedEntries(before.values, after.values));
    EXPECT_EQ(lines,
              (Sizes{{lower(kNetscapeUser + "\\prefs.js"), kPrefsText.size() - kPrefsCleaned.size()}}));
    // The scenario's plan plus the file that the age shown on the page added.
    EXPECT_EQ(files.size(), scenarioFiles().removed.size() + 1);
    EXPECT_EQ(files.count(lower(kTemp + "\\six-days.tmp")), 1u);
    EXPECT_EQ(keys.size(), kHistoryKeys.size() * 3);
}

} // namespace
