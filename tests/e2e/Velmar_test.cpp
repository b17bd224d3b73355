// Velmar as it runs at a logon: against a seeded registry and files, started from
// a folder whose path has blanks, beside a stand-in calendar that records its start.

#include "CrcOracle.h"
#include "RegistryFixture.h"
#include "driver/Driver.h"

#include <gtest/gtest.h>

namespace {

using namespace e2e;
using qxtest::ScratchKey;
using qxtest::crcListText;

constexpr const char* kRoot = "C:\\qxv run";
constexpr const char* kFolder = "C:\\qxv run\\Velmar dir";
constexpr const char* kConfig = "C:\\qxv run\\Config";
// If the command line for a program below "C:\qxv run" lacked quotes, Windows would first try its
// text up to the first blank, which is C:\qxv.exe. The recorder planted there would then leave a
// .log file beside itself.
constexpr const char* kPlanted = "C:\\qxv.exe";
constexpr const char* kLog = "C:\\Tollivandrian.dat";
// Stands between the path and the stored checksum text in each line of CrcList.Dat.
constexpr char kSep = '\xA7';

// The attributes are reset first because DeleteFileA refuses a read-only file.
void removeLog()
{
    SetFileAttributesA(kLog, FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(kLog);
}

class VelmarTest : public ::testing::Test {
protected:
    ScratchKey m_qornex{HKEY_LOCAL_MACHINE, "Software\\Vondrel\\Qornex"};
    ScratchKey m_logon{HKEY_LOCAL_MACHINE, "Network\\Logon"};
    // A member and not a local, so that TearDown can still end the program when a failed ASSERT
    // has left the test early.
    std::optional<Process> m_velmar;

    void SetUp() override
    {
        // Cleared before the test as well as after it, so that what an interrupted run left behind
        // cannot pass for a result of this one.
        removeLog();
        removeTree(kRoot);
        ASSERT_TRUE(makeDirs(kFolder));
        ASSERT_TRUE(makeDirs(kConfig));
        ASSERT_TRUE(copyFile(binDir() + "\\runner\\Velmar.exe", folder("Velmar.exe")));
        // The same recorder plays both programs: each copy notes its start in a file named after
        // itself plus ".log", so the two can be told apart.
        ASSERT_TRUE(copyFile(binDir() + "\\tests\\e2e\\record_start.exe", folder("calendar.exe")));
        ASSERT_TRUE(copyFile(binDir() + "\\tests\\e2e\\record_start.exe", kPlanted));
        m_qornex.setString("", "Exe", std::string(kConfig) + "\\Qornex.exe");
        m_qornex.setDword("Settings", "LogUsers", 1);
    }

    void TearDown() override
    {
        // The program must have ended before its folder goes, since Windows does not delete the
        // file of a running program.
        if (m_velmar)
            m_velmar->terminate();
        m_velmar.reset();
        // Error boxes of a failed run belong to the ended process and go with it.
        DeleteFileA(kPlanted);
        DeleteFileA((std::string(kPlanted) + ".log").c_str());
        removeTree(kRoot);
        removeLog();
    }

    static std::string folder(const std::string& name) { return std::string(kFolder) + "\\" + name; }
    static std::string config(const std::string& name) { return std::string(kConfig) + "\\" + name; }

    // The list: each file with its stored text; `changed` files get an old text.
    void writeList(const std::vector<std::pair<std::string, bool>>& files)
    {
        // The lines keep the order of `files`, which the log is later compared with.
        std::string list;
        for (const auto& [name, changed] : files) {
            std::string content = "content of " + name;
            ASSERT_TRUE(writeFile(config(name), content));
            // For {"Z.txt", true} the file holds "content of Z.txt" while the list stores the
            // checksum of "content of Z.txt before", so the two differ. With false both come from
            // the same text.
            list += config(name) + kSep + crcListText(changed ? content + " before" : content) + "\r\n";
        }
        ASSERT_TRUE(writeFile(config("CrcList.Dat"), list));
    }

    void start() { m_velmar = Process::start(folder("Velmar.exe"), {}, "C:\\"); }

    // Cuts each line after its first " : ", so the varying text in front drops out of the
    // comparison. A line without that mark is kept whole, and a log that does not exist gives an
    // empty list.
    std::vector<std::string> logEvents() const
    {
        std::vector<std::string> events;
        for (const std::string& line : splitLines(readFile(kLog).value_or(""))) {
            size_t sep = line.find(" : ");
            events.push_back(sep == std::string::npos ? line : line.substr(sep + 3));
        }
        return events;
    }

    // Empty as long as the recorder has written nothing, so a test can wait on it.
    std::vector<std::string> calendarStarts() const
    {
        return splitLines(readFile(folder("calendar.exe.log")).value_or(""));
    }

    static std::string userName()
    {
        // Room for the longest Windows user name, 256 characters, and its terminator.
        char buf[257];
        DWORD n = sizeof buf;
        return GetUserNameA(buf, &n) ? buf : "";
    }

    // findWindows also returns hidden windows, so a window that exists but was not shown is sorted
    // out here.
    HWND visibleWindowOf(DWORD pid) const
    {
        for (HWND w : findWindows("", "File CRC Check", pid))
            if (IsWindowVisible(w))
                return w;
        return nullptr;
    }
};

struct CalendarCase {
    const char* flag;
    bool started;
};

class VelmarCalendarTest : public VelmarTest, public ::testing::WithParamInterface<CalendarCase> {};

TEST_P(VelmarCalendarTest, WithoutChangesItEndsUnseenAndStartsCalendarOnlyForAFlag)
{
    writeList({{"one.txt", false}, {"two.txt", false}});
    // A case with an empty flag text writes no calendar value at all.
    if (*GetParam().flag)
        m_qornex.setDword("Settings\\Calendar", GetParam().flag, 1);
    start();

    // Never seen: no visible window while it runs.
    bool seen = false;
    auto code = std::optional<DWORD>();
    // Window and exit are polled together, because a window goes away with its process and could
    // not be looked for afterwards. The window is looked for first in each round.
    waitUntil([&] {
        seen = seen || visibleWindowOf(m_velmar->id());
        code = m_velmar->waitExit(0ms);
        return code.has_value();
    });
    ASSERT_TRUE(code.has_value()) << "Velmar did not end by itself";
    EXPECT_EQ(*code, 0u);
    EXPECT_FALSE(seen);
    EXPECT_EQ(logEvents(), std::vector<std::string>{userName() + " logged in"});

    if (GetParam().started) {
        // The calendar is a process of its own and may still be starting when Velmar has ended,
        // hence the wait.
        ASSERT_TRUE(waitUntil([&] { return !calendarStarts().empty(); })) << "calendar was not started";
        // The recorded line is the command line, a tab and the show command. The path must arrive
        // in quotes because its folder contains blanks.
        EXPECT_EQ(calendarStarts(),
                  std::vector<std::string>{"\"" + folder("calendar.exe") + "\"\t" + std::to_string(SW_HIDE)});
    } else {
        EXPECT_TRUE(calendarStarts().empty());
    }
    EXPECT_FALSE(fileExists(std::string(kPlanted) + ".log"));
}

// The lambda names the cases. GoogleTest accepts no empty test name, so the case without a flag is
// called "None".
INSTANTIATE_TEST_SUITE_P(Flags, VelmarCalendarTest,
                         ::testing::Values(CalendarCase{"", false}, CalendarCase{"Background", true},
                                           CalendarCase{"PopUP", true}, CalendarCase{"Enabled", true}),
                         [](const auto& info) { return *info.param.flag ? info.param.flag : "None"; });

TEST_F(VelmarTest, ChangedFilesShowTheWarningUntilTheButtonIsPressed)
{
    // The names are out of order and of mixed case on purpose: the window must list a, B, Z, where
    // a plain byte order would give B, Z, a. The log keeps the order of the list, Z, a, B.
    writeList({{"Z.txt", true}, {"same.txt", false}, {"a.txt", true}, {"B.txt", true}});
    m_qornex.setDword("Settings\\Calendar", "PopUP", 1);
    start();

    HWND wnd = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (wnd = visibleWindowOf(m_velmar->id())) != nullptr; }))
        << "the warning window did not appear";
    RECT r;
    GetWindowRect(wnd, &r);
    EXPECT_EQ(r.right - r.left, 347);
    EXPECT_EQ(r.bottom - r.top, 405);
    // Integer division rounds down: on a 1024 by 768 screen the window starts at (1024 - 347) / 2
    // = 338 and (768 - 405) / 2 = 181.
    EXPECT_EQ(r.left, (GetSystemMetrics(SM_CXSCREEN) - 347) / 2);
    EXPECT_EQ(r.top, (GetSystemMetrics(SM_CYSCREEN) - 405) / 2);
    EXPECT_TRUE(GetWindowLongA(wnd, GWL_EXSTYLE) & WS_EX_TOPMOST);
    // Its whole interior is visible: the shape is the whole window rectangle again.
    const platform::GdiObject shape(CreateRectRgn(0, 0, 0, 0));
    // GetWindowRgn copies into a region that must already exist, hence the empty one made above.
    // SIMPLEREGION means one single rectangle, measured from the window's own corner, so the box
    // starts at 0, 0.
    const HRGN region = static_cast<HRGN>(shape.get());
    EXPECT_EQ(GetWindowRgn(wnd, region), SIMPLEREGION);
    RECT box{};
    GetRgnBox(region, &box);
    EXPECT_EQ(box.left, 0);
    EXPECT_EQ(box.top, 0);
    EXPECT_EQ(box.right, 347);
    EXPECT_EQ(box.bottom, 405);

    auto lists = childWindows(wnd, "ListBox");
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(listBoxItems(lists[0]), (std::vector<std::string>{config("a.txt"), config("B.txt"), config("Z.txt")}));
    EXPECT_EQ(logEvents(), (std::vector<std::string>{config("Z.txt") + " crc has changed!",
                                                     config("a.txt") + " crc has changed!",
                                                     config("B.txt") + " crc has changed!",
                                                     userName() + " logged in"}));
    // The calendar is expected while the warning is still open, not only after the button.
    ASSERT_TRUE(waitUntil([&] { return !calendarStarts().empty(); })) << "calendar was not started";

    // The button closes the window, and with it the program.
    EXPECT_TRUE(m_velmar->running());
    HWND button = nullptr;
    for (HWND child : childWindows(wnd))
        if (windowText(child) == "File CRC changes detected!")
            button = child;
    ASSERT_NE(button, nullptr);
    // Press and release are posted at the same point inside the button, as a real click would
    // arrive. Posting does not wait for the window, which closes in response.
    PostMessageA(button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 8));
    PostMessageA(button, WM_LBUTTONUP, 0, MAKELPARAM(10, 8));
    auto code = m_velmar->waitExit();
    ASSERT_TRUE(code.has_value()) << "pressing the button did not end Velmar";
    EXPECT_EQ(*code, 0u);
}

