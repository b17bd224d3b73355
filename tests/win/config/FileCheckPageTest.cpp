// The "File check" page on its own: the statuses it shows for a list against sums worked out
// independently, its edits written in the form Velmar reads, and a list another program holds open.

#include "config/FileCheckIds.h"
#include "config/FileCheckPage.h"
#include "CrcOracle.h"
#include "logon/CRCCheck.h"
#include "logon/CrcListCheck.h"
#include "PageSheet.h"
#include "RegistryFixture.h"
#include "SlowSizeLookup.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <winioctl.h>

#include <cctype>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>

namespace {

using qxtest::crcListText;
using qxtest::PageSheet;
using Rows = std::vector<std::vector<std::string>>;

constexpr const char* kFolder = "C:\\qx cfg filecheck";
constexpr char kSep = '\xA7';

class FileCheckPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qxtest::removeTree(kFolder);
        ASSERT_TRUE(qxtest::makeFolders(kFolder));
    }
    void TearDown() override { qxtest::removeTree(kFolder); }

    static std::string file(const std::string& name) { return std::string(kFolder) + "\\" + name; }
    static std::string listPath() { return file("CrcList.Dat"); }
    static void seed(const std::string& name, const std::string& content)
    {
        ASSERT_TRUE(qxtest::writeFile(file(name), content));
    }
    // A file of `bytes` zeros that takes no room on disk (its end set past nothing written), so large
    // that no check reads it to its end in the time a test takes to press Stop, however loaded the machine.
    static void seedSparse(const std::string& name, std::int64_t bytes)
    {
        HANDLE handle = CreateFileA(file(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(handle, INVALID_HANDLE_VALUE);
        DWORD returned = 0;
        DeviceIoControl(handle, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr);
        LARGE_INTEGER end{};
        end.QuadPart = bytes;
        const bool sized = SetFilePointerEx(handle, end, nullptr, FILE_BEGIN) && SetEndOfFile(handle);
        CloseHandle(handle);
        ASSERT_TRUE(sized);
    }
    static std::string line(const std::string& path, const std::string& stored)
    {
        return path + kSep + stored + "\r\n";
    }
    static std::string listText()
    {
        std::string text;
        qxtest::readFile(listPath(), text);
        return text;
    }
    static bool waitIdle(const config::FileCheckPage& page)
    {
        return qxtest::pumpUntil([&] { return !page.Busy(); }, std::chrono::seconds(20));
    }
    static Rows shown(const PageSheet& sheet)
    {
        return PageSheet::rows(sheet.control(IDC_FILECHECK_LIST), 3);
    }
    static void select(const PageSheet& sheet, const std::vector<int>& rows)
    {
        const HWND list = sheet.control(IDC_FILECHECK_LIST);
        LVITEMA state{};
        state.stateMask = LVIS_SELECTED;
        SendMessageA(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&state));
        state.state = LVIS_SELECTED;
        for (int row : rows)
            SendMessageA(list, LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&state));
    }
};

// Each kind of entry gets the status that Velmar's check gives it, and the summary counts what Velmar
// reports: a change in the first byte only is no change, a stored text in lower case is, a missing
// file is reported unless it was stored as missing (all zeros), and a line without a separator is an
// entry with an empty path.
TEST_F(FileCheckPageTest, StatusesAreVelmarsCheckOfTheList)
{
    seed("same.txt", "unchanged content");
    seed("edited.txt", "edited content");
    seed("first.txt", "Xirst byte differs");
    seed("lower.txt", "stored in lower case");
    std::string lower = crcListText("stored in lower case");
    for (char& c : lower)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    ASSERT_TRUE(qxtest::writeFile(
        listPath(), line(file("same.txt"), crcListText("unchanged content")) +
                        line(file("edited.txt"), crcListText("original content")) +
                        line(file("first.txt"), crcListText("first byte differs")) +
                        line(file("lower.txt"), lower) + line(file("gone.txt"), crcListText("was here")) +
                        line(file("gone too.txt"), "0000000000") + "no separator\r\n"));

    config::FileCheckPage page(listPath());
    PageSheet sheet(page);
    ASSERT_NE(sheet.page(), nullptr);
    ASSERT_TRUE(waitIdle(page));

    const Rows expected = {
        {file("same.txt"), crcListText("unchanged content"), "unchanged"},
        {file("edited.txt"), crcListText("original content"), "changed"},
        {file("first.txt"), crcListText("first byte differs"), "unchanged"},
        {file("lower.txt"), lower, "changed"},
        {file("gone.txt"), crcListText("was here"), "missing"},
        {file("gone too.txt"), "0000000000", "missing, not reported"},
        {"", "no separator", "missing"},
    };
    EXPECT_EQ(shown(sheet), expected);
    EXPECT_EQ(sheet.text(IDC_FILECHECK_SUMMARY), "7 file(s) listed; Velmar reports 4 at the next logon.");
    EXPECT_EQ(SendMessageA(sheet.control(IDC_FILECHECK_PROGRESS), PBM_GETPOS, 0, 0), 1000);

    // The page wrote nothing: only Apply writes.
    EXPECT_EQ(listText().substr(0, file("same.txt").size()), file("same.txt"));
}

