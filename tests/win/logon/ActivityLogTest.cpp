#include "logon/ActivityLog.h"
#include "logon/PrivacyCleaner.h"

#include "RegionalScope.h"
#include "TestFiles.h"
#include "core/DateTime.h"
#include "platform/FileIO.h"
#include "platform/Files.h"
#include "platform/Handles.h"
#include "platform/Regional.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {

const std::string kLog = core::kActivityLogPath;
constexpr DWORD kLogAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

std::optional<std::string> readBytes(const std::string& path)
{
    return platform::readAll(path, FILE_SHARE_READ | FILE_SHARE_WRITE);
}

void writeBytes(const std::string& path, const std::string& text, DWORD attributes = 0)
{
    ASSERT_TRUE(qxtest::writeFile(path, text, attributes)) << path;
}

void removeFile(const std::string& path)
{
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(path.c_str());
}

// The attributes without the archive bit, which Wine reports on every file.
DWORD attributesOf(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) & ~FILE_ATTRIBUTE_ARCHIVE;
}

std::vector<std::string> splitCrLf(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t at; (at = text.find("\r\n", start)) != std::string::npos; start = at + 2)
        lines.push_back(text.substr(start, at - start));
    return lines;
}

// Owns the activity log for one test: none before, none after.
class ActivityLogTest : public testing::Test {
protected:
    void SetUp() override { removeFile(kLog); }
    void TearDown() override { removeFile(kLog); }
};

TEST_F(ActivityLogTest, MissingLogIsCreatedAndLeftReadOnlyHiddenSystem)
{
    WriteActivityLog("first line");
    EXPECT_EQ("first line\r\n", readBytes(kLog));
    EXPECT_EQ(kLogAttributes, attributesOf(kLog));
}

