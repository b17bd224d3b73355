// The "Logon" page on its own: what it shows of the stored settings, and what Apply writes, read back
// by Velmar's own loader.

#include "CleanerScenario.h"
#include "config/LogonIds.h"
#include "config/LogonPage.h"
#include "core/SettingsKeys.h"
#include "logon/Settings.h"
#include "PageSheet.h"
#include "RegistryFixture.h"
#include "shared/RegistryEnhanced.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace {

using qxtest::PageSheet;
using qxtest::RawValue;
using qxtest::ScratchKey;

constexpr const char* kCalendar = "Calendar";

// Every check box of the page with the value it stands for, and the key below the settings key.
struct Box {
    int id;
    const char* sub;
    const char* name;
};
const Box kBoxes[] = {
    {IDC_LOGON_TELNET, "", "Telnet_History"},
    {IDC_LOGON_CLEAR_DOC, "", "Clear_Doc"},
    {IDC_LOGON_FIND_COMPUTER, "", "Find_Computer"},
    {IDC_LOGON_FIND_FILES, "", "Find_Files"},
    {IDC_LOGON_IE_HISTORY, "", "IE_History"},
    {IDC_LOGON_NETWORK_CONN, "", "Network_Conn"},
    {IDC_LOGON_RUN_HISTORY, "", "Run_History"},
    {IDC_LOGON_NS_HISTORY, "", "NetScape_History"},
    {IDC_LOGON_TEMPWIN, "", "TEMPWin"},
    {IDC_LOGON_NS_COOKIES, "", "NetScape_Cookies"},
    {IDC_LOGON_NSCACHE, "", "NSCache"},
    {IDC_LOGON_LOGUSERS, "", "LogUsers"},
    {IDC_LOGON_DEFAULTUSER, "", "DefaultUser"},
    {IDC_LOGON_CLEARUSERNAME, "", "ClearUserName"},
    {IDC_LOGON_ENABLED, kCalendar, "Enabled"},
    {IDC_LOGON_BACKGROUND, kCalendar, "Background"},
    {IDC_LOGON_POPUP, kCalendar, "PopUP"},
};

class LogonPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        page.report = [this](HWND, const std::string& message) { messages.push_back(message); };
    }

    static bool isChecked(const PageSheet& sheet, int id)
    {
        return IsDlgButtonChecked(sheet.page(), id) == BST_CHECKED;
    }
    static void type(const PageSheet& sheet, int id, const std::string& text)
    {
        SendMessageA(sheet.control(id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
        SendMessageA(sheet.page(), WM_COMMAND, MAKEWPARAM(id, EN_CHANGE),
                     reinterpret_cast<LPARAM>(sheet.control(id)));
    }
    // The settings as Velmar's logon run reads them.
    static TRunnerSettings velmarReads()
    {
        TRegistryEnhanced Reg;
        TRunnerSettings read;
        LoadSettings(Reg, read);
        return read;
    }

    // Pumps the page's messages until its preview has ended and shown its result.
    bool waitIdle()
    {
        return qxtest::pumpUntil([this] { return !page.Busy(); }, std::chrono::seconds(30));
    }

    // Holds the preview's walk at its first step until a stop is asked for (`held` says it is held), and
    // counts the steps it takes after that.
    void holdTheWalkUntilAStop()
    {
        page.onProgress = [this](std::size_t) {
            if (page.StopRequested()) {
                ++stepsAfterStop;
                return;
            }
            held = true;
            while (!page.StopRequested())
                Sleep(5);
        };
    }

    // Removes the whole settings tree first, and again at the end.
    ScratchKey settings{HKEY_LOCAL_MACHINE, kSettingsKey};
    config::LogonPage page;
    std::vector<std::string> messages;
    std::atomic<bool> held{false};
    std::atomic<int> stepsAfterStop{0};
};

// Every flag as a REG_DWORD 1 and the ages and the name as texts: what Velmar reads as on, the
// number of days and the name. A flag written as text, or an age written as a number, would read as
// off or 0 at the logon.
TEST_F(LogonPageTest, ApplyWritesEveryValueInTheTypeVelmarReads)
{
    PageSheet sheet(page);
    ASSERT_NE(sheet.page(), nullptr);
    for (const Box& box : kBoxes)
        sheet.click(box.id);
    type(sheet, IDC_LOGON_TEMPWIN_AGE, "14");
    type(sheet, IDC_LOGON_TEMPNS_AGE, "3");
    type(sheet, IDC_LOGON_USERNAME, "J\xF6rg Smith");
    ASSERT_TRUE(sheet.apply());
    EXPECT_TRUE(messages.empty()) << messages.front();

    for (const Box& box : kBoxes) {
        SCOPED_TRACE(box.name);
        EXPECT_EQ(settings.value(box.sub, box.name), ScratchKey::dword(1));
    }
    EXPECT_EQ(settings.value("", "TEMPWin_Age"), ScratchKey::sz("14"));
    EXPECT_EQ(settings.value("", "TEMPNS_Age"), ScratchKey::sz("3"));
    EXPECT_EQ(settings.value("", "UserName"), ScratchKey::sz("J\xF6rg Smith"));

    const TRunnerSettings read = velmarReads();
    EXPECT_EQ(read.Telnet_History, 1);
    EXPECT_EQ(read.Find_Computer, 1);
    EXPECT_EQ(read.Find_Files, 1);
    EXPECT_EQ(read.IE_History, 1);
    EXPECT_EQ(read.Network_Conn, 1);
    EXPECT_EQ(read.Run_History, 1);
    EXPECT_EQ(read.NetScape_History, 1);
    EXPECT_EQ(read.TEMPWin, 1);
    EXPECT_EQ(read.NetScape_Cookies, 1);
    EXPECT_EQ(read.NSCache, 1);
    EXPECT_EQ(read.LogUsers, 1);
    EXPECT_EQ(read.DefaultUser, 1);
    EXPECT_EQ(read.ClearUserName, 1);
    EXPECT_EQ(read.Enabled, 1);
    EXPECT_EQ(read.Background, 1);
    EXPECT_EQ(read.PopUP, 1);
    EXPECT_EQ(read.TEMPWin_Age, 14);
    EXPECT_EQ(read.TEMPNS_Age, 3);
    EXPECT_EQ(read.UserName, "J\xF6rg Smith");

    // And off again: every flag a REG_DWORD 0, which Velmar reads as off.
    for (const Box& box : kBoxes)
        sheet.click(box.id);
    ASSERT_TRUE(sheet.apply());
    for (const Box& box : kBoxes) {
        SCOPED_TRACE(box.name);
        EXPECT_EQ(settings.value(box.sub, box.name), ScratchKey::dword(0));
    }
    const TRunnerSettings off = velmarReads();
    EXPECT_EQ(off.Telnet_History + off.TEMPWin + off.NSCache + off.LogUsers + off.Enabled + off.PopUP, 0);
}

// The page shows what Velmar would read from each stored form: any flag but 0 is on, whatever
// integer form it has; an age is the number at the start of its text.
TEST_F(LogonPageTest, LoadShowsTheStoredValuesAsVelmarReadsThem)
{
    settings.setValue("", "Telnet_History", ScratchKey::binary({1, 0, 0, 0}));
    settings.setDword("", "Run_History", 2);
    settings.setDword("", "IE_History", 0);
    settings.setDword("", "Clear_Doc", 1);
    settings.setDword("", "DefaultUser", 1);
    settings.setString("", "UserName", "someone");
    settings.setDword("", "TEMPWin", 1);
    settings.setString("", "TEMPWin_Age", "14 days");
    settings.setString("", "TEMPNS_Age", "no digits");
    settings.setDword(kCalendar, "PopUP", 1);

    PageSheet sheet(page);
    ASSERT_NE(sheet.page(), nullptr);
    EXPECT_TRUE(messages.empty());
    const struct {
        int id;
        bool on;
    } expected[] = {
        {IDC_LOGON_TELNET, true},         {IDC_LOGON_RUN_HISTORY, true}, {IDC_LOGON_IE_HISTORY, false},
        {IDC_LOGON_CLEAR_DOC, true},      {IDC_LOGON_DEFAULTUSER, true}, {IDC_LOGON_TEMPWIN, true},
        {IDC_LOGON_NSCACHE, false},       {IDC_LOGON_POPUP, true},       {IDC_LOGON_ENABLED, false},
        {IDC_LOGON_CLEARUSERNAME, false},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.id);
        EXPECT_EQ(isChecked(sheet, e.id), e.on);
    }
    EXPECT_EQ(sheet.text(IDC_LOGON_TEMPWIN_AGE), "14");
    EXPECT_EQ(sheet.text(IDC_LOGON_TEMPNS_AGE), "0");
    EXPECT_EQ(sheet.text(IDC_LOGON_USERNAME), "someone");
    // The ages and the name can be edited only where their item is on.
    EXPECT_TRUE(IsWindowEnabled(sheet.control(IDC_LOGON_TEMPWIN_AGE)));
    EXPECT_FALSE(IsWindowEnabled(sheet.control(IDC_LOGON_TEMPNS_AGE)));
    EXPECT_TRUE(IsWindowEnabled(sheet.control(IDC_LOGON_USERNAME)));
}