// Files added (several at once, one twice, one already listed) are summed and listed after the
// entries there were; a re-summed entry gets its file's checksum; an entry left alone keeps its stored
// text exactly, so Velmar goes on reporting it; Remove drops an entry. Apply writes the list through
// the one writer, and Velmar's check of the written list agrees with the page.
TEST_F(FileCheckPageTest, EditsAreWrittenInTheFormVelmarReads)
{
    seed("kept.txt", "kept");
    seed("resum.txt", "re-summed now");
    seed("new 1.txt", "first new file");
    seed("new 2.txt", "second new file");
    seed("drop.txt", "dropped");
    ASSERT_TRUE(qxtest::writeFile(listPath(), line(file("kept.txt"), "00abc ") +
                                                  line(file("resum.txt"), crcListText("re-summed before")) +
                                                  line(file("drop.txt"), crcListText("dropped"))));

    config::FileCheckPage page(listPath());
    PageSheet sheet(page);
    ASSERT_TRUE(waitIdle(page));

    page.AddFiles(sheet.page(), {file("new 1.txt"), file("new 2.txt"), file("NEW 1.TXT"), file("kept.txt")});
    ASSERT_TRUE(waitIdle(page));
    select(sheet, {1});
    sheet.click(IDC_FILECHECK_RESUM);
    ASSERT_TRUE(waitIdle(page));
    select(sheet, {2});
    sheet.click(IDC_FILECHECK_REMOVE);

    const Rows expected = {
        {file("kept.txt"), "00abc ", "changed"},
        {file("resum.txt"), crcListText("re-summed now"), "unchanged"},
        {file("new 1.txt"), crcListText("first new file"), "unchanged"},
        {file("new 2.txt"), crcListText("second new file"), "unchanged"},
    };
    EXPECT_EQ(shown(sheet), expected);
    EXPECT_EQ(listText(), line(file("kept.txt"), "00abc ") +
                              line(file("resum.txt"), crcListText("re-summed before")) +
                              line(file("drop.txt"), crcListText("dropped")))
        << "the list was written before Apply";

    EXPECT_TRUE(sheet.apply());
    EXPECT_EQ(listText(), line(file("kept.txt"), "00abc ") +
                              line(file("resum.txt"), crcListText("re-summed now")) +
                              line(file("new 1.txt"), crcListText("first new file")) +
                              line(file("new 2.txt"), crcListText("second new file")));
    TCRCCheck crc;
    const CrcListCheck check = checkCrcList(listPath(), crc);
    ASSERT_EQ(check.entries.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(check.entries[i].path);
        EXPECT_EQ(check.entries[i].reported(), i == 0);
    }
}

