/*
 * Puts readAll, writeAll and FileReplacement through their contracts against real files in a
 * scratch folder. Reading is judged by its optional result, where an empty file and a failed read
 * differ, and failures by the last error the caller finds. Writing is judged by what stands in the
 * folder afterwards: new content under the name, or the old content untouched, and no temporary
 * file beside it. FileReplacement goes through construction, a number of writes and then a commit;
 * the tests stop that sequence at different points and look at the target.
 */
#include "platform/FileIO.h"

#include "TestFiles.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The folder is emptied before each test as well as after it, because several tests compare its
// whole listing and a file left by a broken run would fail them.
class FileIO : public testing::Test {
protected:
    static inline const std::string kRoot = "C:\\qx-fileio";

    void SetUp() override
    {
        qxtest::removeTreeFromUnix(kRoot);
        ASSERT_TRUE(qxtest::makeFolders(kRoot));
    }
    void TearDown() override { qxtest::removeTreeFromUnix(kRoot); }

    // Static, so that the lambdas in the tables below can call it without a capture; a lambda with
    // one would not convert to the plain function pointers of Row.
    static std::string path(const std::string& name) { return kRoot + "\\" + name; }
};

TEST_F(FileIO, ReadAllGivesEveryByteOrNothing)
{
    // The length is given because the text holds a zero byte, at which a plain literal would end:
    // a, 0, b, CR, LF, A7 and FF make 7.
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
        // This handle shares reading, so it does not itself shut out the reader. With a share mode
        // of 0 the reader demands that nobody else has the file open, and that demand fails; with
        // the default mode both can read.
        const platform::FileHandle other(CreateFileA(path("held.dat").c_str(), GENERIC_READ,
                                                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                                     OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(other);
        EXPECT_EQ(platform::readAll(path("held.dat"), 0), std::nullopt);
        EXPECT_EQ(platform::readAll(path("held.dat")), "held");
    }
    EXPECT_EQ(platform::readAll(path("held.dat"), 0), "held");
}

// A failed read or write leaves the system's reason as the last error: the callers show its text.
TEST_F(FileIO, AFailureLeavesTheReasonAsTheLastError)
{
    ASSERT_TRUE(qxtest::writeFile(path("held.dat"), "held"));
    ASSERT_TRUE(qxtest::writeFile(path("readonly.txt"), "kept", FILE_ATTRIBUTE_READONLY));
    // Held to the end of the test, as the row that reads without sharing needs the conflict.
    const platform::FileHandle other(CreateFileA(path("held.dat").c_str(), GENERIC_READ,
                                                 FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                                 0, nullptr));
    ASSERT_TRUE(other);
    struct Row {
        const char* what;
        bool (*fails)();
        DWORD reason;
    };
    const Row rows[] = {
        {"read a missing file", [] { return !platform::readAll(path("missing.dat")); }, ERROR_FILE_NOT_FOUND},
        {"read a missing folder's file", [] { return !platform::readAll(path("Missing\\a.dat")); },
         ERROR_PATH_NOT_FOUND},
        {"read unshared a file held open", [] { return !platform::readAll(path("held.dat"), 0); },
         ERROR_SHARING_VIOLATION},
        {"write over a read-only file", [] { return !platform::writeAll(path("readonly.txt"), "new"); },
         ERROR_ACCESS_DENIED},
        {"write into a missing folder", [] { return !platform::writeAll(path("Missing\\a.txt"), "new"); },
         ERROR_PATH_NOT_FOUND},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Two rows expect ERROR_PATH_NOT_FOUND; without the reset, a code left over from earlier
        // work could pass for this row's own.
        SetLastError(ERROR_SUCCESS);
        const bool failed = row.fails();
        // Taken before the EXPECT macros, whose own work may change the last error.
        const DWORD reason = GetLastError();
        EXPECT_TRUE(failed);
        EXPECT_EQ(reason, row.reason);
    }
}

TEST_F(FileIO, WriteAllCreatesAndReplacesWithTheGivenAttributes)
{
    ASSERT_TRUE(platform::writeAll(path("new.txt"), "first", FILE_ATTRIBUTE_HIDDEN));
    EXPECT_EQ(platform::readAll(path("new.txt")), "first");
    // The mask 0x7 keeps read-only (1), hidden (2) and system (4) and drops the archive bit, which
    // the system may set by itself.
    EXPECT_EQ(qxtest::attributesOf(path("new.txt")) & 0x7, static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN));

    ASSERT_TRUE(platform::writeAll(path("new.txt"), std::string("sec\0ond", 7)));
    EXPECT_EQ(platform::readAll(path("new.txt")), std::string("sec\0ond", 7));
    // The second call names no attributes and the hidden bit is gone: they come from the call, not
    // from the file that was replaced.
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

// A name that is a link to another file is replaced as a name: the other file keeps its content.
TEST_F(FileIO, WriteAllReplacesALinkNotItsTarget)
{
    struct Row {
        const char* link;
        bool (*plant)(const std::string& target, const std::string& link);
    };
    const Row rows[] = {
        {"hard link",
         [](const std::string& target, const std::string& link) {
             return CreateHardLinkA(link.c_str(), target.c_str(), nullptr) != FALSE;
         }},
        {"symbolic link", [](const std::string& target,
                             const std::string& link) { return qxtest::plantUnixLink(target, link); }},
    };
    ASSERT_TRUE(qxtest::makeFolders(path("Outside")));
    // Kinds that cannot be planted are collected and reported at the end, so the other kind is
    // still checked.
    std::string notPlanted;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.link);
        const std::string link = path(std::string(row.link) == "hard link" ? "hard.txt" : "symbolic.txt");
        ASSERT_TRUE(qxtest::writeFile(path("Outside\\target.txt"), "outside"));
        if (!row.plant(path("Outside\\target.txt"), link)) {
            notPlanted += std::string(" ") + row.link;
            continue;
        }
        // Shows that the link really leads to the target; otherwise the target keeping its content
        // would prove nothing.
        ASSERT_EQ(platform::readAll(link), "outside");
        ASSERT_TRUE(platform::writeAll(link, "ours"));
        // Writing in place would have left "ours" under both names; different contents mean that
        // the name was given a new file.
        EXPECT_EQ(platform::readAll(link), "ours");
        EXPECT_EQ(platform::readAll(path("Outside\\target.txt")), "outside");
    }
    if (!notPlanted.empty())
        GTEST_SKIP() << "cannot plant links here:" << notPlanted
                     << " (symbolic ones need Wine with its Unix side: ln -s through the Z: drive)";
}