// A flag that Velmar cannot read (stored as text) is shown as off and the user is told; the other
// values still load.
TEST_F(LogonPageTest, LoadReportsAFlagVelmarCannotRead)
{
    settings.setString("", "LogUsers", "1");
    settings.setDword("", "Find_Files", 1);
    PageSheet sheet(page);
    ASSERT_NE(sheet.page(), nullptr);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("LogUsers"), std::string::npos) << messages[0];
    EXPECT_FALSE(isChecked(sheet, IDC_LOGON_LOGUSERS));
    EXPECT_TRUE(isChecked(sheet, IDC_LOGON_FIND_FILES));
}

// An age that is no whole number of days keeps the sheet open, tells the user and writes nothing.
TEST_F(LogonPageTest, ApplyRefusesAnAgeThatIsNoNumber)
{
    for (const char* text : {"", "100000"}) {
        SCOPED_TRACE(text);
        messages.clear();
        PageSheet sheet(page);
        ASSERT_NE(sheet.page(), nullptr);
        sheet.click(IDC_LOGON_TELNET);
        sheet.click(IDC_LOGON_TEMPWIN);
        type(sheet, IDC_LOGON_TEMPWIN_AGE, text);
        EXPECT_FALSE(sheet.apply());
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_NE(messages[0].find("whole number of days"), std::string::npos);
        EXPECT_FALSE(settings.value("", "Telnet_History").has_value());
        EXPECT_FALSE(settings.value("", "TEMPWin_Age").has_value());
    }
}

// A stored age outside 0 to 99999, under an item that is off: the page shows it in a field the user can
// reach, a change elsewhere on the page applies and keeps it exactly as stored, and the user can correct it.
TEST_F(LogonPageTest, AnAgeStoredOutOfRangeNeverBlocksTheSheetAndCanBeCorrected)
{
    settings.setString("", "TEMPWin_Age", "123456");
    settings.setString("", "TEMPNS_Age", "-3");
    PageSheet sheet(page);
    ASSERT_NE(sheet.page(), nullptr);
    EXPECT_EQ(sheet.text(IDC_LOGON_TEMPWIN_AGE), "123456");
    EXPECT_EQ(sheet.text(IDC_LOGON_TEMPNS_AGE), "-3");
    EXPECT_TRUE(IsWindowEnabled(sheet.control(IDC_LOGON_TEMPWIN_AGE)));
    EXPECT_TRUE(IsWindowEnabled(sheet.control(IDC_LOGON_TEMPNS_AGE)));

    sheet.click(IDC_LOGON_TELNET);
    ASSERT_TRUE(sheet.apply());
    EXPECT_TRUE(messages.empty()) << messages.front();
    EXPECT_EQ(settings.value("", "Telnet_History"), ScratchKey::dword(1));
    EXPECT_EQ(settings.value("", "TEMPWin_Age"), ScratchKey::sz("123456"));
    EXPECT_EQ(settings.value("", "TEMPNS_Age"), ScratchKey::sz("-3"));

    // Corrected, the field closes again with its item off; a wrong correction is refused at the field.
    type(sheet, IDC_LOGON_TEMPWIN_AGE, "30");
    EXPECT_FALSE(IsWindowEnabled(sheet.control(IDC_LOGON_TEMPWIN_AGE)));
    type(sheet, IDC_LOGON_TEMPNS_AGE, "-4");
    EXPECT_FALSE(sheet.apply());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(GetFocus(), sheet.control(IDC_LOGON_TEMPNS_AGE));
    EXPECT_TRUE(IsWindowEnabled(GetFocus()));
    type(sheet, IDC_LOGON_TEMPNS_AGE, "2");
    ASSERT_TRUE(sheet.apply());
    EXPECT_EQ(settings.value("", "TEMPWin_Age"), ScratchKey::sz("30"));
    EXPECT_EQ(settings.value("", "TEMPNS_Age"), ScratchKey::sz("2"));
}

