// Getting a logon's backup back with the real programs: Velmar.exe makes the set at a logon, qxtool
// plans it beforehand, lists it, restores it to a folder and to the original places after one file was
// changed and one deleted, and checks it after one byte inside it was flipped.

#include "BackupScenario.h"
#include "driver/Driver.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

namespace {

using namespace backuptest;

constexpr const char* kFolder = "C:\\qxv restore\\Velmar dir";
const std::string kSet = kOldestSet; // a logon rotates first: the oldest name is free again
const std::string kRestored = kRoot + "\\Restored";

e2e::ConsoleRun qxtool(const std::vector<std::string>& arguments)
{
    std::string line;
    for (const auto& a : arguments)
        line += (line.empty() ? "" : " ") + e2e::quoteArgument(a);
    return e2e::runConsole(e2e::binDir() + "\\tools\\qxtool.exe", line, {}, std::chrono::seconds(60));
}

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

std::string contentOf(const std::string& path)
{
    std::string text;
    return readFile(path, text) ? text : std::string("<missing>");
}

class BackupRestoreE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        cleanUp();
        ASSERT_TRUE(seedScenario());
        // The root of C: is left out: the programs' own log lies there and changes between a plan and
        // the backup.
        m_settings = scenarioSettings();
        m_settings.Dos = 0;
        ASSERT_TRUE(seedBackupRegistry(m_settings));
        ASSERT_TRUE(seedSystemRoot(kWindows));
        ASSERT_TRUE(e2e::makeDirs(kFolder));
        ASSERT_TRUE(
            e2e::copyFile(e2e::binDir() + "\\runner\\Velmar.exe", std::string(kFolder) + "\\Velmar.exe"));
    }
    void TearDown() override { cleanUp(); }

    static void cleanUp()
    {
        removeScenario();
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, "Software\\Vondrel\\Qornex");
        SetFileAttributesA(kLogPath.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(kLogPath.c_str());
        e2e::removeTree("C:\\qxv restore");
    }

    void logon()
    {
        auto velmar = e2e::Process::start(std::string(kFolder) + "\\Velmar.exe", {}, "C:\\");
        auto code = velmar.waitExit(std::chrono::seconds(60));
        if (!code)
            velmar.terminate();
        ASSERT_TRUE(code.has_value()) << "Velmar did not end by itself";
    }

    // The sources the scenario backs up, with the content each had when the backup ran.
    static std::map<std::string, std::string> seeded()
    {
        std::map<std::string, std::string> files;
        for (const auto& list : {windowsFiles(), alternateFiles()})
            for (const PlannedFile& f : list)
                if (!f.inSet.empty())
                    files[f.source] = f.content;
        return files;
    }

    TRunnerSettings m_settings;
};

