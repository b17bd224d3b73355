// The backup sets a person gets back: the list, the check against each listing, the restore with its
// preview, the removal of a set and the plan of the next backup, on sets the real backup made.

#include "logon/AutoBackup.h"
#include "logon/BackupRestore.h"

#include "tests/win/RegistryFixture.h"
#include "tests/win/TestFiles.h"

#include "core/BackupListing.h"
#include "shared/RegistryEnhanced.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace qxtest;

namespace {

const std::string kHere = "C:\\bk-restore";
const std::string kSets = kHere + "\\Sets";
const std::string kA = kHere + "\\A";
const std::string kB = kHere + "\\B";
const std::string kWin = kHere + "\\WIN";
const std::string kBackupKey = "Software\\Vondrel\\Qornex\\Settings\\Backup";

std::string textOf(const std::string& path)
{
    std::string text;
    return readFile(path, text) ? text : std::string("<missing>");
}

// Bytes that differ from one file to the next and within a file, over more than one piece of a copy.
std::string pattern(std::size_t size, unsigned seed)
{
    std::string bytes(size, '\0');
    std::uint32_t x = seed * 2654435761u + 1;
    for (char& c : bytes) {
        x = x * 1664525u + 1013904223u;
        c = static_cast<char>(x >> 24);
    }
    return bytes;
}

class BackupRestore : public testing::Test {
protected:
    void SetUp() override
    {
        removeTree(kHere);
        m_key = std::make_unique<ScratchKey>(HKEY_LOCAL_MACHINE, kBackupKey);
        ASSERT_TRUE(makeFolders(kA) && makeFolders(kB) && makeFolders(kWin) && makeFolders(kSets));
        m_files = {
            {kA + "\\same.dat", "same name, from A"},
            {kB + "\\same.dat", "same name, from B, longer"},
            {kA + "\\big.bin", pattern(2 * 1024 * 1024 + 17, 1)},
            {kA + "\\note.txt", "a note"},
        };
        for (const auto& [path, bytes] : m_files)
            ASSERT_TRUE(writeFile(path, bytes));
        m_settings.Dir = kSets;
        m_settings.SystemRoot = kWin;
        m_settings.Sets = 3;
        m_settings.Alt = 1;
        for (const auto& [path, bytes] : m_files)
            m_settings.AlternateFiles.push_back(path);
    }
    void TearDown() override
    {
        m_key.reset();
        removeTree(kHere);
    }

    // A set made as Back up now makes it; its contents as a restore reads them.
    std::string backUp()
    {
        TRegistryEnhanced reg;
        TBackupMonitor monitor;
        const std::string set = RunBackup(reg, m_settings, nullptr, &monitor);
        EXPECT_TRUE(monitor.Report.Complete);
        return set;
    }
    TBackupSetContents contents(const std::string& set)
    {
        auto read = ReadBackupSet(set, m_settings.SystemRoot, m_settings.AlternateFiles);
        EXPECT_TRUE(read.has_value());
        return read.value_or(TBackupSetContents{});
    }
    static std::vector<std::size_t> all(const TBackupSetContents& c)
    {
        std::vector<std::size_t> every(c.Files.size());
        for (std::size_t i = 0; i < every.size(); ++i)
            every[i] = i;
        return every;
    }
    const TRestoreItem& itemFor(const std::vector<TRestoreItem>& items, const TBackupSetContents& c,
                                const std::string& original)
    {
        for (const TRestoreItem& item : items)
            if (lstrcmpiA(c.Files[item.File].Original.c_str(), original.c_str()) == 0)
                return item;
        ADD_FAILURE() << "no item for " << original;
        static TRestoreItem none;
        return none;
    }

    // A restore of every file that failed for Target alone, with a reason that holds Why.
    void expectOnlyFailure(const TRestoreReport& report, const std::string& target, const std::string& why)
    {
        ASSERT_EQ(report.Failures.size(), 1u);
        EXPECT_EQ(lstrcmpiA(report.Failures[0].Target.c_str(), target.c_str()), 0) << report.Failures[0].Target;
        EXPECT_NE(report.Failures[0].Reason.find(why), std::string::npos) << report.Failures[0].Reason;
        EXPECT_EQ(report.Restored, m_files.size() - 1);
    }
    static void expectNoTemporaryFiles(const std::vector<std::string>& folders)
    {
        for (const std::string& dir : folders)
            for (const std::string& name : folderNames(dir))
                EXPECT_EQ(name.find(".tmp"), std::string::npos) << dir << "\\" << name;
    }