// Apply writes the values the user changed and nothing else: no default is added for a value that is
// missing, and no key is made for nothing.
TEST_F(LogonPageTest, ApplyWritesOnlyTheValuesTheUserChanged)
{
    settings.setDword("", "Run_History", 2);
    settings.setString("", "TEMPWin_Age", "007");
    PageSheet sheet(page);
    ASSERT_NE(sheet.page(), nullptr);
    sheet.click(IDC_LOGON_FIND_FILES);
    type(sheet, IDC_LOGON_USERNAME, "guest");
    ASSERT_TRUE(sheet.apply());
    qxtest::RegistryTree tree;
    qxtest::dumpTree(HKEY_LOCAL_MACHINE, kSettingsKey, tree);
    const qxtest::RegistryTree expected = {
        {std::string(kSettingsKey) + "\\", RawValue{}},
        {std::string(kSettingsKey) + "\\Run_History", ScratchKey::dword(2)},
        {std::string(kSettingsKey) + "\\TEMPWin_Age", ScratchKey::sz("007")},
        {std::string(kSettingsKey) + "\\Find_Files", ScratchKey::dword(1)},
        {std::string(kSettingsKey) + "\\UserName", ScratchKey::sz("guest")},
    };
    EXPECT_EQ(tree, expected);
}

// A preview whose worker cannot be started leaves the page as before it, and says so.
TEST_F(LogonPageTest, APreviewThatCannotStartLeavesThePageUsable)
{
    page.startThread = [](std::function<void()>) -> std::thread {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    };
    PageSheet sheet(page);
    ASSERT_NE(sheet.page(), nullptr);
    sheet.click(IDC_LOGON_PREVIEW);
    EXPECT_FALSE(page.Busy());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("could not be started"), std::string::npos) << messages[0];
    EXPECT_TRUE(IsWindowEnabled(sheet.control(IDC_LOGON_PREVIEW)));
    EXPECT_FALSE(IsWindowEnabled(sheet.control(IDC_LOGON_STOP)));
    EXPECT_EQ(sheet.text(IDC_LOGON_PREVIEW_TOTAL), "");
}

// The calendar flags belong to the Desktop calendar page as well: Apply writes only those changed
// here, so a change the other page applied in the meantime is not undone.
TEST_F(LogonPageTest, ApplyKeepsCalendarFlagsItDidNotChange)
{
    settings.setDword(kCalendar, "Enabled", 1);
    PageSheet sheet(page);
    ASSERT_NE(sheet.page(), nullptr);
    // Another writer switches the desktop calendar off and puts the picture on.
    settings.setDword(kCalendar, "Enabled", 0);
    settings.setDword(kCalendar, "Background", 1);
    sheet.click(IDC_LOGON_POPUP);
    ASSERT_TRUE(sheet.apply());
    EXPECT_EQ(settings.value(kCalendar, "Enabled"), ScratchKey::dword(0));
    EXPECT_EQ(settings.value(kCalendar, "Background"), ScratchKey::dword(1));
    EXPECT_EQ(settings.value(kCalendar, "PopUP"), ScratchKey::dword(1));
}