// "Add folder" adds the files directly in the folder, hidden ones too, in name order, and not its
// subfolders or their files; a new list is made where there was none.
TEST_F(FileCheckPageTest, AddFolderListsItsFilesIntoANewList)
{
    const std::string folder = file("tree");
    ASSERT_TRUE(qxtest::makeFolders(folder + "\\sub"));
    ASSERT_TRUE(qxtest::writeFile(folder + "\\b.dat", "bee"));
    ASSERT_TRUE(qxtest::writeFile(folder + "\\A.dat", "ay"));
    ASSERT_TRUE(qxtest::writeFile(folder + "\\hidden.dat", "unseen"));
    SetFileAttributesA((folder + "\\hidden.dat").c_str(), FILE_ATTRIBUTE_HIDDEN);
    ASSERT_TRUE(qxtest::writeFile(folder + "\\sub\\deep.dat", "deep"));

    config::FileCheckPage page(listPath());
    PageSheet sheet(page);
    ASSERT_TRUE(waitIdle(page));
    EXPECT_EQ(shown(sheet), Rows{});
    EXPECT_NE(sheet.text(IDC_FILECHECK_SUMMARY).find("no checksum list yet"), std::string::npos);
    EXPECT_EQ(SendMessageA(sheet.control(IDC_FILECHECK_PROGRESS), PBM_GETPOS, 0, 0), 0)
        << "a full bar for a list that does not exist";

    page.AddFolder(sheet.page(), folder + "\\");
    ASSERT_TRUE(waitIdle(page));
    EXPECT_TRUE(sheet.apply());
    EXPECT_EQ(listText(), line(folder + "\\A.dat", crcListText("ay")) +
                              line(folder + "\\b.dat", crcListText("bee")) +
                              line(folder + "\\hidden.dat", crcListText("unseen")));
}