TEST_F(VelmarTest, ABadLastBackupShowsTheErrorBoxAndNothingAfterIt)
{
    // A changed file and a switched-on calendar are set up so that the missing log, check and
    // calendar start below prove that Velmar stopped early.
    writeList({{"Z.txt", true}});
    m_qornex.setDword("Settings\\Calendar", "Enabled", 1);
    m_qornex.setDword("Settings\\Backup", "Interval", 1);
    // Packed like a DOS date: years since 1980 from bit 25, month from bit 21, day from bit 16.
    // This is 1980 + 46 = 2026, month 13, day 5; 13 fits the four month bits but is no month.
    m_qornex.setDword("Settings\\Backup", "LastBackup", (46u << 25) | (13u << 21) | (5u << 16));
    start();

    HWND box = waitForWindow("#32770", "Zembrowick", m_velmar->id());
    ASSERT_NE(box, nullptr) << "no error box";
    std::string text;
    // The texts of all static controls are joined, since a message box may have one for its icon
    // besides the one with the message.
    for (HWND child : childWindows(box, "Static"))
        text += windowText(child);
    EXPECT_NE(text.find("date"), std::string::npos) << text;
    // Nothing after the settings ran: no log line, no check, no calendar.
    EXPECT_FALSE(fileExists(kLog));
    EXPECT_TRUE(m_velmar->running());
    PostMessageA(box, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(waitUntil([&] { return findWindows("#32770", "Zembrowick", m_velmar->id()).empty(); }));
    EXPECT_TRUE(m_velmar->running()) << "the program stays until logoff";
    EXPECT_FALSE(fileExists(kLog));
    EXPECT_TRUE(calendarStarts().empty());
}

// A stored "LastBackup" of 0 (what the backup writes for a date outside 1980 to
// 2099) counts as missing: the backup is due at once and writes a real stamp,
// and neither this logon nor the next one ends in the error box.
TEST_F(VelmarTest, ALastBackupOfZeroIsMissingAndBlocksNoLogon)
{
    writeList({{"same.txt", false}});
    m_qornex.setDword("Settings\\Calendar", "Enabled", 1);
    m_qornex.setDword("Settings\\Backup", "Interval", 2);
    m_qornex.setDword("Settings\\Backup", "LastBackup", 0);
    m_qornex.setString("Settings\\Backup", "Dir", std::string(kRoot) + "\\Sets");

    // The second pass depends on the first: it finds the stamp written there, so with an interval
    // of 2 no backup is due and only the login line is expected.
    for (const bool first : {true, false}) {
        SCOPED_TRACE(first ? "the logon that finds 0" : "the next logon");
        // Both records are removed so that each pass is judged by its own lines only.
        removeLog();
        DeleteFileA(folder("calendar.exe.log").c_str());
        start();
        auto code = m_velmar->waitExit(30s);
        // Looked for before the exit code is asserted, so that a box which keeps Velmar running is
        // reported as the cause.
        EXPECT_TRUE(findWindows("#32770", "Zembrowick", m_velmar->id()).empty()) << "an error box";
        ASSERT_TRUE(code.has_value()) << "Velmar did not end by itself";
        EXPECT_EQ(*code, 0u);
        m_velmar.reset();

        std::vector<std::string> expected = {userName() + " logged in"};
        // The backup runs before the login is logged, so its line comes first.
        if (first)
            expected.insert(expected.begin(), "Tollivandrian Autobackup executed!");
        EXPECT_EQ(logEvents(), expected);
        const auto stamp = m_qornex.value("Settings\\Backup", "LastBackup");
        ASSERT_TRUE(stamp.has_value());
        EXPECT_NE(stamp->bytes, std::vector<unsigned char>(4, 0)) << "the backup wrote a real stamp";
        EXPECT_TRUE(waitUntil([&] { return !calendarStarts().empty(); })) << "calendar was not started";
    }
}

} // namespace