// Loading and applying without a change keeps what Velmar reads, the unusual stored forms included.
TEST_F(LogonPageTest, ApplyWithoutChangesKeepsWhatVelmarReads)
{
    settings.setValue("", "NSCache", ScratchKey::binary({1, 0, 0, 0}));
    settings.setString("", "TEMPNS_Age", "  7 days");
    settings.setString("", "UserName", std::string(150, 'x'));
    settings.setDword("", "ClearUserName", 1);
    settings.setDword(kCalendar, "Background", 1);
    const TRunnerSettings before = velmarReads();
    PageSheet sheet(page);
    ASSERT_NE(sheet.page(), nullptr);
    type(sheet, IDC_LOGON_USERNAME, sheet.text(IDC_LOGON_USERNAME)); // marks the page changed
    ASSERT_TRUE(sheet.apply());
    const TRunnerSettings after = velmarReads();
    EXPECT_EQ(after.NSCache, before.NSCache);
    EXPECT_EQ(after.TEMPNS_Age, 7);
    EXPECT_EQ(after.UserName, before.UserName);
    EXPECT_EQ(after.UserName.size(), 100u);
    EXPECT_EQ(after.ClearUserName, 1);
    EXPECT_EQ(after.Background, 1);
    EXPECT_EQ(after.Enabled, 0);
}

// Preview lists, with the values shown and not yet applied, the files the Netscape items would remove
// from the seeded logon: the cookies and the cache files older than a day (an age of 0 counts as one),
// with their sizes; nothing is removed and nothing written.
TEST_F(LogonPageTest, PreviewListsWhatTheShownValuesWouldRemove)
{
    cleanertest::removeScenario();
    ASSERT_TRUE(cleanertest::seedScenario());
    PageSheet sheet(page);
    ASSERT_NE(sheet.page(), nullptr);
    sheet.click(IDC_LOGON_NS_COOKIES);
    sheet.click(IDC_LOGON_NSCACHE);
    type(sheet, IDC_LOGON_TEMPNS_AGE, "0");
    sheet.click(IDC_LOGON_PREVIEW);
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(messages.empty()) << messages.front();

    const auto rows = PageSheet::rows(sheet.control(IDC_LOGON_PREVIEW_LIST), 3);
    const std::vector<std::vector<std::string>> expected = {
        {"File", cleanertest::kNetscapeUser + "\\Cookies.txt", "7"},
        {"File", cleanertest::kCache + "\\M0001.gif", "2"},
        {"File", cleanertest::kCache + "\\M0002.htm", "2"},
        {"File", cleanertest::kCache + "\\M0003.jpg", "2"},
    };
    auto sorted = rows;
    std::sort(sorted.begin() + 1, sorted.end());
    EXPECT_EQ(sorted, expected);
    EXPECT_EQ(sheet.text(IDC_LOGON_PREVIEW_TOTAL),
              "4 files (13 bytes), 0 keys, 0 values, 0 preference files");
    for (const auto& row : expected)
        EXPECT_TRUE(cleanertest::pathExists(row[1])) << row[1];
    EXPECT_FALSE(settings.value("", "NetScape_Cookies").has_value()) << "Preview applied the values";
    sheet.screenshot("config-logon");
    cleanertest::removeScenario();
}

// One of a kind is said in the singular: "1 file (7 bytes)", never "1 files (7 bytess)".
TEST_F(LogonPageTest, PreviewTotalSaysOneInTheSingular)
{
    cleanertest::removeScenario();
    ASSERT_TRUE(cleanertest::seedScenario());
    PageSheet sheet(page);
    ASSERT_NE(sheet.page(), nullptr);
    sheet.click(IDC_LOGON_NS_COOKIES);
    sheet.click(IDC_LOGON_PREVIEW);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(sheet.text(IDC_LOGON_PREVIEW_TOTAL), "1 file (7 bytes), 0 keys, 0 values, 0 preference files");
    cleanertest::removeScenario();
}