// A list that another program holds open cannot be read as Velmar reads it: the page says so, offers
// no edit, and Apply leaves the list as it is.
TEST_F(FileCheckPageTest, AListHeldOpenIsReportedAndNotWrittenOver)
{
    seed("a.txt", "a");
    const std::string text = line(file("a.txt"), crcListText("a"));
    ASSERT_TRUE(qxtest::writeFile(listPath(), text));
    platform::FileHandle held(CreateFileA(listPath().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(held);

    config::FileCheckPage page(listPath());
    PageSheet sheet(page);
    ASSERT_TRUE(waitIdle(page));
    EXPECT_EQ(shown(sheet), Rows{});
    EXPECT_NE(sheet.text(IDC_FILECHECK_SUMMARY).find("cannot be opened now"), std::string::npos)
        << sheet.text(IDC_FILECHECK_SUMMARY);
    EXPECT_FALSE(IsWindowEnabled(sheet.control(IDC_FILECHECK_ADDFILES)));
    // Untouched, the page lets the sheet go and writes nothing; with a change it refuses to write.
    {
        qxtest::MessageBoxAnswerer answer(sheet.sheet());
        EXPECT_TRUE(sheet.apply());
        EXPECT_EQ(answer.text(), "");
    }
    config::Page::MarkChanged(sheet.page());
    {
        qxtest::MessageBoxAnswerer answer(sheet.sheet());
        EXPECT_FALSE(sheet.apply());
        EXPECT_NE(answer.text().find("not written over"), std::string::npos) << answer.text();
    }
    held.reset();
    EXPECT_EQ(listText(), text);
}

// The check that runs when the page opens never holds the sheet when the user changed nothing on the
// page: OK goes through at once, with no message, and the list stays as it was, byte for byte (here in
// the line ends of an older writer, which Velmar reads as well).
TEST_F(FileCheckPageTest, AnUntouchedPageDoesNotHoldTheSheetWhileItsCheckRuns)
{
    seed("big.bin", std::string(16u << 20, 'x'));
    seed("small.txt", "small");
    const std::string text =
        file("big.bin") + kSep + "0012345678\n" + file("small.txt") + kSep + crcListText("small") + "\n";
    ASSERT_TRUE(qxtest::writeFile(listPath(), text));

    config::FileCheckPage page(listPath());
    PageSheet sheet(page);
    // No message has been handled since the page opened: its check has not been taken in yet.
    ASSERT_TRUE(page.Busy());
    {
        qxtest::MessageBoxAnswerer answer(sheet.sheet());
        EXPECT_TRUE(sheet.apply());
        EXPECT_EQ(answer.text(), "");
    }
    ASSERT_TRUE(waitIdle(page));
    EXPECT_EQ(listText(), text);
}

// Adding files whose summing cannot be started lists none of them, says so, and leaves the page usable.
TEST_F(FileCheckPageTest, AnAddThatCannotStartListsNothingAndSaysSo)
{
    seed("new.txt", "new");
    config::FileCheckPage page(listPath());
    page.startThread = [](std::function<void()>) -> std::thread {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    };
    PageSheet sheet(page);
    {
        qxtest::MessageBoxAnswerer answer(sheet.sheet());
        page.AddFiles(sheet.page(), {file("new.txt")});
        EXPECT_TRUE(qxtest::pumpUntil([&] { return !answer.text().empty(); }, std::chrono::seconds(10)));
        EXPECT_NE(answer.text().find("could not be started"), std::string::npos) << answer.text();
    }
    EXPECT_FALSE(page.Busy());
    EXPECT_TRUE(page.Rows().empty());
    EXPECT_EQ(shown(sheet), Rows{});
    EXPECT_NE(sheet.text(IDC_FILECHECK_SUMMARY).find("could not be started"), std::string::npos);
    EXPECT_TRUE(IsWindowEnabled(sheet.control(IDC_FILECHECK_ADDFILES)));
    EXPECT_FALSE(IsWindowEnabled(sheet.control(IDC_FILECHECK_STOP)));
}

// A file that cannot be read is not added: the page names it and lists the others.
TEST_F(FileCheckPageTest, AnUnreadableFileIsNotAdded)
{
    seed("ok.txt", "fine");
    seed("locked.txt", "locked");
    platform::FileHandle locked(CreateFileA(file("locked.txt").c_str(), GENERIC_READ, 0, nullptr,
                                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(locked);

    config::FileCheckPage page(listPath());
    PageSheet sheet(page);
    ASSERT_TRUE(waitIdle(page));
    {
        qxtest::MessageBoxAnswerer answer(sheet.sheet());
        page.AddFiles(sheet.page(), {file("locked.txt"), file("ok.txt")});
        ASSERT_TRUE(waitIdle(page));
        EXPECT_TRUE(qxtest::pumpUntil([&] { return !answer.text().empty(); }, std::chrono::seconds(10)));
        EXPECT_NE(answer.text().find(file("locked.txt")), std::string::npos) << answer.text();
    }
    EXPECT_EQ(shown(sheet), (Rows{{file("ok.txt"), crcListText("fine"), "unchanged"}}));
}

} // namespace

namespace {

// Stop ends a check in the file it is reading: no entry keeps a status from before or gets one it did
// not finish, the page says it stopped, and Apply writes the entries as they stood.
TEST_F(FileCheckPageTest, StopLeavesUnfinishedEntriesWithoutAStatus)
{
    seed("big.bin", "big");
    seed("small.txt", "small");
    const std::string text =
        line(file("big.bin"), "0012345678") + line(file("small.txt"), crcListText("small"));
    ASSERT_TRUE(qxtest::writeFile(listPath(), text));

    config::FileCheckPage page(listPath());
    PageSheet sheet(page);
    ASSERT_TRUE(waitIdle(page));
    ASSERT_EQ(shown(sheet)[1][2], "unchanged");
    // Check again, stopped long before the file grown to 16 GB is read.
    seedSparse("big.bin", std::int64_t{16} << 30);
    sheet.click(IDC_FILECHECK_CHECK);
    ASSERT_TRUE(page.Busy());
    EXPECT_TRUE(IsWindowEnabled(sheet.control(IDC_FILECHECK_STOP)));
    EXPECT_FALSE(IsWindowEnabled(sheet.control(IDC_FILECHECK_ADDFILES)));
    sheet.click(IDC_FILECHECK_STOP);
    ASSERT_TRUE(waitIdle(page));

    EXPECT_EQ(shown(sheet),
              (Rows{{file("big.bin"), "0012345678", ""}, {file("small.txt"), crcListText("small"), ""}}));
    EXPECT_EQ(sheet.text(IDC_FILECHECK_SUMMARY), "Stopped: the entries without a status were not done.");
    EXPECT_FALSE(IsWindowEnabled(sheet.control(IDC_FILECHECK_STOP)));
    EXPECT_TRUE(sheet.apply());
    EXPECT_EQ(listText(), text);
}

} // namespace

namespace {

// A list whose files lie on a path that answers slowly: the check that opening the page starts waits for
// the sizes of its files. Stop ends it at once, and so does closing the sheet; neither waits for the slow
// path, and no entry gets a status.
TEST_F(FileCheckPageTest, StopAndClosingAnswerWhileTheSizesWaitForASlowPath)
{
    seed("a.txt", "a");
    seed("b.txt", "b");
    ASSERT_TRUE(qxtest::writeFile(listPath(), line(file("a.txt"), crcListText("a")) +
                                                  line(file("b.txt"), crcListText("b"))));
    for (const bool closing : {false, true}) {
        SCOPED_TRACE(closing ? "closing the sheet" : "Stop");
        config::FileCheckPage page(listPath());
        qxtest::SlowSizeLookup slow;
        auto sheet = std::make_unique<PageSheet>(page);
        ASSERT_TRUE(slow.waitEntered(std::chrono::seconds(20)));
        ASSERT_TRUE(page.Busy());
        if (closing) {
            sheet.reset();
            EXPECT_FALSE(page.Busy());
        } else {
            sheet->click(IDC_FILECHECK_STOP);
            EXPECT_TRUE(qxtest::pumpUntil([&] { return !page.Busy(); }, std::chrono::seconds(10)));
            EXPECT_EQ(shown(*sheet),
                      (Rows{{file("a.txt"), crcListText("a"), ""}, {file("b.txt"), crcListText("b"), ""}}));
            EXPECT_EQ(sheet->text(IDC_FILECHECK_SUMMARY),
                      "Stopped: the entries without a status were not done.");
        }
        EXPECT_EQ(slow.left(), 0) << "it waited for the slow path";
    }
}

// A list far longer than the window: every row is there with its texts, the statuses of a check come
// in whole, and Remove and Re-sum reach the rows that are selected.
TEST_F(FileCheckPageTest, TenThousandRowsAreShownAndChecked)
{
    constexpr int kRows = 10000;
    seed("present.txt", "present");
    std::string text;
    for (int i = 0; i < kRows; ++i)
        text += i == 1234 ? line(file("present.txt"), crcListText("present"))
                          : line(file("gone" + std::to_string(i) + ".txt"), "0000000000");
    ASSERT_TRUE(qxtest::writeFile(listPath(), text));

    config::FileCheckPage page(listPath());
    PageSheet sheet(page);
    ASSERT_TRUE(qxtest::pumpUntil([&] { return !page.Busy(); }, std::chrono::seconds(60)));
    const Rows rows = shown(sheet);
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(kRows));
    for (int i : {0, 1233, 1234, 1235, kRows - 1}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i], (i == 1234 ? std::vector<std::string>{file("present.txt"), crcListText("present"),
                                                                 "unchanged"}
                                      : std::vector<std::string>{file("gone" + std::to_string(i) + ".txt"),
                                                                 "0000000000", "missing, not reported"}));
    }
    EXPECT_EQ(sheet.text(IDC_FILECHECK_SUMMARY), "10000 file(s) listed; Velmar reports 0 at the next logon.");

    select(sheet, {0, kRows - 1});
    sheet.click(IDC_FILECHECK_REMOVE);
    const Rows after = shown(sheet);
    ASSERT_EQ(after.size(), static_cast<std::size_t>(kRows - 2));
    EXPECT_EQ(after.front()[0], file("gone1.txt"));
    EXPECT_EQ(after.back()[0], file("gone" + std::to_string(kRows - 2) + ".txt"));
    EXPECT_EQ(SendMessageA(sheet.control(IDC_FILECHECK_LIST), LVM_GETSELECTEDCOUNT, 0, 0), 0)
        << "the selection moved onto the rows that took the removed rows' places";
}

BOOL CALLBACK collectText(HWND child, LPARAM into)
{
    char text[256] = {};
    GetWindowTextA(child, text, sizeof text);
    reinterpret_cast<std::vector<std::string>*>(into)->push_back(text);
    return TRUE;
}

// No two controls of the page, nor the sheet's buttons, share a mnemonic letter: Alt+letter reaches
// exactly one.
TEST_F(FileCheckPageTest, EveryMnemonicReachesOneControl)
{
    config::FileCheckPage page(listPath());
    PageSheet sheet(page);
    ASSERT_TRUE(waitIdle(page));
    std::vector<std::string> texts;
    EnumChildWindows(sheet.sheet(), &collectText, reinterpret_cast<LPARAM>(&texts));
    std::map<char, std::string> owners;
    for (const std::string& text : texts) {
        const std::size_t at = text.find('&');
        if (at == std::string::npos || at + 1 >= text.size() || text[at + 1] == '&')
            continue;
        const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(text[at + 1])));
        const auto [it, inserted] = owners.emplace(letter, text);
        EXPECT_TRUE(inserted) << "\"" << text << "\" and \"" << it->second << "\"";
    }
    EXPECT_TRUE(owners.count('a')) << "the sheet's Apply was not found";
}

