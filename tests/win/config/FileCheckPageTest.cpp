// The "File check" page on its own: the statuses it shows for a list against sums worked out
// independently, its edits written in the form Velmar reads, and a list another program holds open.

#include "CrcOracle.h"
#include "PageSheet.h"
#include "TestFiles.h"
#include "config/FileCheckIds.h"
#include "config/FileCheckPage.h"
#include "runner/CRCCheck.h"
#include "runner/CrcListCheck.h"

#include <gtest/gtest.h>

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
    std::string big(64u << 20, 'x');
    seed("big.bin", big);
    seed("small.txt", "small");
    const std::string text =
        line(file("big.bin"), "0012345678") + line(file("small.txt"), crcListText("small"));
    ASSERT_TRUE(qxtest::writeFile(listPath(), text));

    config::FileCheckPage page(listPath());
    PageSheet sheet(page);
    ASSERT_TRUE(waitIdle(page));
    ASSERT_EQ(shown(sheet)[1][2], "unchanged");
    // Check again, stopped long before 64 MB are read: no message is handled in between.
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