// The preview's walk runs on a worker while the window keeps answering: held inside its walk, the page
// shows the count it has posted, the Preview button is disabled and a second press starts nothing.
// A value changed meanwhile does not reach the running walk (it took a copy), and the list then shows
// the one walk's result, each row once.
TEST_F(LogonPageTest, PreviewRunsOnAWorkerWhileThePageAnswers)
{
    cleanertest::removeScenario();
    ASSERT_TRUE(cleanertest::seedScenario());
    PageSheet sheet(page);
    ASSERT_NE(sheet.page(), nullptr);
    sheet.click(IDC_LOGON_NS_COOKIES);
    sheet.click(IDC_LOGON_NSCACHE);
    std::atomic<bool> held{false}, release{false};
    std::atomic<DWORD> workerThread{0};
    page.onProgress = [&](std::size_t found) {
        workerThread = GetCurrentThreadId();
        if (found != 1 || held.exchange(true))
            return;
        while (!release)
            Sleep(5);
    };
    sheet.click(IDC_LOGON_PREVIEW);
    const std::string progressLine = "Looking at what the next logon would remove: 1 found so far...";
    const bool shown =
        qxtest::pumpUntil([&] { return held && sheet.text(IDC_LOGON_PREVIEW_TOTAL) == progressLine; },
                          std::chrono::seconds(30));
    EXPECT_TRUE(page.Busy());
    EXPECT_FALSE(IsWindowEnabled(sheet.control(IDC_LOGON_PREVIEW)));
    sheet.screenshot("config-logon-previewing");
    sheet.click(IDC_LOGON_NS_COOKIES); // off now, but not for the walk that runs
    SendMessageA(sheet.page(), WM_COMMAND, MAKEWPARAM(IDC_LOGON_PREVIEW, BN_CLICKED),
                 reinterpret_cast<LPARAM>(sheet.control(IDC_LOGON_PREVIEW)));
    release = true;
    ASSERT_TRUE(shown) << sheet.text(IDC_LOGON_PREVIEW_TOTAL);
    ASSERT_TRUE(waitIdle());
    EXPECT_NE(workerThread.load(), GetCurrentThreadId());
    EXPECT_TRUE(IsWindowEnabled(sheet.control(IDC_LOGON_PREVIEW)));
    EXPECT_TRUE(messages.empty()) << messages.front();

    auto rows = PageSheet::rows(sheet.control(IDC_LOGON_PREVIEW_LIST), 3);
    std::sort(rows.begin(), rows.end());
    const std::vector<std::vector<std::string>> expected = {
        {"File", cleanertest::kCache + "\\M0001.gif", "2"},
        {"File", cleanertest::kCache + "\\M0002.htm", "2"},
        {"File", cleanertest::kCache + "\\M0003.jpg", "2"},
        {"File", cleanertest::kNetscapeUser + "\\Cookies.txt", "7"},
    };
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(page.Previewed().size(), expected.size());
    EXPECT_EQ(sheet.text(IDC_LOGON_PREVIEW_TOTAL),
              "4 files (13 bytes), 0 keys, 0 values, 0 preference files");
    cleanertest::removeScenario();
}

// Closing the page while its preview runs stops the walk and waits for the worker: the worker, held
// in its walk until it is asked to stop, ends before the window is gone, and nothing is left
// running or shown.
TEST_F(LogonPageTest, ClosingThePageStopsARunningPreview)
{
    cleanertest::removeScenario();
    ASSERT_TRUE(cleanertest::seedScenario());
    holdTheWalkUntilAStop();
    {
        PageSheet sheet(page);
        ASSERT_NE(sheet.page(), nullptr);
        sheet.click(IDC_LOGON_NS_COOKIES);
        sheet.click(IDC_LOGON_NSCACHE);
        sheet.click(IDC_LOGON_PREVIEW);
        ASSERT_TRUE(qxtest::pumpUntil([&] { return held.load(); }, std::chrono::seconds(30)));
        ASSERT_TRUE(page.Busy());
    } // the sheet and its page are destroyed here, the worker still held
    EXPECT_FALSE(page.Busy()) << "the worker outlived its window";
    EXPECT_EQ(stepsAfterStop.load(), 0) << "the walk went on after it was asked to stop";
    EXPECT_TRUE(page.Previewed().empty());
    EXPECT_TRUE(messages.empty()) << messages.front();
    EXPECT_TRUE(cleanertest::pathExists(cleanertest::kNetscapeUser + "\\Cookies.txt"));
    cleanertest::removeScenario();
}