    std::unique_ptr<ScratchKey> m_key;
    std::vector<std::pair<std::string, std::string>> m_files;
    TRunnerSettings m_settings;
};

} // namespace

// One file changed and one deleted after the backup: the preview tells each apart, a restore to a folder
// and then to the original places brings every file back byte for byte, two files of one name stay two,
// and no temporary file is left behind.
TEST_F(BackupRestore, RestoresASetToAFolderAndToTheOriginalPlaces)
{
    const std::string set = backUp();
    ASSERT_TRUE(writeFile(kA + "\\note.txt", "changed after the backup, and longer"));
    ASSERT_TRUE(setLastWriteTime(kA + "\\note.txt", nowUtcTicks() + kTicksPerDay));
    ASSERT_TRUE(DeleteFileA((kB + "\\same.dat").c_str()));
    const TBackupSetContents c = contents(set);
    ASSERT_TRUE(c.Listed);
    ASSERT_EQ(c.Files.size(), m_files.size());

    const std::vector<TRestoreItem> home = PreviewRestore(set, c, all(c), "");
    EXPECT_EQ(itemFor(home, c, kA + "\\note.txt").Compare, core::RestoreCompare::newerOnDisk);
    EXPECT_EQ(itemFor(home, c, kB + "\\same.dat").Compare, core::RestoreCompare::absent);
    EXPECT_EQ(itemFor(home, c, kA + "\\big.bin").Compare, core::RestoreCompare::same);
    EXPECT_EQ(itemFor(home, c, kA + "\\note.txt").DiskSize, 36u);
    for (const TRestoreItem& item : home)
        EXPECT_EQ(item.Problem, "") << item.Target;
    // The preview wrote nothing.
    EXPECT_FALSE(pathExists(kB + "\\same.dat"));

    const std::string folder = kHere + "\\Restored";
    const TRestoreReport toFolder = RestoreFiles(PreviewRestore(set, c, all(c), folder));
    EXPECT_EQ(toFolder.Restored, m_files.size());
    EXPECT_TRUE(toFolder.Failures.empty());
    EXPECT_EQ(textOf(folder + "\\Alternate\\same.dat"), m_files[0].second);
    EXPECT_EQ(textOf(folder + "\\Alternate\\same (2).dat"), m_files[1].second);
    EXPECT_EQ(textOf(folder + "\\Alternate\\big.bin"), m_files[2].second);
    EXPECT_EQ(textOf(folder + "\\Alternate\\note.txt"), m_files[3].second);

    const TRestoreReport back = RestoreFiles(home);
    EXPECT_EQ(back.Restored, m_files.size());
    EXPECT_TRUE(back.Failures.empty());
    for (const auto& [path, bytes] : m_files)
        EXPECT_EQ(textOf(path), bytes) << path;
    // The restored file carries the time of the copy, so a second preview finds it the same.
    EXPECT_EQ(itemFor(PreviewRestore(set, c, all(c), ""), c, kA + "\\note.txt").Compare,
              core::RestoreCompare::same);
    expectNoTemporaryFiles({kA, kB, folder + "\\Alternate"});
}