// Where "Exe" is missing, Velmar checks no list; where it names no file, calendar cannot start the
// configuration program. The page says which, and its button sets "Exe" to this program. Edits that wait
// for Apply stay when the list then lies elsewhere.
TEST_F(FileCheckPageTest, MissingOrDeadExeIsNamedAndSetToThisProgram)
{
    qxtest::ScratchKey qornex{HKEY_LOCAL_MACHINE, "Software\\Vondrel\\Qornex"};
    char self[MAX_PATH * 4] = {};
    GetModuleFileNameA(nullptr, self, sizeof self);
    const std::string beside = crcListPath(self);
    seed("listed.txt", "listed");
    seed("Qornex.exe", "a program");

    struct Case {
        const char* name;
        std::optional<std::string> exe;
        std::string note; // the start of the page's note; empty: none
    };
    const Case cases[] = {
        {"registered", file("Qornex.exe"), ""},
        {"missing", std::nullopt, "Velmar checks no list"},
        {"names no file", file("gone\\Qornex.exe"), "\"Exe\" names no file: " + file("gone\\Qornex.exe")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RegDeleteKeyValueA(HKEY_LOCAL_MACHINE, "Software\\Vondrel\\Qornex", "Exe");
        if (c.exe)
            qornex.setString("", "Exe", *c.exe);
        config::FileCheckPage page;
        PageSheet sheet(page);
        ASSERT_TRUE(waitIdle(page));
        const std::string note = sheet.text(IDC_FILECHECK_EXENOTE);
        EXPECT_EQ(note.substr(0, c.note.size()), c.note);
        EXPECT_EQ(note.empty(), c.note.empty()) << note;
        EXPECT_EQ(IsWindowVisible(sheet.control(IDC_FILECHECK_SETEXE)) != FALSE, !c.note.empty());
        EXPECT_EQ(page.ListPath(), crcListPath(c.exe.value_or(self)));
        if (c.note.empty())
            continue;
        sheet.screenshot(std::string("config-filecheck-exe-") + (c.exe ? "dead" : "missing"));

        page.AddFiles(sheet.page(), {file("listed.txt")});
        ASSERT_TRUE(waitIdle(page));
        sheet.click(IDC_FILECHECK_SETEXE);
        char exe[MAX_PATH * 4] = {};
        DWORD size = sizeof exe;
        EXPECT_EQ(RegGetValueA(HKEY_LOCAL_MACHINE, "Software\\Vondrel\\Qornex", "Exe", RRF_RT_REG_SZ, nullptr,
                               exe, &size),
                  ERROR_SUCCESS);
        EXPECT_STREQ(exe, self);
        EXPECT_EQ(sheet.text(IDC_FILECHECK_EXENOTE), "");
        EXPECT_FALSE(IsWindowVisible(sheet.control(IDC_FILECHECK_SETEXE)));
        EXPECT_EQ(page.ListPath(), beside);
        EXPECT_EQ(shown(sheet), (Rows{{file("listed.txt"), crcListText("listed"), "unchanged"}}))
            << "the edit waiting for Apply was dropped";
    }
}

} // namespace
