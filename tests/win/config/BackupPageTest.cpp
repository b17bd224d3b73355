#include "config/BackupPage.h"

#include "BackupScenario.h"
#include "config/BackupIds.h"
#include "config/LogPage.h"
#include "config/PageSheet.h"
#include "core/DateTime.h"
#include "logon/AutoBackup.h"
#include "logon/Settings.h"
#include "platform/Handles.h"
#include "platform/Regional.h"
#include "platform/RegistryKey.h"
#include "PumpMessages.h"
#include "RegistryFixture.h"
#include "shared/RegistryEnhanced.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using qxtest::ScratchKey;

constexpr const char* kCurrentVersionKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";

// The page alone in a sheet over a backup key of its own; the dialogs replaced, messages collected.
// The system's "SystemRoot" (which the backup reads for the Windows folder) is put back at the end.
class BackupPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        backuptest::removeScenario();
        // The activity log carries the attributes Velmar gives it.
        SetFileAttributesA(backuptest::kLogPath.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(backuptest::kLogPath.c_str());
        savedSystemRoot =
            platform::RegistryKey::Open(HKEY_LOCAL_MACHINE, kCurrentVersionKey).ReadString("SystemRoot");
        page.chooseFiles = [this](HWND) { return nextFiles; };
        page.chooseFolder = [this](HWND, const std::string&) { return nextFolder; };
        page.report = [this](HWND, const std::string& message) { messages.push_back(message); };
    }
    void TearDown() override
    {
        sheet.reset();
        if (savedSystemRoot)
            platform::RegistryKey::Open(HKEY_LOCAL_MACHINE, kCurrentVersionKey, KEY_SET_VALUE)
                .WriteString("SystemRoot", *savedSystemRoot);
        backuptest::removeScenario();
    }

    void open()
    {
        sheet = std::make_unique<qxtest::PageSheet>(page);
        ASSERT_NE(sheet->page(), nullptr);
    }
    void type(int id, const std::string& text) const
    {
        SendMessageA(sheet->control(id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
        SendMessageA(sheet->page(), WM_COMMAND, MAKEWPARAM(id, EN_CHANGE),
                     reinterpret_cast<LPARAM>(sheet->control(id)));
    }
    void chooseInterval(const std::string& words) const
    {
        const HWND combo = sheet->control(IDC_BACKUP_INTERVAL);
        const LRESULT item = SendMessageA(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                          reinterpret_cast<LPARAM>(words.c_str()));
        ASSERT_NE(item, CB_ERR) << words;
        SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(item), 0);
        SendMessageA(sheet->page(), WM_COMMAND, MAKEWPARAM(IDC_BACKUP_INTERVAL, CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(combo));
    }
    std::string shownInterval() const
    {
        char text[256] = {};
        GetWindowTextA(sheet->control(IDC_BACKUP_INTERVAL), text, sizeof text);
        return text;
    }
    std::vector<std::string> listed() const
    {
        std::vector<std::string> items;
        const HWND list = sheet->control(IDC_BACKUP_ALTLIST);
        const int count = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            char text[1024] = {};
            SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
            items.emplace_back(text);
        }
        return items;
    }
    bool checked(int id) const { return IsDlgButtonChecked(sheet->page(), id) == BST_CHECKED; }
    bool waitForBackup() const
    {
        return qxtest::pumpUntil([this] { return !page.Busy() && page.LastRun().has_value(); }, 60s);
    }
    static TRunnerSettings readBack()
    {
        TRegistryEnhanced Reg;
        TRunnerSettings read;
        LoadSettings(Reg, read);
        return read;
    }

    ScratchKey key{HKEY_LOCAL_MACHINE, kBackupKey};
    config::BackupPage page;
    std::unique_ptr<qxtest::PageSheet> sheet;
    std::vector<std::string> nextFiles;
    std::optional<std::string> nextFolder;
    std::vector<std::string> messages;
    std::optional<std::string> savedSystemRoot;
};