// The pieces arrive in order whatever their sizes, across the writer's buffer, and the target
// keeps its old content until the commit puts the new one in place whole.
TEST_F(FileIO, FileReplacementLeavesTheTargetAsItWasUntilTheCommit)
{
    ASSERT_TRUE(qxtest::writeFile(path("target.dat"), "old", FILE_ATTRIBUTE_HIDDEN));
    std::string expected;
    {
        platform::FileReplacement file(path("target.dat"));
        ASSERT_TRUE(file);
        EXPECT_EQ(file.targetAttributes() & 0x7, static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN));
        // After the pieces of 1 and 4095 bytes the total is exactly 4096, and all together give
        // 1352679, so pieces start and end both on and off round boundaries. The empty piece must
        // change nothing.
        for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{4095}, std::size_t{300000},
                                       std::size_t{7}, std::size_t{1} << 20}) {
            std::string piece(size, '\0');
            // Each byte depends on its place in the whole content, not in its piece: place 2 gives
            // 262 >> 3 = 32, place 8 gives 131. Pieces therefore do not all begin alike, and a
            // misplaced one is likely to show.
            for (std::size_t i = 0; i < size; ++i)
                piece[i] = static_cast<char>((expected.size() + i) * 131 >> 3);
            ASSERT_TRUE(file.write(piece));
            expected += piece;
            EXPECT_EQ(platform::readAll(path("target.dat")), "old")
                << "after " << expected.size() << " bytes";
        }
        ASSERT_TRUE(file.commit(file.targetAttributes()));
    }
    // Compared inside EXPECT_TRUE, so a mismatch prints the short message and not two contents of
    // over a megabyte.
    EXPECT_TRUE(platform::readAll(path("target.dat")) == expected) << "not the pieces in order";
    EXPECT_EQ(qxtest::attributesOf(path("target.dat")) & 0x7, static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN));
    EXPECT_EQ(qxtest::folderNames(kRoot), std::vector<std::string>{"target.dat"}) << "no temporary file left";
}

