#include "platform/Files.h"

#include "core/DateTime.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// A scratch folder with a plain file, a hidden file, a system file and a subfolder.
class FilesTest : public testing::Test {
protected:
    static constexpr const char* kFolder = "C:\\runcore-files";

    void SetUp() override
    {
        clear();
        ASSERT_TRUE(CreateDirectoryA(kFolder, nullptr));
        make("plain.txt", 0);
        make("hidden.txt", FILE_ATTRIBUTE_HIDDEN);
        make("system.txt", FILE_ATTRIBUTE_SYSTEM);
        ASSERT_TRUE(CreateDirectoryA(path("sub").c_str(), nullptr));
    }
    void TearDown() override { clear(); }

    static std::string path(const std::string& name) { return std::string(kFolder) + "\\" + name; }

    static void make(const std::string& name, DWORD attributes)
    {
        platform::FileHandle f(
            CreateFileA(path(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
        ASSERT_TRUE(f);
        f.reset();
        if (attributes) {
            ASSERT_TRUE(platform::setFileAttributes(path(name), attributes));
        }
    }

    static void clear()
    {
        for (const char* name : {"plain.txt", "hidden.txt", "system.txt"}) {
            platform::setFileAttributes(path(name), 0);
            DeleteFileA(path(name).c_str());
        }
        RemoveDirectoryA(path("sub").c_str());
        RemoveDirectoryA(kFolder);
    }

    static std::vector<std::string> names(DWORD allowed)
    {
        std::vector<std::string> found;
        for (const platform::FoundFile& f : platform::findFiles(path("*"), allowed))
            found.push_back(f.name);
        std::sort(found.begin(), found.end());
        return found;
    }
};

// The hidden, system and folder bits each need to be allowed for such an entry to show.
TEST_F(FilesTest, SearchReportsOnlyAllowedKinds)
{
    using V = std::vector<std::string>;
    EXPECT_EQ((V{".", "..", "hidden.txt", "plain.txt", "sub", "system.txt"}), names(platform::kFaAnyFile));
    EXPECT_EQ((V{"plain.txt"}), names(0));
    EXPECT_EQ((V{"plain.txt"}), names(platform::kFaReadOnly | platform::kFaArchive));
    EXPECT_EQ((V{".", "..", "plain.txt", "sub"}), names(platform::kFaDirectory));
    EXPECT_EQ((V{"hidden.txt", "plain.txt"}), names(platform::kFaHidden));
    EXPECT_TRUE(platform::findFiles(path("*.none")).empty());
    EXPECT_TRUE(platform::findFiles("C:\\runcore-missing\\*").empty());
}

TEST_F(FilesTest, ExistsAttributesAndDelete)
{
    EXPECT_TRUE(platform::fileExists(path("plain.txt")));
    EXPECT_FALSE(platform::fileExists(path("sub")));
    EXPECT_TRUE(platform::directoryExists(path("sub")));
    EXPECT_FALSE(platform::directoryExists(path("plain.txt")));
    EXPECT_FALSE(platform::fileAttributes(path("missing")));

    ASSERT_TRUE(platform::setFileAttributes(path("plain.txt"), platform::kFaReadOnly));
    EXPECT_FALSE(platform::deleteFile(path("plain.txt")));
    ASSERT_TRUE(platform::setFileAttributes(path("plain.txt"), 0));
    EXPECT_EQ(0u, *platform::fileAttributes(path("plain.txt")) & 0x1F);
    EXPECT_TRUE(platform::deleteFile(path("plain.txt")));
    EXPECT_FALSE(platform::fileExists(path("plain.txt")));
    EXPECT_FALSE(platform::deleteFile(path("sub")));
}

// The search's time is UTC; the local DOS form and date-time must give back the
// local moment that was set.
TEST_F(FilesTest, LastWriteTimeAsLocalTime)
{
    const auto setLocal = [](WORD y, WORD mo, WORD d, WORD h, WORD mi, WORD s) {
        SYSTEMTIME st{y, mo, 0, d, h, mi, s, 0};
        FILETIME local, utc;
        SystemTimeToFileTime(&st, &local);
        LocalFileTimeToFileTime(&local, &utc);
        platform::FileHandle f(CreateFileA(path("plain.txt").c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr,
                                           OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(f);
        ASSERT_TRUE(SetFileTime(f.get(), nullptr, nullptr, &utc));
    };
    const auto found = [] { return platform::findFiles(path("plain.txt")).at(0); };

    setLocal(2024, 3, 5, 14, 7, 9);
    const platform::FoundFile f = found();
    EXPECT_EQ(core::packDosDateTime(core::encodeDateTime(2024, 3, 5, 14, 7, 8)),
              platform::fileTimeToLocalDosDateTime(f.lastWriteTime));
    // Within a tenth of a millisecond: the two come from different arithmetic.
    constexpr double kTenthMs = 0.0001 / 86400.0;
    EXPECT_NEAR(core::encodeDateTime(2024, 3, 5, 14, 7, 9), platform::fileTimeToLocalDateTime(f.lastWriteTime).value(),
                kTenthMs);

    setLocal(1975, 6, 1, 12, 0, 0);
    EXPECT_FALSE(platform::fileTimeToLocalDosDateTime(found().lastWriteTime));
    EXPECT_NEAR(core::encodeDateTime(1975, 6, 1, 12, 0, 0),
                platform::fileTimeToLocalDateTime(found().lastWriteTime).value(), kTenthMs);
}

TEST(Files_Paths, TrailingBackslash)
{
    EXPECT_EQ("C:\\a\\", platform::includeTrailingBackslash("C:\\a"));
    EXPECT_EQ("C:\\a\\", platform::includeTrailingBackslash("C:\\a\\"));
    EXPECT_EQ("C:\\", platform::includeTrailingBackslash("C:"));
    EXPECT_EQ("\\", platform::includeTrailingBackslash(""));
    EXPECT_TRUE(platform::isDotEntry("."));
    EXPECT_TRUE(platform::isDotEntry(".."));
    EXPECT_FALSE(platform::isDotEntry("..."));
    EXPECT_FALSE(platform::isDotEntry(".a"));
}

} // namespace