TEST_F(BackupPageTest, ApplyWritesEveryValueInTheTypeVelmarReads)
{
    open();
    // A fresh machine shows Velmar's defaults.
    EXPECT_EQ(shownInterval(), "Never");
    EXPECT_EQ(sheet->text(IDC_BACKUP_SETS), "1");
    EXPECT_EQ(sheet->text(IDC_BACKUP_DIR), "C:\\Tollivandrian");
    EXPECT_NE(sheet->text(IDC_BACKUP_LAST).find("none recorded"), std::string::npos);

    chooseInterval("Weekly: at the first logon after 7 days");
    type(IDC_BACKUP_SETS, "4");
    nextFolder = "D:\\Sets here";
    sheet->click(IDC_BACKUP_BROWSE);
    sheet->click(IDC_BACKUP_REG);
    sheet->click(IDC_BACKUP_DOS);
    sheet->click(IDC_BACKUP_ALT);
    nextFiles = {"C:\\Data\\b.txt", "C:\\data\\A.doc", "C:\\DATA\\B.TXT"};
    sheet->click(IDC_BACKUP_ADD);
    // One entry per file, in Velmar's order.
    EXPECT_EQ(listed(), (std::vector<std::string>{"C:\\data\\A.doc", "C:\\Data\\b.txt"}));
    ASSERT_TRUE(sheet->apply());
    EXPECT_TRUE(messages.empty()) << messages.front();

    struct Expected {
        const char* name;
        qxtest::RawValue value;
    };
    const Expected expected[] = {
        {"Interval", ScratchKey::dword(3)},
        {"Sets", ScratchKey::dword(4)},
        {"Dir", ScratchKey::sz("D:\\Sets here")},
        {"Reg", ScratchKey::dword(1)},
        {"Dos", ScratchKey::dword(1)},
        {"Alt", ScratchKey::dword(1)},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.name);
        const std::optional<qxtest::RawValue> value = key.value("", e.name);
        ASSERT_TRUE(value.has_value());
        EXPECT_EQ(value->type, e.value.type);
        EXPECT_EQ(value->bytes, e.value.bytes);
    }
    // The switches the user did not touch are not written: Velmar reads them as off.
    EXPECT_FALSE(key.value("", "Cfg").has_value());
    EXPECT_FALSE(key.value("", "Pwl").has_value());
    // Apply does not stamp a backup that was not made.
    EXPECT_FALSE(key.value("", "LastBackup").has_value());

    const TRunnerSettings read = readBack();
    EXPECT_EQ(read.Interval, 3);
    EXPECT_EQ(read.Sets, 4);
    EXPECT_EQ(read.Dir, "D:\\Sets here");
    EXPECT_EQ((std::vector<int>{read.Reg, read.Cfg, read.Pwl, read.Dos, read.Alt}),
              (std::vector<int>{1, 0, 0, 1, 1}));
    EXPECT_EQ(read.AlternateFiles, (core::StringList{"C:\\data\\A.doc", "C:\\Data\\b.txt"}));

    // Shown again, the page reads what it wrote.
    sheet.reset();
    open();
    EXPECT_EQ(shownInterval(), "Weekly: at the first logon after 7 days");
    EXPECT_EQ(sheet->text(IDC_BACKUP_SETS), "4");
    EXPECT_TRUE(checked(IDC_BACKUP_ALT));
    EXPECT_FALSE(checked(IDC_BACKUP_CFG));
    EXPECT_EQ(listed().size(), 2u);
}