// Stop ends a running preview: the walk, held at its first step until it is asked to stop, takes no
// further step, the page says "Stopped." with an empty list and removes nothing, Stop is disabled
// again, and a Preview pressed next lists the whole walk.
TEST_F(LogonPageTest, StopEndsARunningPreviewAndThePageStaysUsable)
{
    cleanertest::removeScenario();
    ASSERT_TRUE(cleanertest::seedScenario());
    holdTheWalkUntilAStop();
    PageSheet sheet(page);
    ASSERT_NE(sheet.page(), nullptr);
    EXPECT_FALSE(IsWindowEnabled(sheet.control(IDC_LOGON_STOP))) << "Stop before any preview";
    const HWND working = sheet.control(IDC_LOGON_PREVIEW_WORKING);
    ASSERT_NE(working, nullptr);
    EXPECT_TRUE(GetWindowLongA(working, GWL_STYLE) & PBS_MARQUEE) << "the working state is a marquee";
    EXPECT_FALSE(IsWindowVisible(working)) << "no marquee before any preview";
    sheet.click(IDC_LOGON_NS_COOKIES);
    sheet.click(IDC_LOGON_NSCACHE);
    type(sheet, IDC_LOGON_TEMPNS_AGE, "0");
    sheet.click(IDC_LOGON_PREVIEW);
    ASSERT_TRUE(qxtest::pumpUntil([&] { return held.load(); }, std::chrono::seconds(30)));
    EXPECT_TRUE(IsWindowEnabled(sheet.control(IDC_LOGON_STOP)));
    EXPECT_FALSE(IsWindowEnabled(sheet.control(IDC_LOGON_PREVIEW)));
    EXPECT_TRUE(IsWindowVisible(working)) << "the marquee runs while the preview works";

    sheet.click(IDC_LOGON_STOP);
    ASSERT_TRUE(waitIdle());
    EXPECT_FALSE(IsWindowVisible(working)) << "the marquee stays after a stop";
    EXPECT_EQ(stepsAfterStop.load(), 0) << "the walk went on after it was asked to stop";
    EXPECT_EQ(sheet.text(IDC_LOGON_PREVIEW_TOTAL), "Stopped.");
    EXPECT_EQ(SendMessageA(sheet.control(IDC_LOGON_PREVIEW_LIST), LVM_GETITEMCOUNT, 0, 0), 0);
    EXPECT_TRUE(page.Previewed().empty());
    EXPECT_TRUE(IsWindowEnabled(sheet.control(IDC_LOGON_PREVIEW)));
    EXPECT_FALSE(IsWindowEnabled(sheet.control(IDC_LOGON_STOP)));
    EXPECT_TRUE(cleanertest::pathExists(cleanertest::kNetscapeUser + "\\Cookies.txt"));

    page.onProgress = nullptr; // the worker has ended: nothing reads it now
    sheet.click(IDC_LOGON_PREVIEW);
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(messages.empty()) << messages.front();
    EXPECT_EQ(page.Previewed().size(), 4u);
    EXPECT_EQ(sheet.text(IDC_LOGON_PREVIEW_TOTAL),
              "4 files (13 bytes), 0 keys, 0 values, 0 preference files");
    EXPECT_FALSE(IsWindowEnabled(sheet.control(IDC_LOGON_STOP)));
    EXPECT_FALSE(IsWindowVisible(working)) << "the marquee stays after the preview";
    cleanertest::removeScenario();
}

} // namespace