// The log is never truncated: new lines go after the old ones byte for byte,
// also when the file carries the attributes a previous write left on it.
TEST_F(ActivityLogTest, AppendsAfterExistingLines)
{
    struct Case {
        const char* name;
        std::string before;
        DWORD attributes;
    };
    const Case cases[] = {
        {"read-only, hidden, system", "old 1\r\nold 2\r\n", kLogAttributes},
        {"plain file", "old 1\r\nold 2\r\n", 0},
        {"last line without end", "partial", kLogAttributes},
        {"empty file", "", kLogAttributes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        removeFile(kLog);
        writeBytes(kLog, c.before, c.attributes);
        WriteActivityLog("new \xA7 caf\xE9");
        WriteActivityLog("");
        EXPECT_EQ(c.before + "new \xA7 caf\xE9\r\n\r\n", readBytes(kLog));
        EXPECT_EQ(kLogAttributes, attributesOf(kLog));
    }
}

// A log that another program holds open so that it cannot be read must not be
// taken for a missing one and created anew over the old lines.
TEST_F(ActivityLogTest, LogHeldOpenIsNeitherTruncatedNorReported)
{
    writeBytes(kLog, "kept\r\n", kLogAttributes);
    {
        SetFileAttributesA(kLog.c_str(), FILE_ATTRIBUTE_NORMAL);
        platform::FileHandle holder(
            CreateFileA(kLog.c_str(), GENERIC_READ, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(holder);
        EXPECT_NO_THROW(WriteActivityLog("lost"));
    }
    EXPECT_EQ("kept\r\n", readBytes(kLog));
    EXPECT_EQ(kLogAttributes, attributesOf(kLog));
}

std::string registryText(const char* name)
{
    char buffer[128] = {};
    DWORD size = sizeof buffer;
    RegGetValueA(HKEY_CURRENT_USER, "Control Panel\\International", name, RRF_RT_REG_SZ, nullptr, buffer,
                 &size);
    return buffer;
}

TEST(ActivityLog_DateTimeText, FollowsTheUserFormats)
{
    const core::TDateTime moment = core::encodeDateTime(2024, 3, 5, 14, 7, 9, 600);
    struct Case {
        const char* shortDate;
        const char* timeFormat;
        const char* expected;
    };
    const Case cases[] = {
        {"yyyy-MM-dd", "HH:mm:ss", "2024-03-05 14:07:09"},
        {"dd.MM.yyyy", "H:mm:ss", "05.03.2024 14:07:09"},
        {"M/d/yyyy", "h:mm:ss tt", "3/5/2024 2:07:09 PM"},
        {"d 'de' MMMM 'de' yyyy", "hh'h'mm", "5 de March de 2024 02h07"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shortDate);
        qxtest::RegionalScope pin(c.shortDate, c.timeFormat);
        // The control panel's values are what the user set.
        EXPECT_EQ(c.shortDate, registryText("sShortDate"));
        EXPECT_EQ(c.timeFormat, registryText("sTimeFormat"));
        EXPECT_EQ(c.expected, platform::dateTimeText(moment));
    }
}

// The log's date-time text is the current local time in the user's formats.
TEST(ActivityLog_DateTimeText, IsTheCurrentTime)
{
    qxtest::RegionalScope pin("yyyy-MM-dd", "HH:mm:ss");
    const core::TDateTime before = platform::now();
    const std::string text = DateTimeText();
    const core::TDateTime after = platform::now();
    const std::string early = core::formatDateTime("yyyy-MM-dd HH:mm:ss", before);
    const std::string late = core::formatDateTime("yyyy-MM-dd HH:mm:ss", after);
    EXPECT_TRUE(text == early || text == late) << text << " not between " << early << " and " << late;
    EXPECT_GE(after, before);
    EXPECT_LT(after - before, 5.0 / 86400);
}

// A scratch folder of files for DeleteFilesWithLog; removed with everything in it.
class DeleteFilesWithLogTest : public ActivityLogTest {
protected:
    static constexpr const char* kFolder = "C:\\runcore-delete";

    void SetUp() override
    {
        ActivityLogTest::SetUp();
        clear();
        ASSERT_TRUE(CreateDirectoryA(kFolder, nullptr));
    }
    void TearDown() override
    {
        clear();
        ActivityLogTest::TearDown();
    }

    static std::string path(const std::string& name) { return std::string(kFolder) + "\\" + name; }

    static void clear() { qxtest::removeTree(kFolder); }

    static std::vector<std::string> remaining() { return qxtest::folderNames(kFolder); }

    static std::vector<std::string> logLines()
    {
        std::vector<std::string> lines = splitCrLf(readBytes(kLog).value_or(""));
        std::sort(lines.begin(), lines.end());
        return lines;
    }
};

// Hidden and system files go like any other; a read-only file and a folder that
// matches the mask cannot be deleted and each gets its line, with the folder
// spelled with exactly one backslash however the caller wrote it.
TEST_F(DeleteFilesWithLogTest, DeletesMatchesAndLogsFailures)
{
    for (const char* folder : {"C:\\runcore-delete", "C:\\runcore-delete\\"}) {
        SCOPED_TRACE(folder);
        writeBytes(path("a.lnk"), "a");
        writeBytes(path("hidden.lnk"), "h", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
        writeBytes(path("readonly.lnk"), "r", FILE_ATTRIBUTE_READONLY);
        writeBytes(path("keep.txt"), "k");
        CreateDirectoryA(path("folder.lnk").c_str(), nullptr);

        DeleteFilesWithLog(folder, "*.lnk");

        EXPECT_EQ((std::vector<std::string>{"folder.lnk", "keep.txt", "readonly.lnk"}), remaining());
        EXPECT_EQ((std::vector<std::string>{"Error deleting C:\\runcore-delete\\folder.lnk",
                                            "Error deleting C:\\runcore-delete\\readonly.lnk"}),
                  logLines());
        removeFile(kLog);
        removeFile(path("readonly.lnk"));
    }
}

// A mask that matches the folder's own "." and ".." entries logs no failure for them.
TEST_F(DeleteFilesWithLogTest, AllMaskSkipsTheFolderEntries)
{
    writeBytes(path("one"), "1");
    writeBytes(path("two.dat"), "2");
    DeleteFilesWithLog(kFolder, "*");
    EXPECT_TRUE(remaining().empty());
    EXPECT_FALSE(platform::fileExists(kLog)) << "log written: " << readBytes(kLog).value_or("");
}

TEST_F(DeleteFilesWithLogTest, NoMatchesDoesNothing)
{
    writeBytes(path("keep.txt"), "k");
    DeleteFilesWithLog(kFolder, "*.lnk");
    DeleteFilesWithLog(path("missing"), "*.lnk");
    EXPECT_EQ((std::vector<std::string>{"keep.txt"}), remaining());
    EXPECT_FALSE(platform::fileExists(kLog));
}

// An empty folder name would search the root of the current drive; it must not
// delete anything there.
TEST_F(DeleteFilesWithLogTest, EmptyFolderDeletesNothing)
{
    const std::string probe = "C:\\runcore-root-probe.lnk";
    writeBytes(probe, "p");
    char previous[MAX_PATH] = {};
    GetCurrentDirectoryA(MAX_PATH, previous);
    ASSERT_TRUE(SetCurrentDirectoryA(kFolder));

    DeleteFilesWithLog("", "runcore-root-probe.lnk");

    SetCurrentDirectoryA(previous);
    EXPECT_TRUE(platform::fileExists(probe));
    EXPECT_FALSE(platform::fileExists(kLog));
    removeFile(probe);
}

} // namespace