// A writer that goes without a commit, or whose commit fails, leaves the target as it was and
// no temporary file.
TEST_F(FileIO, FileReplacementWithoutASuccessfulCommitLeavesNothingBehind)
{
    ASSERT_TRUE(qxtest::writeFile(path("target.dat"), "old"));
    {
        platform::FileReplacement file(path("target.dat"));
        ASSERT_TRUE(file.write(std::string(600000, 'n')));
    }
    EXPECT_EQ(platform::readAll(path("target.dat")), "old");
    {
        // The commit's move fails: a folder has taken the name meanwhile.
        platform::FileReplacement file(path("later"));
        ASSERT_TRUE(file.write("new"));
        ASSERT_TRUE(CreateDirectoryA(path("later").c_str(), nullptr));
        EXPECT_FALSE(file.commit());
        EXPECT_NE(file.error(), static_cast<DWORD>(ERROR_SUCCESS));
        EXPECT_FALSE(file.write("more")) << "a failed writer takes nothing more";
    }
    EXPECT_TRUE(qxtest::isFolder(path("later")));
    EXPECT_EQ(qxtest::folderNames(kRoot), (std::vector<std::string>{"later", "target.dat"}))
        << "no temporary file left";
    {
        // No temporary file can be made in a missing folder, so the writer is false from its
        // construction and error() already holds the reason.
        platform::FileReplacement file(path("Missing\\a.txt"));
        EXPECT_FALSE(file);
        EXPECT_TRUE(file.failedToCreate());
        EXPECT_EQ(file.error(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    }
}

// A writer killed in the instants around making or committing its temporary file leaves it
// behind (empty, or whole); the next writer into the folder removes it, and leaves alone the
// temporary file of a writer that is still at work and every file of another name.
TEST_F(FileIO, TheNextWriterRemovesTemporaryFilesThatAKilledWriterLeft)
{
    platform::FileReplacement working(path("other.dat"));
    ASSERT_TRUE(working.write("at work"));
    ASSERT_TRUE(qxtest::writeFile(path("~qx1f2e-0.tmp"), ""));
    ASSERT_TRUE(qxtest::writeFile(path("~qx1f2e-1.tmp"), "a whole new content, never moved"));
    // Begins like a temporary file but lacks the rest of the pattern and the .tmp ending, so it
    // has to stay.
    ASSERT_TRUE(qxtest::writeFile(path("~qx-notes.txt"), "the user's"));

    ASSERT_TRUE(platform::writeAll(path("list.dat"), "new"));
    std::vector<std::string> left = qxtest::folderNames(kRoot);
    // Sorted by byte value: "l" comes before "~", and "-" before digits and letters, so the
    // working writer's file falls last. other.dat is not there yet, as its writer has not
    // committed.
    std::sort(left.begin(), left.end());
    ASSERT_EQ(left.size(), 3u) << "the working writer's file stays";
    EXPECT_EQ(left[0], "list.dat");
    EXPECT_EQ(left[1], "~qx-notes.txt");
    EXPECT_EQ(left[2].rfind("~qx", 0), 0u) << "the working writer's";
    EXPECT_EQ(left[2].find("~qx1f2e-"), std::string::npos);
    ASSERT_TRUE(working.commit());
    EXPECT_EQ(platform::readAll(path("other.dat")), "at work");
}

// A device name is never written, in any form: the system would open the device (a serial port
// can keep the write waiting for good) and the file would never exist.
TEST_F(FileIO, WriteAllRefusesADeviceName)
{
    for (const std::string& name :
         {path("NUL"), path("AUX.x.bmp"), path("com1.txt"), "\\\\?\\" + path("LPT2.dat")}) {
        SCOPED_TRACE(name);
        // A marker different from the expected code, so that ERROR_INVALID_NAME below has to come
        // from this call and not from the name before.
        SetLastError(0xDEADBEEF);
        EXPECT_FALSE(platform::writeAll(name, "new"));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_NAME));
    }
    EXPECT_TRUE(qxtest::folderNames(kRoot).empty()) << "nothing written, no temporary file left";
}

} // namespace