TEST_F(BackupRestoreE2E, ALogonSetIsPlannedRestoredAndChecked)
{
    // What the plan says the backup copies: "SIZE  SOURCE" lines.
    const e2e::ConsoleRun plan = qxtool({"backup", "plan"});
    ASSERT_EQ(plan.exitCode, 0u) << plan.output;
    std::map<std::string, std::uint64_t> planned;
    for (const std::string& line : linesOf(plan.output))
        if (line.size() > 16 && line.compare(14, 2, "  ") == 0 && line.find_first_not_of(' ') < 14)
            planned[line.substr(16)] = std::stoull(line.substr(0, 14));
    EXPECT_NE(
        plan.output.find("Name clash mended: " + kAltB + "\\same.dat goes in as Alternate\\same (2).dat"),
        std::string::npos)
        << plan.output;

    logon();
    const auto listing = listingOf(kSet);
    ASSERT_TRUE(listing.has_value()) << "the logon made no set with a listing";
    ASSERT_TRUE(listing->Complete);
    std::map<std::string, std::uint64_t> copied;
    for (const core::BackupListingEntry& file : listing->Files)
        copied[file.Original] = file.Size;
    EXPECT_EQ(planned, copied) << plan.output;

    const e2e::ConsoleRun list = qxtool({"backup", "list"});
    ASSERT_EQ(list.exitCode, 0u) << list.output;
    EXPECT_NE(list.output.find("QXBCK_00"), std::string::npos) << list.output;
    EXPECT_NE(list.output.find("complete"), std::string::npos) << list.output;

    // One file changed (and newer), one deleted.
    const std::string changed = kAltA + "\\unique.doc", gone = kAltB + "\\same.dat";
    ASSERT_TRUE(writeFile(changed, "changed since the backup"));
    ASSERT_TRUE(setLastWriteTime(changed, nowUtcTicks() + kTicksPerDay));
    SetFileAttributesA(gone.c_str(), FILE_ATTRIBUTE_NORMAL);
    ASSERT_TRUE(DeleteFileA(gone.c_str()));

    // Without --yes only the preview.
    const e2e::ConsoleRun preview = qxtool({"backup", "restore", "01"});
    // The kept set is an old one without a listing: its top.txt lies where no collector writes, so no
    // original place is known for it.
    EXPECT_EQ(preview.exitCode, 1u) << preview.output;
    EXPECT_NE(preview.output.find("top.txt: its original place is not known"), std::string::npos)
        << preview.output;
    const e2e::ConsoleRun look = qxtool({"backup", "restore", "QXBCK_00"});
    ASSERT_EQ(look.exitCode, 0u) << look.output;
    EXPECT_NE(look.output.find("newer on disk " + changed), std::string::npos) << look.output;
    EXPECT_NE(look.output.find("not on disk   " + gone), std::string::npos) << look.output;
    EXPECT_NE(look.output.find("Nothing was written"), std::string::npos) << look.output;
    EXPECT_FALSE(pathExists(gone));
    EXPECT_EQ(contentOf(changed), "changed since the backup");

    const std::map<std::string, std::string> originals = seeded();
    const e2e::ConsoleRun toFolder = qxtool({"backup", "restore", "QXBCK_00", "--to", kRestored, "--yes"});
    ASSERT_EQ(toFolder.exitCode, 0u) << toFolder.output;
    for (const core::BackupListingEntry& file : listing->Files)
        EXPECT_EQ(contentOf(kRestored + "\\" + file.Stored), originals.at(file.Original)) << file.Stored;
    std::vector<std::string> inSet = filesBelow(kSet);
    std::erase(inSet, kListingName);
    EXPECT_EQ(filesBelow(kRestored), inSet);

    const e2e::ConsoleRun home = qxtool({"backup", "restore", "QXBCK_00", "--yes"});
    ASSERT_EQ(home.exitCode, 0u) << home.output;
    for (const auto& [path, content] : originals)
        EXPECT_EQ(contentOf(path), content) << path;

    const e2e::ConsoleRun sound = qxtool({"backup", "verify", "QXBCK_00", "--originals"});
    EXPECT_EQ(sound.exitCode, 0u) << sound.output;

    // One byte flipped inside the set: the check names exactly that file.
    std::string ini = contentOf(kSet + "\\INI\\WIN.INI");
    ini[3] ^= 1;
    ASSERT_TRUE(writeFile(kSet + "\\INI\\WIN.INI", ini));
    const e2e::ConsoleRun damaged = qxtool({"backup", "verify", "QXBCK_00"});
    EXPECT_EQ(damaged.exitCode, 1u) << damaged.output;
    std::vector<std::string> faults;
    for (const std::string& line : linesOf(damaged.output))
        if (line.rfind("QXBCK_00:", 0) != 0)
            faults.push_back(line);
    ASSERT_EQ(faults.size(), 1u) << damaged.output;
    EXPECT_EQ(faults[0].rfind("Damaged ", 0), 0u) << faults[0];
    EXPECT_NE(faults[0].find(" INI\\WIN.INI  checksum"), std::string::npos) << faults[0];
}

} // namespace