// A read-only hidden original comes back read-only and hidden, to a folder and over itself, while its
// copy in the set carries neither, so that the set stays readable and removable as it is.
TEST_F(BackupRestore, ARestoredFileGetsBackItsReadOnlyAndHiddenAttributes)
{
    const std::string note = kA + "\\note.txt";
    const DWORD kept = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN;
    ASSERT_TRUE(SetFileAttributesA(note.c_str(), kept));
    const std::string set = backUp();
    const TBackupSetContents c = contents(set);
    const std::vector<TRestoreItem> home = PreviewRestore(set, c, all(c), "");
    const TRestoreItem& item = itemFor(home, c, note);
    EXPECT_EQ(item.Attributes, kept);
    EXPECT_EQ(GetFileAttributesA(item.Source.c_str()) & (kept | FILE_ATTRIBUTE_SYSTEM), 0u) << item.Source;

    const std::string folder = kHere + "\\Restored";
    const TRestoreReport toFolder = RestoreFiles(PreviewRestore(set, c, all(c), folder));
    EXPECT_TRUE(toFolder.Failures.empty());
    EXPECT_EQ(GetFileAttributesA((folder + "\\Alternate\\note.txt").c_str()) & kept, kept);
    EXPECT_EQ(GetFileAttributesA((folder + "\\Alternate\\big.bin").c_str()) & kept, 0u);

    // Over the read-only original itself.
    const TRestoreReport back = RestoreFiles(home);
    EXPECT_EQ(back.Restored, m_files.size());
    EXPECT_TRUE(back.Failures.empty()) << (back.Failures.empty() ? "" : back.Failures[0].Reason);
    EXPECT_EQ(GetFileAttributesA(note.c_str()) & kept, kept);
    EXPECT_EQ(textOf(note), "a note");
    SetFileAttributesA(note.c_str(), FILE_ATTRIBUTE_NORMAL);
    SetFileAttributesA((folder + "\\Alternate\\note.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
}

// A file on disk that another program holds open, sharing no deletion, cannot be replaced: the restore
// names it, leaves it as it was with no temporary file beside it, and restores every other file.
TEST_F(BackupRestore, AFileThatCannotBeReplacedIsNamedAndLeftAsItWas)
{
    const std::string set = backUp();
    const std::string note = kA + "\\note.txt";
    ASSERT_TRUE(writeFile(note, "held open by another program"));
    for (const auto& [path, bytes] : m_files) {
        if (path != note) {
            ASSERT_TRUE(writeFile(path, "changed"));
        }
    }
    const TBackupSetContents c = contents(set);
    HANDLE held = CreateFileA(note.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const TRestoreReport report = RestoreFiles(PreviewRestore(set, c, all(c), ""));
    CloseHandle(held);

    expectOnlyFailure(report, note, "could not replace the file on disk");
    EXPECT_EQ(textOf(note), "held open by another program");
    for (const auto& [path, bytes] : m_files) {
        if (path != note) {
            EXPECT_EQ(textOf(path), bytes) << path;
        }
    }
    expectNoTemporaryFiles({kA, kB});
}

// A file that appeared at a target after the preview, which showed none there, was never shown to the
// person: the restore leaves it and names it, and restores the rest.
TEST_F(BackupRestore, AFileThatAppearedAfterThePreviewIsNotReplaced)
{
    const std::string set = backUp();
    const TBackupSetContents c = contents(set);
    const std::string folder = kHere + "\\Restored";
    const std::vector<TRestoreItem> items = PreviewRestore(set, c, all(c), folder);
    for (const TRestoreItem& item : items)
        ASSERT_FALSE(item.OnDisk) << item.Target;
    const std::string appeared = folder + "\\Alternate\\note.txt";
    ASSERT_TRUE(makeFolders(folder + "\\Alternate") && writeFile(appeared, "written after the preview"));

    const TRestoreReport report = RestoreFiles(items);
    expectOnlyFailure(report, appeared, "appeared there after the preview");
    EXPECT_EQ(textOf(appeared), "written after the preview");
    EXPECT_EQ(textOf(folder + "\\Alternate\\big.bin"), m_files[2].second);
    expectNoTemporaryFiles({folder + "\\Alternate"});
}

// A file named twice among the alternate files has two copies in the set with one original place: both
// go back there, the later over the earlier, with no failure, though the preview found nothing there.
TEST_F(BackupRestore, TwoCopiesOfOneFileGoBackToItsOnePlace)
{
    const std::string note = kA + "\\note.txt";
    m_settings.AlternateFiles.push_back(note);
    const std::string set = backUp();
    const TBackupSetContents c = contents(set);
    ASSERT_EQ(c.Files.size(), m_files.size() + 1);
    ASSERT_TRUE(DeleteFileA(note.c_str()));

    const TRestoreReport report = RestoreFiles(PreviewRestore(set, c, all(c), ""));
    EXPECT_TRUE(report.Failures.empty()) << (report.Failures.empty() ? "" : report.Failures[0].Reason);
    EXPECT_EQ(report.Restored, c.Files.size());
    EXPECT_EQ(textOf(note), "a note");
}

// A folder given in the long form ("\\?\C:\...") is restored into as any other.
TEST_F(BackupRestore, RestoresToAFolderGivenInTheLongForm)
{
    const std::string set = backUp();
    const TBackupSetContents c = contents(set);
    const TRestoreReport report = RestoreFiles(PreviewRestore(set, c, all(c), "\\\\?\\" + kHere + "\\Restored"));
    EXPECT_TRUE(report.Failures.empty()) << (report.Failures.empty() ? "" : report.Failures[0].Reason);
    EXPECT_EQ(report.Restored, m_files.size());
    EXPECT_EQ(textOf(kHere + "\\Restored\\Alternate\\big.bin"), m_files[2].second);
}

// A stop in the middle of the large file: the files before it are restored, it and every later one stay
// as they were on disk, and its temporary file is gone.
TEST_F(BackupRestore, AStopLeavesWhatIsNotYetRestoredUntouched)
{
    const std::string set = backUp();
    for (const auto& [path, bytes] : m_files)
        ASSERT_TRUE(writeFile(path, "edited " + path));
    const TBackupSetContents c = contents(set);
    const std::vector<TRestoreItem> items = PreviewRestore(set, c, all(c), "");
    std::size_t big = items.size();
    for (std::size_t i = 0; i < items.size(); ++i)
        if (c.Files[items[i].File].Original == kA + "\\big.bin")
            big = i;
    ASSERT_EQ(big, 2u) << "the set keeps the order of the alternate files";
    const std::uint64_t stopAt = items[0].CopySize + items[1].CopySize + 1;
    const TRestoreReport report = RestoreFiles(items, [&](std::uint64_t done) { return done < stopAt; });
    EXPECT_TRUE(report.Stopped);
    EXPECT_EQ(report.Restored, 2u);
    EXPECT_EQ(textOf(kA + "\\same.dat"), m_files[0].second);
    EXPECT_EQ(textOf(kB + "\\same.dat"), m_files[1].second);
    EXPECT_EQ(textOf(kA + "\\big.bin"), "edited " + kA + "\\big.bin");
    EXPECT_EQ(textOf(kA + "\\note.txt"), "edited " + kA + "\\note.txt");
    EXPECT_EQ(folderNames(kA), (std::vector<std::string>{"big.bin", "note.txt", "same.dat"}));
}

// One byte flipped inside a set: the check names exactly that file; with the originals it also names
// the file changed on disk since, and the one gone. A restore never puts the damaged copy in place.
TEST_F(BackupRestore, VerifyFindsTheDamagedCopyAndTheChangedOriginals)
{
    const std::string set = backUp();
    const TBackupSetContents c = contents(set);
    {
        const TVerifyReport sound = VerifyBackupSet(set, c, true);
        EXPECT_EQ(sound.Faults, 0u);
        EXPECT_EQ(sound.Changed, 0u);
        for (const TVerifyResult& r : sound.Files)
            EXPECT_EQ(r.State, core::SetFileState::ok) << c.Files[r.File].Stored;
    }
    std::string big = textOf(set + "\\Alternate\\big.bin");
    big[1024 * 1024 + 5] ^= 0x20;
    ASSERT_TRUE(writeFile(set + "\\Alternate\\big.bin", big));
    ASSERT_TRUE(writeFile(kA + "\\note.txt", "a nose"));
    ASSERT_TRUE(DeleteFileA((kB + "\\same.dat").c_str()));

    std::map<std::string, core::SetFileState> states;
    const TVerifyReport inSet = VerifyBackupSet(set, c, false);
    for (const TVerifyResult& r : inSet.Files)
        if (r.State != core::SetFileState::ok)
            states[c.Files[r.File].Stored] = r.State;
    EXPECT_EQ(states, (std::map<std::string, core::SetFileState>{
                          {"Alternate\\big.bin", core::SetFileState::damaged}}));
    EXPECT_EQ(inSet.Faults, 1u);

    states.clear();
    const TVerifyReport withOriginals = VerifyBackupSet(set, c, true);
    for (const TVerifyResult& r : withOriginals.Files)
        if (r.State != core::SetFileState::ok)
            states[c.Files[r.File].Stored] = r.State;
    EXPECT_EQ(states, (std::map<std::string, core::SetFileState>{
                          {"Alternate\\big.bin", core::SetFileState::damaged},
                          {"Alternate\\note.txt", core::SetFileState::originalChanged},
                          {"Alternate\\same (2).dat", core::SetFileState::originalMissing},
                      }));

    ASSERT_TRUE(writeFile(kA + "\\big.bin", "kept"));
    const TRestoreReport report =
        RestoreFiles(PreviewRestore(set, c, core::chooseFiles(c.Files, {"big.bin"}), ""));
    EXPECT_EQ(report.Restored, 0u);
    ASSERT_EQ(report.Failures.size(), 1u);
    EXPECT_NE(report.Failures[0].Reason.find("damaged"), std::string::npos) << report.Failures[0].Reason;
    EXPECT_EQ(textOf(kA + "\\big.bin"), "kept");
}

// A listing is a plain file in the set: a place in it that leads out of the set is never read, and a
// restore never writes through a folder that is a link.
TEST_F(BackupRestore, NeverLeavesTheSetNorWritesThroughALink)
{
    const std::string set = backUp();
    ASSERT_TRUE(writeFile(kHere + "\\secret.txt", "outside the set"));
    std::string listing = textOf(set + "\\QXBCK_LISTING.TXT");
    const std::string from = "\tAlternate\\note.txt\t";
    ASSERT_NE(listing.find(from), std::string::npos);
    listing.replace(listing.find(from), from.size(), "\t..\\..\\secret.txt\t");
    ASSERT_TRUE(writeFile(set + "\\QXBCK_LISTING.TXT", listing));
    const TBackupSetContents c = contents(set);
    const std::vector<std::size_t> note = core::chooseFiles(c.Files, {kA + "\\note.txt"});
    ASSERT_EQ(note.size(), 1u);
    const TVerifyReport report = VerifyBackupSet(set, c, false);
    EXPECT_EQ(report.Files[note[0]].State, core::SetFileState::missing);
    const std::vector<TRestoreItem> items = PreviewRestore(set, c, note, kHere + "\\To");
    ASSERT_EQ(items.size(), 1u);
    EXPECT_NE(items[0].Problem, "");
    EXPECT_EQ(RestoreFiles(items).Restored, 0u);

    ASSERT_TRUE(makeFolders(kHere + "\\Elsewhere"));
    ASSERT_TRUE(makeFolders(kHere + "\\To"));
    if (!plantUnixLink(kHere + "\\Elsewhere", kHere + "\\To\\Alternate"))
        GTEST_SKIP() << "links cannot be planted from the Unix side here";
    const std::vector<TRestoreItem> linked =
        PreviewRestore(set, c, core::chooseFiles(c.Files, {"big.bin"}), kHere + "\\To");
    ASSERT_EQ(linked.size(), 1u);
    EXPECT_NE(linked[0].Problem.find("link"), std::string::npos) << linked[0].Problem;
    EXPECT_EQ(RestoreFiles(linked).Restored, 0u);
    EXPECT_EQ(folderNames(kHere + "\\Elsewhere"), std::vector<std::string>{});
    removeTreeFromUnix(kHere + "\\To");
}

// A set made before sets carried a listing: listed, checked for presence, and restored to the places
// the collectors' layout gives.
TEST_F(BackupRestore, ASetWithoutAListingIsReadFromTheLayout)
{
    const std::string set = kSets + "\\QXBCK_00";
    ASSERT_TRUE(makeFolders(set + "\\Alternate") && makeFolders(set + "\\INI\\System") &&
                makeFolders(set + "\\DOS"));
    ASSERT_TRUE(writeFile(set + "\\Alternate\\same.dat", "old A"));
    ASSERT_TRUE(writeFile(set + "\\INI\\System\\x.inf", "old inf"));
    ASSERT_TRUE(writeFile(set + "\\DOS\\QXRTEST.SYS", "old root"));
    const std::vector<TBackupSetInfo> sets = ListBackupSets(kSets);
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_FALSE(sets[0].Listed);
    EXPECT_TRUE(sets[0].Complete);
    EXPECT_EQ(sets[0].Files, 3u);
    EXPECT_EQ(sets[0].Bytes, 5u + 7u + 8u);

    const TBackupSetContents c = contents(set);
    std::map<std::string, std::string> originals;
    for (const auto& file : c.Files)
        originals[file.Stored] = file.Original;
    EXPECT_EQ(originals,
              (std::map<std::string, std::string>{{"Alternate\\same.dat", kA + "\\same.dat"},
                                                  {"DOS\\QXRTEST.SYS", "C:\\QXRTEST.SYS"},
                                                  {"INI\\System\\x.inf", kWin + "\\System\\x.inf"}}));
    for (const TVerifyResult& r : VerifyBackupSet(set, c, false).Files)
        EXPECT_EQ(r.State, core::SetFileState::unlisted);
    const TRestoreReport report =
        RestoreFiles(PreviewRestore(set, c, core::chooseFiles(c.Files, {"same.dat"}), ""));
    EXPECT_EQ(report.Restored, 1u);
    EXPECT_EQ(textOf(kA + "\\same.dat"), "old A");
}

// The list shows each set the backup made, and a set goes when asked, the others staying.
TEST_F(BackupRestore, ListsAndDeletesSets)
{
    const std::string first = backUp();
    const std::string second = backUp();
    const std::vector<TBackupSetInfo> sets = ListBackupSets(kSets);
    ASSERT_EQ(sets.size(), 2u);
    std::uint64_t bytes = 0;
    for (const auto& [path, content] : m_files)
        bytes += content.size();
    for (const TBackupSetInfo& set : sets) {
        EXPECT_TRUE(set.Listed);
        EXPECT_TRUE(set.Complete);
        EXPECT_EQ(set.Files, m_files.size());
        EXPECT_EQ(set.Bytes, bytes);
        EXPECT_GT(set.Made, nowUtcTicks() - kTicksPerDay);
    }
    EXPECT_EQ(sets[0].Path, first);
    EXPECT_FALSE(DeleteBackupSet(kSets, "QXBCK_77"));
    EXPECT_TRUE(DeleteBackupSet(kSets, sets[0].Name.substr(6)));
    EXPECT_FALSE(pathExists(first));
    EXPECT_TRUE(pathExists(second + "\\QXBCK_LISTING.TXT"));
}

// The plan is the backup's own: the same files with the same sizes and places as the set it then makes,
// the collectors that find nothing named, and the clash of two names shown mended.
TEST_F(BackupRestore, ThePlanIsWhatTheBackupThenCopies)
{
    m_settings.Reg = 1;
    m_settings.Pwl = 1;
    m_settings.Cfg = 1;
    ASSERT_TRUE(writeFile(kWin + "\\WIN.INI", "[windows]"));
    const TBackupPlan plan = PlanNextBackup(m_settings);
    EXPECT_EQ(plan.EmptyCollectors, (std::vector<std::string>{"Registry files", "Password lists"}));
    ASSERT_EQ(plan.Renamed.size(), 1u);
    EXPECT_EQ(plan.Renamed[0].Source, kB + "\\same.dat");
    ASSERT_TRUE(plan.Free.has_value());
    EXPECT_GE(plan.Needed, plan.Bytes);
    EXPECT_FALSE(PlanNextBackup(m_settings, [] { return false; }).Stopped == false);
    EXPECT_EQ(folderNames(kSets), std::vector<std::string>{}) << "a plan makes nothing";

    const std::string set = backUp();
    EXPECT_EQ(set, plan.Set);
    const TBackupSetContents c = contents(set);
    std::vector<std::string> planned, made;
    std::uint64_t plannedBytes = 0;
    for (const TBackupItem& item : plan.Files) {
        planned.push_back(item.Source + "|" + std::to_string(item.Size) + "|" + item.Destination);
        plannedBytes += item.Size;
    }
    for (const auto& file : c.Files)
        made.push_back(file.Original + "|" + std::to_string(file.Size) + "|" + set + "\\" + file.Stored);
    EXPECT_EQ(planned, made);
    EXPECT_EQ(plan.Bytes, plannedBytes);
}