TEST_F(BackupPageTest, ApplyKeepsWhatThePageDoesNotChange)
{
    // A schedule code the due test does not know, a flag stored as 2, files under names of their own,
    // a duplicate, and a value that is no text.
    key.setDword("", "Interval", 7);
    key.setDword("", "Cfg", 2);
    key.setString("Alternate Files", "Zeta", "C:\\b.txt");
    key.setString("Alternate Files", "alpha", "C:\\A.txt");
    key.setString("Alternate Files", "again", "C:\\b.txt");
    key.setDword("Alternate Files", "Number", 5);
    open();
    EXPECT_EQ(shownInterval(), config::BackupPage::IntervalText(7));
    EXPECT_TRUE(checked(IDC_BACKUP_CFG));
    EXPECT_EQ(listed(), (std::vector<std::string>{"C:\\A.txt", "C:\\b.txt", "C:\\b.txt"}));

    // Remove the first entry only, then add one.
    SendMessageA(sheet->control(IDC_BACKUP_ALTLIST), LB_SETSEL, TRUE, 0);
    sheet->click(IDC_BACKUP_REMOVE);
    nextFiles = {"C:\\c.txt"};
    sheet->click(IDC_BACKUP_ADD);
    ASSERT_TRUE(sheet->apply());

    EXPECT_EQ(key.value("", "Interval")->bytes, ScratchKey::dword(7).bytes);
    EXPECT_EQ(key.value("", "Cfg")->bytes, ScratchKey::dword(2).bytes) << "untouched, kept as stored";
    EXPECT_FALSE(key.value("Alternate Files", "alpha").has_value());
    EXPECT_EQ(key.value("Alternate Files", "Zeta")->bytes, ScratchKey::sz("C:\\b.txt").bytes);
    EXPECT_EQ(key.value("Alternate Files", "again")->bytes, ScratchKey::sz("C:\\b.txt").bytes);
    EXPECT_EQ(key.value("Alternate Files", "Number")->type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(readBack().AlternateFiles, (core::StringList{"C:\\b.txt", "C:\\b.txt", "C:\\c.txt"}));
}

TEST_F(BackupPageTest, ApplyRefusesANumberOfSetsThatIsNone)
{
    open();
    for (const char* text : {"", "two", "-1", "3x", "99999999999"}) {
        SCOPED_TRACE(text);
        messages.clear();
        type(IDC_BACKUP_SETS, text);
        EXPECT_FALSE(sheet->apply());
        EXPECT_EQ(messages.size(), 1u);
        EXPECT_FALSE(key.value("", "Sets").has_value());
    }
}

TEST_F(BackupPageTest, LastBackupIsTheStoredDosDateTime)
{
    SYSTEMTIME t{};
    t.wYear = 2024;
    t.wMonth = 2;
    t.wDay = 29;
    t.wHour = 13;
    t.wMinute = 45;
    t.wSecond = 30;
    const std::uint32_t packed = backuptest::dosPacked(t);
    struct Case {
        std::optional<std::int32_t> stored;
        std::string expected;
    };
    const Case cases[] = {
        {std::nullopt, "Last backup: none recorded"},
        {0, "Last backup: none recorded"},
        {static_cast<std::int32_t>(packed),
         "Last backup: " + platform::dateTimeText(core::encodeDateTime(2024, 2, 29, 13, 45, 30))},
        // Month 13.
        {static_cast<std::int32_t>((packed & ~(0xFu << 21)) | (13u << 21)),
         "Last backup: the stored value is no"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(config::BackupPage::LastBackupText(c.stored).rfind(c.expected, 0), 0u)
            << config::BackupPage::LastBackupText(c.stored);
    }
    key.setDword("", "LastBackup", packed);
    open();
    EXPECT_EQ(sheet->text(IDC_BACKUP_LAST), cases[2].expected);
}

// A "LastBackup" that is no date and time stops every logon, and Back up now cannot mend it (it reads the
// same settings). The page offers the mend: the value goes, and the next logon with a schedule backs up.
TEST_F(BackupPageTest, ALastBackupVelmarCannotReadIsClearedForTheNextLogon)
{
    SYSTEMTIME t{};
    t.wYear = 2024;
    t.wMonth = 2;
    t.wDay = 29;
    const std::uint32_t month13 = (backuptest::dosPacked(t) & ~(0xFu << 21)) | (13u << 21);
    key.setDword("", "LastBackup", month13);
    key.setDword("", "Interval", 1);
    EXPECT_THROW(readBack(), std::exception) << "Velmar stops at this value";
    open();
    EXPECT_NE(sheet->text(IDC_BACKUP_LAST).find("no date"), std::string::npos)
        << sheet->text(IDC_BACKUP_LAST);
    ASSERT_TRUE(IsWindowVisible(sheet->control(IDC_BACKUP_NEXT_LOGON)));
    RECT line{}, button{};
    GetWindowRect(sheet->control(IDC_BACKUP_LAST), &line);
    GetWindowRect(sheet->control(IDC_BACKUP_NEXT_LOGON), &button);
    EXPECT_LE(line.right, button.left) << "the line runs under the button";
    EXPECT_LT(button.top, line.bottom) << "the button stands on the line";
    EXPECT_GT(button.bottom, line.top) << "the button stands on the line";
    RECT now{};
    GetWindowRect(sheet->control(IDC_BACKUP_NOW), &now);
    EXPECT_LE(button.bottom, now.top) << "the button covers Back up now";
    sheet->screenshot("config-backup-unreadable-last-backup");

    sheet->click(IDC_BACKUP_NEXT_LOGON);
    EXPECT_FALSE(key.value("", "LastBackup").has_value());
    EXPECT_EQ(key.value("", "Interval"), ScratchKey::dword(1));
    EXPECT_NO_THROW(readBack());
    EXPECT_NE(sheet->text(IDC_BACKUP_LAST).find("none recorded"), std::string::npos);
    EXPECT_FALSE(IsWindowVisible(sheet->control(IDC_BACKUP_NEXT_LOGON)));
    EXPECT_TRUE(messages.empty()) << messages.front();

    // A readable date offers nothing to mend.
    key.setDword("", "LastBackup", backuptest::dosPacked(t));
    sheet.reset();
    open();
    EXPECT_FALSE(IsWindowVisible(sheet->control(IDC_BACKUP_NEXT_LOGON)));
}

// Stored values that the page would refuse if typed (no folder, a negative number of sets) are kept as
// they are when the user changes something else: they never hold the sheet open.
TEST_F(BackupPageTest, StoredValuesThePageWouldRefuseAreKeptWhenUntouched)
{
    key.setDword("", "Sets", 0xFFFFFFFFu);
    key.setString("", "Dir", "");
    open();
    EXPECT_EQ(sheet->text(IDC_BACKUP_SETS), "-1");
    sheet->click(IDC_BACKUP_CFG);
    ASSERT_TRUE(sheet->apply());
    EXPECT_TRUE(messages.empty()) << messages.front();
    EXPECT_EQ(key.value("", "Cfg"), ScratchKey::dword(1));
    EXPECT_EQ(key.value("", "Sets"), ScratchKey::dword(0xFFFFFFFFu));
    EXPECT_EQ(key.value("", "Dir"), ScratchKey::sz(""));
    // Typed, they are refused.
    type(IDC_BACKUP_SETS, "-2");
    EXPECT_FALSE(sheet->apply());
    EXPECT_EQ(messages.size(), 1u);
}

// A backup whose worker cannot be started leaves the page ready for another try, and says so.
TEST_F(BackupPageTest, ABackupThatCannotStartLeavesThePageUsable)
{
    page.startThread = [](std::function<void()>) -> std::thread {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    };
    open();
    sheet->click(IDC_BACKUP_NOW);
    EXPECT_FALSE(page.Busy());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("could not be started"), std::string::npos) << messages[0];
    EXPECT_TRUE(IsWindowEnabled(sheet->control(IDC_BACKUP_NOW)));
    EXPECT_FALSE(IsWindowEnabled(sheet->control(IDC_BACKUP_CANCEL)));
    EXPECT_EQ(sheet->text(IDC_BACKUP_FILE), "");
    EXPECT_FALSE(key.value("", "LastBackup").has_value());
}

// The scenario of the logon backup, stored as the configuration program stores it.
class BackupNowTest : public BackupPageTest {
protected:
    // The lowest name that no old set holds.
    const std::string kNewSet = backuptest::kSets + "\\QXBCK_02";

    void SetUp() override
    {
        BackupPageTest::SetUp();
        ASSERT_TRUE(backuptest::seedScenario());
        ASSERT_TRUE(backuptest::seedBackupRegistry(backuptest::scenarioSettings()));
        ASSERT_TRUE(backuptest::seedSystemRoot(backuptest::kWindows));
    }
    std::uint32_t storedLastBackup() const
    {
        const auto value = key.value("", "LastBackup");
        if (!value || value->type != REG_DWORD || value->bytes.size() != 4)
            return 0;
        return value->bytes[0] | value->bytes[1] << 8 | value->bytes[2] << 16 |
               static_cast<std::uint32_t>(value->bytes[3]) << 24;
    }
};

TEST_F(BackupNowTest, MakesTheSetALogonMakes)
{
    open();
    SYSTEMTIME before{}, after{};
    GetLocalTime(&before);
    sheet->click(IDC_BACKUP_NOW);
    ASSERT_TRUE(waitForBackup());
    GetLocalTime(&after);

    const config::BackupPage::Outcome& run = *page.LastRun();
    EXPECT_TRUE(run.error.empty()) << run.error;
    EXPECT_FALSE(run.cancelled);
    // The same set under the next free name: the oldest set went only once the new one was complete.
    EXPECT_EQ(run.set, kNewSet);
    EXPECT_TRUE(run.complete);
    EXPECT_EQ(run.copied, run.planned);
    EXPECT_TRUE(run.failed.empty());
    EXPECT_FALSE(backuptest::pathExists(backuptest::kOldestSet));
    const std::vector<std::string> problems = backuptest::scenarioProblems(kNewSet);
    for (const std::string& problem : problems)
        ADD_FAILURE() << problem;

    // "LastBackup" as a logon stamps it, and the page shows it.
    const std::uint32_t stamp = storedLastBackup();
    EXPECT_GE(stamp, backuptest::dosPacked(before) & ~1u);
    EXPECT_LE(stamp, backuptest::dosPacked(after));
    EXPECT_EQ(sheet->text(IDC_BACKUP_LAST),
              config::BackupPage::LastBackupText(static_cast<std::int32_t>(stamp)));
    const std::vector<std::string> log = backuptest::logLines();
    ASSERT_FALSE(log.empty());
    EXPECT_NE(log.back().find(backuptest::kLogSuffix), std::string::npos);
    EXPECT_EQ(sheet->text(IDC_BACKUP_FILE),
              "Done: " + std::to_string(run.copied) + " file(s) backed up into " + kNewSet + ".");
    EXPECT_TRUE(messages.empty());
}

TEST_F(BackupNowTest, ShowsItsProgressAndCancelLeavesEveryEarlierSet)
{
    open();
    // The worker waits inside its third copy until the test has seen the page show it.
    std::atomic<bool> seen{false};
    page.onCopy = [&](std::size_t handed) {
        if (handed != 3)
            return;
        while (!seen)
            Sleep(5);
    };
    sheet->click(IDC_BACKUP_NOW);
    EXPECT_TRUE(page.Busy());
    EXPECT_FALSE(IsWindowEnabled(sheet->control(IDC_BACKUP_NOW)));
    EXPECT_TRUE(IsWindowEnabled(sheet->control(IDC_BACKUP_CANCEL)));
    // The window answers while the worker is held: the bar and the file name move.
    const bool shown = qxtest::pumpUntil(
        [&] {
            const LRESULT position = SendMessageA(sheet->control(IDC_BACKUP_PROGRESS), PBM_GETPOS, 0, 0);
            return position < 10000 &&
                   sheet->text(IDC_BACKUP_FILE).rfind("Copying " + backuptest::kWindows, 0) == 0;
        },
        30s);
    const std::string progressText = sheet->text(IDC_BACKUP_FILE);
    sheet->screenshot("config-backup");
    sheet->click(IDC_BACKUP_CANCEL);
    seen = true;
    ASSERT_TRUE(shown) << progressText;
    ASSERT_TRUE(waitForBackup());

    const config::BackupPage::Outcome& run = *page.LastRun();
    EXPECT_TRUE(run.cancelled);
    EXPECT_EQ(run.handed, 3u);
    EXPECT_GT(run.planned, 3u);
    EXPECT_FALSE(run.complete);
    EXPECT_EQ(run.set, kNewSet);
    // The unfinished set is gone; every earlier set, the oldest that a complete run would have rotated
    // away included, the hidden folder and the folder that is no set are as they were.
    EXPECT_FALSE(backuptest::pathExists(kNewSet));
    EXPECT_EQ(backuptest::folderNames(backuptest::kSets),
              (std::vector<std::string>{"QXBCK_00", "QXBCK_01", "QXBCK_07", "QXBCK_ABC"}));
    for (const auto& [relative, attributes] : backuptest::oldSetFiles())
        for (const std::string& kept :
             {backuptest::kOldestSet, backuptest::kKeptSet, backuptest::kHiddenSet, backuptest::kNotASet}) {
            std::string content;
            EXPECT_TRUE(backuptest::readFile(kept + "\\" + relative, content) && content == "old " + relative)
                << kept << "\\" << relative;
        }
    // A cancelled backup is no backup: neither "LastBackup" nor "executed" is written.
    EXPECT_EQ(storedLastBackup(), 0u);
    for (const std::string& line : backuptest::logLines())
        EXPECT_EQ(line.find("executed"), std::string::npos) << line;
    EXPECT_NE(sheet->text(IDC_BACKUP_FILE).find("Cancelled"), std::string::npos);
    EXPECT_TRUE(IsWindowEnabled(sheet->control(IDC_BACKUP_NOW)));
}

// Only alternate files, of chosen sizes: for the bar in bytes and for a Cancel inside a file.
class BackupNowBytesTest : public BackupPageTest {
protected:
    static constexpr std::uint64_t kMB = 1024 * 1024;

    void SetUp() override
    {
        BackupPageTest::SetUp();
        ASSERT_TRUE(backuptest::makeFolders(backuptest::kAltA) && backuptest::makeFolders(backuptest::kSets));
        ASSERT_TRUE(backuptest::plantOldSet(backuptest::kOldestSet, backuptest::daysFromNow(-3)));
        TRunnerSettings s = backuptest::scenarioSettings();
        s.Reg = s.Cfg = s.Pwl = s.Dos = 0;
        s.Sets = 0;
        s.AlternateFiles.clear();
        for (const auto& [name, size] : files) {
            const std::string path = backuptest::kAltA + "\\" + name;
            ASSERT_TRUE(backuptest::writeFile(path, std::string(static_cast<std::size_t>(size), 'x')));
            s.AlternateFiles.push_back(path);
        }
        ASSERT_TRUE(backuptest::seedBackupRegistry(s));
    }
    std::uint32_t storedLastBackup() const
    {
        const auto value = key.value("", "LastBackup");
        if (!value || value->bytes.size() != 4)
            return 0;
        return value->bytes[0] | value->bytes[1] << 8 | value->bytes[2] << 16 |
               static_cast<std::uint32_t>(value->bytes[3]) << 24;
    }
    // Every copy waits until the user answers Yes to closing; the answer is `answer`, and the questions
    // asked are kept. Yes stops the backup before the held copy goes on, so that it cannot end first.
    void holdCopiesAndAnswerClosing()
    {
        // Bounded, so that a test that fails before its Yes still ends.
        page.onCopy = [this](std::size_t) {
            const auto until = std::chrono::steady_clock::now() + 60s;
            while (!release && std::chrono::steady_clock::now() < until)
                Sleep(5);
        };
        page.confirm = [this](HWND, const std::string& question) {
            questions.push_back(question);
            if (answer) {
                page.Cancel();
                release = true;
            }
            return answer;
        };
    }
    void TearDown() override
    {
        // A test that failed half-way must not leave the worker held.
        release = true;
        BackupPageTest::TearDown();
    }
    std::atomic<bool> release{false};
    std::vector<std::string> questions;
    bool answer = false;

    void expectNothingRecordedAndTheOldSetKept() const
    {
        EXPECT_EQ(storedLastBackup(), 0u);
        for (const std::string& line : backuptest::logLines())
            EXPECT_EQ(line.find("executed"), std::string::npos) << line;
        EXPECT_TRUE(backuptest::pathExists(backuptest::kOldestSet + "\\top.txt"));
    }

    // In the order of the list, which is the order they are copied.
    const std::vector<std::pair<std::string, std::uint64_t>> files = {
        {"a1.bin", 1 * kMB}, {"a2.bin", 2 * kMB}, {"a3.bin", 5 * kMB}};
};

// The bar counts bytes: held before the last file, two of three files are copied but only 3 MB of 8.
TEST_F(BackupNowBytesTest, TheBarCountsBytesNotFiles)
{
    open();
    std::atomic<bool> seen{false};
    page.onCopy = [&](std::size_t handed) {
        while (handed == 3 && !seen)
            Sleep(5);
    };
    sheet->click(IDC_BACKUP_NOW);
    const bool shown = qxtest::pumpUntil(
        [&] { return sheet->text(IDC_BACKUP_FILE).find("a3.bin") != std::string::npos; }, 30s);
    const LRESULT position = SendMessageA(sheet->control(IDC_BACKUP_PROGRESS), PBM_GETPOS, 0, 0);
    const LRESULT top = SendMessageA(sheet->control(IDC_BACKUP_PROGRESS), PBM_GETRANGE, FALSE, 0);
    const std::string text = sheet->text(IDC_BACKUP_FILE);
    seen = true;
    ASSERT_TRUE(shown);
    EXPECT_EQ(position * 8, top * 3) << "3 MB of 8 MB, not 2 files of 3";
    EXPECT_NE(text.find("(3.0 MB of 8.0 MB)"), std::string::npos) << text;
    ASSERT_TRUE(waitForBackup());
    EXPECT_TRUE(page.LastRun()->complete);
}

// Cancel pressed while the last file copies lands inside that file: no "Done", the unfinished set is
// removed, nothing is recorded and the old set that a complete run would have rotated away stays.
TEST_F(BackupNowBytesTest, CancelDuringTheLastFileIsHonoured)
{
    open();
    page.onBytes = [&](std::uint64_t copied) {
        if (copied >= 4 * kMB)
            page.Cancel();
    };
    sheet->click(IDC_BACKUP_NOW);
    ASSERT_TRUE(waitForBackup());
    const config::BackupPage::Outcome& run = *page.LastRun();
    EXPECT_TRUE(run.cancelled);
    EXPECT_EQ(run.handed, 3u);
    EXPECT_FALSE(backuptest::pathExists(run.set));
    EXPECT_NE(sheet->text(IDC_BACKUP_FILE).find("Cancelled"), std::string::npos)
        << sheet->text(IDC_BACKUP_FILE);
    expectNothingRecordedAndTheOldSetKept();

    // The next logon with a daily schedule backs up: the cancelled run counted as none.
    TRegistryEnhanced Reg;
    TRunnerSettings settings;
    LoadSettings(Reg, settings);
    settings.Interval = 2;
    RunAutoBackup(Reg, settings, nullptr);
    EXPECT_NE(storedLastBackup(), 0u);
    // The old set stayed until the new one was complete (Sets 0), then went.
    const std::string logonSet = backuptest::kSets + "\\QXBCK_01";
    ASSERT_TRUE(backuptest::listingOf(logonSet).has_value());
    EXPECT_TRUE(backuptest::listingOf(logonSet)->Complete);
    EXPECT_EQ(backuptest::listingOf(logonSet)->Files.size(), 3u);
    EXPECT_FALSE(backuptest::pathExists(backuptest::kOldestSet));
}

// A file another program holds open without sharing: the copy fails, the page names it, the set stays
// marked incomplete beside every older one, and nothing is recorded; the log names the file.
TEST_F(BackupNowBytesTest, AFailedCopyIsNamedAndCostsNoOlderSet)
{
    const std::string locked = backuptest::kAltA + "\\a2.bin";
    const platform::FileHandle lock(
        CreateFileA(locked.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(lock);
    open();
    sheet->click(IDC_BACKUP_NOW);
    ASSERT_TRUE(waitForBackup());
    const config::BackupPage::Outcome& run = *page.LastRun();
    EXPECT_FALSE(run.complete);
    EXPECT_EQ(run.planned, 3u);
    EXPECT_EQ(run.copied, 2u);
    ASSERT_EQ(run.failed.size(), 1u);
    EXPECT_EQ(run.failed[0].Source, locked);
    const std::string status = sheet->text(IDC_BACKUP_FILE);
    EXPECT_EQ(status.rfind("Incomplete: 1 of 3 file(s) could not be copied", 0), 0u) << status;
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find(locked), std::string::npos) << messages[0];
    sheet->screenshot("config-backup-incomplete");
    EXPECT_TRUE(backuptest::pathExists(run.set + "\\Alternate\\a1.bin"));
    ASSERT_TRUE(backuptest::listingOf(run.set).has_value());
    EXPECT_FALSE(backuptest::listingOf(run.set)->Complete);
    bool logged = false;
    for (const std::string& line : backuptest::logLines())
        logged |= line.find("could not copy " + locked + " (") != std::string::npos;
    EXPECT_TRUE(logged);
    expectNothingRecordedAndTheOldSetKept();
}

// A set larger than the free space of the backup folder is not begun: the page says so, and nothing is
// written. A sparse file stands for the large one: it takes no room on the test machine's disk.
TEST_F(BackupNowBytesTest, ASetThatCannotFitIsNotStarted)
{
    const std::string huge = backuptest::kAltA + "\\a3.bin";
    {
        const platform::FileHandle file(
            CreateFileA(huge.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(file);
        ULARGE_INTEGER free{};
        ASSERT_TRUE(GetDiskFreeSpaceExA("C:\\", &free, nullptr, nullptr));
        LARGE_INTEGER size{};
        size.QuadPart = static_cast<LONGLONG>(free.QuadPart + 64 * kMB);
        ASSERT_TRUE(SetFilePointerEx(file.get(), size, nullptr, FILE_BEGIN));
        if (!SetEndOfFile(file.get()))
            GTEST_SKIP() << "no sparse file larger than the free space can be made here";
    }
    open();
    sheet->click(IDC_BACKUP_NOW);
    ASSERT_TRUE(waitForBackup());
    DeleteFileA(huge.c_str());
    const config::BackupPage::Outcome& run = *page.LastRun();
    EXPECT_TRUE(run.noRoom);
    EXPECT_EQ(run.handed, 0u);
    EXPECT_GT(run.needed, run.free);
    EXPECT_EQ(sheet->text(IDC_BACKUP_FILE).rfind("Not started: the set needs ", 0), 0u)
        << sheet->text(IDC_BACKUP_FILE);
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_FALSE(backuptest::pathExists(run.set));
    expectNothingRecordedAndTheOldSetKept();
}

// Closing the sheet while a backup runs asks first: No keeps the sheet and the backup, Yes stops the
// backup, removes its unfinished set and closes.
TEST_F(BackupNowBytesTest, ClosingTheSheetWhileItRunsAsksFirst)
{
    open();
    holdCopiesAndAnswerClosing();
    sheet->click(IDC_BACKUP_NOW);
    ASSERT_TRUE(page.Busy());
    // The button is pressed through a posted message.
    PropSheet_PressButton(sheet->sheet(), PSBTN_CANCEL);
    ASSERT_TRUE(qxtest::pumpUntil([&] { return !questions.empty(); }, 30s));
    EXPECT_NE(PropSheet_GetCurrentPageHwnd(sheet->sheet()), nullptr) << "No keeps the sheet open";
    EXPECT_TRUE(page.Busy());

    answer = true;
    PropSheet_PressButton(sheet->sheet(), PSBTN_CANCEL);
    ASSERT_TRUE(
        qxtest::pumpUntil([&] { return PropSheet_GetCurrentPageHwnd(sheet->sheet()) == nullptr; }, 30s));
    EXPECT_EQ(questions.size(), 2u);
    EXPECT_FALSE(page.Busy());
    EXPECT_FALSE(backuptest::pathExists(backuptest::kSets + "\\QXBCK_01"));
    expectNothingRecordedAndTheOldSetKept();
}

// Cancel is told only to the page in front, and OK to every page as an Apply: whichever page is in
// front, closing while a backup runs asks first, and No keeps the sheet and the backup.
TEST_F(BackupNowBytesTest, ClosingFromAnotherPageOrWithOkAsksFirst)
{
    config::LogPage other;
    // Made after the other page, so that its window goes before that page does.
    const qxtest::PageSheet both(std::vector<config::Page*>{&page, &other});
    const qxtest::PageSheet* sheet = &both;
    ASSERT_NE(sheet->page(), nullptr);
    holdCopiesAndAnswerClosing();
    sheet->click(IDC_BACKUP_NOW);
    ASSERT_TRUE(page.Busy());
    PropSheet_SetCurSel(sheet->sheet(), nullptr, 1);
    ASSERT_NE(PropSheet_GetCurrentPageHwnd(sheet->sheet()), sheet->page());

    PropSheet_PressButton(sheet->sheet(), PSBTN_CANCEL);
    ASSERT_TRUE(qxtest::pumpUntil([&] { return questions.size() == 1; }, 30s));
    EXPECT_NE(PropSheet_GetCurrentPageHwnd(sheet->sheet()), nullptr) << "No keeps the sheet open";
    EXPECT_TRUE(page.Busy());

    PropSheet_PressButton(sheet->sheet(), PSBTN_OK);
    ASSERT_TRUE(qxtest::pumpUntil([&] { return questions.size() == 2; }, 30s));
    EXPECT_NE(PropSheet_GetCurrentPageHwnd(sheet->sheet()), nullptr) << "No keeps the sheet open";
    EXPECT_TRUE(page.Busy());

    answer = true;
    PropSheet_PressButton(sheet->sheet(), PSBTN_OK);
    ASSERT_TRUE(
        qxtest::pumpUntil([&] { return PropSheet_GetCurrentPageHwnd(sheet->sheet()) == nullptr; }, 30s));
    EXPECT_EQ(questions.size(), 3u);
    EXPECT_FALSE(page.Busy());
    EXPECT_FALSE(backuptest::pathExists(backuptest::kSets + "\\QXBCK_01"));
    expectNothingRecordedAndTheOldSetKept();
}

TEST_F(BackupNowTest, WaitsForChangesToBeApplied)
{
    open();
    sheet->click(IDC_BACKUP_CFG);
    sheet->click(IDC_BACKUP_NOW);
    EXPECT_FALSE(page.Busy());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_FALSE(key.value("", "LastBackup").has_value());
    EXPECT_TRUE(backuptest::pathExists(backuptest::kOldestSet + "\\top.txt"));
}

} // namespace
