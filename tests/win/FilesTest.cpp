/*
 * Runs the platform's file search, attribute, time and deletion functions against real files. The
 * first fixture, a folder with a few kinds of entry, shows which of them a search reports, how the
 * read-only attribute stops a deletion, and that a write time survives the way to UTC and back.
 * The second, with an Inside and an Outside folder, holds deletion and its advance check together:
 * deleteFile, deletableFileSize and DeletableEntries have to agree on what can go. An empty
 * optional as the size means the entry is refused, while zero is a deletable empty file. Links
 * come from a helper that can fail, and then the link checks are left out.
 */
#include "platform/Files.h"

#include "TestFiles.h"
#include "core/DateTime.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// A scratch folder with a plain file, a hidden file, a system file and a subfolder.
class FilesTest : public testing::Test {
protected:
    static constexpr const char* kFolder = "C:\\runcore-files";

    void SetUp() override
    {
        // Needed before the test too, since a broken run may have left the folder, and
        // CreateDirectoryA fails if it exists.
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

    // Attributes are reset before each delete because DeleteFileA refuses a read-only file, and
    // one test makes plain.txt read-only. Failures are ignored, as on the call from SetUp there is
    // normally nothing to remove. The folder goes last, since RemoveDirectoryA takes only an empty
    // one.
    static void clear()
    {
        for (const char* name : {"plain.txt", "hidden.txt", "system.txt"}) {
            platform::setFileAttributes(path(name), 0);
            DeleteFileA(path(name).c_str());
        }
        RemoveDirectoryA(path("sub").c_str());
        RemoveDirectoryA(kFolder);
    }

    // The search gives entries in the file system's order, so they are sorted to make the
    // comparison fixed. The loop ends at the first empty result of next().
    static std::vector<std::string> names(DWORD allowed)
    {
        std::vector<std::string> found;
        platform::FileSearch search(path("*"), allowed);
        while (const auto f = search.next())
            found.push_back(f->name);
        std::sort(found.begin(), found.end());
        return found;
    }
};

// The hidden, system and folder bits each need to be allowed for such an entry to show.
TEST_F(FilesTest, SearchReportsOnlyAllowedKinds)
{
    using V = std::vector<std::string>;
    EXPECT_EQ((V{".", "..", "hidden.txt", "plain.txt", "sub", "system.txt"}), names(platform::kFaAnyFile));
    // With nothing allowed the plain file still shows: a bit admits one more kind and does not
    // demand it. Thus kFaDirectory below gives ".", ".." and "sub" in addition to plain.txt, not
    // in its place.
    EXPECT_EQ((V{"plain.txt"}), names(0));
    EXPECT_EQ((V{"plain.txt"}), names(platform::kFaReadOnly | platform::kFaArchive));
    EXPECT_EQ((V{".", "..", "plain.txt", "sub"}), names(platform::kFaDirectory));
    EXPECT_EQ((V{"hidden.txt", "plain.txt"}), names(platform::kFaHidden));
    // A pattern without a match and a folder that does not exist look the same to the caller: the
    // first next() is already empty.
    EXPECT_FALSE(platform::FileSearch(path("*.none")).next());
    EXPECT_FALSE(platform::FileSearch("C:\\runcore-missing\\*").next());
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
    // 0x1F covers the read-only, hidden, system and folder bits. A file without attributes may
    // report FILE_ATTRIBUTE_NORMAL (0x80), which the mask leaves out, as it does the archive bit
    // (0x20).
    EXPECT_EQ(0u, *platform::fileAttributes(path("plain.txt")) & 0x1F);
    EXPECT_TRUE(platform::deleteFile(path("plain.txt")));
    EXPECT_FALSE(platform::fileExists(path("plain.txt")));
    EXPECT_FALSE(platform::deleteFile(path("sub")));
}

// The search's time is UTC; the local date-time must give back the local moment that was set.
TEST_F(FilesTest, LastWriteTimeAsLocalTime)
{
    // Turns a local moment into UTC and stores it as the file's last write time.
    // LocalFileTimeToFileTime applies the current offset from UTC whatever the date, so in a zone
    // with daylight saving the way back gives the same hour only if it uses the current offset
    // too.
    const auto setLocal = [](WORD y, WORD mo, WORD d, WORD h, WORD mi, WORD s) {
        // The zero after the month is the day of the week, which SystemTimeToFileTime ignores.
        SYSTEMTIME st{y, mo, 0, d, h, mi, s, 0};
        FILETIME local, utc;
        SystemTimeToFileTime(&st, &local);
        LocalFileTimeToFileTime(&local, &utc);
        platform::FileHandle f(CreateFileA(path("plain.txt").c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr,
                                           OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(f);
        ASSERT_TRUE(SetFileTime(f.get(), nullptr, nullptr, &utc));
    };
    const auto found = [] { return platform::FileSearch(path("plain.txt")).next().value(); };

    setLocal(2024, 3, 5, 14, 7, 9);
    // Within a tenth of a millisecond: the two come from different arithmetic.
    constexpr double kTenthMs = 0.0001 / 86400.0;
    // Date-times count days, so the tolerance of 0.0001 seconds is divided by 86400, which is
    // about 1.2e-9 of a day.
    EXPECT_NEAR(core::encodeDateTime(2024, 3, 5, 14, 7, 9),
                platform::fileTimeToLocalDateTime(found().lastWriteTime).value(), kTenthMs);

    // This date falls in June and the other in early March, which in many zones lie on different
    // sides of the daylight saving change.
    setLocal(1975, 6, 1, 12, 0, 0);
    EXPECT_NEAR(core::encodeDateTime(1975, 6, 1, 12, 0, 0),
                platform::fileTimeToLocalDateTime(found().lastWriteTime).value(), kTenthMs);
}

TEST(Files_Paths, TrailingBackslash)
{
    EXPECT_EQ("C:\\a\\", platform::includeTrailingBackslash("C:\\a"));
    EXPECT_EQ("C:\\a\\", platform::includeTrailingBackslash("C:\\a\\"));
    // "C:" means the current folder of the drive and "C:\" its root, so the added backslash
    // changes what is named; an empty path likewise turns into "\".
    EXPECT_EQ("C:\\", platform::includeTrailingBackslash("C:"));
    EXPECT_EQ("\\", platform::includeTrailingBackslash(""));
    // Just the two exact names count: three dots or a leading dot make an ordinary name.
    EXPECT_TRUE(platform::isDotEntry("."));
    EXPECT_TRUE(platform::isDotEntry(".."));
    EXPECT_FALSE(platform::isDotEntry("..."));
    EXPECT_FALSE(platform::isDotEntry(".a"));
}

// The one file deletion of the programs: it must never delete what a link
// points to. Links are planted from the Unix side (Wine cannot make them
// through Win32); where that is impossible the link rows are skipped.
class FilesDelete : public testing::Test {
protected:
    // Tests delete in Inside and put the targets of links in Outside, except one that shares its
    // link's folder. Both paths are built from kRoot at start-up, so it has to be declared before
    // them.
    static inline const std::string kRoot = "C:\\qx-delete";
    static inline const std::string kInside = kRoot + "\\Inside";
    static inline const std::string kOutside = kRoot + "\\Outside";

    void SetUp() override
    {
        qxtest::removeTreeFromUnix(kRoot);
        ASSERT_TRUE(qxtest::makeFolders(kInside) && qxtest::makeFolders(kOutside + "\\Folder"));
    }
    void TearDown() override { qxtest::removeTreeFromUnix(kRoot); }

    // An unreadable file gives a marker text, not an empty one, so a vanished or locked target
    // fails the comparison with its expected content.
    static std::string text(const std::string& path)
    {
        std::string bytes;
        return qxtest::readFile(path, bytes) ? bytes : "<unreadable>";
    }
};

TEST_F(FilesDelete, PlainHiddenReadOnlyFolderAndMissing)
{
    using platform::FileAttributesOnDelete;
    struct Row {
        const char* name;
        DWORD attributes;
        FileAttributesOnDelete mode;
        bool deleted;
    };
    const Row rows[] = {
        {"plain.txt", FILE_ATTRIBUTE_NORMAL, FileAttributesOnDelete::keep, true},
        {"hidden.txt", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM, FileAttributesOnDelete::keep, true},
        // Refused as the system's own delete refuses it, unless asked to clear.
        {"readonly.txt", FILE_ATTRIBUTE_READONLY, FileAttributesOnDelete::keep, false},
        {"readonly2.txt", FILE_ATTRIBUTE_READONLY, FileAttributesOnDelete::clear, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string file = kInside + "\\" + row.name;
        ASSERT_TRUE(qxtest::writeFile(file, "data", row.attributes));
        EXPECT_EQ(platform::deleteFile(file, row.mode), row.deleted);
        EXPECT_EQ(qxtest::pathExists(file), !row.deleted);
        if (!row.deleted) {
            // A refusal must not have cleared anything on the way; 0x7 compares the read-only,
            // hidden and system bits.
            EXPECT_EQ(qxtest::attributesOf(file) & 0x7, row.attributes & 0x7) << "attributes kept";
        }
    }
    EXPECT_FALSE(platform::deleteFile(kInside + "\\missing.txt"));
    EXPECT_FALSE(platform::deleteFile(kOutside + "\\Folder"));
    EXPECT_TRUE(qxtest::isFolder(kOutside + "\\Folder"));
    // With nothing after the backslash the path names a folder, which is refused like Folder
    // above.
    EXPECT_FALSE(platform::deleteFile(kInside + "\\"));
}

TEST_F(FilesDelete, NeverDeletesTheTargetOfALink)
{
    ASSERT_TRUE(qxtest::writeFile(kOutside + "\\target.txt", "outside"));
    ASSERT_TRUE(qxtest::writeFile(kOutside + "\\readonly.txt", "outside ro", FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(qxtest::writeFile(kOutside + "\\Folder\\deep.txt", "outside deep"));
    ASSERT_TRUE(qxtest::writeFile(kInside + "\\sibling.txt", "sibling"));
    // The links differ in what could go wrong: a target in another folder, a read-only one, one
    // beside its link, where comparing folders alone would not tell the two apart, and one that is
    // itself a folder.
    if (!qxtest::plantUnixLink(kOutside + "\\target.txt", kInside + "\\filelink.lnk") ||
        !qxtest::plantUnixLink(kOutside + "\\readonly.txt", kInside + "\\rolink.lnk") ||
        !qxtest::plantUnixLink(kInside + "\\sibling.txt", kInside + "\\samefolder.lnk") ||
        !qxtest::plantUnixLink(kOutside + "\\Folder", kInside + "\\FolderLink"))
        GTEST_SKIP() << "cannot plant links here: needs Wine with its Unix side (ln -s through the Z: drive)";

    // Windows removes the link itself; Wine can open it only at its target, so
    // there it stays and the deletion fails. Either way the target stays.
    using platform::FileAttributesOnDelete;
    const std::pair<const char*, FileAttributesOnDelete> links[] = {
        {"filelink.lnk", FileAttributesOnDelete::keep},
        {"rolink.lnk", FileAttributesOnDelete::clear},
        {"samefolder.lnk", FileAttributesOnDelete::clear},
    };
    for (const auto& [link, mode] : links) {
        SCOPED_TRACE(link);
        const bool deleted = platform::deleteFile(kInside + "\\" + link, mode);
        // The return value has to match what happened to the link, whichever of the two outcomes
        // the system allows.
        EXPECT_EQ(deleted, !qxtest::pathExists(kInside + "\\" + link));
    }
    EXPECT_FALSE(platform::deleteFile(kInside + "\\FolderLink", FileAttributesOnDelete::clear));
    EXPECT_EQ(text(kOutside + "\\target.txt"), "outside");
    EXPECT_EQ(text(kOutside + "\\readonly.txt"), "outside ro");
    EXPECT_EQ(qxtest::attributesOf(kOutside + "\\readonly.txt") & FILE_ATTRIBUTE_READONLY,
              static_cast<DWORD>(FILE_ATTRIBUTE_READONLY))
        << "clearing attributes must not reach a link's target";
    EXPECT_EQ(text(kInside + "\\sibling.txt"), "sibling");
    EXPECT_EQ(text(kOutside + "\\Folder\\deep.txt"), "outside deep");

    // A folder on the way is taken as given: a file reached through a folder
    // link is that folder's own file and goes.
    EXPECT_TRUE(platform::deleteFile(kInside + "\\FolderLink\\deep.txt"));
    EXPECT_FALSE(qxtest::pathExists(kOutside + "\\Folder\\deep.txt"));
}

// A file named by its short (8.3) form is its own entry: measured and deleted as by its long name.
TEST_F(FilesDelete, AShortNameNamesTheFileItself)
{
    const std::string file = kInside + "\\a rather long file name.text";
    ASSERT_TRUE(qxtest::writeFile(file, "short"));
    char shortPath[MAX_PATH] = {};
    const DWORD length = GetShortPathNameA(file.c_str(), shortPath, sizeof shortPath);
    // GetShortPathNameA returns 0 on failure and the needed size if the buffer is too small. On a
    // volume without short names the long path comes back unchanged, and the test would then show
    // nothing.
    if (length == 0 || length >= sizeof shortPath || file == shortPath)
        GTEST_SKIP() << "no short names here";
    EXPECT_EQ(platform::deletableFileSize(shortPath), std::optional<std::uint64_t>(5)) << shortPath;
    EXPECT_TRUE(platform::deleteFile(shortPath)) << shortPath;
    EXPECT_FALSE(qxtest::pathExists(file));
}

// The walk's check of a folder's entries answers for every kind of entry what deletableFileSize
// answers for its path: plain, hidden and empty files with their sizes; read-only files, folders,
// files in use without delete sharing, and links (where they can be planted) refused as the
// deletion refuses them.
TEST_F(FilesDelete, AFoldersEntriesAreJudgedAsEachFileAlone)
{
    ASSERT_TRUE(qxtest::writeFile(kInside + "\\plain.txt", "plain"));
    ASSERT_TRUE(qxtest::writeFile(kInside + "\\hidden.txt", "hidden!", FILE_ATTRIBUTE_HIDDEN));
    ASSERT_TRUE(qxtest::writeFile(kInside + "\\empty.txt", ""));
    ASSERT_TRUE(qxtest::writeFile(kInside + "\\readonly.txt", "ro", FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(qxtest::writeFile(kInside + "\\in use.txt", "busy"));
    ASSERT_TRUE(qxtest::makeFolders(kInside + "\\Sub"));
    ASSERT_TRUE(qxtest::writeFile(kOutside + "\\target.txt", "outside"));
    const bool links = qxtest::plantUnixLink(kOutside + "\\target.txt", kInside + "\\filelink.txt") &&
                       qxtest::plantUnixLink(kOutside + "\\Folder", kInside + "\\FolderLink");
    // Opened without FILE_SHARE_DELETE, which makes Windows refuse a deletion for as long as the
    // handle lives, so it must outlast the walk below.
    const platform::FileHandle held(CreateFileA((kInside + "\\in use.txt").c_str(), GENERIC_READ,
                                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                                nullptr));
    ASSERT_TRUE(held);

    const std::map<std::string, std::optional<std::uint64_t>> expected = {
        {"plain.txt", 5},
        {"hidden.txt", 7},
        {"empty.txt", 0},
        {"readonly.txt", std::nullopt},
        {"in use.txt", std::nullopt},
        {"Sub", std::nullopt},
    };
    // One object serves the whole folder. In the walk its answers are compared with those for the
    // full paths, so links are covered even though they have no row in the table.
    platform::DeletableEntries entries(kInside);
    platform::FileSearch search(kInside + "\\*");
    std::map<std::string, std::optional<std::uint64_t>> judged;
    while (const auto found = search.next()) {
        if (platform::isDotEntry(found->name))
            continue;
        SCOPED_TRACE(found->name);
        const auto size = entries.size(*found);
        EXPECT_EQ(size, platform::deletableFileSize(kInside + "\\" + found->name));
        judged[found->name] = size;
    }
    for (const auto& [name, size] : expected) {
        SCOPED_TRACE(name);
        // Checked first because judged[name] inserts an empty optional for a missing name, and an
        // entry the walk did not meet would then pass as refused.
        ASSERT_EQ(judged.count(name), 1u);
        EXPECT_EQ(judged[name], size);
    }
    if (links) {
        // For the file link just its presence is checked here, its answer having been compared in
        // the walk; the folder link has to be refused.
        EXPECT_EQ(judged.count("filelink.txt"), 1u);
        EXPECT_EQ(judged.count("FolderLink"), 1u);
        EXPECT_EQ(judged["FolderLink"], std::nullopt);
    }
    EXPECT_EQ(text(kOutside + "\\target.txt"), "outside");
}

// Judged together, many entries get the answer each gets alone, in the search's order, whichever of the
// two threads took each: plain files of different sizes with every refused kind spread among them, and
// links where they can be planted. A second batch on the same object answers the same.
TEST_F(FilesDelete, EntriesJudgedTogetherAnswerAsEachAlone)
{
    enum class Kind { plain, readOnly, inUse, folder };
    // The six slots repeat over 60 entries, which gives 30 plain files, 10 read-only, 10 in use
    // and 10 folders.
    const Kind pattern[] = {Kind::plain, Kind::readOnly, Kind::plain, Kind::inUse, Kind::folder, Kind::plain};
    std::map<std::string, std::optional<std::uint64_t>> expected;
    // Keeps the handles open to the end of the test; letting one go would turn an in-use entry
    // into a deletable one.
    std::vector<platform::FileHandle> held;
    for (int i = 0; i < 60; ++i) {
        const std::string name = "entry" + std::to_string(i);
        const std::string path = kInside + "\\" + name;
        // The number is also the size: entry0 is empty and entry59 has 59 bytes. No two plain
        // files have the same size, so an answer given to the wrong entry does not match.
        const std::string bytes(static_cast<std::size_t>(i), 'x');
        switch (pattern[i % 6]) {
        case Kind::plain:
            ASSERT_TRUE(qxtest::writeFile(path, bytes));
            expected[name] = static_cast<std::uint64_t>(i);
            break;
        case Kind::readOnly:
            ASSERT_TRUE(qxtest::writeFile(path, bytes, FILE_ATTRIBUTE_READONLY));
            expected[name] = std::nullopt;
            break;
        case Kind::inUse:
            ASSERT_TRUE(qxtest::writeFile(path, bytes));
            held.emplace_back(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                          nullptr, OPEN_EXISTING, 0, nullptr));
            ASSERT_TRUE(held.back());
            expected[name] = std::nullopt;
            break;
        case Kind::folder:
            ASSERT_TRUE(qxtest::makeFolders(path));
            expected[name] = std::nullopt;
            break;
        }
    }
    ASSERT_TRUE(qxtest::writeFile(kOutside + "\\target.txt", "outside"));
    const bool links = qxtest::plantUnixLink(kOutside + "\\target.txt", kInside + "\\entrylink.txt") &&
                       qxtest::plantUnixLink(kOutside + "\\Folder", kInside + "\\entryfolderlink");

    std::vector<platform::FoundFile> found;
    for (platform::FileSearch search(kInside + "\\*"); auto entry = search.next();)
        if (!platform::isDotEntry(entry->name))
            found.push_back(*entry);
    // 60 entries, or 62 with the links; a search that left out a kind would otherwise shorten the
    // test unnoticed.
    ASSERT_EQ(found.size(), expected.size() + (links ? 2 : 0));

    platform::DeletableEntries entries(kInside);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const auto sizes = entries.sizes(found.begin(), found.end());
        ASSERT_EQ(sizes.size(), found.size());
        // sizes() returns bare values without names, so position alone ties an answer to its
        // entry: sizes[i] must belong to found[i].
        for (std::size_t i = 0; i < found.size(); ++i) {
            SCOPED_TRACE(found[i].name);
            EXPECT_EQ(sizes[i], platform::deletableFileSize(kInside + "\\" + found[i].name));
            // The links are in found but have no row in expected, where a lookup by [] would
            // insert an empty one.
            if (expected.count(found[i].name)) {
                EXPECT_EQ(sizes[i], expected[found[i].name]);
            }
        }
    }
    // An empty range gives an empty result; as it starts at end(), there is no entry that may be
    // read.
    EXPECT_TRUE(entries.sizes(found.end(), found.end()).empty());
    if (links) {
        const auto at = std::find_if(found.begin(), found.end(), [](const platform::FoundFile& f) {
            return f.name == "entryfolderlink";
        });
        ASSERT_NE(at, found.end());
        EXPECT_EQ(entries.sizes(at, at + 1).front(), std::nullopt);
    }
    EXPECT_EQ(text(kOutside + "\\target.txt"), "outside");
}

// The folder of the entries may be named in any form that names it: another case, a trailing backslash,
// "." and ".." on the way, its short (8.3) form. Its files are its own entries in every form, for the
// walk's check and for deletableFileSize alike, a file's name given in another case too.
TEST_F(FilesDelete, TheFolderMayBeNamedInAnyOfItsForms)
{
    const std::string folder = kRoot + "\\A rather long folder name";
    ASSERT_TRUE(qxtest::makeFolders(folder));
    ASSERT_TRUE(qxtest::writeFile(folder + "\\plain.txt", "plain"));
    ASSERT_TRUE(qxtest::writeFile(folder + "\\other.txt", "other!"));
    // The whole path changes case, drive letter included. The cast to unsigned char is needed
    // because tolower is undefined for negative characters.
    std::string lower = folder;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
    std::vector<std::string> forms = {folder, folder + "\\", lower, kRoot + "\\.\\A rather long folder name",
                                      kOutside + "\\..\\A rather long folder name"};
    char shortPath[MAX_PATH] = {};
    const DWORD length = GetShortPathNameA(folder.c_str(), shortPath, sizeof shortPath);
    if (length > 0 && length < sizeof shortPath && folder != shortPath)
        forms.push_back(shortPath);

    std::vector<platform::FoundFile> found;
    // The entries are found once, under the plain name, and then used with every form, so a match
    // cannot rest on the search and the object having been given the same spelling.
    for (platform::FileSearch search(folder + "\\*.txt"); auto entry = search.next();)
        found.push_back(*entry);
    ASSERT_EQ(found.size(), 2u);
    for (const std::string& form : forms) {
        SCOPED_TRACE(form);
        platform::DeletableEntries entries(form);
        const auto sizes = entries.sizes(found.begin(), found.end());
        for (std::size_t i = 0; i < found.size(); ++i) {
            SCOPED_TRACE(found[i].name);
            // The two files hold 5 and 6 bytes, so an answer that belongs to the other one shows.
            const std::optional<std::uint64_t> size = found[i].name == "plain.txt" ? 5 : 6;
            EXPECT_EQ(entries.size(found[i]), size);
            EXPECT_EQ(sizes[i], size);
            EXPECT_EQ(platform::deletableFileSize(platform::includeTrailingBackslash(form) + found[i].name),
                      size);
            std::string upper = found[i].name;
            std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) {
                return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            });
            EXPECT_EQ(platform::deletableFileSize(platform::includeTrailingBackslash(form) + upper), size)
                << "the name in another case";
        }
    }
}

} // namespace
