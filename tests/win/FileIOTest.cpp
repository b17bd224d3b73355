#include "platform/FileIO.h"

#include "TestFiles.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace {

class FileIO : public testing::Test {
protected:
    static inline const std::string kRoot = "C:\\qx-fileio";

    void SetUp() override
    {
        qxtest::removeTreeFromUnix(kRoot);
        ASSERT_TRUE(qxtest::makeFolders(kRoot));
    }
    void TearDown() override { qxtest::removeTreeFromUnix(kRoot); }

    static std::string path(const std::string& name) { return kRoot + "\\" + name; }
};

TEST_F(FileIO, ReadAllGivesEveryByteOrNothing)
{
    const std::string binary("a\0b\r\n\xA7\xFF", 7);
    const std::string large(3 * 1024 * 1024 + 17, 'x'); // more than one read
    ASSERT_TRUE(qxtest::writeFile(path("binary.dat"), binary));
    ASSERT_TRUE(qxtest::writeFile(path("large.dat"), large));
    ASSERT_TRUE(qxtest::writeFile(path("empty.dat"), ""));

    EXPECT_EQ(platform::readAll(path("binary.dat")), binary);
    EXPECT_EQ(platform::readAll(path("large.dat")), large);
    EXPECT_EQ(platform::readAll(path("empty.dat")), std::string()) << "an empty file is read, not missing";
    EXPECT_EQ(platform::readAll(path("missing.dat")), std::nullopt);
    EXPECT_EQ(platform::readAll(kRoot), std::nullopt) << "a folder";
}

TEST_F(FileIO, ReadAllWithoutSharingFailsWhileTheFileIsOpen)
{
    ASSERT_TRUE(qxtest::writeFile(path("held.dat"), "held"));
    {
        const platform::FileHandle other(CreateFileA(path("held.dat").c_str(), GENERIC_READ,
                                                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                                     OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(other);
        EXPECT_EQ(platform::readAll(path("held.dat"), 0), std::nullopt);
        EXPECT_EQ(platform::readAll(path("held.dat")), "held");
    }
    EXPECT_EQ(platform::readAll(path("held.dat"), 0), "held");
}

TEST_F(FileIO, WriteAllCreatesAndReplacesWithTheGivenAttributes)
{
    ASSERT_TRUE(platform::writeAll(path("new.txt"), "first", FILE_ATTRIBUTE_HIDDEN));
    EXPECT_EQ(platform::readAll(path("new.txt")), "first");
    EXPECT_EQ(qxtest::attributesOf(path("new.txt")) & 0x7, static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN));

    ASSERT_TRUE(platform::writeAll(path("new.txt"), std::string("sec\0ond", 7)));
    EXPECT_EQ(platform::readAll(path("new.txt")), std::string("sec\0ond", 7));
    EXPECT_EQ(qxtest::attributesOf(path("new.txt")) & 0x7, 0u);
    EXPECT_EQ(qxtest::folderNames(kRoot), std::vector<std::string>{"new.txt"}) << "no temporary file left";
}

TEST_F(FileIO, WriteAllFailsCleanly)
{
    ASSERT_TRUE(qxtest::writeFile(path("readonly.txt"), "kept", FILE_ATTRIBUTE_READONLY));
    EXPECT_FALSE(platform::writeAll(path("readonly.txt"), "new"));
    EXPECT_EQ(platform::readAll(path("readonly.txt")), "kept");
    EXPECT_FALSE(platform::writeAll(path("Missing\\a.txt"), "new")) << "no folder is made";
    EXPECT_FALSE(platform::writeAll(kRoot, "new")) << "a folder is not replaced";
    EXPECT_EQ(qxtest::folderNames(kRoot), std::vector<std::string>{"readonly.txt"})
        << "no temporary file left";
}

TEST_F(FileIO, WriteAllReplacesALinkNotItsTarget)
{
    ASSERT_TRUE(qxtest::makeFolders(path("Outside")));
    ASSERT_TRUE(qxtest::writeFile(path("Outside\\target.txt"), "outside"));
    if (!qxtest::plantUnixLink(path("Outside\\target.txt"), path("link.txt")))
        GTEST_SKIP() << "cannot plant links here: needs Wine with its Unix side (ln -s through the Z: drive)";
    ASSERT_TRUE(platform::writeAll(path("link.txt"), "ours"));
    EXPECT_EQ(platform::readAll(path("link.txt")), "ours");
    EXPECT_EQ(platform::readAll(path("Outside\\target.txt")), "outside");
}

} // namespace
